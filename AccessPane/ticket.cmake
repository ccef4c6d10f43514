# The pane's way to the model dictionary inside the print settings.
target_sources(qv_access_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Source/PDETicket.cpp)
target_link_libraries(qv_access_core PUBLIC qv_printing qv_pde)
