# The game's fonts, copied at build time from Debian's fonts-dejavu-core with their licence:
# the game draws its text with DejaVu Sans Bold, the picture generator also uses DejaVu Serif
# Bold for titles. Found by path, so the pictures are the same whatever else is installed.
set(BRINEWATCH_DEJAVU_LICENSE /usr/share/doc/fonts-dejavu-core/copyright CACHE FILEPATH "The DejaVu fonts' licence")
foreach(file ${BRINEWATCH_DEJAVU_DIR}/DejaVuSans-Bold.ttf ${BRINEWATCH_DEJAVU_DIR}/DejaVuSerif-Bold.ttf
             ${BRINEWATCH_DEJAVU_LICENSE})
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${file} is missing: install fonts-dejavu-core (scripts/install-deps.sh)")
  endif()
endforeach()

set(BRINEWATCH_FONT_FILE ${GAME_DIR}/fonts/DejaVuSans-Bold.ttf)     # shipped with the game
set(BRINEWATCH_TITLE_FONT_FILE ${CMAKE_BINARY_DIR}/assets/fonts/DejaVuSerif-Bold.ttf)  # build only
set(BRINEWATCH_FONT_LICENSE ${GAME_DIR}/fonts/LICENSE.DejaVu)
add_custom_command(
  OUTPUT ${BRINEWATCH_FONT_FILE} ${BRINEWATCH_TITLE_FONT_FILE} ${BRINEWATCH_FONT_LICENSE}
  COMMAND ${CMAKE_COMMAND} -E copy ${BRINEWATCH_DEJAVU_DIR}/DejaVuSans-Bold.ttf ${BRINEWATCH_FONT_FILE}
  COMMAND ${CMAKE_COMMAND} -E copy ${BRINEWATCH_DEJAVU_DIR}/DejaVuSerif-Bold.ttf ${BRINEWATCH_TITLE_FONT_FILE}
  COMMAND ${CMAKE_COMMAND} -E copy ${BRINEWATCH_DEJAVU_LICENSE} ${BRINEWATCH_FONT_LICENSE}
  DEPENDS ${BRINEWATCH_DEJAVU_DIR}/DejaVuSans-Bold.ttf ${BRINEWATCH_DEJAVU_DIR}/DejaVuSerif-Bold.ttf
          ${BRINEWATCH_DEJAVU_LICENSE}
  COMMENT "Copying the DejaVu fonts and their licence"
  VERBATIM)
add_custom_target(brinewatch_fonts ALL DEPENDS ${BRINEWATCH_FONT_FILE} ${BRINEWATCH_TITLE_FONT_FILE}
                                               ${BRINEWATCH_FONT_LICENSE})

# Programs that draw text outside the game (tests, benchmarks, picture tools) take the copied
# font by path; the game itself finds it in its data folder.
function(brinewatch_font_users)
  if(TARGET brinewatch_tests)
    target_compile_definitions(brinewatch_tests PRIVATE
      BRINEWATCH_REGULAR_FONT_FILE="${BRINEWATCH_DEJAVU_DIR}/DejaVuSans.ttf")
  endif()
  foreach(target gen_pack brinewatch_tests brinewatch_bench contact_sheet screen_mockups test_card)
    if(TARGET ${target})
      add_dependencies(${target} brinewatch_fonts)
      target_compile_definitions(${target} PRIVATE BRINEWATCH_FONT_FILE="${BRINEWATCH_FONT_FILE}"
                                                   BRINEWATCH_TITLE_FONT_FILE="${BRINEWATCH_TITLE_FONT_FILE}")
    endif()
  endforeach()
  foreach(target brinewatch brinewatch-headless)
    if(TARGET ${target})
      add_dependencies(${target} brinewatch_fonts)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL brinewatch_font_users)
