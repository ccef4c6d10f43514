# The pane's control rows, PPD choice lists and model dictionary, against the fixture PPD
# opened by libcups.
if(TARGET qv_chroma_core)
  add_executable(chroma_core_tests
    ${CMAKE_CURRENT_LIST_DIR}/core_FixturePPD.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core_PDECommonPPD_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core_PDECommonControls_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core_PDECommonModel_test.cpp)
  target_link_libraries(chroma_core_tests PRIVATE qv_chroma_core qv_test_support GTest::gtest_main)
  target_compile_definitions(chroma_core_tests PRIVATE QV_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/core_FixturePPD.cpp
    PROPERTIES COMPILE_OPTIONS -Wno-deprecated-declarations)
  gtest_discover_tests(chroma_core_tests TEST_PREFIX "chroma_core." DISCOVERY_TIMEOUT 60)
endif()
