// The extended type: the 80-bit format with a 64-bit significand, rounding to
// nearest with ties to even, in which the geometry forms its intermediates.
//
// Where long double is that format (x86 and x86-64 with g++ or clang++),
// TExtended is long double itself, and the helpers below are the standard
// functions: the code is the same as if it were written with long double.
// Elsewhere (long double being IEEE binary128 or plain double), TExtended is
// TSoftExtended (geometry/SoftExtended.h), a software form that rounds every
// operation as the x87 unit does at 64-bit precision. Defining
// QUADFILL_SOFT_EXTENDED selects the software form on any target.
//
// The helpers, for both forms:
//   Sqrt, Abs, Ceil            exact as the x87 unit gives them
//   Acos, Sin                  on x87 targets the platform's own; in the
//                              software form correctly rounded to 64 bits
//   ToDouble, ToFloat          one rounding from the 64-bit value, as the x87
//                              unit stores to memory
//   ToInt64                    truncation towards zero, for values in range
#pragma once

#include <cmath>
#include <cstdint>

#ifndef QUADFILL_SOFT_EXTENDED
#if __LDBL_MANT_DIG__ == 64 && __LDBL_MAX_EXP__ == 16384
#define QUADFILL_SOFT_EXTENDED 0
#else
#define QUADFILL_SOFT_EXTENDED 1
#endif
#endif

#include "geometry/SoftExtended.h"

#if QUADFILL_SOFT_EXTENDED
using TExtended = TSoftExtended;
#else
using TExtended = long double;
#endif

// On 32-bit x86 double arithmetic must be SSE2's, as on x86-64: the x87 unit
// would hold every double intermediate in extended precision, and a value the
// geometry holds in double would not be rounded where it is formed.
#if defined(__i386__) && !defined(__SSE2_MATH__)
#error "build for 32-bit x86 with -msse2 -mfpmath=sse (cmake/Toolchain.cmake adds them)"
#endif

#if __LDBL_MANT_DIG__ == 64 && __LDBL_MAX_EXP__ == 16384
// The helpers on the x87 unit's long double.
inline long double Sqrt(long double X) {
    return std::sqrt(X);
}
inline long double Abs(long double X) {
    return std::fabs(X);
}
inline long double Ceil(long double X) {
    return std::ceil(X);
}
inline long double Acos(long double X) {
    return std::acos(X);
}
inline long double Sin(long double X) {
    return std::sin(X);
}
inline double ToDouble(long double X) {
    return static_cast<double>(X);
}
inline float ToFloat(long double X) {
    return static_cast<float>(X);
}
inline std::int64_t ToInt64(long double X) {
    return static_cast<std::int64_t>(X);
}
#endif

// Sets the x87 unit's precision control to 64 bits where a platform's
// start-up default can be 53 (Windows), and reports whether it now is 64.
// Elsewhere it only reports: Linux starts every process at 64 bits, and the
// software form has no such control. The geometry calls it once when the
// program starts.
bool EnsureExtendedPrecision();

// Whether the x87 unit's precision control is 64 bits now (true where there
// is no x87 unit in use).
bool ExtendedPrecisionIs64();

// The x87 control word as the first call of EnsureExtendedPrecision found it,
// before it changed anything: what the system and the runtime's start-up left
// the program with. 0 before that call, and where there is no x87 unit in use.
unsigned ExtendedControlWordAtStart();
