# `cmake --install` (with --prefix and DESTDIR): the game and the headless runner, the score
# server, the data in share/brinewatch/, and what a desktop needs to list the game. Three
# components, one package each (cmake/Package.cmake): game, data and server.

# A distribution puts games in /usr/games; any other prefix keeps them in bin/. Decided anew at
# each configure unless given, so a tree configured once for /usr does not keep it.
if(NOT DEFINED BRINEWATCH_GAME_BINDIR)
  set(BRINEWATCH_GAME_BINDIR ${CMAKE_INSTALL_BINDIR})
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(BRINEWATCH_GAME_BINDIR games)
  endif()
endif()

# The score server installs itself (server/CMakeLists.txt).
install(TARGETS brinewatch brinewatch-headless RUNTIME DESTINATION ${BRINEWATCH_GAME_BINDIR} COMPONENT game)

set(BRINEWATCH_DATA_DEST ${CMAKE_INSTALL_DATADIR}/brinewatch)
install(FILES ${GAME_DIR}/Data/Data.pp DESTINATION ${BRINEWATCH_DATA_DEST}/Data COMPONENT data)
install(FILES ${GAME_DIR}/sound/1.xm ${GAME_DIR}/sound/2.xm DESTINATION ${BRINEWATCH_DATA_DEST}/sound COMPONENT data)
if(NOT BRINEWATCH_SYSTEM_FONT)
  install(FILES ${BRINEWATCH_FONT_FILE} ${BRINEWATCH_FONT_LICENSE} DESTINATION ${BRINEWATCH_DATA_DEST}/fonts
          COMPONENT data)
endif()

# Each package's own folder under doc/: the licence in Debian's machine-readable form, and a
# changelog (gzip -n: the same bytes on every build).
set(dist_out ${CMAKE_BINARY_DIR}/dist)
configure_file(${CMAKE_SOURCE_DIR}/dist/debian-changelog.in ${dist_out}/changelog @ONLY)
set(compressed "")
foreach(page brinewatch.6 brinewatch-headless.6 brinewatch-score-server.8)
  configure_file(${CMAKE_SOURCE_DIR}/dist/${page} ${dist_out}/${page} @ONLY)
endforeach()
foreach(file brinewatch.6 brinewatch-headless.6 brinewatch-score-server.8 changelog)
  add_custom_command(OUTPUT ${dist_out}/${file}.gz
                     COMMAND gzip -9nkf ${dist_out}/${file}
                     DEPENDS ${dist_out}/${file} VERBATIM)
  list(APPEND compressed ${dist_out}/${file}.gz)
endforeach()
add_custom_command(OUTPUT ${dist_out}/CHANGELOG.md.gz
                   COMMAND sh -c "gzip -9nc '${CMAKE_SOURCE_DIR}/CHANGELOG.md' > '${dist_out}/CHANGELOG.md.gz'"
                   DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG.md VERBATIM)
add_custom_target(brinewatch_dist_files ALL DEPENDS ${compressed} ${dist_out}/CHANGELOG.md.gz)

foreach(component game data server)
  set(package_doc_game brinewatch)
  set(package_doc_data brinewatch-data)
  set(package_doc_server brinewatch-score-server)
  set(docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package_doc_${component}})
  install(FILES ${CMAKE_SOURCE_DIR}/dist/copyright ${dist_out}/changelog.gz DESTINATION ${docdir} COMPONENT ${component})
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${dist_out}/CHANGELOG.md.gz ${CMAKE_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/brinewatch COMPONENT game)

