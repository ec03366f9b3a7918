# Compiler settings shared by every target of the project.

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  message(FATAL_ERROR "quadfill is built with g++ (or clang++ for the fuzzers)")
endif()

# The geometry's extended type (geometry/Extended.h) is long double where that
# is the x87 80-bit format with a 64-bit significand, and a software form over
# MPFR everywhere else; QUADFILL_SOFT_EXTENDED=ON selects the software form on
# x86 as well.
option(QUADFILL_SOFT_EXTENDED "Use the software extended form even where long double is x87" OFF)
include(CheckCXXSourceCompiles)
check_cxx_source_compiles("
  #include <limits>
  static_assert(std::numeric_limits<long double>::digits == 64 &&
                std::numeric_limits<long double>::max_exponent == 16384, \"\");
  int main() { return 0; }" QUADFILL_HAS_X87_LONG_DOUBLE)
if(NOT QUADFILL_HAS_X87_LONG_DOUBLE)
  set(QUADFILL_SOFT_EXTENDED ON CACHE BOOL "The software extended form" FORCE)
  message(STATUS "long double is not the x87 extended format: the software extended form is used")
endif()

# On 32-bit x86, double arithmetic in SSE2 as on x86-64; the x87 unit would
# keep double intermediates in extended precision.
check_cxx_source_compiles("
  #if defined(__i386__)
  #error 32-bit x86
  #endif
  int main() { return 0; }" QUADFILL_NOT_I386)
if(NOT QUADFILL_NOT_I386)
  add_compile_options(-msse2 -mfpmath=sse)
endif()

# WebAssembly (Emscripten): C++ exceptions on, in every object and at the link (emcc leaves
# them off by default); GMP and MPFR for the software extended form from tools/wasm-deps.
if(EMSCRIPTEN)
  add_compile_options(-fexceptions)
  add_link_options(-fexceptions)
  # emcc's JavaScript optimizer, run at the link, loads Debian's node modules, which a Node
  # other than Debian's finds only through NODE_PATH.
  if(EXISTS /usr/share/nodejs AND NOT CMAKE_CXX_LINKER_LAUNCHER)
    set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env
        --modify NODE_PATH=path_list_prepend:/usr/share/nodejs)
  endif()
  # emcmake names Node with --experimental-wasm-threads as the tests' emulator; Node 20 refuses
  # that flag (threads are always on there), and the tests use no threads.
  if(CMAKE_CROSSCOMPILING_EMULATOR MATCHES "--experimental-wasm-threads")
    list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 quadfill_node)
    execute_process(COMMAND ${quadfill_node} --experimental-wasm-threads -e 0
                    RESULT_VARIABLE quadfill_node_result OUTPUT_QUIET ERROR_QUIET)
    if(NOT quadfill_node_result EQUAL 0)
      list(REMOVE_ITEM CMAKE_CROSSCOMPILING_EMULATOR --experimental-wasm-threads)
      set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CROSSCOMPILING_EMULATOR}" CACHE FILEPATH
          "Path to the emulator for the target system." FORCE)
    endif()
  endif()
  set(QUADFILL_WASM_DEPS "" CACHE PATH
      "The prefix of GMP and MPFR built for WebAssembly (tools/wasm-deps prints it); empty for tools/wasm-deps' own cache")
  set(quadfill_wasm_deps "${QUADFILL_WASM_DEPS}")
  if(NOT quadfill_wasm_deps)
    execute_process(COMMAND ${PROJECT_SOURCE_DIR}/tools/wasm-deps --prefix
                    OUTPUT_VARIABLE quadfill_wasm_deps OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE quadfill_wasm_deps_result)
    if(NOT quadfill_wasm_deps_result EQUAL 0)
      set(quadfill_wasm_deps "")
    endif()
  endif()
  if(NOT EXISTS "${quadfill_wasm_deps}/lib/libmpfr.a" OR NOT EXISTS "${quadfill_wasm_deps}/include/mpfr.h")
    message(FATAL_ERROR "quadfill: GMP and MPFR for WebAssembly are not built: run tools/wasm-deps "
                        "(or configure with -DQUADFILL_WASM_DEPS=PREFIX)")
  endif()
  message(STATUS "quadfill: GMP and MPFR for WebAssembly from ${quadfill_wasm_deps}")
  # A new prefix (new versions, a new revision of the build): find them there afresh.
  if(NOT quadfill_wasm_deps STREQUAL QUADFILL_WASM_DEPS_IN_USE)
    unset(QUADFILL_MPFR_INCLUDE_DIR CACHE)
    unset(QUADFILL_MPFR_LIBRARY CACHE)
    unset(QUADFILL_GMP_LIBRARY CACHE)
    set(QUADFILL_WASM_DEPS_IN_USE "${quadfill_wasm_deps}" CACHE INTERNAL
        "The prefix the libraries were found in")
  endif()
  # Emscripten's toolchain file searches its own system root only.
  list(APPEND CMAKE_FIND_ROOT_PATH "${quadfill_wasm_deps}")
endif()

add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
                    -ffp-contract=off -fno-fast-math)

if(QUADFILL_SANITIZE)
  set(_san -fsanitize=${QUADFILL_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  if(QUADFILL_SANITIZE MATCHES "undefined")
    list(APPEND _san -fsanitize=float-cast-overflow,float-divide-by-zero)
  endif()
  add_compile_options(${_san})
  add_link_options(${_san})
endif()
