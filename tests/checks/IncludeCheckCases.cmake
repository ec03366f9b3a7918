# Runs cmake/CheckIncludes.cmake on one-file trees under SCRATCH and fails
# unless each is accepted or refused as its case says.
# Run with -DQUADFILL_SOURCE_DIR=<root> -DSCRATCH=<scratch folder>.
set(cases
  # file | line | expected
  "platform/web/WebBackend.cpp|#include <emscripten.h>|accepted"
  "platform/web/WebBackend.cpp|#include <emscripten/html5.h>|accepted"
  "platform/web/WebBackend.cpp|#include \"emscripten.h\"|accepted"
  "platform/forms/Forms.cpp|#include <emscripten.h>|refused"
  "platform/Canvas.cpp|  #  include <emscripten/emscripten.h>|refused"
  "Unit1.cpp|#include <emscripten/html5.h>|refused"
  "tests/unit1/Unit1Test.cpp|#include <emscripten.h>|refused"
  "platform/qt/QtBackend.cpp|#include <emscripten.h>|refused"
  "platform/forms/Forms.cpp|#include \"emscripten_like.h\"|accepted"
  "platform/win32/Win32Api.cpp|#include <windows.h>|accepted"
  "platform/web/WebBackend.cpp|#include <windows.h>|refused"
  "platform/web/WebBackend.cpp|#include <QWidget>|refused"
  "platform/qt/QtBackend.cpp|#include <QWidget>|accepted")
set(failures "")
set(index 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 file)
  list(GET parts 1 line)
  list(GET parts 2 expected)
  set(tree "${SCRATCH}/${index}")
  file(REMOVE_RECURSE "${tree}")
  file(WRITE "${tree}/${file}" "${line}\nint Value();\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DQUADFILL_SOURCE_DIR=${tree}
                          -P ${QUADFILL_SOURCE_DIR}/cmake/CheckIncludes.cmake
                  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
  if(result EQUAL 0)
    set(outcome accepted)
  else()
    set(outcome refused)
    if(NOT errors MATCHES "A window system included outside its backend's folder")
      list(APPEND failures "${file}: '${line}' failed otherwise: ${errors}")
      continue()
    endif()
  endif()
  if(NOT outcome STREQUAL expected)
    list(APPEND failures "${file}: '${line}' ${outcome}, expected ${expected}")
  endif()
  math(EXPR index "${index} + 1")
endforeach()
if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "The include check:\n  ${text}")
endif()
