# The PPD's UI constraints applied to the pane's control table.
target_sources(qv_access_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Source/UIConstraintsPPD.cpp)
