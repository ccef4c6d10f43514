# Fails unless each bundle library exports exactly the bundle entry point, as a function:
#   cmake -DNM=<nm> -DENTRY=<name> [-DLIBRARIES=<file;...>] [-DPLUGIN_DIR=<folder> -DREQUIRED=<Name;...>]
#         -P exports_entry_alone.cmake
# PLUGIN_DIR is an installed plug-in folder: every <Name>.plugin in it is checked, and each
# of REQUIRED must be among them, so that a tree that lost its bundles does not pass empty.
set(libraries ${LIBRARIES})
if(PLUGIN_DIR)
  file(GLOB found LIST_DIRECTORIES false ${PLUGIN_DIR}/*.plugin/Contents/MacOS/*)
  list(APPEND libraries ${found})
  foreach(name ${REQUIRED})
    if(NOT EXISTS ${PLUGIN_DIR}/${name}.plugin/Contents/MacOS/${name})
      message(SEND_ERROR "${PLUGIN_DIR} holds no bundle ${name}")
    endif()
  endforeach()
endif()
if(NOT libraries)
  message(FATAL_ERROR "no bundle library to check")
endif()

foreach(library ${libraries})
  if(NOT EXISTS ${library})
    message(SEND_ERROR "${library} does not exist")
    continue()
  endif()
  execute_process(COMMAND ${NM} -D --defined-only --format=posix ${library}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE listing ERROR_VARIABLE why)
  if(NOT rc EQUAL 0)
    message(SEND_ERROR "${NM} cannot read ${library}: ${why}")
    continue()
  endif()
  string(REGEX REPLACE "\n$" "" listing "${listing}")
  string(REPLACE "\n" ";" symbols "${listing}")
  list(LENGTH symbols count)
  # One line of the POSIX format: "<name> <type> <value> [<size>]".
  if(NOT (count EQUAL 1 AND symbols MATCHES "^${ENTRY} T "))
    list(SUBLIST symbols 0 20 shown)
    list(JOIN shown "\n  " shown)
    message(SEND_ERROR "${library} exports ${count} symbols, not just the function ${ENTRY}:\n  ${shown}")
  endif()
endforeach()
