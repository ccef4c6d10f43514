# Foundation utilities, preferences, stored values and the password cipher.  The cipher
# is also checked against the openssl and sha256sum command lines.
add_executable(crypto_tests
  ${CMAKE_CURRENT_LIST_DIR}/crypto_TestKeys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/crypto_QVTalCrypto_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/crypto_QVCFUtilities_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/crypto_QVProperty_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/crypto_QVAccessKeys_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/crypto_QVEditText_test.cpp)
target_link_libraries(crypto_tests PRIVATE qv_access_core GTest::gtest_main)
gtest_discover_tests(crypto_tests TEST_PREFIX "crypto." DISCOVERY_MODE PRE_TEST)

# The decoders under libFuzzer and AddressSanitizer for about a minute.  The main build
# uses g++, so the script compiles the fuzzer with clang++-14 straight from the sources.
get_target_property(_qv_access_key_file qv_access_core QV_ACCESS_KEY_FILE)
add_test(NAME crypto.fuzz.decoders
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/fuzz/run.sh ${PROJECT_SOURCE_DIR}
          ${CMAKE_CURRENT_BINARY_DIR}/fuzz-crypto ${_qv_access_key_file} 60)
set_tests_properties(crypto.fuzz.decoders PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 420 LABELS fuzz)
