# Installs the platform's libraries, the host and the tests' plug-in under a fresh root, as
# a package would install them under "/": cmake -DBUILD=<build dir> -DROOT=<root> -P install_tree.cmake
file(REMOVE_RECURSE ${ROOT})
set(ENV{DESTDIR} ${ROOT})
foreach(component qv_platform qv_host qv_test_bundles)
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --component ${component}
                  RESULT_VARIABLE rc OUTPUT_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "installing ${component} failed: ${rc}")
  endif()
endforeach()
