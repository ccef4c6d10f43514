# The colour-preset rules, the restricted text field and its key filters: part of the
# pane's core, which the plug-in bundle links.  (The file's name puts it before the
# plug-in's fragment, which needs the window's library.)
target_sources(qv_chroma_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Source/PDEColorPresetRules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Source/QVChromaKeyFilter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Source/QVChromaTextField.cpp)

if(TARGET qv_chroma_client)
# The profile-management window: its controller reads the lists itself and writes them
# back through the profile-store client.
add_library(qv_chroma_window STATIC ${CMAKE_CURRENT_LIST_DIR}/Source/PDEProfileWindow.cpp)
target_include_directories(qv_chroma_window PUBLIC ${CMAKE_CURRENT_LIST_DIR}/Source)
target_link_libraries(qv_chroma_window PUBLIC qv_chroma_core qv_chroma_client qv_chroma_views qv_appkit)
endif()

# The icon the window shows for a profile the printer reported: an icon-family file of
# one 16-point image with its mask.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/Icons/fileExistZPX540-1.icns DESTINATION "/${QV_ICON_DIR}")
# The folder the window's Browse button opens in.
install(DIRECTORY DESTINATION "/${QV_PROFILES_BROWSE_DIR}")
