# The core context with the job ticket, and the document's paper matched to the PPD.
target_sources(qv_access_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Source/PDECoreContext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Source/PDEPaperSize.cpp)
target_link_libraries(qv_access_core PUBLIC qv_folders)
