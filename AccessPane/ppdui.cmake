# The pane's PPD layer and its shared core records.
target_sources(qv_access_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Source/PDECoreRecords.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Source/PPDUIOption.cpp)
target_link_libraries(qv_access_core PUBLIC qv_printing qv_pde Cups::Cups)
