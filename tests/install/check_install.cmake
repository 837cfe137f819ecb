# Installs the build into a fresh prefix and checks that everything a desktop
# expects is in its standard place, and that the installed binary finds and loads its
# media module there. Run by CTest with BUILD_DIR, PREFIX, MEDIA_MODULE (its path in
# the install tree) and SAMPLE_DISC set.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

# The decoding process is installed beside the media module, and found as it is.
get_filename_component(module_directory ${MEDIA_MODULE} DIRECTORY)
set(expected
  bin/tuxelan
  ${MEDIA_MODULE}
  ${module_directory}/tuxelan-decoder
  share/applications/tuxelan.desktop
  share/metainfo/org.tuxelan.Tuxelan.metainfo.xml
  share/icons/hicolor/scalable/apps/tuxelan.svg
  share/man/man1/tuxelan.1)
foreach(size 16 32 48 64 128 256)
  list(APPEND expected share/icons/hicolor/${size}x${size}/apps/tuxelan.png)
endforeach()
foreach(path ${expected})
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "missing from the install tree: ${path}")
  endif()
endforeach()

file(READ "${PREFIX}/share/applications/tuxelan.desktop" desktop)
# A file manager opens a disc image or cue sheet with the program, passing its path.
foreach(line "Exec=tuxelan %f" "Icon=tuxelan" "Categories=Education;" "Type=Application"
             "MimeType=application/x-cd-image;application/x-cue;")
  string(FIND "${desktop}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "tuxelan.desktop lacks ${line}")
  endif()
endforeach()
file(READ "${PREFIX}/share/metainfo/org.tuxelan.Tuxelan.metainfo.xml" metainfo)
foreach(needle "<launchable type=\"desktop-id\">tuxelan.desktop</launchable>" "<icon type=\"stock\">tuxelan</icon>"
               "<mediatype>application/x-cd-image</mediatype>" "<mediatype>application/x-cue</mediatype>")
  string(FIND "${metainfo}" "${needle}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the metainfo lacks ${needle}")
  endif()
endforeach()
# The installed files as software centres and menus read them. The validators come
# from Debian's appstream and desktop-file-utils, which scripts/setup installs.
foreach(validator appstreamcli desktop-file-validate)
  find_program(found_${validator} ${validator})
  if(NOT found_${validator})
    message(FATAL_ERROR "${validator} is missing: scripts/setup installs it")
  endif()
endforeach()
execute_process(COMMAND ${found_appstreamcli} validate --no-net "${PREFIX}/share/metainfo/org.tuxelan.Tuxelan.metainfo.xml"
                RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "appstreamcli validate refused the metainfo:\n${said}")
endif()
execute_process(COMMAND ${found_desktop-file-validate} "${PREFIX}/share/applications/tuxelan.desktop"
                RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT status EQUAL 0 OR NOT said STREQUAL "")
  message(FATAL_ERROR "desktop-file-validate refused tuxelan.desktop:\n${said}")
endif()

execute_process(COMMAND "${PREFIX}/bin/tuxelan" --version OUTPUT_VARIABLE version RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT version MATCHES "^tuxelan [0-9]")
  message(FATAL_ERROR "the installed tuxelan --version said '${version}' (${status})")
endif()
# The newest release the metainfo lists is this one.
string(REGEX MATCH "<release version=\"([^\"]+)\"" release "${metainfo}")
string(STRIP "${version}" version)
if(NOT version STREQUAL "tuxelan ${CMAKE_MATCH_1}")
  message(FATAL_ERROR "the metainfo's newest release is ${CMAKE_MATCH_1}, the program is ${version}")
endif()
# The installed binary on the sample disc, offscreen, until it has loaded its module
# (or for a few seconds): it says where the module came from.
if(NOT EXISTS "${SAMPLE_DISC}/.complete")
  message(FATAL_ERROR "the sample disc has not been built: ${SAMPLE_DISC}")
endif()
file(REAL_PATH "${PREFIX}/${MEDIA_MODULE}" installed_module)
set(home "${PREFIX}-home")
file(REMOVE_RECURSE "${home}")
set(ENV{QT_QPA_PLATFORM} offscreen)
set(ENV{QT_LOGGING_RULES} "tuxelan.media.module.debug=true")
set(ENV{PULSE_SERVER} "unix:/nonexistent")
set(ENV{XDG_DATA_HOME} "${home}/data")
set(ENV{XDG_CONFIG_HOME} "${home}/config")
set(ENV{XDG_RUNTIME_DIR} "${home}")
file(MAKE_DIRECTORY "${home}")
execute_process(COMMAND "${PREFIX}/bin/tuxelan" --disc "${SAMPLE_DISC}"
                TIMEOUT 4 OUTPUT_QUIET ERROR_VARIABLE said RESULT_VARIABLE status)
file(REMOVE_RECURSE "${home}")
string(FIND "${said}" "the media back end is ready (${installed_module})" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the installed tuxelan did not load ${installed_module} (${status}):\n${said}")
endif()
message(STATUS "install tree complete: ${version}")
