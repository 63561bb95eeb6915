# Debian packages through CPack (`make deb`, configured with --prefix /usr): the game, its data
# (architecture-independent) and the score server with its systemd unit, which players do not
# need. Library dependencies come from dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brinewatch)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The Brinewatch team <brinewatch@example.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://github.com/brinewatch/brinewatch")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game data server)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_GAME_PACKAGE_NAME brinewatch)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "brinewatch-data (= ${PROJECT_VERSION}), fonts-dejavu-core")
# The first line is the summary; CPack indents the rest and marks the empty line as Debian wants.
set(CPACK_COMPONENT_GAME_DESCRIPTION "naval arcade shooter
Brinewatch puts you in command of a gun ship off a rocky coast. Steer, aim
the turret and pick your weapon as waves of enemy vessels sail in; bonuses
bring heavier shells, and every level cleared brings a harder wave.

The ten best scores are kept on your machine, and a new high score can be
sent to an online table. Plays with the keyboard, the mouse or a gamepad.")

set(CPACK_DEBIAN_DATA_PACKAGE_NAME brinewatch-data)
set(CPACK_DEBIAN_DATA_PACKAGE_SECTION games)
set(CPACK_DEBIAN_DATA_PACKAGE_ARCHITECTURE all)
set(CPACK_COMPONENT_DATA_DESCRIPTION "naval arcade shooter - data
The pictures and music of Brinewatch, a naval arcade shooter.")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME brinewatch-score-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "brinewatch-data (= ${PROJECT_VERSION}), fonts-dejavu-core")
set(CPACK_COMPONENT_SERVER_DESCRIPTION "world high-score table for Brinewatch
A small HTTP server that keeps the high scores the Brinewatch game sends, in
SQLite or PostgreSQL, re-runs each game's replay to mark the score proven,
and shows the table as a web page. Ships a sandboxed systemd unit.")

include(CPack)
