# The pane's control rows, PPD choice lists, control values and the model dictionary: the
# core that the plug-in bundle links.
add_library(qv_chroma_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Source/ColorControlRow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Source/PDEPluginBundle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Source/PDECommonPPD.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Source/PDECommonControls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Source/PDECommonModel.cpp)
target_include_directories(qv_chroma_core PUBLIC ${CMAKE_CURRENT_LIST_DIR}/Source)
target_link_libraries(qv_chroma_core PUBLIC qv_appkit qv_bundle qv_printing qv_pde qv_cf qv_store_core Cups::Cups)
