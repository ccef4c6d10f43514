# The Bonjour resolution against a real avahi-daemon (network namespaces: needs root,
# skips without).
if(TARGET qv_chroma_client AND TARGET qv_test_avahi)
  add_executable(chroma_avahi_tests client_avahi_test.cpp)
  target_link_libraries(chroma_avahi_tests PRIVATE qv_chroma_client qv_test_avahi GTest::gtest_main)
  target_compile_definitions(chroma_avahi_tests PRIVATE
    QV_FAKE_HELPER="${CMAKE_CURRENT_SOURCE_DIR}/fake_helper.py")
  gtest_discover_tests(chroma_avahi_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS avahi TIMEOUT 120)
endif()
