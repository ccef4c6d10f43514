# The installed AccessPane bundle in the print-dialog host, driven by the host's script;
# the print settings read back with Python's plistlib and the passwords with openssl.
set(_qv_access_root ${CMAKE_CURRENT_BINARY_DIR}/access-installed-root)
add_test(NAME access_install_tree
         COMMAND ${CMAKE_COMMAND} -DBUILD=${PROJECT_BINARY_DIR} -DROOT=${_qv_access_root}
                 -P ${CMAKE_CURRENT_LIST_DIR}/e2e/install_tree.cmake)
set_tests_properties(access_install_tree PROPERTIES FIXTURES_SETUP access_installed)

add_executable(e2e_tests
  ${CMAKE_CURRENT_LIST_DIR}/e2e_AccessPane_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/crypto_TestKeys.cpp)
target_link_libraries(e2e_tests PRIVATE qv_access_core qv_test_support GTest::gtest_main)
target_compile_definitions(e2e_tests PRIVATE
  QV_TEST_HOST="${_qv_access_root}${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/pdehost"
  QV_TEST_BUNDLE="${_qv_access_root}/${QV_PLUGIN_DIR}/AccessPane.plugin"
  QV_TEST_PPD="${PROJECT_SOURCE_DIR}/tests/data/ZPX540-1.ppd"
  QV_TEST_PLIST_DUMP="${CMAKE_CURRENT_LIST_DIR}/e2e/settings.py")
add_dependencies(e2e_tests pdehost qv_access_pane)
gtest_discover_tests(e2e_tests TEST_PREFIX "e2e." DISCOVERY_MODE PRE_TEST
                     PROPERTIES FIXTURES_REQUIRED access_installed)
