# The plug-in bundle loaded in-process, and the installed pane driven through the
# print-dialog host with the real helper, ProfileAgent and snmpd.
if(TARGET qv_chroma_plugin AND TARGET qv_test_support)
  add_executable(chroma_panel_tests ${CMAKE_CURRENT_LIST_DIR}/core_FixturePPD.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/pane_panel_test.cpp)
  target_link_libraries(chroma_panel_tests PRIVATE qv_chroma_client qv_pde qv_test_support GTest::gtest_main)
  qv_bundle_loader(chroma_panel_tests)
  get_target_property(_qv_chroma_dir qv_chroma_plugin QV_BUNDLE_DIR)
  target_compile_definitions(chroma_panel_tests PRIVATE
    QV_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    QV_CHROMA_BUNDLE="${_qv_chroma_dir}"
    QV_FAKE_HELPER="${CMAKE_CURRENT_LIST_DIR}/fake_helper.py")
  add_dependencies(chroma_panel_tests qv_chroma_plugin)
  gtest_discover_tests(chroma_panel_tests TEST_PREFIX "chroma_panel." DISCOVERY_TIMEOUT 60)
endif()
