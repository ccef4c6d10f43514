# Installs the whole system and the print-dialog host under a fresh root, as a package
# would under "/": cmake -DBUILD=<build dir> -DROOT=<root> -P install_tree.cmake
file(REMOVE_RECURSE ${ROOT})
set(ENV{DESTDIR} ${ROOT})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "installing failed: ${rc}")
endif()
