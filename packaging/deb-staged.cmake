# Run by CPack on the files it installed for the package, before it packs them: the
# manual page compressed as Debian's packages carry it (gzip -9n: no name, no time in
# it, so two builds give the same bytes). `cmake --install` leaves it as it is.
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/man[1-9]/*.[1-9]")
foreach(page IN LISTS pages)
  execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "could not compress ${page}")
  endif()
endforeach()
