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

if(TARGET qv_chroma_plugin AND TARGET pdehost AND TARGET ProfileAgent AND TARGET ZPX540-1Helper
   AND TARGET qv_test_support)
  set(_qv_pane_root ${CMAKE_CURRENT_BINARY_DIR}/pane-installed-root)
  add_test(NAME chroma_pane_install_tree
           COMMAND ${CMAKE_COMMAND} -DBUILD=${PROJECT_BINARY_DIR} -DROOT=${_qv_pane_root}
                   -P ${CMAKE_CURRENT_LIST_DIR}/pane/install_tree.cmake)
  set_tests_properties(chroma_pane_install_tree PROPERTIES FIXTURES_SETUP chroma_pane_installed)
  add_executable(chroma_pane_e2e_tests ${CMAKE_CURRENT_LIST_DIR}/pane_e2e_test.cpp)
  target_link_libraries(chroma_pane_e2e_tests PRIVATE qv_chroma_views qv_test_support GTest::gtest_main)
  target_compile_definitions(chroma_pane_e2e_tests PRIVATE
    QV_PANE_ROOT="${_qv_pane_root}"
    QV_PANE_SCRIPTS="${CMAKE_CURRENT_LIST_DIR}/pane"
    QV_PANE_HOST="${CMAKE_INSTALL_FULL_BINDIR}/pdehost"
    QV_TEST_PPD="${PROJECT_SOURCE_DIR}/tests/data/ZPX540-1.ppd")
  add_dependencies(chroma_pane_e2e_tests qv_chroma_plugin pdehost ProfileAgent ZPX540-1Helper)
  gtest_discover_tests(chroma_pane_e2e_tests TEST_PREFIX "chroma_pane." DISCOVERY_TIMEOUT 60
                       PROPERTIES FIXTURES_REQUIRED chroma_pane_installed LABELS snmp)
endif()
