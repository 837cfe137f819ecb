# The Debian package: `cpack -G DEB` in the build directory, checked with lintian in CI.
#
# Library dependencies come from dpkg-shlibdeps, which reads the binary and the media
# module (and so finds libpulse, and FFmpeg's libraries when the module links the
# system's); the X11/Wayland platform plugins are loaded at run time and named here.
# What CPack cannot do itself is done by two scripts it runs: packaging/deb-staged.cmake
# on the installed files (the manual page compressed), packaging/deb-control.cmake on
# the package it wrote (Built-Using, no ldconfig).

include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME tuxelan)
set(CPACK_PACKAGE_VENDOR "Tuxelan developers")
set(CPACK_PACKAGE_CONTACT "Tuxelan developers <tuxelan@tuxelan.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Courseware browser for a CD-ROM course in mechanical drawing")
set(CPACK_PACKAGE_DESCRIPTION [[
Tuxelan brings a CD-ROM course in mechanical drawing to the Linux desktop.
It finds the course's disc, greets the user with a splash video and a
narrated introduction, and lets them browse its eight chapters: menus,
section pages with thumbnail grids, and viewers for the disc's drawings,
video clips, narration and looping background music.

The program holds no teaching material of its own: everything comes from the
disc, which may be a mounted CD, a copy of it on the hard disk, or a disc
image (.iso, .bin or .cue) read in place without mounting. Both discs of the
course can be given at once. It runs full screen or in a window, on X11 and
Wayland, and is used with the mouse or from the keyboard alone.

Once started, it keeps itself from reading or writing anything but the disc
and its own working files (Linux Landlock). Its option --check tells whether
a disc or image is complete and readable.]])
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_INSTALL_DIRECTORY tuxelan)
set(CPACK_STRIP_FILES ON)
# Directories the package makes are 0755 whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The media module is loaded by its path, not found by the dynamic linker: no shlibs.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, pulseaudio | pipewire-pulse")
# The module's own codecs are built from Debian's source package ffmpeg (cmake/codecs.cmake).
if(TUXELAN_CODECS_DEBIAN_VERSION)
  set(CPACK_TUXELAN_BUILT_USING "ffmpeg (= ${TUXELAN_CODECS_DEBIAN_VERSION})")
endif()
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/deb-staged.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/deb-control.cmake)

# What Debian's policy asks of every package in its documentation directory: the
# copyright and licences (machine-readable), and the changelog, compressed. The changelog's
# newest entry is this version's, or the build stops here.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^tuxelan \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog begins with '${changelog_top}', not an entry for "
                      "version ${PROJECT_VERSION}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
  COMMAND gzip -9n --stdout ${PROJECT_SOURCE_DIR}/packaging/changelog > ${PROJECT_BINARY_DIR}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
  COMMENT "Compressing the changelog")
add_custom_target(changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(TUXELAN_CODECS_DEBIAN_VERSION)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME tuxelan)
endif()

include(CPack)
