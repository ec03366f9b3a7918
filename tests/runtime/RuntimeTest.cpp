// Rounding ties to even and the pseudo-random generator.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "platform/Runtime.h"

namespace {

constexpr std::int64_t Min64 = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t Max64 = std::numeric_limits<std::int64_t>::max();
constexpr long double Two63 = 9223372036854775808.0L;

TEST(RoundTest, GoesToTheNearestIntegerWithTiesToEven) {
    struct Case {
        long double X;
        std::int64_t Expected;
    };
    const std::vector<Case> Cases = {
        {273.0L * 1.5L, 410},  // 409.5
        {275.0L * 1.5L, 412},  // 412.5
        {0.5L, 0},
        {1.5L, 2},
        {2.5L, 2},
        {3.5L, 4},
        {-0.5L, 0},
        {-1.5L, -2},
        {-2.5L, -2},
        {-409.5L, -410},
        {-412.5L, -412},
        {0.0L, 0},
        {-0.0L, 0},
        {std::nextafter(0.5L, 0.0L), 0},  // the neighbours of a half
        {std::nextafter(0.5L, 1.0L), 1},
        {std::nextafter(-2.5L, 0.0L), -2},
        {std::nextafter(-2.5L, -3.0L), -3},
        {2.4L, 2},
        {2.6L, 3},
        {-2.4L, -2},
        {-2.6L, -3},
        {1e18L + 0.5L, 1000000000000000000},  // even neighbour
        {1e18L + 1.5L, 1000000000000000002},
        {1e18L + 0.75L, 1000000000000000001},
        {Two63 - 1.0L, Max64},
        {-Two63, Min64},
        {-Two63 + 0.5L, Min64},  // -2^63 + 0.5 ties to the even -2^63
        {-Two63 + 1.5L, Min64 + 2},
    };
    for (const Case& C : Cases) {
        EXPECT_EQ(Round(C.X), C.Expected) << static_cast<double>(C.X);
    }
}

TEST(RoundTest, GivesTheInvalidIntegerOutsideTheRangeAndForNaN) {
    const std::vector<long double> Cases = {
        Two63,
        Two63 - 0.5L,  // representable, and its tie goes up to 2^63
        Two63 * 2.0L,
        -Two63 - 2.0L,
        1e30L,
        -1e30L,
        std::numeric_limits<long double>::max(),
        -std::numeric_limits<long double>::max(),
        std::numeric_limits<long double>::infinity(),
        -std::numeric_limits<long double>::infinity(),
        std::numeric_limits<long double>::quiet_NaN(),
        -std::numeric_limits<long double>::quiet_NaN(),
    };
    for (long double X : Cases) {
        EXPECT_EQ(Round(X), Min64) << static_cast<double>(X);
    }
    // Just inside the range: 2^63 - 1.5 ties to the even 2^63 - 2.
    EXPECT_EQ(Round(Two63 - 1.5L), Max64 - 1);
}

class RandomTest : public ::testing::Test {
protected:
    void SetUp() override { RandSeed = 0; }
    void TearDown() override { RandSeed = 0; }
};

TEST_F(RandomTest, FirstSamplesOfTheDefaultWindowFromStateZero) {
    const std::vector<std::pair<int, int>> Expected = {
        {0, 20}, {749, 129}, {237, 429}, {277, 103}, {323, 272}, {71, 303},
    };
    for (const auto& E : Expected) {
        const int X = Random(870);
        const int Y = Random(640);
        EXPECT_EQ(X, E.first);
        EXPECT_EQ(Y, E.second);
    }
    // Twelve steps of the update, computed independently in 64 bits.
    std::uint64_t S = 0;
    for (int i = 0; i < 12; ++i) S = (S * 134775813u + 1u) % (std::uint64_t{1} << 32);
    EXPECT_EQ(RandSeed, static_cast<std::uint32_t>(S));
}

TEST_F(RandomTest, UpdatesTheStateAndMapsItOntoTheRange) {
    EXPECT_EQ(Random(1000), 0);  // state 1: 1 * 1000 >> 32
    EXPECT_EQ(RandSeed, 1u);
    EXPECT_EQ(Random(1000), 31);  // state 134775814: 134775814000 >> 32
    EXPECT_EQ(RandSeed, 134775814u);
    EXPECT_EQ(Random(1), 0);  // any state maps to 0 for range 1
    EXPECT_EQ(Random(0), 0);
    const std::uint32_t Before = RandSeed;
    const std::int32_t R = Random(12345);
    const std::uint32_t After = Before * 134775813u + 1u;
    EXPECT_EQ(RandSeed, After);
    EXPECT_EQ(R, static_cast<std::int32_t>((std::uint64_t{After} * 12345u) >> 32));
}

TEST_F(RandomTest, WrapsTheStateAndTakesTheRangeAsUnsigned) {
    RandSeed = 0xFFFFFFFFu;
    // 0xFFFFFFFF * 134775813 + 1 = -134775813 + 1 modulo 2^32
    EXPECT_EQ(Random(2), 1);
    EXPECT_EQ(RandSeed, 0u - 134775812u);
    // A range of -1 is taken as 0xFFFFFFFF: the upper half of
    // state * (2^32 - 1) is state - 1, read back as a signed value.
    RandSeed = 0x7FFFFFFFu;
    const std::uint32_t State = 0x7FFFFFFFu * 134775813u + 1u;
    EXPECT_EQ(Random(-1), static_cast<std::int32_t>(State - 1u));
    EXPECT_EQ(RandSeed, State);
    // 0x80000000 as the range halves the state.
    EXPECT_EQ(Random(std::numeric_limits<std::int32_t>::min()),
              static_cast<std::int32_t>((State * 134775813u + 1u) >> 1));
}

TEST_F(RandomTest, StaysInsideTheRange) {
    for (const std::int32_t Range : {1, 2, 7, 640, 870, 1 << 30, 0x7FFFFFFF}) {
        for (int i = 0; i < 1000; ++i) {
            const std::int32_t R = Random(Range);
            ASSERT_GE(R, 0);
            ASSERT_LT(R, Range);
        }
    }
}

// Skipping n draws leaves the state where n draws of any range leave it,
// from several starting states, across the wrap of the 32-bit state.
TEST_F(RandomTest, SkippingDrawsEqualsDrawingThem) {
    const std::uint64_t Counts[] = {0, 1, 2, 3, 202, 203, 4096, 202 * 1000 + 7, 1000003};
    for (const std::uint32_t From : {0u, 1u, 0x7FFFFFFFu, 0xFFFFFFFFu, 0xDEADBEEFu}) {
        for (const std::uint64_t N : Counts) {
            RandSeed = From;
            for (std::uint64_t I = 0; I < N; ++I) Random(static_cast<std::int32_t>(I % 1000));
            const std::uint32_t Drawn = RandSeed;
            RandSeed = From;
            SkipRandom(N);
            EXPECT_EQ(RandSeed, Drawn) << "from " << From << ", " << N << " draws";
        }
    }
}

// The generator has the full period 2^32, so whole periods leave the state
// unchanged, and counts beyond 32 bits reduce modulo 2^32.
TEST_F(RandomTest, SkippingWholePeriodsChangesNothing) {
    const std::uint64_t Period = std::uint64_t{1} << 32;
    RandSeed = 12345u;
    SkipRandom(Period);
    EXPECT_EQ(RandSeed, 12345u);
    SkipRandom(5 * Period + 3);
    const std::uint32_t Skipped = RandSeed;
    RandSeed = 12345u;
    for (int I = 0; I < 3; ++I) Random(2);
    EXPECT_EQ(Skipped, RandSeed);
    // Half a period moves it: 2^31 draws are not the identity.
    SkipRandom(Period / 2);
    EXPECT_NE(RandSeed, Skipped);
}

}  // namespace
