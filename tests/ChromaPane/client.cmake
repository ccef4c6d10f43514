if(TARGET qv_chroma_client)
add_executable(chroma_client_tests client_split_test.cpp client_commands_test.cpp)
target_link_libraries(chroma_client_tests PRIVATE qv_chroma_client GTest::gtest_main)
target_compile_definitions(chroma_client_tests PRIVATE
  QV_FAKE_HELPER="${CMAKE_CURRENT_SOURCE_DIR}/fake_helper.py")
gtest_discover_tests(chroma_client_tests DISCOVERY_TIMEOUT 60)
endif()

if(TARGET qv_chroma_client AND TARGET ProfileAgent AND TARGET ZPX540-1Helper AND TARGET qv_test_support)
  add_executable(chroma_client_e2e_tests client_e2e_test.cpp)
  target_link_libraries(chroma_client_e2e_tests PRIVATE qv_chroma_client qv_test_support GTest::gtest_main)
  target_compile_definitions(chroma_client_e2e_tests PRIVATE
    QV_REAL_AGENT="$<TARGET_FILE:ProfileAgent>"
    QV_REAL_HELPER="$<TARGET_FILE:ZPX540-1Helper>"
    QV_FAKE_HELPER="${CMAKE_CURRENT_SOURCE_DIR}/fake_helper.py")
  add_dependencies(chroma_client_e2e_tests ProfileAgent ZPX540-1Helper)
  gtest_discover_tests(chroma_client_e2e_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS snmp)
endif()

# Both deliverables' file layers in one program: a clash of their names fails the link.
add_executable(chroma_agent_link_tests client_link_test.cpp client_link_agent.cpp)
target_link_libraries(chroma_agent_link_tests PRIVATE qv_chroma_client qv_agent_file GTest::gtest_main)
target_compile_definitions(chroma_agent_link_tests PRIVATE
  QV_FAKE_HELPER="${CMAKE_CURRENT_SOURCE_DIR}/fake_helper.py")
gtest_discover_tests(chroma_agent_link_tests DISCOVERY_TIMEOUT 60)
