# The session record, and the PPD layer against small PPDs that the tests write and open with libcups.
add_executable(ppdui_tests
  ${CMAKE_CURRENT_LIST_DIR}/ppdui_PDECoreRecords_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ppdui_PPDUIOption_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ppdui_TestPPD.cpp)
target_link_libraries(ppdui_tests PRIVATE qv_access_core Cups::Cups GTest::gtest_main)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/ppdui_TestPPD.cpp
  PROPERTIES COMPILE_OPTIONS -Wno-deprecated-declarations)
gtest_discover_tests(ppdui_tests TEST_PREFIX "ppdui." DISCOVERY_MODE PRE_TEST)
