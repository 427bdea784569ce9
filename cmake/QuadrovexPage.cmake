# The page of a program built with Emscripten, in the project's browser
# build and from the installed kit alike:
#
#   quadrovex_add_page(TARGET [SITE FOLDER] [TITLE TITLE])
#
# TARGET is the program's executable (linked with Quadrovex::host). Its site
# goes into FOLDER (default: site in the target's build folder): the page's
# HTML and scripts, the program's NAME.js and NAME.wasm, precompressed
# copies and site.json, which names the program and the page's TITLE
# (default: the program's name). Serve it with any static server.
# QUADROVEX_PAGE_DIR names the folder of the page's files and web-site.py.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# The page's own files, in QUADROVEX_PAGE_DIR.
set(QUADROVEX_PAGE_FILE_NAMES index.html quadrovex-app.js quadrovex-downloads.js quadrovex-saves.js quadrovex-page.js
    quadrovex-input.js quadrovex-pads.js quadrovex-audio.js quadrovex-sound.js quadrovex-waits.js quadrovex-loading.js
    quadrovex-journal.js quadrovex-layout.js quadrovex-screen.js quadrovex-controls.js quadrovex-keys.js
    service-worker.js icon-192.png icon-512.png)

function(quadrovex_add_page target)
  cmake_parse_arguments(QP "" "SITE;TITLE" "" ${ARGN})
  if(NOT QP_SITE)
    set(QP_SITE ${CMAKE_CURRENT_BINARY_DIR}/site)
  endif()
  set(name $<TARGET_FILE_BASE_NAME:${target}>)
  if(NOT QP_TITLE)
    set(QP_TITLE ${name})
  endif()
  set_target_properties(${target} PROPERTIES SUFFIX .js)
  set(page_files ${QUADROVEX_PAGE_FILE_NAMES})
  list(TRANSFORM page_files PREPEND ${QUADROVEX_PAGE_DIR}/)
  set(site_script ${QUADROVEX_PAGE_DIR}/web-site.py)
  if(NOT EXISTS ${site_script})
    get_filename_component(site_script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../tools/web-site.py ABSOLUTE)
  endif()
  add_custom_command(
    OUTPUT ${QP_SITE}/site.json
    COMMAND Python3::Interpreter ${site_script} --program ${name} --title ${QP_TITLE} ${QP_SITE} ${page_files}
            $<TARGET_FILE:${target}> $<TARGET_FILE_DIR:${target}>/${name}.wasm
    DEPENDS ${page_files} ${target} ${site_script}
    VERBATIM)
  add_custom_target(${target}_site ALL DEPENDS ${QP_SITE}/site.json)
endfunction()
