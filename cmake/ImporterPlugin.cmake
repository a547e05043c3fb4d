# Importer plug-ins: a module library NAME.so plus its manifest NAME.plugin, both in
# ${OSTRAVIN_PLUGIN_OUTPUT_DIR}, or for TEST_PLUGIN in ${OSTRAVIN_TEST_PLUGIN_OUTPUT_DIR}.
#
# add_importer_plugin(<name>
#   SOURCES <file>...                 sources (or $<TARGET_OBJECTS:...>)
#   IMPORTER_TYPE <type>              four characters (bytes in that order, e.g. TEST) or a
#                                     32-bit number (decimal or 0x hex, little-endian bytes)
#   [TITLE <text>]                    default: <name>
#   [MATCH_NAME <text>]               default: <name>
#   [VERSION <n>]                     default: 1
#   [CATEGORY <text>]                 default: Importers
#   [ENTRY <symbol>]                  default: xImportEntry
#   [IMPT_FORM 4|6|8]                 size of resource IMPT 1000: the type alone (default),
#                                     after a 2-byte prefix, or between 2-byte prefix and suffix
#   [RESOURCES <TYPE>.<ID>=<hex bytes>...]  further resources; IMPT.1000 here replaces the
#                                     one made from IMPORTER_TYPE
#   [EXPORTS <symbol>...]             further exported symbols (globs allowed), for
#                                     control functions of test plug-ins
#   [LINK_LIBRARIES <lib>...]         outside libraries the plug-in needs
#   [NO_MANIFEST]                     write no manifest (and remove a stale one)
#   [MANIFEST_TEXT <text>]            write this text as the manifest, as it stands
#   [TEST_PLUGIN])                    a plug-in for the tests: built into the test plug-in
#                                     folder, which the host never searches by default
#
# The library links the memory shell and nothing else of the host, sees only the SDK headers,
# and exports the entry point and EXPORTS only (a version script hides the rest, template
# instantiations included). The target joins ostravin_plugins.

# Hex bytes "aa bb cc dd" of a 32-bit number, least significant byte first.
function(_importer_plugin_le_bytes OUT VALUE)
  set(_bytes "")
  foreach(_shift 0 8 16 24)
    math(EXPR _b "((${VALUE}) >> ${_shift}) & 0xff" OUTPUT_FORMAT HEXADECIMAL)
    string(SUBSTRING "${_b}" 2 -1 _b)
    string(LENGTH "${_b}" _len)
    if(_len EQUAL 1)
      set(_b "0${_b}")
    endif()
    list(APPEND _bytes "${_b}")
  endforeach()
  list(JOIN _bytes " " _text)
  set(${OUT} "${_text}" PARENT_SCOPE)
endfunction()

# Hex bytes of an importer type given as four characters or as a number.
function(_importer_plugin_type_bytes OUT TYPE)
  if(TYPE MATCHES "^-?[0-9]+$" OR TYPE MATCHES "^0[xX][0-9a-fA-F]+$")
    _importer_plugin_le_bytes(_text "${TYPE}")
  else()
    string(LENGTH "${TYPE}" _len)
    if(NOT _len EQUAL 4)
      message(FATAL_ERROR "add_importer_plugin: IMPORTER_TYPE '${TYPE}' is neither a number nor four characters")
    endif()
    string(HEX "${TYPE}" _hex)
    string(REGEX REPLACE "(..)" "\\1 " _text "${_hex}")
    string(STRIP "${_text}" _text)
  endif()
  string(TOLOWER "${_text}" _text)
  set(${OUT} "${_text}" PARENT_SCOPE)
endfunction()

