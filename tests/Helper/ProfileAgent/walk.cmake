# Device walk and spool merge.  The walk's tests talk to real peers on 127.0.0.1
# (snmpd, a scripted agent); each test runs in its own process, as the walk keeps
# process-wide state (the SNMP library, its flags, numprinted).
add_executable(device_walk_tests walk_snmpd_test.cpp walk_scripted_test.cpp walk_command_line_test.cpp)
target_link_libraries(device_walk_tests PRIVATE qv_device_walk qv_test_support GTest::gtest_main)
gtest_discover_tests(device_walk_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120 LABELS snmp)

add_executable(spool_merge_tests merge_test.cpp)
target_link_libraries(spool_merge_tests PRIVATE qv_device_walk qv_test_support GTest::gtest_main)
target_compile_definitions(spool_merge_tests PRIVATE QV_PYTHON="/usr/bin/python3")
gtest_discover_tests(spool_merge_tests DISCOVERY_TIMEOUT 60)
