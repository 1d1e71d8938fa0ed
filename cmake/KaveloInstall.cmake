# cmake --install build --prefix P: the programs in P/bin, the camera
# libraries in P/lib/kavelo, the help in P/share/kavelo/help, the desktop
# entry, its icons and the manual page. The programs recognise this layout
# and keep the user's settings in ~/.config/Kavelo (see common/AppFolder.h).
install(TARGETS Kavelo SetupWizard kavelo-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS TarnGphoto2 TarnDLL LIBRARY DESTINATION ${KAVELO_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/help/ DESTINATION ${KAVELO_INSTALL_DATADIR}/help)
install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/kavelo.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/kavelo.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size IN ITEMS 48 256)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/kavelo-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME kavelo.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/resources/man/kavelo-cli.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
