# Device walk and spool merge.  Only these sources reach the SNMP library.
add_library(qv_device_walk STATIC Source/QVDeviceWalk.cpp Source/QVSpoolMerge.cpp)
target_include_directories(qv_device_walk PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/Source)
target_link_libraries(qv_device_walk PUBLIC qv_agent_file PRIVATE PkgConfig::NETSNMP)
