# The pane class, its checks and summary, and the principal class of the plug-in.
target_sources(qv_access_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Source/AccessPane.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Source/AccessPaneChecks.cpp)
target_link_libraries(qv_access_core PUBLIC qv_appkit qv_pde qv_notify)
