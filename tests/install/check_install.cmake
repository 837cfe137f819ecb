# Installs the build into a fresh prefix and checks that everything a desktop
# expects is in its standard place. Run by CTest with BUILD_DIR and PREFIX set.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

set(expected
  bin/tuxelan
  share/applications/tuxelan.desktop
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
foreach(line "Exec=tuxelan" "Icon=tuxelan" "Categories=Education;" "Type=Application")
  string(FIND "${desktop}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "tuxelan.desktop lacks ${line}")
  endif()
endforeach()

execute_process(COMMAND "${PREFIX}/bin/tuxelan" --version OUTPUT_VARIABLE version RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT version MATCHES "^tuxelan [0-9]")
  message(FATAL_ERROR "the installed tuxelan --version said '${version}' (${status})")
endif()
message(STATUS "install tree complete: ${version}")
