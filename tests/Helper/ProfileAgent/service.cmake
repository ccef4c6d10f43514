# The service's requests on their texts, and the service object behind a listener,
# with a recording walk in place of the SNMP one.
add_executable(profile_service_tests service_requests_test.cpp service_walk_test.cpp upload_turn_test.cpp)
target_link_libraries(profile_service_tests PRIVATE qv_agent_service qv_test_support GTest::gtest_main)
target_compile_definitions(profile_service_tests PRIVATE QV_TEST_HELPER_EXE="/${QV_HELPER_EXE}")
gtest_discover_tests(profile_service_tests DISCOVERY_TIMEOUT 60)

# ProfileAgent and the helper application as they run: separate processes.
add_executable(service_raw_client service_raw_client.cpp)
target_link_libraries(service_raw_client PRIVATE qv_agent_protocol qv_xpc)

add_executable(profile_service_e2e_tests service_e2e_test.cpp)
target_link_libraries(profile_service_e2e_tests PRIVATE qv_xpc qv_test_support GTest::gtest_main)
target_compile_definitions(profile_service_e2e_tests PRIVATE
  QV_TEST_AGENT="$<TARGET_FILE:ProfileAgent>"
  QV_TEST_HELPER="$<TARGET_FILE:ZPX540-1Helper>"
  QV_TEST_RAW_CLIENT="$<TARGET_FILE:service_raw_client>"
  QV_TEST_HELPER_EXE="/${QV_HELPER_EXE}")
if(TARGET qv_device_walk)
  target_compile_definitions(profile_service_e2e_tests PRIVATE QV_TEST_WALK_BUILT=1)
endif()
add_dependencies(profile_service_e2e_tests ProfileAgent ZPX540-1Helper service_raw_client)
gtest_discover_tests(profile_service_e2e_tests DISCOVERY_TIMEOUT 60)
