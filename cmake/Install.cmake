# `cmake --install` lays Quadrovex out as a desktop program: the binary, its
# desktop entry and icons, the manual page and the licence.
include(GNUInstallDirs)

if(TARGET quadrovex)
  install(TARGETS quadrovex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(TARGET quadrovex-window)
    # Started by quadrovex for a window run (host/front_end.h).
    install(TARGETS quadrovex-window RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/quadrovex)
  endif()
endif()

install(FILES data/quadrovex.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The PNGs are rendered from the SVG by data/render-icons.sh.
set(QUADROVEX_ICON_SIZES 16 32 48 64 128 256)
foreach(size IN LISTS QUADROVEX_ICON_SIZES)
  install(FILES data/icons/quadrovex-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME quadrovex.png)
endforeach()
install(FILES data/quadrovex.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

install(FILES data/quadrovex.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES LICENSE README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
