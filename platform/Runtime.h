// Runtime helpers: rounding and the process-wide pseudo-random generator.
#pragma once

#include <cstdint>

// Rounds to the nearest integer, ties to the even neighbour (273 * 1.5 -> 410,
// 275 * 1.5 -> 412). A value outside the 64-bit range, or a NaN, gives
// INT64_MIN, the integer the x87 stores for an invalid conversion; no trap.
std::int64_t Round(long double X);

// The generator's state: 0 at program start and never seeded.
extern std::uint32_t RandSeed;

// Advances the state (state * 134775813 + 1, modulo 2^32) and maps it onto
// [0, Range): the upper 32 bits of the 64-bit product state * Range. Range is
// taken as an unsigned 32-bit number, as the generator's multiply does.
std::int32_t Random(std::int32_t Range);

// Advances the state exactly as Draws draws would, whatever their ranges, in
// O(log Draws) multiplications: the generator is affine modulo 2^32, so Draws
// steps compose into one step state * A + C, built by repeated squaring.
void SkipRandom(std::uint64_t Draws);
