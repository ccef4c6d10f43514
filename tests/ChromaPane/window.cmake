# The colour-preset rules over controls built from the fixture PPD.
if(TARGET qv_chroma_core)
  add_executable(chroma_rules_tests
    ${CMAKE_CURRENT_LIST_DIR}/core_FixturePPD.cpp
    ${CMAKE_CURRENT_LIST_DIR}/rules_PDEColorPresetRules_test.cpp)
  target_link_libraries(chroma_rules_tests PRIVATE qv_chroma_core GTest::gtest_main)
  target_compile_definitions(chroma_rules_tests PRIVATE QV_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/core_FixturePPD.cpp
    PROPERTIES COMPILE_OPTIONS -Wno-deprecated-declarations)
  gtest_discover_tests(chroma_rules_tests TEST_PREFIX "chroma_rules." DISCOVERY_TIMEOUT 60)
endif()
