// Wrapping integer helpers, segment crossing, line intersection and rounding
// to a pixel.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "geometry/Geometry.h"
#include "geometry/Int32.h"
#include "tests/geometry/PointPrinter.h"

namespace {

// The ends of the 32-bit and 64-bit ranges. The tests below use them as operands one step from
// wrapping, as table entries that wrap on subtraction, and as the bound a product must pass to
// leave the 32-bit range.
constexpr std::int32_t Min32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t Max32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t Min64 = std::numeric_limits<std::int64_t>::min();

TEST(Int32Test, WrapsModulo2To32) {
    EXPECT_EQ(WrapAdd(Max32, 1), Min32);
    EXPECT_EQ(WrapAdd(-5, 3), -2);
    EXPECT_EQ(WrapSub(Min32, 1), Max32);
    // Zero minus -2^31 is 2^31, one more than Max32, so it wraps back to Min32. The product of -1
    // and Min32 below meets the same edge.
    EXPECT_EQ(WrapSub(0, Min32), Min32);
    EXPECT_EQ(WrapSub(7, 10), -3);
    EXPECT_EQ(WrapMul(100000, 100000), 1410065408);  // 10^10 - 2 * 2^32
    EXPECT_EQ(WrapMul(-1, Min32), Min32);
    EXPECT_EQ(WrapMul(-6, 7), -42);
    // Only the low 32 bits count: 2^32 + 5 keeps 5, and -2^63 further down is a multiple of 2^32,
    // so it gives 0.
    EXPECT_EQ(WrapTo32((std::int64_t{1} << 32) + 5), 5);
    EXPECT_EQ(WrapTo32(std::int64_t{Max32} + 1), Min32);
    EXPECT_EQ(WrapTo32(Min64), 0);
    EXPECT_EQ(WrapTo32(-1), -1);
}

TEST(SubPointTest, OverwritesTheResultWithTheWrappedDifference) {
    struct Case {
        TPoint A, B, Expected;
    };
    // In the last row both coordinates wrap, in opposite directions: Min32 - 1 becomes Max32, and
    // Max32 - (-1) becomes Min32.
    const std::vector<Case> Cases = {
        {{5, 7}, {2, 10}, {3, -3}},
        {{0, 0}, {0, 0}, {0, 0}},
        {{Min32, Max32}, {1, -1}, {Max32, Min32}},
    };
    for (const Case& C : Cases) {
        // The result starts at a value that no row expects, so a SubPoint that left it alone or
        // added to it would fail, even on the row of zeros.
        TPoint R{-99, 99};
        SubPoint(C.A, C.B, R);
        EXPECT_EQ(R, C.Expected) << "A " << testing::PrintToString(C.A);
    }
}

// One row of the crossing table. The order of the ends is part of the input: when segments only
// touch, swapping B1 and B2 can change Cross, as the rows with shared ends show.
struct CrossCase {
    const char* Name;
    TPoint A1, A2, B1, B2;
    bool Cross;
};

const std::vector<CrossCase>& CrossCases() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. For the "high" and "low" labels, take A from (0, 0) to (10, 0): (5, -5) is low, (5,
    // 5) is high, and a point on the line itself, such as (5, 0), counts as high.
    static const std::vector<CrossCase> Cases = {
        {"long and left dividers at 870x640", {273, 565}, {546, 25}, {25, 188}, {410, 376}, true},
        {"long and right dividers at 870x640", {273, 565}, {546, 25}, {820, 376}, {410, 188}, true},
        {"plain crossing", {0, 0}, {10, 10}, {0, 10}, {10, 0}, true},
        {"plain crossing, B reversed", {0, 0}, {10, 10}, {10, 0}, {0, 10}, true},
        {"B's line crosses A beyond A2", {0, 0}, {10, 0}, {20, -5}, {20, 5}, false},
        // One end on the other segment's line is "high"; the segments cross
        // only if the other end is "low" and the second test passes too.
        {"B touches A, other end low", {0, 0}, {10, 0}, {5, 0}, {5, -5}, true},
        {"B touches A, other end high", {0, 0}, {10, 0}, {5, 0}, {5, 5}, false},
        {"A touches B, other end high", {5, 0}, {5, 7}, {0, 0}, {10, 0}, false},
        {"A touches B, other end low", {5, 0}, {5, -7}, {0, 0}, {10, 0}, true},
        {"B touches A's line beyond A2", {0, 0}, {10, 0}, {15, 0}, {15, -5}, false},
        // Shared ends.
        {"B2 = A1", {0, 0}, {10, 0}, {5, -5}, {0, 0}, true},
        {"B1 = A1", {0, 0}, {10, 0}, {0, 0}, {5, -5}, false},
        {"B1 = A2", {0, 0}, {10, 0}, {10, 0}, {5, -5}, true},
        {"B2 = A2", {0, 0}, {10, 0}, {5, -5}, {10, 0}, false},
        // Parallel and collinear segments.
        {"parallel horizontal", {0, 0}, {10, 0}, {0, 5}, {10, 5}, false},
        {"parallel slanted", {0, 0}, {4, 2}, {1, 0}, {5, 2}, false},
        {"parallel, opposite directions", {0, 0}, {4, 2}, {5, 2}, {1, 0}, false},
        {"collinear overlapping", {0, 0}, {10, 0}, {5, 0}, {15, 0}, false},
        {"collinear apart", {0, 0}, {10, 0}, {20, 0}, {30, 0}, false},
        {"collinear, one inside the other", {0, 0}, {9, 3}, {3, 1}, {6, 2}, false},
        {"identical", {1, 2}, {7, 5}, {1, 2}, {7, 5}, false},
    };
    return Cases;
}

TEST(SegmentsCrossTest, CrossingTouchingSharedEndsParallelAndCollinear) {
    for (const CrossCase& C : CrossCases()) {
        EXPECT_EQ(SegmentsCross(C.A1, C.A2, C.B1, C.B2), C.Cross) << C.Name;
    }
}

// For parallel lines the exact cross products of B1 and B2 against A are equal. In the first row
// they are 100000 * 50000 - 100000 * 0 and 100000 * 150000 - 100000 * 100000, both 5 * 10^9, so
// they still agree after wrapping modulo 2^32.
TEST(SegmentsCrossTest, ParallelAndCollinearNeverCrossWhereProductsWrap) {
    struct Case {
        const char* Name;
        TPoint A1, A2, B1, B2;
    };
    const std::vector<Case> Cases = {
        {"parallel diagonal", {0, 0}, {100000, 100000}, {0, 50000}, {100000, 150000}},
        {"parallel, reversed", {0, 0}, {100000, 100000}, {100000, 150000}, {0, 50000}},
        {"collinear apart", {0, 0}, {70000, 70000}, {80000, 80000}, {150000, 150000}},
        {"collinear overlapping", {-60000, -30000}, {60000, 30000}, {0, 0}, {90000, 45000}},
    };
    for (const Case& C : Cases) {
        // The case only means something if a product leaves the 32-bit range.
        const std::int64_t dAX = std::int64_t{C.A2.X} - C.A1.X;
        // dAX is already 64 bits wide, so this product is exact. The smallest in the table is
        // 100000 * 50000 = 5 * 10^9, above Max32 = 2147483647.
        const std::int64_t Product = dAX * C.B2.Y;
        ASSERT_GT(Product, std::int64_t{Max32}) << C.Name;
        EXPECT_FALSE(SegmentsCross(C.A1, C.A2, C.B1, C.B2)) << C.Name;
        // Swapping the segments tests the ends of A against the line of B, which forms different
        // products.
        EXPECT_FALSE(SegmentsCross(C.B1, C.B2, C.A1, C.A2)) << C.Name << ", swapped";
    }
}

// A shared first end (A1 = B1) or a shared second end (A2 = B2) is "high"
// against both lines, so the segments can never cross.
TEST(SegmentsCrossTest, SegmentsSharingFirstOrSecondEndNeverCross) {
    // The second common point moves the same shapes off the origin, so the result can't depend on
    // the shared end having zero coordinates. Offsets run from -3 to 3 and include zero, so
    // segments shrunk to a point, collinear pairs and identical pairs are covered too: 2 * 7^4 =
    // 4802 combinations.
    for (const TPoint Common : {TPoint{0, 0}, TPoint{5, -2}}) {
        for (std::int32_t ax = -3; ax <= 3; ++ax) {
            for (std::int32_t ay = -3; ay <= 3; ++ay) {
                for (std::int32_t bx = -3; bx <= 3; ++bx) {
                    for (std::int32_t by = -3; by <= 3; ++by) {
                        const TPoint A{Common.X + ax, Common.Y + ay};
                        const TPoint B{Common.X + bx, Common.Y + by};
                        EXPECT_FALSE(SegmentsCross(Common, A, Common, B))
                            << "A1 = B1, A2 " << testing::PrintToString(A) << ", B2 "
                            << testing::PrintToString(B);
                        EXPECT_FALSE(SegmentsCross(A, Common, B, Common))
                            << "A2 = B2, A1 " << testing::PrintToString(A) << ", B1 "
                            << testing::PrintToString(B);
                    }
                }
            }
        }
    }
}

TEST(CrossPointTest, RoundsTheCrossingOrLeavesTheResultAlone) {
    const TPoint Untouched{-77, 99};
    struct Case {
        const char* Name;
        TPoint A1, A2, B1, B2, Expected;
    };
    // In the first row the lines meet at about (376.76, 359.77), which rounds to (377, 360). In
    // "apart" and in "B touches A, other end high" the infinite lines do meet, at (20, 0) and (5,
    // 0), yet the result must stay untouched: the crossing test decides, not whether an
    // intersection exists.
    const std::vector<Case> Cases = {
        {"long and left at 870x640", {273, 565}, {546, 25}, {25, 188}, {410, 376}, {377, 360}},
        {"long and right at 870x640", {273, 565}, {546, 25}, {820, 376}, {410, 188}, {454, 208}},
        {"B2 = A1", {0, 0}, {10, 0}, {5, -5}, {0, 0}, {0, 0}},
        {"B1 = A2", {0, 0}, {10, 0}, {10, 0}, {5, -5}, {10, 0}},
        {"B touches A", {0, 0}, {10, 0}, {5, 0}, {5, -5}, {5, 0}},
        {"A touches B", {5, 0}, {5, -7}, {0, 0}, {10, 0}, {5, 0}},
        {"B touches A, other end high", {0, 0}, {10, 0}, {5, 0}, {5, 5}, Untouched},
        {"B1 = A1", {0, 0}, {10, 0}, {0, 0}, {5, -5}, Untouched},
        {"parallel", {0, 0}, {10, 0}, {0, 5}, {10, 5}, Untouched},
        {"collinear overlapping", {0, 0}, {10, 0}, {5, 0}, {15, 0}, Untouched},
        {"products wrap", {0, 0}, {100000, 100000}, {0, 50000}, {100000, 150000}, Untouched},
        {"apart", {0, 0}, {10, 0}, {20, -5}, {20, 5}, Untouched},
    };
    for (const Case& C : Cases) {
        // Set again for each row, so a point written by an earlier row can't pass for this row's
        // result.
        TPoint R = Untouched;
        CrossPoint(C.A1, C.A2, C.B1, C.B2, R);
        EXPECT_EQ(R, C.Expected) << C.Name;
    }
}

// Intersections that land on .5 round to the even neighbour. In the last four
// rows 1/det is inexact in double, so the extended product lies a hair off
// .5 (below it for det -120, above it for det -20); only the store to single
// precision puts it on .5, and the rounding follows the stored value.
TEST(CrossPointTest, HalvesRoundToEvenAfterTheStoreToSingle) {
    struct Case {
        const char* Name;
        TPoint A1, A2, B1, B2;
        // X and Y are the intersection as stored in single precision, before rounding; Rounded is
        // the pixel that CrossPoint makes from it.
        float X, Y;
        TPoint Rounded;
    };
    // In the first seven rows det is 32 or -32, a power of two, so 1/det is exact and the halves
    // arise without any rounding.
    const std::vector<Case> Cases = {
        {"x = 0.5", {0, -1}, {1, 1}, {-8, 0}, {8, 0}, 0.5f, 0.0f, {0, 0}},
        {"x = 1.5", {1, -1}, {2, 1}, {-8, 0}, {8, 0}, 1.5f, 0.0f, {2, 0}},
        {"x = 2.5", {2, -1}, {3, 1}, {-8, 0}, {8, 0}, 2.5f, 0.0f, {2, 0}},
        {"x = -0.5", {-1, -1}, {0, 1}, {-8, 0}, {8, 0}, -0.5f, 0.0f, {0, 0}},
        {"x = -1.5", {-2, -1}, {-1, 1}, {-8, 0}, {8, 0}, -1.5f, 0.0f, {-2, 0}},
        {"y = 2.5", {-1, 2}, {1, 3}, {0, -8}, {0, 8}, 0.0f, 2.5f, {0, 2}},
        {"y = 3.5", {-1, 3}, {1, 4}, {0, -8}, {0, 8}, 0.0f, 3.5f, {0, 4}},
        {"x just below 1.5", {1, -3}, {2, 3}, {-10, 0}, {10, 0}, 1.5f, 0.0f, {2, 0}},
        {"x just below 3.5", {3, -3}, {4, 3}, {-10, 0}, {10, 0}, 3.5f, 0.0f, {4, 0}},
        {"x just above 2.5", {2, -1}, {3, 1}, {-5, 0}, {5, 0}, 2.5f, 0.0f, {2, 0}},
        {"x just above 0.5", {0, -1}, {1, 1}, {-5, 0}, {5, 0}, 0.5f, 0.0f, {0, 0}},
    };
    for (const Case& C : Cases) {
        // CrossPoint writes nothing when the segments don't cross, so a row that failed here would
        // say nothing about rounding.
        ASSERT_TRUE(SegmentsCross(C.A1, C.A2, C.B1, C.B2)) << C.Name;
        TFloatPoint F;
        LineIntersection(C.A1, C.A2, C.B1, C.B2, F);
        // The comparison is exact because the expected halves and zeros have exact float values. A
        // zero of either sign passes, since -0.0f equals 0.0f.
        EXPECT_EQ(F.X, C.X) << C.Name;
        EXPECT_EQ(F.Y, C.Y) << C.Name;
        TPoint R{-77, 99};
        CrossPoint(C.A1, C.A2, C.B1, C.B2, R);
        // Rounding the extended value directly would give other pixels in the last four rows: just
        // below 1.5 would go to 1 instead of 2, and just above 2.5 to 3 instead of 2.
        EXPECT_EQ(R, C.Rounded) << C.Name;
    }
}

// LineIntersection has no crossing test of its own: in the second row the lines meet at (5, 5),
// outside both segments. No row has parallel lines, where det would be zero.
TEST(LineIntersectionTest, IntersectsTheInfiniteLines) {
    struct Case {
        const char* Name;
        TPoint A1, A2, B1, B2;
        float X, Y;
    };
    const std::vector<Case> Cases = {
        {"diagonals of a square", {0, 0}, {10, 10}, {0, 10}, {10, 0}, 5.0f, 5.0f},
        {"beyond both segments", {0, 0}, {1, 1}, {10, 0}, {9, 1}, 5.0f, 5.0f},
        {"axes through (3, -4)", {3, 10}, {3, 20}, {-1, -4}, {1, -4}, 3.0f, -4.0f},
        // Here the reciprocal held in double moves X to the next float:
        // keeping 1/det in extended precision would give 696.848877.
        {"1/det", {314, 772}, {775, 522}, {807, 633}, {14, 139}, 696.848938f, 564.381287f},
    };
    for (const Case& C : Cases) {
        TFloatPoint F;
        LineIntersection(C.A1, C.A2, C.B1, C.B2, F);
        // Exact equality matters for the "1/det" row: the two candidate values of X are
        // neighbouring floats about 0.00006 apart, which a loose tolerance would accept alike.
        EXPECT_EQ(F.X, C.X) << C.Name;
        EXPECT_EQ(F.Y, C.Y) << C.Name;
    }
}

}  // namespace
