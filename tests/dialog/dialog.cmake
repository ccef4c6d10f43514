# Both installed plug-ins in one print dialog: in-process with one print settings object,
# through the host's script steps, and over PPDs of Debian's PPD packages.
if(TARGET qv_chroma_plugin AND TARGET qv_access_pane AND TARGET pdehost AND TARGET qv_test_support)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(_qv_dialog_root ${CMAKE_CURRENT_BINARY_DIR}/dialog-installed-root)
  set(_qv_dialog_host ${_qv_dialog_root}${CMAKE_INSTALL_FULL_BINDIR}/pdehost)
  add_test(NAME dialog_install_tree
           COMMAND ${CMAKE_COMMAND} -DBUILD=${PROJECT_BINARY_DIR} -DROOT=${_qv_dialog_root}
                   -P ${PROJECT_SOURCE_DIR}/tests/ChromaPane/pane/install_tree.cmake)
  set_tests_properties(dialog_install_tree PROPERTIES FIXTURES_SETUP dialog_installed)

  add_executable(dialog_panes_tests ${CMAKE_CURRENT_LIST_DIR}/dialog_panes_test.cpp)
  target_link_libraries(dialog_panes_tests PRIVATE qv_pde qv_test_support Cups::Cups GTest::gtest_main)
  qv_bundle_loader(dialog_panes_tests)
  target_compile_definitions(dialog_panes_tests PRIVATE
    QV_DIALOG_ROOT="${_qv_dialog_root}"
    QV_TEST_PPD="${PROJECT_SOURCE_DIR}/tests/data/ZPX540-1.ppd")
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/dialog_panes_test.cpp PROPERTIES COMPILE_OPTIONS -Wno-deprecated-declarations)
  add_dependencies(dialog_panes_tests qv_chroma_plugin qv_access_pane pdehost)
  gtest_discover_tests(dialog_panes_tests TEST_PREFIX "dialog_panes." DISCOVERY_MODE PRE_TEST
                       PROPERTIES FIXTURES_REQUIRED dialog_installed)

  set(_qv_keyfile ${PROJECT_SOURCE_DIR}/tools/demo/keyfile.py)
  add_test(NAME dialog_host
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/dialog_host_test.py ${_qv_dialog_root}
                   ${_qv_dialog_host} ${PROJECT_SOURCE_DIR}/tests/data/ZPX540-1.ppd ${_qv_keyfile})
  set_tests_properties(dialog_host PROPERTIES FIXTURES_REQUIRED dialog_installed TIMEOUT 600)

  add_test(NAME dialog_installed_bundles_export_entry_alone
           COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DENTRY=QVBundleExportedClasses
                   -DPLUGIN_DIR=${_qv_dialog_root}/${QV_PLUGIN_DIR} "-DREQUIRED=ChromaPane;AccessPane"
                   -P ${PROJECT_SOURCE_DIR}/tests/platform/bundle/exports_entry_alone.cmake)
  set_tests_properties(dialog_installed_bundles_export_entry_alone PROPERTIES FIXTURES_REQUIRED dialog_installed)

  # libcups' leak on PPDs that repeat keywords is suppressed for every test; ours are not.
  if(QV_SANITIZE)
    add_executable(lsan_probe ${CMAKE_CURRENT_LIST_DIR}/lsan_probe.cpp)
    target_link_libraries(lsan_probe PRIVATE Cups::Cups)
    set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/lsan_probe.cpp PROPERTIES COMPILE_OPTIONS -Wno-deprecated-declarations)
    add_test(NAME dialog_lsan_suppressions
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/lsan_test.py $<TARGET_FILE:lsan_probe>
                     ${PROJECT_SOURCE_DIR}/tests/data/repeated-keywords.ppd ${_qv_dialog_root} ${_qv_dialog_host})
    set_tests_properties(dialog_lsan_suppressions PROPERTIES FIXTURES_REQUIRED dialog_installed)
  endif()

  # Skipped (77) when no PPD package is installed.
  add_test(NAME dialog_ppd_sweep
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/ppd_sweep.py ${_qv_dialog_root}
                   ${_qv_dialog_host} ${_qv_keyfile})
  set_tests_properties(dialog_ppd_sweep PROPERTIES FIXTURES_REQUIRED dialog_installed SKIP_RETURN_CODE 77
                       TIMEOUT 900 PROCESSORS 4)
endif()
