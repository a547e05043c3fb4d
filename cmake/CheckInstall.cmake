# Installs the build BUILD into a fresh PREFIX and checks what a host finds there: the tool
# runs from bin/, the real importers lie in the plug-in folder with their manifests and the
# default "Interpretation Rules.txt", and no test plug-in is installed.
# cmake -DBUILD=<build dir> -DPREFIX=<empty folder> -DPLUGINS=<subfolder> -P CheckInstall.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
  RESULT_VARIABLE _installed OUTPUT_QUIET)
if(NOT _installed EQUAL 0)
  message(FATAL_ERROR "install into ${PREFIX} failed (${_installed})")
endif()

set(_plugins "${PREFIX}/${PLUGINS}")
foreach(_file "Interpretation Rules.txt" AudioFileImporter.so AudioFileImporter.plugin)
  if(NOT EXISTS "${_plugins}/${_file}")
    message(FATAL_ERROR "not installed: ${_plugins}/${_file}")
  endif()
endforeach()
file(READ "${CMAKE_CURRENT_LIST_DIR}/../Plugins/Interpretation Rules.txt" _source)
file(READ "${_plugins}/Interpretation Rules.txt" _installed_rules)
if(NOT _source STREQUAL _installed_rules)
  message(FATAL_ERROR "the installed rules differ from Plugins/Interpretation Rules.txt")
endif()
file(GLOB _test_plugins "${_plugins}/Test*" "${_plugins}/Broken*" "${_plugins}/SuiteCaller*"
  "${_plugins}/ToneImporter*")
if(_test_plugins)
  message(FATAL_ERROR "test plug-ins installed: ${_test_plugins}")
endif()

# The installed tool reaches the installed libraries, not the build's.
execute_process(COMMAND "${PREFIX}/bin/ostravin" --help RESULT_VARIABLE _ran OUTPUT_QUIET
  ERROR_VARIABLE _error)
if(NOT _ran EQUAL 0)
  message(FATAL_ERROR "the installed ostravin does not run (${_ran}): ${_error}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
