# A print job of the tests' own (session, printer, print settings, page format, the PPD
# in the session's data) and the small PPDs they write, for the tests of the pane's core.
add_library(qv_access_test_job STATIC
  ${CMAKE_CURRENT_LIST_DIR}/core_TestJob.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ppdui_TestPPD.cpp)
target_include_directories(qv_access_test_job PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(qv_access_test_job PUBLIC qv_access_core qv_test_support Cups::Cups)
