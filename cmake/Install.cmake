# `cmake --install` lays Quadrovex out as a desktop program (component
# game: the binary, its desktop entry and icons, the manual page and the
# licence) and as a kit for programs of one's own (component dev: the
# public headers under include/quadrovex/, the static libraries, the CMake
# package and the pkg-config file, the examples' sources). cmake/Package.cmake
# makes a Debian package of each.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Under /usr games have a folder of their own, as Debian keeps them.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(games_dir games)
else()
  set(games_dir ${CMAKE_INSTALL_BINDIR})
endif()
set(QUADROVEX_GAMES_DIR ${games_dir} CACHE STRING "Where the game's binary is installed, under the prefix")
if(TARGET quadrovex)
  install(TARGETS quadrovex RUNTIME DESTINATION ${QUADROVEX_GAMES_DIR} COMPONENT game)
endif()

install(FILES data/quadrovex.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)

# The PNGs are rendered from the SVG by data/render-icons.sh.
set(QUADROVEX_ICON_SIZES 16 32 48 64 128 256)
foreach(size IN LISTS QUADROVEX_ICON_SIZES)
  install(FILES data/icons/quadrovex-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME quadrovex.png
          COMPONENT game)
endforeach()
install(FILES data/quadrovex.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT game)

install(FILES data/quadrovex.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT game)
install(FILES LICENSE README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT game)
install(FILES data/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT game)

# The kit. Only what a program includes is public: the libraries' headers,
# the DOS runtime's (platform/dos.h and what it includes) and the entry's.
set(kit_headers
  platform/dos.h platform/keyboard_controller.h platform/memory.h platform/registers.h
  gfxlib/mode13h.h vga/vga.h palette/fade.h console/text.h keyboard/kb.h
  host/entry/entry.h)
set(kit_include_dir ${CMAKE_INSTALL_INCLUDEDIR}/quadrovex)
foreach(header IN LISTS kit_headers)
  cmake_path(GET header PARENT_PATH folder)
  install(FILES ${header} DESTINATION ${kit_include_dir}/${folder} COMPONENT dev)
endforeach()

set(kit_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Quadrovex)
install(TARGETS ${QUADROVEX_MODE13H_LIBRARIES} quadrovex_mode13h EXPORT QuadrovexMode13hTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(EXPORT QuadrovexMode13hTargets NAMESPACE Quadrovex:: DESTINATION ${kit_cmake_dir} COMPONENT dev)
install(TARGETS ${QUADROVEX_HOST_LIBRARIES} quadrovex_host EXPORT QuadrovexHostTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(EXPORT QuadrovexHostTargets NAMESPACE Quadrovex:: DESTINATION ${kit_cmake_dir} COMPONENT dev)

if(TARGET host_window)
  set(QUADROVEX_KIT_WINDOW ON)
  set(QUADROVEX_PC_REQUIRES "sdl2 libpng")
else()
  set(QUADROVEX_KIT_WINDOW OFF)
  set(QUADROVEX_PC_REQUIRES "libpng")
endif()
configure_package_config_file(cmake/QuadrovexConfig.cmake.in ${PROJECT_BINARY_DIR}/kit/QuadrovexConfig.cmake
                              INSTALL_DESTINATION ${kit_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/kit/QuadrovexConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/kit/QuadrovexConfig.cmake ${PROJECT_BINARY_DIR}/kit/QuadrovexConfigVersion.cmake
        DESTINATION ${kit_cmake_dir} COMPONENT dev)

# pkg-config: the libraries in the order a linker takes them, the entry's
# main first.
file(RELATIVE_PATH QUADROVEX_PC_PREFIX_FROM_HERE /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" QUADROVEX_PC_PREFIX_FROM_HERE "${QUADROVEX_PC_PREFIX_FROM_HERE}")
set(QUADROVEX_PC_LIBS "")
foreach(library IN LISTS QUADROVEX_HOST_LIBRARIES QUADROVEX_MODE13H_LIBRARIES)
  string(APPEND QUADROVEX_PC_LIBS " -lquadrovex_${library}")
endforeach()
configure_file(cmake/quadrovex.pc.in ${PROJECT_BINARY_DIR}/kit/quadrovex.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kit/quadrovex.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# The examples' sources, each folder a project that builds against the kit,
# and the kit's guide.
set(kit_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/quadrovex-dev)
install(DIRECTORY examples/ DESTINATION ${kit_doc_dir}/examples COMPONENT dev)
install(FILES docs/LIBRARY.md data/debian/copyright DESTINATION ${kit_doc_dir} COMPONENT dev)
