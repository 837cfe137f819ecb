# Run by CPack on the Debian package it wrote; the package is unpacked, its control
# part changed where CPack has no setting for it, and packed again:
# - CPack writes maintainer scripts that call ldconfig for any shared object under
#   /usr/lib; the package's one shared object is the media module, which the program
#   loads by its path, so the scripts are dropped (the package has no others);
# - Built-Using names the source of the codecs built into the decoding process, when it was built
#   with its own (cmake/codecs.cmake).
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${package}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb --raw-extract "${package}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  foreach(script postinst postrm)
    if(EXISTS "${tree}/DEBIAN/${script}")
      file(STRINGS "${tree}/DEBIAN/${script}" commands REGEX "^[ \t]*[a-z]")
      list(FILTER commands EXCLUDE REGEX "^[ \t]*(set -e|if |fi$|ldconfig$)")
      if(commands)
        message(FATAL_ERROR "${script} does more than call ldconfig: ${commands}")
      endif()
      file(REMOVE "${tree}/DEBIAN/${script}")
    endif()
  endforeach()
  if(CPACK_TUXELAN_BUILT_USING)
    file(READ "${tree}/DEBIAN/control" control)
    string(REGEX REPLACE "\nDescription:" "\nBuilt-Using: ${CPACK_TUXELAN_BUILT_USING}\nDescription:" control "${control}")
    file(WRITE "${tree}/DEBIAN/control" "${control}")
  endif()
  execute_process(COMMAND dpkg-deb --root-owner-group --build "${tree}" "${package}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
