# The edit fields driven as a user types and pastes, the key filters, and the width table
# against an independent reading of the data file it is made from.
add_executable(fields_tests
  ${CMAKE_CURRENT_LIST_DIR}/fields_width_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fields_textfield_test.cpp)
target_link_libraries(fields_tests PRIVATE qv_access_core GTest::gtest_main)
get_target_property(_qv_width_data qv_access_core QV_WIDTH_DATA)
target_compile_definitions(fields_tests PRIVATE QV_WIDTH_DATA="${_qv_width_data}")
gtest_discover_tests(fields_tests TEST_PREFIX "fields." DISCOVERY_MODE PRE_TEST)
