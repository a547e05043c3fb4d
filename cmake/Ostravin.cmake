# Shared build helpers.

# Sources of a folder tree, picked up by glob so that adding a file needs no edit here.
function(ostravin_glob_sources OUT DIR)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${DIR}/*.cpp ${DIR}/*.c)
  set(${OUT} ${_srcs} PARENT_SCOPE)
endfunction()
