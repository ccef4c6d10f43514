# The security pane's row table and the functions over its rows.
target_sources(qv_access_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Source/SecurityControlRow.cpp)
target_link_libraries(qv_access_core PUBLIC qv_appkit qv_bundle Cups::Cups)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/Source/SecurityControlRow.cpp
  PROPERTIES COMPILE_OPTIONS -Wno-deprecated-declarations)
