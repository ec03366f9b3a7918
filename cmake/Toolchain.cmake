# Compiler settings shared by every target of the project.

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  message(FATAL_ERROR "quadfill is built with g++ (or clang++ for the fuzzers)")
endif()

# The geometry depends on x87 extended precision: long double must be the
# 80-bit format with a 64-bit significand.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles("
  #include <limits>
  static_assert(std::numeric_limits<long double>::digits == 64, \"\");
  int main() { return 0; }" QUADFILL_HAS_X87_LONG_DOUBLE)
if(NOT QUADFILL_HAS_X87_LONG_DOUBLE)
  message(FATAL_ERROR
    "long double is not the 80-bit extended format with a 64-bit significand on this "
    "compiler and target. quadfill needs it for its area arithmetic; build for x86 or x86-64.")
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
