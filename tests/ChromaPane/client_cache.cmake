# The pane's table readers and the parsed cells they keep between reads.
if(TARGET qv_chroma_client)
  add_executable(chroma_client_cache_tests client_cache_test.cpp)
  target_link_libraries(chroma_client_cache_tests PRIVATE qv_chroma_client GTest::gtest_main)
  target_compile_definitions(chroma_client_cache_tests PRIVATE
    QV_FAKE_HELPER="${CMAKE_CURRENT_SOURCE_DIR}/fake_helper.py")
  gtest_discover_tests(chroma_client_cache_tests DISCOVERY_TIMEOUT 60)
endif()
