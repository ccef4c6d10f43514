# The installed tree as a normal user meets it: the real agent and helper run as nobody
# in a tree that the test installs with `cmake --install`.
if(TARGET ProfileAgent AND TARGET ZPX540-1Helper AND TARGET qv_device_walk)
  add_executable(profile_install_tests install_test.cpp)
  target_link_libraries(profile_install_tests PRIVATE qv_test_support GTest::gtest_main)
  target_compile_definitions(profile_install_tests PRIVATE
    QV_TEST_BUILD_DIR="${PROJECT_BINARY_DIR}"
    QV_TEST_CMAKE="${CMAKE_COMMAND}"
    QV_TEST_PROFILE_DIR="/${QV_PROFILE_DIR}"
    QV_TEST_AGENT_EXE="/${QV_AGENT_DIR}/ProfileAgent"
    QV_TEST_HELPER_EXE="/${QV_HELPER_EXE}")
  add_dependencies(profile_install_tests ProfileAgent ZPX540-1Helper)
  gtest_discover_tests(profile_install_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS snmp)
endif()
