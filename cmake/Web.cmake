# The page: brinewatch.html, .js, .wasm and .data (the sprite pack, music modules and font,
# preloaded into /game). The data comes from the generators of a native build tree made first
# (make web does both), since the generators must run on this machine.
set(BRINEWATCH_NATIVE_BUILD "" CACHE PATH "The native build tree whose generators made the game's data")
if(NOT BRINEWATCH_NATIVE_BUILD)
  message(FATAL_ERROR "Set BRINEWATCH_NATIVE_BUILD to a native build tree (make web does)")
endif()
set(native_game ${BRINEWATCH_NATIVE_BUILD}/game)
set(web_data_files ${native_game}/Data/Data.pp ${native_game}/sound/1.xm ${native_game}/sound/2.xm
                   ${native_game}/fonts/DejaVuSans-Bold.ttf ${native_game}/fonts/LICENSE.DejaVu)
set(web_waves ${BRINEWATCH_NATIVE_BUILD}/assets/embedded_waves.cpp)
foreach(file ${web_data_files} ${web_waves})
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${file} is missing: build gen_pack_data, gen_audio_assets and brinewatch_fonts in "
                        "${BRINEWATCH_NATIVE_BUILD} first")
  endif()
endforeach()

set(web_dir ${CMAKE_SOURCE_DIR}/web)
add_executable(brinewatch ${web_dir}/main.cpp ${web_waves})
target_link_libraries(brinewatch PRIVATE brinewatch_core)
set_target_properties(brinewatch PROPERTIES SUFFIX .html RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
# SHELL: keeps each option with its value: CMake would merge the repeated --preload-file.
target_link_options(brinewatch PRIVATE
  "SHELL:--shell-file ${web_dir}/brinewatch.html"
  "SHELL:--js-library ${web_dir}/brinewatch_lib.js"
  "SHELL:--pre-js ${web_dir}/brinewatch_pre.js"
  -lidbfs.js
  -fexceptions
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=67108864
  -sFORCE_FILESYSTEM=1
  -sEXIT_RUNTIME=0
  # Debian's emcc fails running htmlmin on the page; it is small as it is.
  -sMINIFY_HTML=0
  "SHELL:--preload-file ${native_game}/Data@/game/Data"
  "SHELL:--preload-file ${native_game}/sound@/game/sound"
  "SHELL:--preload-file ${native_game}/fonts@/game/fonts")
set_property(TARGET brinewatch APPEND PROPERTY LINK_DEPENDS
  ${web_dir}/brinewatch.html ${web_dir}/brinewatch_lib.js ${web_dir}/brinewatch_pre.js ${web_data_files})
# Gzipped copies beside the files, for the score server to send to browsers that take gzip; the
# page itself it rewrites with the files' hashed names and compresses on its own.
add_custom_command(TARGET brinewatch POST_BUILD
  COMMAND gzip -9 -n -k -f brinewatch.js brinewatch.wasm brinewatch.data
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  VERBATIM)
