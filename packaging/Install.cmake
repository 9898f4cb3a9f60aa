# Installing the game and the score server like any Linux program (cmake --install), and the
# Debian packages clutch and clutch-scores (cpack -G DEB in the build folder).
#
#   bin/clutch, share/clutch/ (the pictures), the desktop entry, the hicolor icons, the
#   AppStream metainfo and clutch(6)                                     component "game"
#   bin/clutch-scores, its systemd unit and clutch-scores(8)              component "server"

include(GNUInstallDirs)

# The names below belong to whoever publishes the game: set them when building its packages.
set(CLUTCH_APP_ID "org.example.Clutch" CACHE STRING "The desktop and AppStream id of the game (reverse DNS)")
set(CLUTCH_HOMEPAGE "https://example.org/clutch" CACHE STRING "The game's home page, for the metainfo")
set(CLUTCH_SCREENSHOT_URL "https://example.org/clutch/screenshots" CACHE STRING
    "Where the metainfo's screenshots (egg.png, dinos.png, upgrades.png) are published")
set(CLUTCH_MAINTAINER "Clutch developers <clutch@example.org>" CACHE STRING "The Debian packages' maintainer")
set(CLUTCH_SYSTEMD_UNIT_DIR "lib/systemd/system" CACHE STRING "Where the score server's unit goes, under the prefix")

set(CLUTCH_PACKAGING_OUT "${CMAKE_BINARY_DIR}/packaging")

set(CPACK_COMPONENTS_ALL "")

# ---- the game
if(TARGET clutch)
configure_file("${CMAKE_CURRENT_LIST_DIR}/clutch.desktop.in" "${CLUTCH_PACKAGING_OUT}/${CLUTCH_APP_ID}.desktop" @ONLY)
configure_file("${CMAKE_CURRENT_LIST_DIR}/clutch.metainfo.xml.in" "${CLUTCH_PACKAGING_OUT}/${CLUTCH_APP_ID}.metainfo.xml" @ONLY)
install(TARGETS clutch RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT game)
# The pictures and beside them the sounds (sounds/) are found at run time in
# ../share/clutch from the executable's folder.
install(DIRECTORY "${CLUTCH_ASSET_OUT}/" DESTINATION "${CMAKE_INSTALL_DATADIR}/clutch" COMPONENT game
        FILES_MATCHING PATTERN "*.png" PATTERN "*.wav" PATTERN "sprites.json" PATTERN "CREDITS.md")
install(DIRECTORY "${CLUTCH_ICON_OUT}/hicolor" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons" COMPONENT game)
install(FILES "${CLUTCH_PACKAGING_OUT}/${CLUTCH_APP_ID}.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications"
        COMPONENT game)
install(FILES "${CLUTCH_PACKAGING_OUT}/${CLUTCH_APP_ID}.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo"
        COMPONENT game)
list(APPEND CPACK_COMPONENTS_ALL game)
endif()

# ---- the score server
if(TARGET clutch-scores)
  install(TARGETS clutch-scores RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT server)
  # The unit names the executable by its installed path, so it is written at install time
  # (a package installs under its own prefix).
  install(CODE "
    set(CLUTCH_SCORES_EXE \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/clutch-scores\")
    configure_file(\"${CMAKE_SOURCE_DIR}/server/clutch-scores.service.in\"
                   \"${CLUTCH_PACKAGING_OUT}/installed/clutch-scores.service\" @ONLY)" COMPONENT server)
  install(FILES "${CLUTCH_PACKAGING_OUT}/installed/clutch-scores.service" DESTINATION "${CLUTCH_SYSTEMD_UNIT_DIR}"
          COMPONENT server)
  list(APPEND CPACK_COMPONENTS_ALL server)
endif()

# ---- man pages, written from --help and --version by help2man (Debian's help2man)
find_program(CLUTCH_HELP2MAN help2man)
if(CLUTCH_HELP2MAN)
  # name, section, one-line description, target, component
  set(clutch_man_pages
      "clutch|6|an idle game about hatching dinosaur eggs|clutch|game"
      "clutch-scores|8|the score server of the game Clutch|clutch-scores|server")
  set(clutch_man_files "")
  foreach(page IN LISTS clutch_man_pages)
    string(REPLACE "|" ";" page "${page}")
    list(GET page 0 name)
    list(GET page 1 section)
    list(GET page 2 what)
    list(GET page 3 target)
    list(GET page 4 component)
    if(NOT TARGET ${target})
      continue()
    endif()
    set(out "${CLUTCH_PACKAGING_OUT}/man/${name}.${section}")
    add_custom_command(
      OUTPUT "${out}"
      COMMAND "${CMAKE_COMMAND}" "-DHELP2MAN=${CLUTCH_HELP2MAN}" "-DPROGRAM=$<TARGET_FILE:${target}>"
              "-DSECTION=${section}" "-DNAME=${what}" "-DOUT=${out}"
              "-DBUILD_ASSETS=${CLUTCH_ASSET_OUT}"
              -P "${CMAKE_CURRENT_LIST_DIR}/man.cmake"
      DEPENDS ${target} "${CMAKE_CURRENT_LIST_DIR}/man.cmake"
      COMMENT "Writing the man page ${name}(${section})"
      VERBATIM)
    list(APPEND clutch_man_files "${out}")
    # The pictures' folder the page names is the installed one, known at install time.
    set(installed "${CLUTCH_PACKAGING_OUT}/installed/${name}.${section}")
    install(CODE "
      file(READ \"${out}\" page)
      string(REPLACE \"@CLUTCH_PICTURES@\" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/clutch\" page \"\${page}\")
      file(WRITE \"${installed}\" \"\${page}\")" COMPONENT ${component})
    install(FILES "${installed}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man${section}" COMPONENT ${component})
  endforeach()
  add_custom_target(clutch_man_pages ALL DEPENDS ${clutch_man_files})
else()
  message(STATUS "help2man not found: no man pages (scripts/install-deps test installs it)")
endif()

# ---- Debian packages: clutch (the game) and clutch-scores (the server), their dependencies
# found from the libraries they link (dpkg-shlibdeps, from Debian's dpkg-dev).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME clutch)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${CLUTCH_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CLUTCH_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${CLUTCH_HOMEPAGE}")
set(CPACK_DEBIAN_GAME_PACKAGE_NAME clutch)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "fonts-dejavu-core")
# Names in scripts DejaVu lacks (Chinese, Japanese, Korean, Hindi, Thai...) are drawn from these.
set(CPACK_DEBIAN_GAME_PACKAGE_RECOMMENDS "fonts-noto-core, fonts-droid-fallback")
set(CPACK_COMPONENT_GAME_DESCRIPTION "idle game about hatching dinosaur eggs
 Tap the egg, let the autoclicker tap it too, hatch eggs for gold, gems and
 dinosaurs of 31 species, buy upgrades, unlock achievements, prestige, and
 climb the online leaderboard.")
set(CPACK_DEBIAN_SERVER_PACKAGE_NAME clutch-scores)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_COMPONENT_SERVER_DESCRIPTION "score server of the game Clutch
 Registers the game's players and keeps their scores and the leaderboard, on
 SQLite or on PostgreSQL with Redis. Comes with a hardened systemd unit.")
include(CPack)
