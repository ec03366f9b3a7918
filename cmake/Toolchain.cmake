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
