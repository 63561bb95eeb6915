# `cmake --install` (with --prefix and DESTDIR): the game, the headless runner and the score
# server in bin/, the data in share/brinewatch/, and what a desktop needs to list the game.

# The score server installs itself (server/CMakeLists.txt).
install(TARGETS brinewatch brinewatch-headless RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(BRINEWATCH_DATA_DEST ${CMAKE_INSTALL_DATADIR}/brinewatch)
install(FILES ${GAME_DIR}/Data/Data.pp DESTINATION ${BRINEWATCH_DATA_DEST}/Data)
install(FILES ${GAME_DIR}/sound/1.xm ${GAME_DIR}/sound/2.xm DESTINATION ${BRINEWATCH_DATA_DEST}/sound)
install(FILES ${BRINEWATCH_FONT_FILE} ${BRINEWATCH_FONT_LICENSE} DESTINATION ${BRINEWATCH_DATA_DEST}/fonts)
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Desktop entry, AppStream metainfo, man page and icons.
set(BRINEWATCH_DATADIR_TEXT ${CMAKE_INSTALL_FULL_DATADIR}/brinewatch)
configure_file(${CMAKE_SOURCE_DIR}/dist/${BRINEWATCH_APP_ID}.metainfo.xml
               ${CMAKE_BINARY_DIR}/dist/${BRINEWATCH_APP_ID}.metainfo.xml @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/dist/brinewatch.6 ${CMAKE_BINARY_DIR}/dist/brinewatch.6 @ONLY)
install(FILES ${CMAKE_SOURCE_DIR}/dist/${BRINEWATCH_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/dist/${BRINEWATCH_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_BINARY_DIR}/dist/brinewatch.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
foreach(size 16 32 48 64 128 256)
  install(FILES ${CMAKE_BINARY_DIR}/assets/icons/${size}x${size}/brinewatch.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${BRINEWATCH_APP_ID}.png)
endforeach()

# The staged install needs the whole build; the sanitizer build makes only the unit tests.
if(BUILD_TESTING AND NOT BRINEWATCH_SANITIZE)
  add_test(NAME Install.StagedTreeRunsFromAnywhere
           COMMAND sh ${CMAKE_SOURCE_DIR}/tests/install/staged-install.sh ${CMAKE_BINARY_DIR} ${BRINEWATCH_APP_ID}
                   ${PROJECT_VERSION})
  # A desktop without a GPU: Weston compositing on the CPU, nested in an Xvfb of the test's own.
  add_test(NAME Display.WaylandWithoutGpu
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/wayland/weston-no-gpu.sh $<TARGET_FILE:brinewatch> ${BRINEWATCH_APP_ID})
  set_tests_properties(Display.WaylandWithoutGpu PROPERTIES TIMEOUT 240)
endif()
