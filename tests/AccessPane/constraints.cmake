# The UI-constraints engine over the pane's control table and model dictionary, against
# small PPDs with their constraints.
add_executable(constraints_tests ${CMAKE_CURRENT_LIST_DIR}/constraints_UIConstraintsPPD_test.cpp)
target_link_libraries(constraints_tests PRIVATE qv_access_test_job GTest::gtest_main)
gtest_discover_tests(constraints_tests TEST_PREFIX "constraints." DISCOVERY_MODE PRE_TEST)
