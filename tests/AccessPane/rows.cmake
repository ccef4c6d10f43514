# The security pane's rows against its controls, a strings table and small PPDs.
add_executable(rows_tests
  ${CMAKE_CURRENT_LIST_DIR}/rows_Fixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rows_SecurityControlRow_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ppdui_TestPPD.cpp)
target_link_libraries(rows_tests PRIVATE qv_access_core qv_test_support Cups::Cups GTest::gtest_main)
target_compile_definitions(rows_tests PRIVATE QV_TEST_PPD="${PROJECT_SOURCE_DIR}/tests/data/ZPX540-1.ppd")
gtest_discover_tests(rows_tests TEST_PREFIX "rows." DISCOVERY_MODE PRE_TEST)
