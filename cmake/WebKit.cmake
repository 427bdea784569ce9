# The kit for the browser beside the native one (component web, the package
# quadrovex-web-dev), with -DQUADROVEX_WEB_KIT=ON: the kit's libraries
# compiled by Debian's Emscripten in the browser build (host/web), its
# headers, the CMake package with quadrovex_add_program and
# quadrovex_add_page, and the page's files. They are installed into
# Emscripten's own root (em-config CACHE, then sysroot/), the one place
# where find_package looks under emcmake, so that
#
#   emcmake cmake -S . -B build-web
#
# of a program's project finds Quadrovex with no flag:
# /usr/share/emscripten/cache/sysroot/lib/cmake/Quadrovex on Debian 12.
#
# The browser build is QUADROVEX_WEB_BUILD, one of this tree's own by
# default; tools/web-build.sh's build tree (build-web/cmake) may be named
# instead, whose objects are then used as they are.
option(QUADROVEX_WEB_KIT "Also build the kit for the browser with Emscripten (component web)" OFF)
if(NOT QUADROVEX_WEB_KIT)
  return()
endif()

find_program(QUADROVEX_EMCMAKE emcmake REQUIRED)
find_program(QUADROVEX_EM_CONFIG em-config REQUIRED)
find_program(QUADROVEX_EMCC emcc REQUIRED)
execute_process(COMMAND ${QUADROVEX_EM_CONFIG} CACHE OUTPUT_VARIABLE emscripten_cache
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(QUADROVEX_WEB_KIT_DIR ${emscripten_cache}/sysroot CACHE PATH
    "Where the kit for the browser is installed: Emscripten's root, where its CMake looks for packages")
set(QUADROVEX_WEB_BUILD ${PROJECT_BINARY_DIR}/web-kit CACHE PATH
    "The browser build (host/web) whose kit is installed; made here when it does not exist")
# The objects are of this Emscripten's C library: the package asks for it.
execute_process(COMMAND ${QUADROVEX_EMCC} --version OUTPUT_VARIABLE emcc_banner COMMAND_ERROR_IS_FATAL ANY)
if(NOT emcc_banner MATCHES "\\) ([0-9]+)\\.([0-9]+)\\.([0-9]+)")
  message(FATAL_ERROR "emcc --version names no version: ${emcc_banner}")
endif()
math(EXPR next_patch "${CMAKE_MATCH_3} + 1")
set(QUADROVEX_EMSCRIPTEN_DEPENDS
    "emscripten (>= ${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3}~), \
emscripten (<< ${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${next_patch}~)")

# Debian's Emscripten runs its JavaScript tools with node, and they find
# their modules only through NODE_PATH, where its node is not Debian's.
set(node_path $ENV{NODE_PATH})
if(NOT node_path)
  set(node_path /usr/share/nodejs)
endif()
set(emscripten_env ${CMAKE_COMMAND} -E env NODE_PATH=${node_path})
set(web_kit_staged ${PROJECT_BINARY_DIR}/web-kit-installed)
add_custom_command(
  OUTPUT ${QUADROVEX_WEB_BUILD}/CMakeCache.txt
  COMMAND ${emscripten_env} ${QUADROVEX_EMCMAKE} ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR}/host/web
          -B ${QUADROVEX_WEB_BUILD} -G ${CMAKE_GENERATOR} -DQUADROVEX_WEB_SITE=${QUADROVEX_WEB_BUILD}/site
  VERBATIM)
# The browser build's own rules say what is out of date: it is always asked.
add_custom_target(
  web_kit ALL
  COMMAND ${emscripten_env} ${CMAKE_COMMAND} --build ${QUADROVEX_WEB_BUILD} --target quadrovex_kit
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${web_kit_staged}
  COMMAND ${CMAKE_COMMAND} --install ${QUADROVEX_WEB_BUILD} --prefix ${web_kit_staged}
  DEPENDS ${QUADROVEX_WEB_BUILD}/CMakeCache.txt
  USES_TERMINAL VERBATIM)

# Relative to the prefix where Emscripten's root is under it (/usr, as for
# the packages), so that an install into another prefix stays inside
# that; with another prefix, into Emscripten's root itself.
set(web_kit_destination ${QUADROVEX_WEB_KIT_DIR})
cmake_path(IS_PREFIX CMAKE_INSTALL_PREFIX "${QUADROVEX_WEB_KIT_DIR}" NORMALIZE web_kit_under_prefix)
if(web_kit_under_prefix)
  file(RELATIVE_PATH web_kit_destination ${CMAKE_INSTALL_PREFIX} ${QUADROVEX_WEB_KIT_DIR})
endif()
install(DIRECTORY ${web_kit_staged}/ DESTINATION ${web_kit_destination} COMPONENT web)
install(FILES ${PROJECT_SOURCE_DIR}/data/debian/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quadrovex-web-dev
        COMPONENT web)
# Lintian takes the WebAssembly libraries for machine code of one architecture.
install(FILES ${PROJECT_SOURCE_DIR}/data/debian/quadrovex-web-dev.lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME quadrovex-web-dev COMPONENT web)
