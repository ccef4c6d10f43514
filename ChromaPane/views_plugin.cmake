# The installed plug-in bundle ChromaPane.plugin: its library, Info.plist, the nib
# "PDEMain", the English strings table and the icon.  Made once every fragment of the
# pane has defined its library, whatever their order.
function(qv_chroma_plugin_bundle)
  if(NOT (TARGET qv_chroma_views AND TARGET qv_chroma_window AND TARGET qv_pde))
    return()
  endif()
  qv_add_bundle(qv_chroma_plugin NAME ChromaPane IDENTIFIER com.quarvel.pde.ZPX540-1.ChromaPane
                PRINCIPAL_CLASS PDEPlugIn_C664A094_ADF3_4D48_AA37_9BD953470D65
                SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Source/PDEPlugInChroma.cpp
                RESOURCE_DIRS ${CMAKE_CURRENT_SOURCE_DIR}/Resources
                INSTALL_DIR /${QV_PLUGIN_DIR})
  target_link_libraries(qv_chroma_plugin PRIVATE qv_chroma_views qv_chroma_window qv_pde)
endfunction()
cmake_language(DEFER CALL qv_chroma_plugin_bundle)
