# `cpack` makes the Debian packages of the installed files:
#
#   quadrovex      for players: the game, its desktop entry and icons, the
#                  manual page, the documentation (component game)
#   quadrovex-dev  for programmers: the kit's headers, static libraries,
#                  CMake package and pkg-config file, the examples' sources,
#                  quadrovex-assets and its manual page (component dev)
#   quadrovex-web-dev  with -DQUADROVEX_WEB_KIT=ON, for programmers of
#                  pages: the kit built for the browser, in Emscripten's
#                  root (component web, cmake/WebKit.cmake)
#
# Configure with -DCMAKE_INSTALL_PREFIX=/usr for packages that install where
# Debian's own do:
#   cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DQUADROVEX_WEB_KIT=ON
#   cmake --build build-deb && (cd build-deb && cpack)
set(QUADROVEX_MAINTAINER "The Quadrovex developers <maintainers@quadrovex.invalid>"
    CACHE STRING "The Debian packages' maintainer")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quadrovex)
set(CPACK_PACKAGE_VENDOR "The Quadrovex developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PACKAGE_CONTACT ${QUADROVEX_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUADROVEX_MAINTAINER})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game dev)
if(QUADROVEX_WEB_KIT)
  list(APPEND CPACK_COMPONENTS_ALL web)
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Each package's description starts with its own synopsis.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
# Manual pages and changelogs compressed, as Debian has them.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DebianTidy.cmake)
# Variables of cpack's own begin with CPACK_: the pre-build script sees them.
set(CPACK_QUADROVEX_CHANGELOG ${PROJECT_SOURCE_DIR}/data/debian/changelog)

set(CPACK_DEBIAN_GAME_PACKAGE_NAME quadrovex)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
set(CPACK_DEBIAN_GAME_PACKAGE_SHLIBDEPS ON)
# --video opens FFmpeg's libraries with dlopen when a video is made
# (host/video/ffmpeg_library.h), which shlibdeps cannot see: they are
# named here, the majors of Debian 12's FFmpeg 5.1 that the headers are of.
set(QUADROVEX_VIDEO_LIBRARIES "libavformat59 (>= 7:5.1), libavcodec59 (>= 7:5.1), libavutil57 (>= 7:5.1)")
# Pictures (--snapshot, the window's screenshots) open libpng the same way
# (host/png/png_file.cpp).
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "${QUADROVEX_VIDEO_LIBRARIES}, libpng16-16 (>= 1.6.39)")
set(CPACK_DEBIAN_GAME_DESCRIPTION "arcade shooter on a virtual DOS PC
Boxes drift along the top of the sky and drop towards the city; you move a
ship left and right near the bottom of a 320 x 200, 256-colour screen and
shoot them down. A faithful port of a small DOS game, which runs on a
virtual PC of its own: in a window, or headless with scripted keys, screen
dumps and the speaker's log.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME quadrovex-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
# A program's pictures open libpng as the game's do. quadrovex-assets links
# Magick++ (built with libmagick++-dev, which ./dev installs), whose library
# shlibdeps names.
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libsdl2-dev, libx11-dev, libpulse-dev, libpng16-16 (>= 1.6.39)")
set(CPACK_DEBIAN_DEV_PACKAGE_SHLIBDEPS ON)
# A program of the kit builds without FFmpeg; its --video wants the libraries.
set(CPACK_DEBIAN_DEV_PACKAGE_RECOMMENDS "g++, cmake, pkg-config, ${QUADROVEX_VIDEO_LIBRARIES}")
set(CPACK_DEBIAN_DEV_DESCRIPTION "mode-13h graphics library and virtual PC for DOS-style programs
The graphics library, the DOS runtime and the virtual PC of Quadrovex as a
kit: a program supplies its DOS main and gets the window, the headless
runner (scripted keys, screen dumps, the speaker's log, journals) and the
command line of quadrovex. Headers, static libraries, a CMake package
(find_package(Quadrovex)), a pkg-config file, example programs, a tutorial and
quadrovex-assets, which makes pictures into the library's PCX, palette and
sprite files (with ImageMagick's Magick++).")

set(CPACK_DEBIAN_WEB_PACKAGE_NAME quadrovex-web-dev)
set(CPACK_DEBIAN_WEB_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_WEB_PACKAGE_ARCHITECTURE all)
# quadrovex_add_page puts the site together with python3, and compresses
# its Brotli copies with brotli when it is there.
set(CPACK_DEBIAN_WEB_PACKAGE_DEPENDS "${QUADROVEX_EMSCRIPTEN_DEPENDS}, python3")
set(CPACK_DEBIAN_WEB_PACKAGE_RECOMMENDS "cmake, brotli")
set(CPACK_DEBIAN_WEB_DESCRIPTION "mode-13h graphics library and virtual PC for DOS-style pages
The kit of quadrovex-dev built with Emscripten for the browser: a program
supplies its DOS main and gets a web page that runs it, with the page's
scripted keys and screen pictures. Headers, static libraries of WebAssembly
objects, the page's HTML and scripts, and a CMake package in Emscripten's
root, which find_package(Quadrovex) finds under emcmake, with
quadrovex_add_page, which puts a program's site together.")

include(CPack)
