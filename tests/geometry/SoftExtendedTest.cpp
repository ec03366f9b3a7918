// The software extended form against the x87 unit, bit for bit: random
// operands over the ranges the geometry uses, exact halfway cases, square
// roots of perfect and near-perfect squares, conversions to double and float
// at their halfway points, comparisons, and the ends of the exponent range.
// Built only where long double is the x87 format.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "geometry/GeometryWith.h"
#include "geometry/SoftExtended.h"

namespace {

// The exact long double of a software value, from its parts.
long double Hard(const TSoftExtended& X) {
    long double V = 0;
    switch (X.Kind()) {
        case TSoftExtended::TKind::Zero:
            V = 0;
            break;
        case TSoftExtended::TKind::Regular:
            V = std::ldexp(static_cast<long double>(X.Significand()), X.Exponent() - 64);
            break;
        case TSoftExtended::TKind::Infinite:
            V = std::numeric_limits<long double>::infinity();
            break;
        case TSoftExtended::TKind::NaN:
            V = std::numeric_limits<long double>::quiet_NaN();
            break;
    }
    return X.Negative() ? -V : V;
}

TSoftExtended Soft(long double X) {
    return TSoftExtended(X);
}

// The same value, bit for bit (all NaNs count as one).
::testing::AssertionResult SameBits(long double Expected, const TSoftExtended& Actual) {
    const long double A = Hard(Actual);
    if (std::isnan(Expected) && std::isnan(A)) return ::testing::AssertionSuccess();
    if (A == Expected && std::signbit(A) == std::signbit(Expected))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << std::hexfloat << "expected " << Expected << ", got " << A;
}

::testing::AssertionResult SameDouble(double Expected, double Actual) {
    if (std::memcmp(&Expected, &Actual, sizeof Expected) == 0 ||
        (std::isnan(Expected) && std::isnan(Actual)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << std::hexfloat << "expected " << Expected << ", got " << Actual;
}

::testing::AssertionResult SameFloat(float Expected, float Actual) {
    if (std::memcmp(&Expected, &Actual, sizeof Expected) == 0 ||
        (std::isnan(Expected) && std::isnan(Actual)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << std::hexfloat << "expected " << Expected << ", got " << Actual;
}

// A / B as the x87 unit gives it, without dividing by zero (which the
// sanitizer build reports): by zero it is a NaN for 0 / 0 and NaN / 0, and
// otherwise an infinity with the sign of the signs' product.
long double Quotient(long double A, long double B) {
    if (B != 0) return A / B;
    if (A == 0 || std::isnan(A)) return std::numeric_limits<long double>::quiet_NaN();
    const long double Inf = std::numeric_limits<long double>::infinity();
    return std::signbit(A) != std::signbit(B) ? -Inf : Inf;
}

// Every operation of the form on one pair of operands against the x87 unit.
void CheckPair(long double A, long double B) {
    const TSoftExtended a = Soft(A), b = Soft(B);
    ASSERT_TRUE(SameBits(A, a));
    ASSERT_TRUE(SameBits(B, b));
    ASSERT_TRUE(SameBits(A + B, a + b)) << std::hexfloat << A << " + " << B;
    ASSERT_TRUE(SameBits(A - B, a - b)) << std::hexfloat << A << " - " << B;
    ASSERT_TRUE(SameBits(A * B, a * b)) << std::hexfloat << A << " * " << B;
    ASSERT_TRUE(SameBits(Quotient(A, B), a / b)) << std::hexfloat << A << " / " << B;
    ASSERT_TRUE(SameBits(std::sqrt(std::fabs(A)), Sqrt(Abs(a)))) << std::hexfloat << A;
    ASSERT_TRUE(SameBits(-A, -a));
    ASSERT_EQ(A < B, a < b);
    ASSERT_EQ(A <= B, a <= b);
    ASSERT_EQ(A > B, a > b);
    ASSERT_EQ(A >= B, a >= b);
    ASSERT_EQ(A == B, a == b);
    ASSERT_EQ(A != B, a != b);
    ASSERT_TRUE(SameDouble(static_cast<double>(A), ToDouble(a))) << std::hexfloat << A;
    ASSERT_TRUE(SameFloat(static_cast<float>(A), ToFloat(a))) << std::hexfloat << A;
}

// A random value: a full 64-bit significand and an exponent in [Low, High].
long double RandomValue(std::mt19937_64& Gen, int Low, int High) {
    const std::uint64_t Significand = Gen() | (std::uint64_t{1} << 63);
    const int Exponent = std::uniform_int_distribution<int>(Low, High)(Gen);
    const long double V = std::ldexp(static_cast<long double>(Significand), Exponent - 64);
    return (Gen() & 1) ? -V : V;
}

TEST(SoftExtendedTest, RandomOperandsOverTheGeometrysRanges) {
    std::mt19937_64 Gen(20261224);
    for (int i = 0; i < 200000; ++i) {
        // Full significands from well below a pixel to far beyond any area.
        CheckPair(RandomValue(Gen, -40, 70), RandomValue(Gen, -40, 70));
        // Operands of close magnitude, where subtraction cancels.
        const long double A = RandomValue(Gen, 0, 40);
        CheckPair(A, A * (1 + std::ldexp(static_cast<long double>(Gen() % 4096), -60)));
    }
    // What the geometry forms: 32-bit coordinates and their differences, the
    // doubles of distances and areas, products of both.
    std::uniform_int_distribution<std::int32_t> Coordinate(-100000, 100000);
    std::uniform_int_distribution<std::int32_t> Any32(std::numeric_limits<std::int32_t>::min(),
                                                      std::numeric_limits<std::int32_t>::max());
    for (int i = 0; i < 200000; ++i) {
        const std::int32_t X = Coordinate(Gen), Y = Coordinate(Gen);
        const long double dX = static_cast<long double>(X), dY = static_cast<long double>(Y);
        const double Length = static_cast<double>(std::sqrt(dX * dX + dY * dY));
        CheckPair(dX * dX + dY * dY, static_cast<long double>(Length));
        CheckPair(static_cast<long double>(Length), static_cast<long double>(Any32(Gen)));
        ASSERT_TRUE(SameBits(static_cast<long double>(X), TSoftExtended(X)));
        const std::int64_t Big = static_cast<std::int64_t>(Gen());
        ASSERT_TRUE(SameBits(static_cast<long double>(Big), TSoftExtended(Big)));
        ASSERT_TRUE(SameBits(static_cast<long double>(Length), TSoftExtended(Length)));
    }
}

// Sums and products whose exact value lies halfway between two neighbours:
// the tie goes to the even significand.
TEST(SoftExtendedTest, ExactHalfwayCasesRoundToEven) {
    std::mt19937_64 Gen(7);
    std::vector<std::pair<long double, long double>> Pairs;
    for (int i = 0; i < 20000; ++i) {
        // A 64-bit integer plus one half: an odd 65-bit sum.
        const std::uint64_t K = Gen() | (std::uint64_t{1} << 63);
        Pairs.push_back({static_cast<long double>(K), 0.5L});
        Pairs.push_back({-static_cast<long double>(K), -0.5L});
        // The same tie reached by subtraction, from just above 2^64.
        Pairs.push_back({static_cast<long double>(K), -0.5L});
        // An odd 64-bit significand times 1.5: 3K has 65 significant bits.
        const std::uint64_t Odd = (std::uint64_t{1} << 63) | (Gen() % (std::uint64_t{1} << 61)) | 1;
        Pairs.push_back({std::ldexp(static_cast<long double>(Odd), -20), 1.5L});
        // Halfway at a power of two's boundary and through cancellation.
        Pairs.push_back({std::ldexp(1.0L, 64), -std::ldexp(1.0L, -1) * (1 + (Gen() & 1))});
    }
    long Ties = 0;
    for (const auto& [A, B] : Pairs) {
        CheckPair(A, B);
        // The pair's exact sum or product had one bit too many.
        const long double Sum = A + B, Product = A * B;
        if (Sum - A != B || Product / B != A) ++Ties;
    }
    EXPECT_GT(Ties, 10000);
}

TEST(SoftExtendedTest, SquareRootsOfPerfectAndNearPerfectSquares) {
    std::mt19937_64 Gen(11);
    for (int i = 0; i < 100000; ++i) {
        const std::uint64_t N = (i < 50000) ? static_cast<std::uint64_t>(i) : (Gen() >> 32);
        const long double Square = static_cast<long double>(N) * static_cast<long double>(N);
        for (const long double D : {0.0L, 1.0L, -1.0L, 2.0L, -2.0L, 0.25L, -0.25L}) {
            const long double V = Square + D;
            if (!(V >= 0)) continue;
            ASSERT_TRUE(SameBits(std::sqrt(V), Sqrt(Soft(V)))) << std::hexfloat << V;
        }
        // One unit in the last place either side of a square.
        const long double Up = std::nextafter(Square, std::numeric_limits<long double>::infinity());
        const long double Down = std::nextafter(Square, 0.0L);
        ASSERT_TRUE(SameBits(std::sqrt(Up), Sqrt(Soft(Up))));
        ASSERT_TRUE(SameBits(std::sqrt(Down), Sqrt(Soft(Down))));
        // The square of a half-integer and of a 64-bit value's neighbours.
        const long double Half = static_cast<long double>(N) + 0.5L;
        ASSERT_TRUE(SameBits(std::sqrt(Half * Half), Sqrt(Soft(Half * Half))));
    }
}

// Values exactly halfway between two doubles (or floats), and one unit in the
// last place either side: one rounding from the 64-bit value, ties to even.
TEST(SoftExtendedTest, ConversionsToDoubleAndFloatAtHalfwayPoints) {
    std::mt19937_64 Gen(13);
    long Checked = 0;
    for (int i = 0; i < 100000; ++i) {
        const int Exponent = std::uniform_int_distribution<int>(-60, 80)(Gen);
        for (const int Bits : {53, 24}) {
            // A Bits-bit significand, then a one: halfway to the next value.
            const std::uint64_t Top = (Gen() | (std::uint64_t{1} << 63)) >> (64 - Bits);
            const std::uint64_t Half = (Top << (64 - Bits)) | (std::uint64_t{1} << (63 - Bits));
            const long double Tie = std::ldexp(static_cast<long double>(Half), Exponent);
            for (const long double V :
                 {Tie, -Tie, std::nextafter(Tie, 0.0L), std::nextafter(Tie, 2 * Tie)}) {
                const TSoftExtended S = Soft(V);
                ASSERT_TRUE(SameDouble(static_cast<double>(V), ToDouble(S))) << std::hexfloat << V;
                ASSERT_TRUE(SameFloat(static_cast<float>(V), ToFloat(S))) << std::hexfloat << V;
                ++Checked;
            }
        }
    }
    // The ends of double's and float's ranges: subnormal halfway points,
    // overflow to infinity.
    const std::vector<long double> Ends = {
        std::ldexp(1.5L, -1074),
        std::ldexp(2.5L, -1074),
        std::ldexp(1.0L, -1075),
        std::ldexp(3.0L, -1076),
        std::ldexp(1.5L, -149),
        std::ldexp(1.0L, -150),
        static_cast<long double>(std::numeric_limits<double>::max()) * (1 + std::ldexp(1.0L, -54)),
        static_cast<long double>(std::numeric_limits<double>::max()) * (1 + std::ldexp(1.0L, -53)),
        static_cast<long double>(std::numeric_limits<float>::max()) * (1 + std::ldexp(1.0L, -25)),
        std::ldexp(1.0L, 2000),
    };
    for (const long double V : Ends) {
        ASSERT_TRUE(SameDouble(static_cast<double>(V), ToDouble(Soft(V)))) << std::hexfloat << V;
        ASSERT_TRUE(SameFloat(static_cast<float>(V), ToFloat(Soft(V)))) << std::hexfloat << V;
    }
    EXPECT_EQ(Checked, 800000);
}

TEST(SoftExtendedTest, SpecialValuesAndTheEndsOfTheExponentRange) {
    const long double Max = std::numeric_limits<long double>::max();
    const long double MinNormal = std::numeric_limits<long double>::min();
    const long double MinSub = std::numeric_limits<long double>::denorm_min();
    const long double Inf = std::numeric_limits<long double>::infinity();
    const std::vector<long double> Values = {0.0L,
                                             -0.0L,
                                             1.0L,
                                             -1.0L,
                                             Max,
                                             -Max,
                                             Inf,
                                             -Inf,
                                             MinNormal,
                                             MinSub,
                                             3 * MinSub,
                                             MinNormal * 0.75L,
                                             Max / 3,
                                             std::ldexp(1.0L, 16000),
                                             std::ldexp(1.0L, -16000),
                                             1e-4L};
    for (const long double A : Values)
        for (const long double B : Values) CheckPair(A, B);
    // Underflow into the subnormal range, halfway cases there included.
    std::mt19937_64 Gen(17);
    for (int i = 0; i < 20000; ++i) {
        CheckPair(RandomValue(Gen, -8200, -8150), RandomValue(Gen, -8250, -8200));
        CheckPair(RandomValue(Gen, 8150, 8200), RandomValue(Gen, 8150, 8200));
    }
    const TSoftExtended NaN = Soft(std::numeric_limits<long double>::quiet_NaN());
    EXPECT_TRUE(IsNaN(NaN));
    EXPECT_FALSE(NaN == NaN);
    EXPECT_TRUE(NaN != NaN);
    EXPECT_FALSE(NaN < Soft(1.0L));
    EXPECT_FALSE(NaN >= Soft(1.0L));
    EXPECT_TRUE(IsNaN(Sqrt(Soft(-1.0L))));
    EXPECT_TRUE(IsNaN(Soft(0.0L) / Soft(0.0L)));
    EXPECT_TRUE(SameBits(-std::numeric_limits<long double>::infinity(), Soft(-1.0L) / Soft(0.0L)));
    EXPECT_TRUE(IsNaN(Acos(Soft(1.5L))));
}

// The point test's tolerance, written out in its parts for the software form.
TEST(SoftExtendedTest, ToleranceIsTheX87sOneTenThousandth) {
    EXPECT_TRUE(SameBits(1e-4L, InsideToleranceIn<TSoftExtended>()));
    EXPECT_EQ(InsideToleranceIn<long double>(), 1e-4L);
}

TEST(SoftExtendedTest, CeilingAndTruncation) {
    std::mt19937_64 Gen(19);
    for (int i = 0; i < 100000; ++i) {
        const long double V = RandomValue(Gen, -10, 62);
        ASSERT_TRUE(SameBits(std::ceil(V), Ceil(Soft(V)))) << std::hexfloat << V;
        ASSERT_EQ(static_cast<std::int64_t>(V), ToInt64(Soft(V))) << std::hexfloat << V;
    }
}

// Arc cosine and sine are correctly rounded in the software form; the x87
// unit's (the platform library's) are within a unit in the last place of
// them. How often they differ is printed for the record.
TEST(SoftExtendedTest, ArcCosineAndSineWithinAUnitOfThePlatforms) {
    std::mt19937_64 Gen(23);
    long AcosDiffer = 0, SinDiffer = 0;
    const int N = 100000;
    for (int i = 0; i < N; ++i) {
        // Quotients of the geometry: an integer over a distance, in [-1, 1].
        const long double Num =
            static_cast<long double>(static_cast<std::int32_t>(Gen() % 4001) - 2000);
        const long double Other = static_cast<long double>(Gen() % 2001);
        const long double D =
            static_cast<long double>(static_cast<double>(std::sqrt(Num * Num + Other * Other)));
        if (D == 0) continue;
        const long double Q = Num / D;
        const long double HardAcos = std::acos(Q);
        const long double SoftAcos = Hard(Acos(Soft(Q)));
        ASSERT_LE(std::fabs(HardAcos - SoftAcos), std::nextafter(HardAcos, 4.0L) - HardAcos)
            << std::hexfloat << Q;
        AcosDiffer += HardAcos != SoftAcos;
        // Angles between two such arc cosines, held in double.
        const long double Theta = static_cast<double>(HardAcos - std::acos(Q / 2));
        const long double HardSin = std::sin(Theta);
        const long double SoftSin = Hard(Sin(Soft(Theta)));
        ASSERT_LE(std::fabs(HardSin - SoftSin), std::fabs(std::nextafter(HardSin, 4.0L) - HardSin))
            << std::hexfloat << Theta;
        SinDiffer += HardSin != SoftSin;
    }
    RecordProperty("acos_differ_per_100000", static_cast<int>(AcosDiffer));
    RecordProperty("sin_differ_per_100000", static_cast<int>(SinDiffer));
    std::printf("acos differs from the correctly rounded one in %ld of %d, sin in %ld\n",
                AcosDiffer, N, SinDiffer);
}

}  // namespace
