# parag_include_root(<target> <PUBLIC|PRIVATE|INTERFACE> <folder>...)
#
# Gives a target an include directory in which only the named source folders
# can be found, each under its own path ("protocol/wire.h", "ui/TForm1.h",
# "kestrane/src/exchange.h"). The folders are linked into the build tree
# (include-roots/<target>/), so the sources stay where they are, and an
# #include of a folder the target was not given fails to compile: the build
# itself keeps the window out of the library's insides and the library and the
# emulator out of the window's code.
function(parag_include_root target scope)
  set(root "${PROJECT_BINARY_DIR}/include-roots/${target}")
  foreach(folder IN LISTS ARGN)
    set(link "${root}/${folder}")
    get_filename_component(parent "${link}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    if(NOT IS_SYMLINK "${link}")
      file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${folder}" "${link}" SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} ${scope} "$<BUILD_INTERFACE:${root}>")
endfunction()
