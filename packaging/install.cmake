# Installation layout, desktop integration and the Debian package (cpack -G DEB).
# Debian keeps game programs in games/ (/usr/games, /usr/local/games); -DCMAKE_INSTALL_BINDIR=bin
# gives the usual layout. Either way the data stays where the game looks for it (checked below).
set(CMAKE_INSTALL_BINDIR games CACHE STRING "Folder of the game program, under the prefix")
include(GNUInstallDirs)

set(BEADSNAKE_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(BEADSNAKE_APP_ID io.github.beadsnake.beadsnake)
set(BEADSNAKE_ICON_SIZES 48 64 128 256)

# The game finds installed data only at <exe dir>/../share/beadsnake/data; a layout that breaks
# that relation would install a game that cannot start.
cmake_path(APPEND CMAKE_INSTALL_FULL_BINDIR .. share beadsnake data OUTPUT_VARIABLE _expected_data)
cmake_path(NORMAL_PATH _expected_data)
cmake_path(APPEND CMAKE_INSTALL_FULL_DATADIR beadsnake data OUTPUT_VARIABLE _actual_data)
cmake_path(NORMAL_PATH _actual_data)
if(NOT _expected_data STREQUAL _actual_data)
  message(FATAL_ERROR "CMAKE_INSTALL_BINDIR (${CMAKE_INSTALL_BINDIR}) and CMAKE_INSTALL_DATADIR "
                      "(${CMAKE_INSTALL_DATADIR}) put the data at ${_actual_data}, but the game "
                      "looks for it at ${_expected_data}")
endif()

# Likewise the sound module, which the game looks for only at
# <exe dir>/${BEADSNAKE_SOUND_MODULE_FROM_BIN}.
cmake_path(APPEND CMAKE_INSTALL_FULL_BINDIR ${BEADSNAKE_SOUND_MODULE_FROM_BIN}
           OUTPUT_VARIABLE _expected_module)
cmake_path(NORMAL_PATH _expected_module)
cmake_path(APPEND CMAKE_INSTALL_PREFIX ${BEADSNAKE_SOUND_MODULE_INSTALL_DIR}
           OUTPUT_VARIABLE _actual_module)
cmake_path(NORMAL_PATH _actual_module)
if(NOT _expected_module STREQUAL _actual_module)
  message(FATAL_ERROR "CMAKE_INSTALL_BINDIR (${CMAKE_INSTALL_BINDIR}) puts the program where it "
                      "would look for its sound module at ${_expected_module}, but the module "
                      "is installed at ${_actual_module}")
endif()

install(TARGETS beadsnake RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Not executable, as Debian wants shared objects; dlopen needs only read access.
install(TARGETS beadsnake_sound LIBRARY DESTINATION ${BEADSNAKE_SOUND_MODULE_INSTALL_DIR}
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# A stripped install (cmake --install --strip, and the package) also drops the compiler's
# version notes, as Debian's own stripping does.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(_file ${CMAKE_INSTALL_BINDIR}/beadsnake
                  ${BEADSNAKE_SOUND_MODULE_INSTALL_DIR}/$<TARGET_FILE_NAME:beadsnake_sound>)
      execute_process(
        COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${_file}\"
        COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()")

# The installed game reads the system's copy of its font through a link, so that the font is not
# shipped twice and gets the font package's fixes; BEADSNAKE_LINK_FONT=OFF copies it with its
# licence instead, for systems where the font may go away.
option(BEADSNAKE_LINK_FONT "Install data/lsansdi.ttf as a link to BEADSNAKE_HUD_FONT" ON)
set(_data_dest ${CMAKE_INSTALL_DATADIR}/beadsnake/data)
set(_font_files)
if(BEADSNAKE_LINK_FONT)
  set(_font_files PATTERN lsansdi.ttf* EXCLUDE)
endif()
install(DIRECTORY ${BEADSNAKE_DATA_DIR}/
        DESTINATION ${_data_dest}
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
        DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
                              GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
        ${_font_files})
if(BEADSNAKE_LINK_FONT)
  # Relative, as Debian wants links inside /usr, and worked out at install time: CPack installs
  # under its own prefix. With DESTDIR the link points where the font will be once the staged
  # tree is in place.
  install(CODE "
    set(_data \"\${CMAKE_INSTALL_PREFIX}/${_data_dest}\")
    if(IS_ABSOLUTE \"${_data_dest}\")
      set(_data \"${_data_dest}\")
    endif()
    cmake_path(NORMAL_PATH _data)
    set(_target \"${BEADSNAKE_HUD_FONT}\")
    cmake_path(RELATIVE_PATH _target BASE_DIRECTORY \"\${_data}\")
    set(_link \"\$ENV{DESTDIR}\${_data}/lsansdi.ttf\")
    message(STATUS \"Installing: \${_link} -> \${_target}\")
    file(CREATE_LINK \"\${_target}\" \"\${_link}\" SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${_link}\")")
endif()

install(FILES ${BEADSNAKE_PACKAGING_DIR}/beadsnake.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${BEADSNAKE_PACKAGING_DIR}/${BEADSNAKE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size IN LISTS BEADSNAKE_ICON_SIZES)
  install(FILES ${CMAKE_BINARY_DIR}/icons/beadsnake-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME beadsnake.png)
endforeach()
# Compressed without name or time stamp, as Debian ships manual pages; man reads it either way.
set(BEADSNAKE_MAN_PAGE ${CMAKE_BINARY_DIR}/packaging/beadsnake.6.gz)
add_custom_command(
  OUTPUT ${BEADSNAKE_MAN_PAGE}
  COMMAND ${CMAKE_COMMAND} -E copy ${BEADSNAKE_PACKAGING_DIR}/beadsnake.6
          ${CMAKE_BINARY_DIR}/packaging/beadsnake.6
  COMMAND gzip -9 -n -f ${CMAKE_BINARY_DIR}/packaging/beadsnake.6
  DEPENDS ${BEADSNAKE_PACKAGING_DIR}/beadsnake.6
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_target(man_page ALL DEPENDS ${BEADSNAKE_MAN_PAGE})
install(FILES ${BEADSNAKE_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# The licence and the release history, where Debian looks for them. The package is native (no
# Debian revision), so its history is changelog.gz, compressed like the manual page.
set(BEADSNAKE_CHANGELOG ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(
  OUTPUT ${BEADSNAKE_CHANGELOG}
  COMMAND ${CMAKE_COMMAND} -E copy ${BEADSNAKE_PACKAGING_DIR}/changelog
          ${CMAKE_BINARY_DIR}/packaging/changelog
  COMMAND gzip -9 -n -f ${CMAKE_BINARY_DIR}/packaging/changelog
  DEPENDS ${BEADSNAKE_PACKAGING_DIR}/changelog
  COMMENT "Compressing the changelog"
  VERBATIM)
add_custom_target(changelog ALL DEPENDS ${BEADSNAKE_CHANGELOG})
install(FILES ${BEADSNAKE_PACKAGING_DIR}/copyright ${BEADSNAKE_CHANGELOG}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Lintian reads its overrides from the package alone; an installation by hand has no use for them.
option(BEADSNAKE_DEB_PACKAGE "Install for the Debian package (adds its lintian overrides)" OFF)
if(BEADSNAKE_DEB_PACKAGE)
  install(FILES ${BEADSNAKE_PACKAGING_DIR}/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME beadsnake)
endif()

# Everything the install rules above need, without the tests and benchmarks: what `make install`
# builds.
add_custom_target(installables DEPENDS beadsnake beadsnake_sound game_data man_page changelog)

# Debian package.
set(BEADSNAKE_DEB_MAINTAINER "Beadsnake team <beadsnake@users.invalid>"
    CACHE STRING "Maintainer line of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME beadsnake)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Beadsnake team")
set(CPACK_PACKAGE_CONTACT "${BEADSNAKE_DEB_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
# The builder's umask must not leak into the package's directories.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arcade snake game of coloured balls")
# CPack puts the summary in front of this as the package's first description line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Steer a snake made of coloured balls around the field; it always
moves forward and you turn it. Eat balls to grow and score, eat several of
one colour in a row to build a run that pays out when a ball of another
colour ends it, catch the pulsing power-ups, and never leave the screen.
.
Plays with the keyboard or a gamepad, full screen or in a window, and can
draw a shape on every ball for colour-blind players.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BEADSNAKE_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://github.com/beadsnake/beadsnake)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the game and its sound module open directly (Xlib for its error handlers and key
# queries, libOpenGL for texture filters; in the module, libpulse to notice a sound server going
# away and the Allegro audio and Ogg Vorbis add-ons; the drawing add-on comes with liballegro5.2)
# and the C and C++ runtime, no older than Debian 12's, where the package is built. Listed by hand: dpkg-shlibdeps would add a
# second, looser entry for each of them. The sound libraries stay hard dependencies: without them
# the module cannot load and the game, though it plays, is silent.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "liballegro5.2 (>= 2:5.2.8), liballegro-audio5.2 (>= 2:5.2.8), liballegro-acodec5.2 (>= 2:5.2.8), libfreetype6 (>= 2.12), libpng16-16 (>= 1.6.39), libx11-6 (>= 2:1.8.4), libopengl0 (>= 1.6), libpulse0 (>= 16.1), libc6 (>= 2.36), libstdc++6 (>= 12), libgcc-s1 (>= 12)")
if(BEADSNAKE_LINK_FONT)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", fonts-dejavu-extra")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

set(CPACK_SOURCE_GENERATOR TXZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/" "/\\\\.cache/")

include(CPack)
