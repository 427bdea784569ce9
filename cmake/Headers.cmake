# Which headers a target may include, enforced by the build itself.
#
# Sources name every header from the root ("platform/dos.h"), yet no target
# has the root on its include path. Instead each target gets a folder of its
# own in the build tree, include/<target>/, holding nothing but links to the
# source folders it owns, each under its name from the root:
#
#   build/include/gfxlib/gfxlib -> <root>/gfxlib
#
# A library passes that folder on to whatever links it, so a target sees its
# own headers and those of the libraries it links, and an include of any
# other folder fails to compile.
#
#   quadrovex_headers(TARGET [FOLDERS folder...])
#
# FOLDERS are relative to the root; without them, the folder whose
# CMakeLists.txt makes the call. Libraries pass the folder on (PUBLIC, or
# INTERFACE for a header-only one); executables keep it (PRIVATE).

include(GNUInstallDirs)

get_filename_component(quadrovex_headers_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

function(quadrovex_headers target)
  cmake_parse_arguments(QH "" "" "FOLDERS" ${ARGN})
  if(NOT QH_FOLDERS)
    file(RELATIVE_PATH QH_FOLDERS "${quadrovex_headers_root}" "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()

  set(staging "${CMAKE_BINARY_DIR}/include/${target}")
  # A fresh folder at every configure, so that a folder taken out of the
  # list is no longer seen. The links are removed, never followed.
  file(REMOVE_RECURSE "${staging}")
  foreach(folder IN LISTS QH_FOLDERS)
    if(NOT IS_DIRECTORY "${quadrovex_headers_root}/${folder}")
      message(FATAL_ERROR "quadrovex_headers(${target}): no folder ${folder}")
    endif()
    cmake_path(GET folder PARENT_PATH parent)
    file(MAKE_DIRECTORY "${staging}/${parent}")
    file(CREATE_LINK "${quadrovex_headers_root}/${folder}" "${staging}/${folder}" SYMBOLIC)
  endforeach()

  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(scope INTERFACE)
  elseif(type STREQUAL "EXECUTABLE")
    set(scope PRIVATE)
  else()
    set(scope PUBLIC)
  endif()
  # Installed, the kit's headers are under one folder, named from the root
  # as in the tree.
  target_include_directories(${target} ${scope} "$<BUILD_INTERFACE:${staging}>"
                             "$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/quadrovex>")
endfunction()