# The metainfo's releases come from CHANGELOG.md's headings, "## 0.2 (2027-01-31)" or
# "## 0.3 (unreleased)": a version not yet released is a development release of the build's day.
file(STRINGS ${CMAKE_SOURCE_DIR}/CHANGELOG.md headings REGEX "^## [0-9][0-9.]* \\(")
set(BRINEWATCH_RELEASES "")
string(TIMESTAMP build_day "%Y-%m-%d" UTC)  # SOURCE_DATE_EPOCH where set
foreach(heading ${headings})
  if(NOT heading MATCHES "^## ([0-9.]+) \\(([^)]*)\\)")
    continue()
  endif()
  set(version ${CMAKE_MATCH_1})
  set(date ${CMAKE_MATCH_2})
  if(date MATCHES "^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
    string(APPEND BRINEWATCH_RELEASES "    <release version=\"${version}\" date=\"${date}\"/>\n")
  elseif(date STREQUAL "unreleased")
    string(APPEND BRINEWATCH_RELEASES "    <release version=\"${version}\" type=\"development\" date=\"${build_day}\"/>\n")
  else()
    message(FATAL_ERROR "CHANGELOG.md: '${heading}': the date is YYYY-MM-DD or 'unreleased'")
  endif()
endforeach()
if(NOT BRINEWATCH_RELEASES MATCHES "version=\"${PROJECT_VERSION}\"")
  message(FATAL_ERROR "CHANGELOG.md has no heading '## ${PROJECT_VERSION} (...)' for this version")
endif()

# Desktop entry, AppStream metainfo, man pages and icons.
set(BRINEWATCH_DATADIR_TEXT ${CMAKE_INSTALL_FULL_DATADIR}/brinewatch)
configure_file(${CMAKE_SOURCE_DIR}/dist/${BRINEWATCH_APP_ID}.metainfo.xml
               ${dist_out}/${BRINEWATCH_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_SOURCE_DIR}/dist/${BRINEWATCH_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        COMPONENT game)
install(FILES ${dist_out}/${BRINEWATCH_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT game)
install(FILES ${dist_out}/brinewatch.6.gz ${dist_out}/brinewatch-headless.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6
        COMPONENT game)
install(FILES ${dist_out}/brinewatch-score-server.8.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man8 COMPONENT server)
foreach(size 16 32 48 64 128 256)
  install(FILES ${CMAKE_BINARY_DIR}/assets/icons/${size}x${size}/brinewatch.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${BRINEWATCH_APP_ID}.png
          COMPONENT game)
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/Package.cmake)

# The staged install needs the whole build; the sanitizer build makes only the unit tests.
if(BUILD_TESTING AND NOT BRINEWATCH_SANITIZE)
  add_test(NAME Install.DependenciesOnFedoraAndArch
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/deps-other-distros.sh)
  add_test(NAME Install.StagedTreeRunsFromAnywhere
           COMMAND sh ${CMAKE_SOURCE_DIR}/tests/install/staged-install.sh ${CMAKE_BINARY_DIR} ${BRINEWATCH_APP_ID}
                   ${PROJECT_VERSION})
  # A desktop without a GPU: Weston compositing on the CPU, nested in an Xvfb of the test's own.
  add_test(NAME Display.WaylandWithoutGpu
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/wayland/weston-no-gpu.sh $<TARGET_FILE:brinewatch> ${BRINEWATCH_APP_ID})
  set_tests_properties(Display.WaylandWithoutGpu PROPERTIES TIMEOUT 240)
  add_test(NAME Display.StartErrorBoxEndsOnSignal
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/display/start-error-signal.sh $<TARGET_FILE:brinewatch>)
  set_tests_properties(Display.StartErrorBoxEndsOnSignal PROPERTIES TIMEOUT 180)
  if(BRINEWATCH_HARDEN)
    add_test(NAME Install.HardenedPrograms
             COMMAND sh ${CMAKE_SOURCE_DIR}/tests/install/hardening.sh $<TARGET_FILE:brinewatch>
                     $<TARGET_FILE:brinewatch-headless> $<TARGET_FILE:brinewatch-score-server>)
    set_tests_properties(Install.HardenedPrograms PROPERTIES SKIP_RETURN_CODE 77)
  endif()
endif()
