# `cmake --install` lays Quadrovex out as a desktop program (component
# game: the executables, whose place is given where they are made, their
# desktop entry and icons, the manual page and the licence) and as a kit
# for programs of one's own (component dev: the public headers under
# include/quadrovex/, the static libraries, the CMake package and the
# pkg-config files, the examples' sources), and with QUADROVEX_WEB_KIT as
# the kit built for the browser (component web, cmake/WebKit.cmake).
# cmake/Package.cmake makes a Debian package of each.
include(GNUInstallDirs)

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

include(cmake/KitInstall.cmake)
include(cmake/WebKit.cmake)

# The examples' sources, each folder a project that builds against the kit,
# and the kit's guide.
set(kit_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/quadrovex-dev)
install(DIRECTORY examples/ DESTINATION ${kit_doc_dir}/examples COMPONENT dev)
install(FILES docs/LIBRARY.md docs/TUTORIAL.md data/debian/copyright DESTINATION ${kit_doc_dir} COMPONENT dev)
