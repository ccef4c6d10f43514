# Installs the platform, the print-dialog host and the AccessPane bundle under a fresh
# root, as a package would under "/": cmake -DBUILD=<build dir> -DROOT=<root> -P e2e/install_tree.cmake
file(REMOVE_RECURSE ${ROOT})
set(ENV{DESTDIR} ${ROOT})
foreach(component qv_platform qv_host qv_access_pane)
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --component ${component}
                  RESULT_VARIABLE rc OUTPUT_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "installing ${component} failed: ${rc}")
  endif()
endforeach()
