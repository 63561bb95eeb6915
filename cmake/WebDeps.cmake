# The browser build's C libraries, compiled for wasm from Debian's own source packages, which
# `scripts/install-deps.sh web` unpacks into third_party/web-src. Included before the project's
# warning flags: these are others' sources, built as their authors build them.
set(BRINEWATCH_WEB_SRC ${CMAKE_SOURCE_DIR}/third_party/web-src CACHE PATH "Unpacked Debian sources for the web build")

function(brinewatch_unpacked_source out name)
  file(GLOB dirs LIST_DIRECTORIES true ${BRINEWATCH_WEB_SRC}/${name}-[0-9]*)
  list(FILTER dirs EXCLUDE REGEX "\\.(tar|dsc|asc|xz|gz|bz2)")
  list(LENGTH dirs count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "Expected one unpacked ${name} source in ${BRINEWATCH_WEB_SRC}, found ${count}: "
                        "run scripts/install-deps.sh web")
  endif()
  set(${out} ${dirs} PARENT_SCOPE)
endfunction()

brinewatch_unpacked_source(ZLIB_DIR zlib)
brinewatch_unpacked_source(XMP_DIR libxmp)
brinewatch_unpacked_source(FREETYPE_DIR freetype)

# zlib: the replay files' compression and checksum.
set(zlib_sources adler32 compress crc32 deflate infback inffast inflate inftrees trees uncompr zutil)
list(TRANSFORM zlib_sources PREPEND ${ZLIB_DIR}/)
list(TRANSFORM zlib_sources APPEND .c)
add_library(web_zlib STATIC ${zlib_sources})
target_include_directories(web_zlib SYSTEM PUBLIC ${ZLIB_DIR})
target_compile_options(web_zlib PRIVATE -w)

# libxmp: the music modules, every loader as Debian builds it.
file(GLOB xmp_sources ${XMP_DIR}/src/*.c ${XMP_DIR}/src/loaders/*.c ${XMP_DIR}/src/loaders/prowizard/*.c
     ${XMP_DIR}/src/depackers/*.c)
# Debian's build leaves out win32.c and five ProWizard sources its Makefiles do not list.
list(FILTER xmp_sources EXCLUDE REGEX "/(win32|pm|pm01|pm20|pm40|pp30)\\.c$")
add_library(web_xmp STATIC ${xmp_sources})
target_include_directories(web_xmp SYSTEM PUBLIC ${XMP_DIR}/include)
target_include_directories(web_xmp PRIVATE ${XMP_DIR}/src)
target_compile_definitions(web_xmp PUBLIC LIBXMP_STATIC PRIVATE BUILDING_STATIC _REENTRANT HAVE_POWF HAVE_ROUND
                           HAVE_DIRENT_H HAVE_FNMATCH HAVE_MKSTEMP HAVE_UMASK HAVE_ALLOCA_H)
target_compile_options(web_xmp PRIVATE -w)
# Its header would include emscripten.h inside extern "C", which C++ cannot take; the plain
# visibility attribute declares the same functions.
target_compile_definitions(web_xmp INTERFACE XMP_SYM_VISIBILITY)

# FreeType through its own CMake, with our zlib (its own copy would clash with it at the link)
# and none of its other optional dependencies.
set(ZLIB_LIBRARY web_zlib CACHE STRING "" FORCE)
set(ZLIB_INCLUDE_DIR ${ZLIB_DIR} CACHE PATH "" FORCE)
set(FT_DISABLE_ZLIB OFF CACHE BOOL "" FORCE)
set(FT_REQUIRE_ZLIB ON CACHE BOOL "" FORCE)
set(FT_DISABLE_BZIP2 ON CACHE BOOL "" FORCE)
set(FT_DISABLE_PNG ON CACHE BOOL "" FORCE)
set(FT_DISABLE_HARFBUZZ ON CACHE BOOL "" FORCE)
set(FT_DISABLE_BROTLI ON CACHE BOOL "" FORCE)
set(SKIP_INSTALL_ALL ON CACHE BOOL "" FORCE)
add_subdirectory(${FREETYPE_DIR} ${CMAKE_BINARY_DIR}/third_party/freetype EXCLUDE_FROM_ALL SYSTEM)
target_compile_options(freetype PRIVATE -w)
