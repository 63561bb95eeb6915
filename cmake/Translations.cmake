# The catalogues of po/: compiled by msgfmt into the game folder (game/locale/<lang>/...), where
# the build's game finds them beside its data, and installed under share/locale.
find_program(MSGFMT_EXECUTABLE msgfmt)
if(NOT MSGFMT_EXECUTABLE)
  message(FATAL_ERROR "msgfmt is missing (Debian: gettext); scripts/install-deps.sh installs it")
endif()
file(GLOB po_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/po/*.po)
set(mo_files "")
foreach(po ${po_files})
  get_filename_component(lang ${po} NAME_WE)
  set(mo ${GAME_DIR}/locale/${lang}/LC_MESSAGES/brinewatch.mo)
  # --check: a format or header fault fails the build instead of showing a wrong text.
  add_custom_command(OUTPUT ${mo}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${GAME_DIR}/locale/${lang}/LC_MESSAGES
                     COMMAND ${MSGFMT_EXECUTABLE} --check -o ${mo} ${po}
                     DEPENDS ${po} VERBATIM)
  list(APPEND mo_files ${mo})
  install(FILES ${mo} DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/${lang}/LC_MESSAGES COMPONENT data)
endforeach()
add_custom_target(brinewatch_translations ALL DEPENDS ${mo_files})
