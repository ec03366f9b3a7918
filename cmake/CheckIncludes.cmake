# Fails when a source outside a window backend's folder includes a window
# system: Qt headers only under platform/qt/ (and the tests and tools of the
# Qt build, which name it in their own folders), xcb headers only under
# platform/qt/ (and the benchmarks' plain X11 floor), windows.h only under
# platform/win32/, emscripten.h (and the other headers of Emscripten's browser
# interface, <emscripten/...>) only under platform/web/. Run with
# -DQUADFILL_SOURCE_DIR=<root>.
# Symbolic links are not followed: a wine prefix in a build directory links
# its drive Z: to the root of the file system.
cmake_policy(SET CMP0009 NEW)
set(root "${QUADFILL_SOURCE_DIR}")
file(GLOB_RECURSE sources RELATIVE "${root}"
  "${root}/*.cpp" "${root}/*.h")
set(failures "")
foreach(source IN LISTS sources)
  if(source MATCHES "^(build|\\.git|\\.cache)/")
    continue()
  endif()
  file(STRINGS "${root}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS includes)
    if(line MATCHES "[<\"](Q[A-Za-z]+|Qt[A-Za-z]+/[A-Za-z]+)[>\"]")
      # The Qt backend, and the tests, benchmarks and tools that drive it.
      if(NOT source MATCHES "^(platform/qt|tests/qt|tests/e2e|tests/tools|tests/support|bench|tools)/")
        list(APPEND failures "${source}: ${line}")
      endif()
    endif()
    if(line MATCHES "[<\"]xcb/")
      if(NOT source MATCHES "^(platform/qt|bench)/")
        list(APPEND failures "${source}: ${line}")
      endif()
    endif()
    if(line MATCHES "[<\"]emscripten(\\.h[>\"]|/)")
      if(NOT source MATCHES "^platform/web/")
        list(APPEND failures "${source}: ${line}")
      endif()
    endif()
    if(line MATCHES "[<\"][Ww]indows\\.h[>\"]")
      if(NOT source MATCHES "^(platform/win32|tests/win32)/")
        list(APPEND failures "${source}: ${line}")
      endif()
    endif()
  endforeach()
endforeach()
if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "A window system included outside its backend's folder:\n  ${text}")
endif()
