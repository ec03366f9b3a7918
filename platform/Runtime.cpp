// Rounding ties to even and the process-wide linear congruential generator.

#include "platform/Runtime.h"

#include <cmath>
#include <limits>

std::uint32_t RandSeed = 0;

std::int64_t Round(long double X) {
    constexpr std::int64_t Invalid = std::numeric_limits<std::int64_t>::min();
    // 2^63 as an exact long double: the first value past the 64-bit range.
    constexpr long double Limit = 9223372036854775808.0L;

    if (!(X >= -Limit && X < Limit)) return Invalid;  // NaN and infinities included

    // Inside the range the fractional part X - floor(X) is exact, so the
    // comparisons with one half are exact too.
    const long double Floor = std::floor(X);
    const long double Fraction = X - Floor;
    long double Rounded = Floor;
    if (Fraction > 0.5L) {
        Rounded = Floor + 1.0L;
    } else if (Fraction == 0.5L) {
        // The tie goes to the even neighbour. Floor is an integer below 2^63 in
        // magnitude, so fmod gives 0 or +-1 exactly.
        if (std::fmod(Floor, 2.0L) != 0.0L) Rounded = Floor + 1.0L;
    }

    // 2^63 - 0.5 is representable and rounds up to 2^63, just past the range.
    if (!(Rounded >= -Limit && Rounded < Limit)) return Invalid;
    return static_cast<std::int64_t>(Rounded);
}

std::int32_t Random(std::int32_t Range) {
    RandSeed = RandSeed * 134775813u + 1u;
    const std::uint64_t Product =
        static_cast<std::uint64_t>(RandSeed) * static_cast<std::uint32_t>(Range);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(Product >> 32));
}

void SkipRandom(std::uint64_t Draws) {
    // The composed step so far (identity), and one step applied 2^k times.
    std::uint32_t A = 1u, C = 0u;
    std::uint32_t StepA = 134775813u, StepC = 1u;
    for (; Draws != 0; Draws >>= 1) {
        if (Draws & 1u) {
            A *= StepA;
            C = C * StepA + StepC;
        }
        StepC *= StepA + 1u;
        StepA *= StepA;
    }
    RandSeed = RandSeed * A + C;
}
