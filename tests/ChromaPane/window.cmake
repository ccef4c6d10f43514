# The colour-preset rules over controls built from the fixture PPD, and the restricted
# text field with its key filters driven through the field editor.
if(TARGET qv_chroma_core)
  add_executable(chroma_rules_tests
    ${CMAKE_CURRENT_LIST_DIR}/core_FixturePPD.cpp
    ${CMAKE_CURRENT_LIST_DIR}/rules_PDEColorPresetRules_test.cpp)
  target_link_libraries(chroma_rules_tests PRIVATE qv_chroma_core GTest::gtest_main)
  target_compile_definitions(chroma_rules_tests PRIVATE QV_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/core_FixturePPD.cpp
    PROPERTIES COMPILE_OPTIONS -Wno-deprecated-declarations)
  gtest_discover_tests(chroma_rules_tests TEST_PREFIX "chroma_rules." DISCOVERY_TIMEOUT 60)

  add_executable(chroma_field_tests ${CMAKE_CURRENT_LIST_DIR}/field_QVChromaTextField_test.cpp)
  target_link_libraries(chroma_field_tests PRIVATE qv_chroma_core GTest::gtest_main)
  gtest_discover_tests(chroma_field_tests TEST_PREFIX "chroma_field." DISCOVERY_TIMEOUT 60)
endif()

# The profile-management window from a nib of the tests' own, against the real helper and
# ProfileAgent.
if(TARGET qv_chroma_window AND TARGET ProfileAgent AND TARGET ZPX540-1Helper AND TARGET qv_test_support)
  add_executable(chroma_window_tests
    ${CMAKE_CURRENT_LIST_DIR}/core_FixturePPD.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_PDEProfileWindow_test.cpp)
  target_link_libraries(chroma_window_tests PRIVATE qv_chroma_window qv_pde qv_test_support GTest::gtest_main)
  target_compile_definitions(chroma_window_tests PRIVATE
    QV_REAL_AGENT="$<TARGET_FILE:ProfileAgent>"
    QV_REAL_HELPER="$<TARGET_FILE:ZPX540-1Helper>"
    QV_FAKE_HELPER="${CMAKE_CURRENT_LIST_DIR}/fake_helper.py"
    QV_WINDOW_NIB="${CMAKE_CURRENT_LIST_DIR}/window/ProfileWindow.nib"
    QV_DUMP_PROFILES="${CMAKE_CURRENT_LIST_DIR}/window/dump_profiles.py"
    QV_ICON_FILE="${PROJECT_SOURCE_DIR}/ChromaPane/Icons/fileExistZPX540-1.icns"
    QV_CHROMA_NIB="${PROJECT_SOURCE_DIR}/ChromaPane/Resources/PDEMain.nib"
    QV_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  add_dependencies(chroma_window_tests ProfileAgent ZPX540-1Helper)
  gtest_discover_tests(chroma_window_tests TEST_PREFIX "chroma_window." DISCOVERY_TIMEOUT 60)
endif()
