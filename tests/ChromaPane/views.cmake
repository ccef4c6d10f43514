# The colour views loaded from the pane's nib, against the fixture PPD, a profile file
# written by the store and the fake helper.
if(TARGET qv_chroma_views)
  add_executable(chroma_views_tests
    ${CMAKE_CURRENT_LIST_DIR}/core_FixturePPD.cpp
    ${CMAKE_CURRENT_LIST_DIR}/views_fixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/views_tables_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/views_sync_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/views_presets_test.cpp)
  target_link_libraries(chroma_views_tests PRIVATE qv_chroma_views qv_chroma_window qv_test_support GTest::gtest_main)
  target_compile_definitions(chroma_views_tests PRIVATE
    QV_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    QV_CHROMA_NIB="${PROJECT_SOURCE_DIR}/ChromaPane/Resources/PDEMain.nib"
    QV_FAKE_HELPER="${CMAKE_CURRENT_LIST_DIR}/fake_helper.py")
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/core_FixturePPD.cpp ${CMAKE_CURRENT_LIST_DIR}/views_fixture.cpp
    PROPERTIES COMPILE_OPTIONS -Wno-deprecated-declarations)
  gtest_discover_tests(chroma_views_tests TEST_PREFIX "chroma_views." DISCOVERY_TIMEOUT 60)
endif()
