# The control table over the window system's controls, against small PPDs of the tests.
add_executable(controls_tests ${CMAKE_CURRENT_LIST_DIR}/controls_PDEControlData_test.cpp)
target_link_libraries(controls_tests PRIVATE qv_access_test_job GTest::gtest_main)
gtest_discover_tests(controls_tests TEST_PREFIX "controls." DISCOVERY_MODE PRE_TEST)
