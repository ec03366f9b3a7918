file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()

foreach(path "${BINDIR}/quadfill" "${DATADIR}/applications/quadfill.desktop"
             "${DATADIR}/icons/hicolor/scalable/apps/quadfill.svg"
             "${DATADIR}/icons/hicolor/48x48/apps/quadfill.png"
             "${DATADIR}/metainfo/org.example.quadfill.metainfo.xml"
             "${DATADIR}/man/man1/quadfill.1.gz" "${DATADIR}/doc/quadfill/copyright"
             "${DATADIR}/doc/quadfill/changelog.gz")
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
execute_process(COMMAND test -x "${PREFIX}/${BINDIR}/quadfill" RESULT_VARIABLE not_executable)
if(not_executable)
  message(FATAL_ERROR "the installed program is not executable")
endif()

file(STRINGS "${PREFIX}/${DATADIR}/applications/quadfill.desktop" entry)
foreach(line "[Desktop Entry]" "Type=Application" "Exec=quadfill" "Icon=quadfill")
  list(FIND entry "${line}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "the desktop entry lacks '${line}'")
  endif()
endforeach()
