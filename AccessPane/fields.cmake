# The security pane's edit fields, their key filters and edit-info table, and the table
# of double-width code points, made at build time from the character database's East
# Asian Width data kept beside the generator.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(_qv_width_data ${CMAKE_CURRENT_LIST_DIR}/Data/EastAsianWidth.txt)
set(_qv_width_tool ${CMAKE_CURRENT_LIST_DIR}/Tools/make_width_table.py)
set(_qv_width_out ${CMAKE_CURRENT_BINARY_DIR}/generated/QVEastAsianWidthTable.inc)
add_custom_command(OUTPUT ${_qv_width_out}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
  COMMAND Python3::Interpreter ${_qv_width_tool} ${_qv_width_data} ${_qv_width_out}
  DEPENDS ${_qv_width_data} ${_qv_width_tool}
  COMMENT "Double-width table from EastAsianWidth.txt")
target_sources(qv_access_core PRIVATE
  ${_qv_width_out}
  ${CMAKE_CURRENT_LIST_DIR}/Source/QVSecurityKeyFilter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Source/QVSecurityTextField.cpp)
target_include_directories(qv_access_core PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)
target_link_libraries(qv_access_core PUBLIC qv_appkit PRIVATE PkgConfig::ICU)
# The tests read the same data file with a reader of their own.
set_target_properties(qv_access_core PROPERTIES QV_WIDTH_DATA ${_qv_width_data})
