# The page, built with Emscripten inside a Linux build for the browser tests:
# this same project configured with Emscripten's toolchain in a directory of
# its own below this build (web/), with the fault cases' page, rebuilt
# whenever this build is. Sets QUADFILL_WEB_BUILD_DIR; the pages are in its
# page/ and page-faults/.
include_guard(GLOBAL)
include(ExternalProject)

set(QUADFILL_WEB_BUILD_DIR ${PROJECT_BINARY_DIR}/web)
set(QUADFILL_WASM_DEPS "" CACHE PATH
    "The prefix of GMP and MPFR built for WebAssembly, for the page's build (empty: its own)")
set(quadfill_web_args)
if(QUADFILL_WASM_DEPS)
  list(APPEND quadfill_web_args -DQUADFILL_WASM_DEPS=${QUADFILL_WASM_DEPS})
endif()
ExternalProject_Add(quadfill_web_build
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${QUADFILL_WEB_BUILD_DIR}
  PREFIX ${PROJECT_BINARY_DIR}/web-stamps
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${QUADFILL_EMSCRIPTEN_TOOLCHAIN}
             -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DQUADFILL_GUI=OFF
             -DQUADFILL_WINE_TESTS=OFF -DQUADFILL_WEB_TEST_PROGRAMS=ON ${quadfill_web_args}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${QUADFILL_WEB_BUILD_DIR}/page/quadfill.js
                   ${QUADFILL_WEB_BUILD_DIR}/page-faults/quadfill.js)