function(add_importer_plugin NAME)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "NO_MANIFEST;TEST_PLUGIN"
    "IMPORTER_TYPE;TITLE;MATCH_NAME;VERSION;CATEGORY;ENTRY;IMPT_FORM;MANIFEST_TEXT"
    "SOURCES;RESOURCES;LINK_LIBRARIES;EXPORTS")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "add_importer_plugin(${NAME}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "add_importer_plugin(${NAME}): SOURCES is required")
  endif()

  set(_folder ${OSTRAVIN_PLUGIN_OUTPUT_DIR})
  if(ARG_TEST_PLUGIN)
    set(_folder ${OSTRAVIN_TEST_PLUGIN_OUTPUT_DIR})
    # A build tree from before test plug-ins had their own folder keeps copies among the
    # real importers, where the main job would list them.
    file(REMOVE ${OSTRAVIN_PLUGIN_OUTPUT_DIR}/${NAME}.so ${OSTRAVIN_PLUGIN_OUTPUT_DIR}/${NAME}.plugin)
  endif()
  add_library(${NAME} MODULE ${ARG_SOURCES})
  set_target_properties(${NAME} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${_folder}
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  # The memory shell is linked, not included: plug-ins see only SDK/.
  target_link_libraries(${NAME} PRIVATE OstravinSDK $<LINK_ONLY:OstravinMemoryShell>
    ${ARG_LINK_LIBRARIES})
  set(_entry xImportEntry)
  if(DEFINED ARG_ENTRY)
    set(_entry ${ARG_ENTRY})
  endif()
  set(_exports ${_entry} ${ARG_EXPORTS})
  list(JOIN _exports "; " _global)
  set(_version_script ${CMAKE_CURRENT_BINARY_DIR}/${NAME}.exports)
  file(GENERATE OUTPUT ${_version_script} CONTENT "{\n  global: ${_global};\n  local: *;\n};\n")
  target_link_options(${NAME} PRIVATE -Wl,--no-undefined -Wl,--version-script=${_version_script})
  set_property(TARGET ${NAME} APPEND PROPERTY LINK_DEPENDS ${_version_script})
  add_dependencies(ostravin_plugins ${NAME})
  # Only real importers are installed, beside their manifests; they reach the memory shell
  # in the installed lib/ folder.
  if(NOT ARG_TEST_PLUGIN)
    set_target_properties(${NAME} PROPERTIES INSTALL_RPATH "$ORIGIN/../..")
    install(TARGETS ${NAME} LIBRARY DESTINATION ${OSTRAVIN_INSTALL_PLUGIN_SUBDIR})
  endif()

  set(_manifest ${_folder}/${NAME}.plugin)
  if(ARG_NO_MANIFEST)
    file(REMOVE ${_manifest})
    return()
  endif()
  if(NOT ARG_TEST_PLUGIN)
    install(FILES ${_manifest} DESTINATION ${OSTRAVIN_INSTALL_PLUGIN_SUBDIR})
  endif()
  if(DEFINED ARG_MANIFEST_TEXT)
    file(GENERATE OUTPUT ${_manifest} CONTENT "${ARG_MANIFEST_TEXT}")
    return()
  endif()

  foreach(_key TITLE MATCH_NAME)
    if(NOT DEFINED ARG_${_key})
      set(ARG_${_key} ${NAME})
    endif()
  endforeach()
  if(NOT DEFINED ARG_VERSION)
    set(ARG_VERSION 1)
  endif()
  if(NOT DEFINED ARG_CATEGORY)
    set(ARG_CATEGORY Importers)
  endif()
  if(NOT DEFINED ARG_IMPT_FORM)
    set(ARG_IMPT_FORM 4)
  endif()

  set(_resources "")
  set(_has_impt FALSE)
  foreach(_res ${ARG_RESOURCES})
    if(NOT _res MATCHES "^([A-Za-z0-9]+)\\.([0-9]+)=(.*)$")
      message(FATAL_ERROR "add_importer_plugin(${NAME}): resource '${_res}' is not TYPE.ID=bytes")
    endif()
    string(APPEND _resources "resource.${CMAKE_MATCH_1}.${CMAKE_MATCH_2} = ${CMAKE_MATCH_3}\n")
    if("${CMAKE_MATCH_1}.${CMAKE_MATCH_2}" STREQUAL "IMPT.1000")
      set(_has_impt TRUE)
    endif()
  endforeach()
  if(NOT _has_impt)
    if(NOT DEFINED ARG_IMPORTER_TYPE)
      message(FATAL_ERROR "add_importer_plugin(${NAME}): IMPORTER_TYPE is required")
    endif()
    _importer_plugin_type_bytes(_type "${ARG_IMPORTER_TYPE}")
    if(ARG_IMPT_FORM EQUAL 4)
      set(_impt "${_type}")
    elseif(ARG_IMPT_FORM EQUAL 6)
      set(_impt "00 00 ${_type}")
    elseif(ARG_IMPT_FORM EQUAL 8)
      set(_impt "00 00 ${_type} 00 00")
    else()
      message(FATAL_ERROR "add_importer_plugin(${NAME}): IMPT_FORM must be 4, 6 or 8")
    endif()
    set(_resources "resource.IMPT.1000 = ${_impt}\n${_resources}")
  endif()

  file(GENERATE OUTPUT ${_manifest} CONTENT
"kind = IMPT
title = ${ARG_TITLE}
match_name = ${ARG_MATCH_NAME}
version = ${ARG_VERSION}
category = ${ARG_CATEGORY}
entry = ${_entry}
${_resources}")
endfunction()
