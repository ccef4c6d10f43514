# Foundation utilities, preferences, stored values and the password cipher.  The cipher
# is also checked against the openssl and sha256sum command lines.
add_executable(crypto_tests
  ${CMAKE_CURRENT_LIST_DIR}/crypto_TestKeys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/crypto_QVTalCrypto_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/crypto_QVCFUtilities_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/crypto_QVProperty_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/crypto_QVAccessKeys_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/crypto_QVEditText_test.cpp)
target_link_libraries(crypto_tests PRIVATE qv_access_core qv_test_support GTest::gtest_main)
gtest_discover_tests(crypto_tests TEST_PREFIX "crypto." DISCOVERY_MODE PRE_TEST)

