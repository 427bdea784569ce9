# The kit for programs of one's own: its targets, the same in the project's
# build (Quadrovex::NAME aliases) and installed (imported from the CMake
# package that cmake/KitInstall.cmake writes), and quadrovex_add_program
# (cmake/QuadrovexProgram.cmake), which makes a program's executables of
# them:
#
#   Quadrovex::mode13h  the graphics library, the helper modules and the
#                       virtual PC with its DOS runtime
#   Quadrovex::host     the entry (the process's main, which runs the
#                       host::program the program defines) and the
#                       headless front end natively, handing a window run
#                       to the program's window executable; the page with
#                       Emscripten. Natively also --video, whose FFmpeg
#                       libraries are opened when a video is made, so that
#                       building a program needs none of FFmpeg
#   Quadrovex::window   natively, when the kit has the window: the entry
#                       with the window front end too, the main of the
#                       program's window executable
#   Quadrovex::testing  natively: a program run inside a test, as the
#                       headless runner runs it (host/testing/testing.h)
#
# The libraries behind them are installed as libquadrovex_NAME.a.
set(QUADROVEX_MODE13H_LIBRARIES gfxlib vga palette console keyboard platform)
set(QUADROVEX_WINDOW_LIBRARIES "")
set(QUADROVEX_TESTING_LIBRARIES "")
if(EMSCRIPTEN)
  set(QUADROVEX_HOST_LIBRARIES host_web host_entry host_headless host_run host_media host_input)
else()
  set(QUADROVEX_HOST_LIBRARIES host_main host_entry host_video host_headless host_png host_run host_media host_input)
  set(QUADROVEX_TESTING_LIBRARIES host_testing)
  if(TARGET host_window)
    list(INSERT QUADROVEX_HOST_LIBRARIES 2 host_window_settings)
    set(QUADROVEX_WINDOW_LIBRARIES host_window_main host_window)
  endif()
endif()
list(GET QUADROVEX_HOST_LIBRARIES 0 quadrovex_host_main)

# quadrovex_kit builds the kit's libraries alone, as the packages' kit for
# the browser takes them from the browser build (cmake/WebKit.cmake).
add_custom_target(quadrovex_kit)
foreach(library IN LISTS QUADROVEX_MODE13H_LIBRARIES QUADROVEX_HOST_LIBRARIES QUADROVEX_WINDOW_LIBRARIES
                        QUADROVEX_TESTING_LIBRARIES)
  get_target_property(type ${library} TYPE)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    set_target_properties(${library} PROPERTIES OUTPUT_NAME quadrovex_${library})
    add_dependencies(quadrovex_kit ${library})
  endif()
endforeach()
# Programs use C++20 (designated initializers name a program).
target_compile_features(platform PUBLIC cxx_std_20)

add_library(quadrovex_mode13h INTERFACE)
target_link_libraries(quadrovex_mode13h INTERFACE ${QUADROVEX_MODE13H_LIBRARIES})
set_target_properties(quadrovex_mode13h PROPERTIES EXPORT_NAME mode13h)
add_library(Quadrovex::mode13h ALIAS quadrovex_mode13h)

add_library(quadrovex_host INTERFACE)
target_link_libraries(quadrovex_host INTERFACE ${quadrovex_host_main})
set_target_properties(quadrovex_host PROPERTIES EXPORT_NAME host)
add_library(Quadrovex::host ALIAS quadrovex_host)

if(QUADROVEX_WINDOW_LIBRARIES)
  add_library(quadrovex_window INTERFACE)
  target_link_libraries(quadrovex_window INTERFACE host_window_main)
  set_target_properties(quadrovex_window PROPERTIES EXPORT_NAME window)
  add_library(Quadrovex::window ALIAS quadrovex_window)
endif()

if(QUADROVEX_TESTING_LIBRARIES)
  add_library(quadrovex_testing INTERFACE)
  target_link_libraries(quadrovex_testing INTERFACE ${QUADROVEX_TESTING_LIBRARIES} quadrovex_mode13h)
  set_target_properties(quadrovex_testing PROPERTIES EXPORT_NAME testing)
  add_library(Quadrovex::testing ALIAS quadrovex_testing)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/QuadrovexProgram.cmake)
