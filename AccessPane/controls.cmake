# The control table that binds the pane's controls to PPD options, and the few PPD reads
# and marks it and the job ticket need.
target_sources(qv_access_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Source/PDEControlData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Source/PDECorePPD.cpp)
target_link_libraries(qv_access_core PUBLIC qv_appkit qv_printing)
