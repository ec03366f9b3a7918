# The Windows program and the test programs beside it, cross-built inside a
# Linux build for the tests that run them under wine: this same project configured with each MinGW-w64
# toolchain in a directory of its own below this build, rebuilt whenever this
# build is (an up-to-date one takes a moment). For each CPU (i686, x86_64):
#   quadfill_windows_CPU            the target that builds it
#   QUADFILL_WINDOWS_BUILD_DIR_CPU  its build directory
include_guard(GLOBAL)
include(ExternalProject)

foreach(cpu i686 x86_64)
  set(dir ${PROJECT_BINARY_DIR}/windows-${cpu})
  set(QUADFILL_WINDOWS_BUILD_DIR_${cpu} ${dir})
  ExternalProject_Add(quadfill_windows_${cpu}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${dir}
    PREFIX ${PROJECT_BINARY_DIR}/windows-${cpu}-stamps
    CMAKE_GENERATOR Ninja
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchains/${cpu}-w64-mingw32.cmake
               -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DQUADFILL_GUI=ON
               -DQUADFILL_WINDOWS_TEST_PROGRAMS=ON
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${dir}/quadfill.exe ${dir}/tests/win32/quadfill_faults.exe
                     ${dir}/tests/win32/wine_probe.exe
                     ${dir}/tests/win32/wine_probe_newer.exe
                     ${dir}/tests/win32/installer_probe.exe)
endforeach()
