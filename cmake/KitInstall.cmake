# The kit installed (component dev), natively and for the browser: the
# public headers under include/quadrovex/, the libraries of cmake/Kit.cmake,
# the CMake package with quadrovex_add_program, and natively the pkg-config
# files (quadrovex for a program's own executable, quadrovex-window for its
# window executable); for the browser also the page's files and
# quadrovex_add_page (cmake/QuadrovexPage.cmake).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
get_filename_component(kit_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

# Only what a program includes is public, the headers docs/LIBRARY.md
# lists: the libraries', the DOS runtime's (platform/dos.h and the far
# pointers and interrupts it names) and the entry's.
set(kit_headers
  platform/dos.h platform/far_ptr.h platform/interrupts.h
  gfxlib/mode13h.h vga/vga.h palette/fade.h console/text.h keyboard/kb.h
  host/entry/entry.h)
if(QUADROVEX_TESTING_LIBRARIES)
  list(APPEND kit_headers host/testing/testing.h)
endif()
set(kit_include_dir ${CMAKE_INSTALL_INCLUDEDIR}/quadrovex)
foreach(header IN LISTS kit_headers)
  cmake_path(GET header PARENT_PATH folder)
  install(FILES ${kit_root}/${header} DESTINATION ${kit_include_dir}/${folder} COMPONENT dev)
endforeach()

set(kit_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Quadrovex)
install(TARGETS ${QUADROVEX_MODE13H_LIBRARIES} quadrovex_mode13h EXPORT QuadrovexMode13hTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(EXPORT QuadrovexMode13hTargets NAMESPACE Quadrovex:: DESTINATION ${kit_cmake_dir} COMPONENT dev)
set(kit_host_targets ${QUADROVEX_HOST_LIBRARIES} quadrovex_host)
if(QUADROVEX_WINDOW_LIBRARIES)
  list(APPEND kit_host_targets ${QUADROVEX_WINDOW_LIBRARIES} quadrovex_window)
endif()
if(QUADROVEX_TESTING_LIBRARIES)
  list(APPEND kit_host_targets ${QUADROVEX_TESTING_LIBRARIES} quadrovex_testing)
endif()
install(TARGETS ${kit_host_targets} EXPORT QuadrovexHostTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(FILES ${kit_root}/cmake/QuadrovexProgram.cmake DESTINATION ${kit_cmake_dir} COMPONENT dev)
install(EXPORT QuadrovexHostTargets NAMESPACE Quadrovex:: DESTINATION ${kit_cmake_dir} COMPONENT dev)

# What the host side needs of other packages, and whether it makes pages.
set(QUADROVEX_KIT_WINDOW OFF)
set(QUADROVEX_KIT_PAGE OFF)
set(QUADROVEX_KIT_VIDEO OFF)
set(QUADROVEX_PC_SYSTEM_LIBS "")
set(QUADROVEX_PC_REQUIRES "")
set(QUADROVEX_WINDOW_PC_REQUIRES "")
set(QUADROVEX_WINDOW_PC_SYSTEM_LIBS "")
if(TARGET host_video)
  # Its encoder runs on a thread of its own and opens FFmpeg's libraries
  # with dlopen; FFmpeg itself is no dependency of a program's build.
  set(QUADROVEX_KIT_VIDEO ON)
  set(QUADROVEX_PC_SYSTEM_LIBS " -pthread")
  foreach(library IN LISTS CMAKE_DL_LIBS)
    string(APPEND QUADROVEX_PC_SYSTEM_LIBS " -l${library}")
  endforeach()
endif()
if(TARGET host_window)
  set(QUADROVEX_KIT_WINDOW ON)
  set(QUADROVEX_WINDOW_PC_REQUIRES "sdl2 x11")
  # libpulse by its own name rather than as a required package: a program
  # linked with --static would otherwise name libpulse's private library,
  # which only libpulse itself can find.
  set(QUADROVEX_WINDOW_PC_SYSTEM_LIBS " -lpulse")
endif()
if(TARGET host_web)
  set(QUADROVEX_KIT_PAGE ON)
  install(FILES ${kit_root}/cmake/QuadrovexPage.cmake DESTINATION ${kit_cmake_dir} COMPONENT dev)
  install(FILES ${QUADROVEX_PAGE_FILES} ${kit_root}/tools/web-site.py
          DESTINATION ${CMAKE_INSTALL_DATADIR}/quadrovex/web COMPONENT dev)
endif()
configure_package_config_file(${kit_root}/cmake/QuadrovexConfig.cmake.in ${PROJECT_BINARY_DIR}/kit/QuadrovexConfig.cmake
                              INSTALL_DESTINATION ${kit_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/kit/QuadrovexConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/kit/QuadrovexConfig.cmake ${PROJECT_BINARY_DIR}/kit/QuadrovexConfigVersion.cmake
        DESTINATION ${kit_cmake_dir} COMPONENT dev)

# pkg-config, natively: the libraries in the order a linker takes them, the
# entry's main first; the window executable's, when the kit has the window.
if(NOT EMSCRIPTEN)
  file(RELATIVE_PATH QUADROVEX_PC_PREFIX_FROM_HERE /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
  string(REGEX REPLACE "/$" "" QUADROVEX_PC_PREFIX_FROM_HERE "${QUADROVEX_PC_PREFIX_FROM_HERE}")
  function(kit_pc_file name description requires system_libs)
    set(QUADROVEX_PC_NAME ${name})
    set(QUADROVEX_PC_DESCRIPTION ${description})
    set(QUADROVEX_PC_REQUIRES ${requires})
    set(QUADROVEX_PC_LIBS "")
    foreach(library IN LISTS ARGN QUADROVEX_MODE13H_LIBRARIES)
      string(APPEND QUADROVEX_PC_LIBS " -lquadrovex_${library}")
    endforeach()
    string(APPEND QUADROVEX_PC_LIBS "${system_libs}${QUADROVEX_PC_SYSTEM_LIBS}")
    configure_file(${kit_root}/cmake/quadrovex.pc.in ${PROJECT_BINARY_DIR}/kit/${name}.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/kit/${name}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
  endfunction()
  kit_pc_file(quadrovex "The mode-13h graphics library and virtual PC of Quadrovex: a program's own executable, \
headless, handing a window run to its window executable" "${QUADROVEX_PC_REQUIRES}" "" ${QUADROVEX_HOST_LIBRARIES})
  if(QUADROVEX_WINDOW_LIBRARIES)
    # The window executable's main, then the entry without the other main.
    set(window_libraries ${QUADROVEX_WINDOW_LIBRARIES} ${QUADROVEX_HOST_LIBRARIES})
    list(REMOVE_ITEM window_libraries ${quadrovex_host_main})
    kit_pc_file(quadrovex-window "The mode-13h graphics library and virtual PC of Quadrovex: a program's window \
executable, with the window and headless front ends" "${QUADROVEX_WINDOW_PC_REQUIRES}"
                "${QUADROVEX_WINDOW_PC_SYSTEM_LIBS}" ${window_libraries})
  endif()
endif()
