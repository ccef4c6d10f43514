if(TARGET qv_chroma_client)
# The two colour views with their control tables, the synchronisation with the print
# settings, the presets and the view controller: what the nib "PDEMain" is made of.
add_library(qv_chroma_views STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Source/QVNibblePath.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Source/PDECommonSync.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Source/ColorOptionsViews.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Source/ColorPresets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Source/PainChangeController.cpp)
target_include_directories(qv_chroma_views PUBLIC ${CMAKE_CURRENT_LIST_DIR}/Source)
target_link_libraries(qv_chroma_views PUBLIC qv_chroma_core qv_chroma_client qv_launch qv_appkit)
endif()
