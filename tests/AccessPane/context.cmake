# The core context, the job ticket with its marks in the PPD, the print-settings
# wrappers and the document's paper matched to the PPD's sizes.
add_executable(context_tests
  ${CMAKE_CURRENT_LIST_DIR}/context_PDECoreContext_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/context_PDEPaperSize_test.cpp)
target_link_libraries(context_tests PRIVATE qv_access_test_job GTest::gtest_main)
gtest_discover_tests(context_tests TEST_PREFIX "context." DISCOVERY_MODE PRE_TEST)
