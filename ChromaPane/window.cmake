# The colour-preset rules, the restricted text field and its key filters: part of the
# pane's core, which the plug-in bundle links.
target_sources(qv_chroma_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Source/PDEColorPresetRules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Source/QVChromaKeyFilter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Source/QVChromaTextField.cpp)
