# The installed plug-in AccessPane.plugin in the print dialog's plug-in folder: the pane's
# core, its nib and its strings tables.
qv_add_bundle(qv_access_pane NAME AccessPane
  IDENTIFIER ${QV_VENDOR_DOMAIN}.print.pde.${QV_MODEL}.Security
  PRINCIPAL_CLASS AccessPanePlugIn_A6C13B9D_815F_4830_91F3_60096E9CC20A
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/Source/AccessPaneBundle.cpp
  RESOURCE_DIRS ${CMAKE_CURRENT_LIST_DIR}/Resources
  INSTALL_DIR /${QV_PLUGIN_DIR} COMPONENT qv_access_pane)
target_link_libraries(qv_access_pane PRIVATE qv_access_core)
