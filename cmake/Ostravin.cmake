# Shared build helpers.

# Sources of a folder tree, picked up by glob so that adding a file needs no edit here.
function(ostravin_glob_sources OUT DIR)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${DIR}/*.cpp ${DIR}/*.c)
  set(${OUT} ${_srcs} PARENT_SCOPE)
endfunction()

# An interface target whose include root holds only <SPELLING>, a link to <FOLDER>: its
# users write #include "<SPELLING>/..." and reach nothing else of the source tree. Files
# added to <FOLDER> later are seen through the link without a new configure.
function(ostravin_include_root TARGET SPELLING FOLDER)
  string(TOLOWER "${TARGET}" _name)
  set(_root ${CMAKE_BINARY_DIR}/include/${_name})
  get_filename_component(_parent ${_root}/${SPELLING} DIRECTORY)
  file(MAKE_DIRECTORY ${_parent})
  file(CREATE_LINK ${FOLDER} ${_root}/${SPELLING} SYMBOLIC)
  add_library(${TARGET} INTERFACE)
  target_include_directories(${TARGET} INTERFACE ${_root})
endfunction()
