# ProfileAgent: the service program, its requests, its installation and the units
# with which the user's service manager starts it on the helper's first connection.
add_library(qv_agent_service STATIC Source/QVmacServiceXPC.cpp Source/QVXPCRequests.cpp Source/QVUploadTurn.cpp)
target_include_directories(qv_agent_service PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/Source)
target_link_libraries(qv_agent_service PUBLIC qv_xpc qv_agent_file qv_cf qv_sys)
target_compile_definitions(qv_agent_service PRIVATE QV_HELPER_EXE="/${QV_HELPER_EXE}")

# The service's interface, for the helper application.  Its headers only: the helper
# links its own copy of the XPC stand-in (qv_xpc_static), other clients the shared one.
add_library(qv_agent_protocol INTERFACE)
target_include_directories(qv_agent_protocol INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/Source
                           $<TARGET_PROPERTY:qv_xpc,INTERFACE_INCLUDE_DIRECTORIES>)

add_executable(ProfileAgent Source/main.cpp)
target_link_libraries(ProfileAgent PRIVATE qv_agent_service qv_device_walk)

set(QV_AGENT_EXE "/${QV_AGENT_DIR}/ProfileAgent")
install(TARGETS ProfileAgent RUNTIME DESTINATION "/${QV_AGENT_DIR}")
qv_install_rpath(ProfileAgent "/${QV_AGENT_DIR}")
foreach(unit quarvel-zpx540-1-profileagent.socket quarvel-zpx540-1-profileagent.service)
  configure_file(systemd/${unit}.in ${CMAKE_CURRENT_BINARY_DIR}/systemd/${unit} @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/systemd/${unit} DESTINATION /usr/lib/systemd/user)
endforeach()
