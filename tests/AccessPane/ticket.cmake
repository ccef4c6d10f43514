# The model dictionary as the security pane finds, makes and copies it.
add_executable(ticket_tests ${CMAKE_CURRENT_LIST_DIR}/ticket_PDETicket_test.cpp)
target_link_libraries(ticket_tests PRIVATE qv_access_core qv_test_support GTest::gtest_main)
gtest_discover_tests(ticket_tests TEST_PREFIX "ticket." DISCOVERY_MODE PRE_TEST)
