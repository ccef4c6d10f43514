if(TARGET qv_printing)
# The profile-store client and the device walk request: the pane's file-access layer
# over the shared store code, with every change sent as a helper command.
add_library(qv_chroma_client STATIC
  Source/QVHelperCommand.cpp
  Source/NSStringSplit.cpp
  Source/QVPListClient.cpp
  Source/QVSnmpCommunity.cpp
  Source/PDECommonMIB.cpp)
target_include_directories(qv_chroma_client PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/Source)
target_link_libraries(qv_chroma_client PUBLIC qv_chroma_core qv_store_reader qv_sys qv_printing qv_resolver)
target_compile_definitions(qv_chroma_client PRIVATE
  QV_MODEL="${QV_MODEL}"
  QV_HELPER_EXE="/${QV_HELPER_EXE}"
  QV_PREFERENCES_FILE="/${QV_PREFERENCES_FILE}")
endif()
