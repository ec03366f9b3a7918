# Run by CPack once the Debian package is made: its Installed-Size is set to
# what its files take (cmake/DebInstalledSize.sh), whatever filesystem it was
# built on.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.deb$")
    execute_process(COMMAND bash "${CPACK_QUADFILL_DEB_INSTALLED_SIZE}" "${package}"
                    RESULT_VARIABLE rc OUTPUT_VARIABLE kib OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "cannot set the Installed-Size of ${package}")
    endif()
    message(STATUS "Installed-Size of ${package}: ${kib}")
  endif()
endforeach()
