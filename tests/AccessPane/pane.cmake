# The pane made in-process from its built bundle's nib and strings: the required-field
# check with its alerts, enabling, summary, and the alert formats.
add_executable(pane_tests
  ${CMAKE_CURRENT_LIST_DIR}/pane_Fixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pane_checks_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/crypto_TestKeys.cpp)
target_link_libraries(pane_tests PRIVATE qv_access_core qv_test_support Cups::Cups GTest::gtest_main)
get_target_property(_qv_access_pane_dir qv_access_pane QV_BUNDLE_DIR)
target_compile_definitions(pane_tests PRIVATE
  QV_ACCESS_PANE_BUNDLE="${_qv_access_pane_dir}"
  QV_TEST_PPD="${PROJECT_SOURCE_DIR}/tests/data/ZPX540-1.ppd")
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/pane_Fixture.cpp
  PROPERTIES COMPILE_OPTIONS -Wno-deprecated-declarations)
add_dependencies(pane_tests qv_access_pane)
gtest_discover_tests(pane_tests TEST_PREFIX "pane." DISCOVERY_MODE PRE_TEST)
