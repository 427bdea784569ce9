# A program of the kit as its executables, in the project's build and from
# the installed kit alike:
#
#   quadrovex_add_program(NAME SOURCES source... [LIBRARIES library...]
#                         [OUTPUT_NAME FILE] [DESTINATION FOLDER]
#                         [COMPONENT COMPONENT] [NO_INSTALL])
#
# NAME is the program's own executable, which has the headless front end
# alone and loads no window library, and NAME-window its window executable,
# which has both front ends and to which NAME hands a window run (without
# the window in the kit, NAME alone). Their files are FILE and FILE-window
# (default: NAME), FILE being the name the program gives itself in its
# host::ProgramInfo. The sources are compiled once, into the object
# library NAME-objects, which links LIBRARIES and Quadrovex::mode13h (give
# it what else the sources need). NAME builds NAME-window with it and looks
# for it beside itself in a build tree: keep them in one folder.
#
# Installed (unless NO_INSTALL) into FOLDER (default: the bin folder), in
# COMPONENT if given, with NAME-window in libexec/FILE/ beside FOLDER's
# parent, where NAME looks for it. With the kit for the browser NAME is the
# program for quadrovex_add_page, and nothing is installed.
#
#   quadrovex_add_library(NAME SOURCES source... [LIBRARIES library...])
#
# A static library of the program's own, NAME, which links LIBRARIES and
# Quadrovex::mode13h. Its headers are named from the folder two above its
# own, as the tree names its headers from the root: the library in
# examples/show has "examples/show/show.h". In the project's build each
# target sees only the folders it owns (cmake/Headers.cmake); against the
# installed kit the folder two above is on the include path.
include(GNUInstallDirs)

# Refuses a call of FUNCTION for TARGET whose arguments, parsed with
# PREFIX, give no SOURCES or words it does not know.
macro(quadrovex_check_arguments function target prefix)
  if(NOT ${prefix}_SOURCES)
    message(FATAL_ERROR "${function}(${target}): no SOURCES")
  endif()
  if(${prefix}_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${function}(${target}): unknown arguments ${${prefix}_UNPARSED_ARGUMENTS}")
  endif()
endmacro()

function(quadrovex_add_library target)
  cmake_parse_arguments(QL "" "" "SOURCES;LIBRARIES" ${ARGN})
  quadrovex_check_arguments(quadrovex_add_library ${target} QL)
  add_library(${target} STATIC ${QL_SOURCES})
  target_link_libraries(${target} PUBLIC Quadrovex::mode13h ${QL_LIBRARIES})
  if(COMMAND quadrovex_headers)
    quadrovex_headers(${target})
  else()
    get_filename_component(names_root ${CMAKE_CURRENT_SOURCE_DIR}/../.. ABSOLUTE)
    target_include_directories(${target} PUBLIC ${names_root})
  endif()
endfunction()

function(quadrovex_add_program target)
  cmake_parse_arguments(QA "NO_INSTALL" "OUTPUT_NAME;DESTINATION;COMPONENT" "SOURCES;LIBRARIES" ${ARGN})
  quadrovex_check_arguments(quadrovex_add_program ${target} QA)
  if(NOT QA_OUTPUT_NAME)
    set(QA_OUTPUT_NAME ${target})
  endif()
  if(NOT QA_DESTINATION)
    set(QA_DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()

  add_library(${target}-objects OBJECT ${QA_SOURCES})
  target_link_libraries(${target}-objects PUBLIC Quadrovex::mode13h ${QA_LIBRARIES})
  # The entry's header, not its libraries: each executable links its own.
  target_include_directories(${target}-objects
                             PRIVATE $<TARGET_PROPERTY:Quadrovex::host,INTERFACE_INCLUDE_DIRECTORIES>)

  add_executable(${target})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${QA_OUTPUT_NAME})
  target_link_libraries(${target} PRIVATE ${target}-objects Quadrovex::host)
  if(TARGET Quadrovex::window)
    add_executable(${target}-window)
    set_target_properties(${target}-window PROPERTIES OUTPUT_NAME ${QA_OUTPUT_NAME}-window)
    target_link_libraries(${target}-window PRIVATE ${target}-objects Quadrovex::window)
    add_dependencies(${target} ${target}-window)
  endif()

  if(QA_NO_INSTALL OR EMSCRIPTEN)
    return()
  endif()
  if(QA_COMPONENT)
    set(component COMPONENT ${QA_COMPONENT})
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${QA_DESTINATION} ${component})
  if(TARGET ${target}-window)
    cmake_path(SET window_folder NORMALIZE "${QA_DESTINATION}/../libexec/${QA_OUTPUT_NAME}")
    install(TARGETS ${target}-window RUNTIME DESTINATION ${window_folder} ${component})
  endif()
endfunction()
