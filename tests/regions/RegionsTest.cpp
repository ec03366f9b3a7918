// The layout, the region table builder, and the point-in-region test on the
// tables it builds.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <numeric>
#include <utility>
#include <vector>

#include "geometry/Geometry.h"
#include "geometry/Int32.h"
#include "regions/Regions.h"
#include "tests/geometry/PointPrinter.h"
#include "tests/support/Outline.h"

namespace {

constexpr std::int32_t Min32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t Max32 = std::numeric_limits<std::int32_t>::max();

bool Inside(const TQuad& Q, TPoint P) {
    return PointInQuad(Q.P0, Q.P1, Q.P2, Q.P3, P);
}

double Area(const TQuad& Q) {
    return QuadArea(Q.P0, Q.P1, Q.P2, Q.P3);
}

// Bit i set: the point tests inside region i of the current table.
unsigned Membership(TPoint P) {
    unsigned Mask = 0;
    for (std::int32_t i = 0; i < QuadCount; ++i) {
        if (Inside(Quads[static_cast<std::size_t>(i)], P)) Mask |= 1u << i;
    }
    return Mask;
}

// Every turn of the outline is a strict right turn on the screen: the region
// is convex and runs clockwise.
bool ConvexClockwise(const TQuad& Q) {
    const std::array<TPoint, 4> C = Corners(Q);
    for (std::size_t i = 0; i < 4; ++i) {
        const TPoint A = C[i];
        const TPoint B = C[(i + 1) % 4];
        const TPoint D = C[(i + 2) % 4];
        const std::int64_t Turn = (std::int64_t{B.X} - A.X) * (std::int64_t{D.Y} - B.Y) -
                                  (std::int64_t{B.Y} - A.Y) * (std::int64_t{D.X} - B.X);
        if (Turn <= 0) return false;
    }
    return true;
}

struct Dividers {
    TPoint LongFrom, LongTo, LeftFrom, LeftTo, RightFrom, RightTo;
};

Dividers DividersOf(const TLayout& L) {
    const std::int32_t w3x2 = WrapMul(2, L.w3);
    const std::int32_t h3x2 = WrapMul(2, L.h3);
    return {{L.w3, L.h}, {w3x2, 25}, {25, L.h3}, {L.mx, h3x2}, {L.w, h3x2}, {L.mx, L.h3}};
}

TEST(LayoutForTest, QuantitiesWrapAndRoundTiesToEven) {
    struct Case {
        std::int32_t Width, Height;
        TLayout Expected;
    };
    const std::vector<Case> Cases = {
        {870, 640, {820, 565, 273, 188, 410}},  // 273 * 1.5 = 409.5
        {876, 640, {826, 565, 275, 188, 412}},  // 275 * 1.5 = 412.5
        {1000, 700, {950, 625, 316, 208, 474}},
        {600, 450, {550, 375, 183, 125, 274}},  // 183 * 1.5 = 274.5
        {125, 75, {75, 0, 25, 0, 38}},          // 25 * 1.5 = 37.5
        {0, 0, {-50, -75, -16, -25, -24}},      // div truncates towards zero
        {1, 1, {-49, -74, -16, -24, -24}},
        {-1, -1, {-51, -76, -17, -25, -26}},  // -17 * 1.5 = -25.5
        {47, 74, {-3, -1, -1, 0, -2}},
        {53, 76, {3, 1, 1, 0, 2}},
        {Min32, Min32, {2147483598, 2147483573, 715827866, 715827857, 1073741799}},
        {Max32, Max32, {2147483597, 2147483572, 715827865, 715827857, 1073741798}},
        {Min32 + 49, Max32, {Max32, 2147483572, 715827882, 715827857, 1073741823}},
    };
    for (const Case& C : Cases) {
        const TLayout L = LayoutFor(C.Width, C.Height);
        SCOPED_TRACE(testing::Message() << C.Width << " by " << C.Height);
        EXPECT_EQ(L.w, C.Expected.w);
        EXPECT_EQ(L.h, C.Expected.h);
        EXPECT_EQ(L.w3, C.Expected.w3);
        EXPECT_EQ(L.h3, C.Expected.h3);
        EXPECT_EQ(L.mx, C.Expected.mx);
    }
}

void ExpectRegion(std::size_t i, TPoint P0, TPoint P1, TPoint P2, TPoint P3, TColor Color) {
    const TQuad& Q = Quads[i];
    SCOPED_TRACE(testing::Message() << "region " << i);
    EXPECT_EQ(Q.P0, P0);
    EXPECT_EQ(Q.P1, P1);
    EXPECT_EQ(Q.P2, P2);
    EXPECT_EQ(Q.P3, P3);
    EXPECT_EQ(Q.Color, Color);
}

TEST(BuildRegionsTest, TableAt870By640) {
    BuildRegions(870, 640);
    EXPECT_EQ(QuadCount, 4);
    ASSERT_EQ(Quads.size(), 4u);
    ExpectRegion(0, {25, 25}, {546, 25}, {377, 360}, {25, 188}, clRed);
    ExpectRegion(1, {25, 188}, {377, 360}, {273, 565}, {25, 565}, clGreen);
    ExpectRegion(2, {546, 25}, {820, 25}, {820, 376}, {454, 208}, clBlack);
    ExpectRegion(3, {454, 208}, {820, 376}, {820, 565}, {273, 565}, clBlue);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(ConvexClockwise(Quads[i])) << "region " << i;
    }
}

TEST(BuildRegionsTest, CrossingCornersAtSeveralSizes) {
    struct Case {
        std::int32_t Width, Height;
        TPoint X1, X2;
    };
    const std::vector<Case> Cases = {
        {870, 640, {377, 360}, {454, 208}},
        {876, 640, {379, 360}, {457, 208}},
        {1000, 700, {435, 398}, {524, 230}},
        {600, 450, {254, 240}, {306, 140}},
    };
    for (const Case& C : Cases) {
        BuildRegions(C.Width, C.Height);
        SCOPED_TRACE(testing::Message() << C.Width << " by " << C.Height);
        EXPECT_EQ(Quads[0].P2, C.X1);
        EXPECT_EQ(Quads[1].P1, C.X1);
        EXPECT_EQ(Quads[2].P3, C.X2);
        EXPECT_EQ(Quads[3].P0, C.X2);
    }
}

bool SameTable(const std::vector<TQuad>& A, const std::vector<TQuad>& B) {
    if (A.size() != B.size()) return false;
    for (std::size_t i = 0; i < A.size(); ++i) {
        if (A[i].P0 != B[i].P0 || A[i].P1 != B[i].P1 || A[i].P2 != B[i].P2 || A[i].P3 != B[i].P3 ||
            A[i].Color != B[i].Color) {
            return false;
        }
    }
    return true;
}

TEST(BuildRegionsTest, RebuildsGiveTheSameTableWhateverCameBefore) {
    BuildRegions(870, 640);
    const std::vector<TQuad> First = Quads;
    BuildRegions(870, 640);
    EXPECT_TRUE(SameTable(Quads, First));

    // A build at another size, and a longer table with other contents, leave
    // nothing behind.
    BuildRegions(600, 450);
    Quads.assign(7, TQuad{{1, 2}, {3, 4}, {5, 6}, {7, 8}, clWhite});
    QuadCount = 7;
    BuildRegions(870, 640);
    EXPECT_EQ(QuadCount, 4);
    EXPECT_TRUE(SameTable(Quads, First));
}

// At 870 by 100 neither pair of dividers crosses: the shared result point
// keeps its starting value (0, 0), even right after a build at another size.
TEST(BuildRegionsTest, NoCrossingAt870By100UsesTheZeroPoint) {
    const Dividers D = DividersOf(LayoutFor(870, 100));
    ASSERT_FALSE(SegmentsCross(D.LongFrom, D.LongTo, D.LeftFrom, D.LeftTo));
    ASSERT_FALSE(SegmentsCross(D.LongFrom, D.LongTo, D.RightFrom, D.RightTo));

    BuildRegions(870, 640);
    BuildRegions(870, 100);
    ExpectRegion(0, {25, 25}, {546, 25}, {0, 0}, {25, 8}, clRed);
    ExpectRegion(1, {25, 8}, {0, 0}, {273, 25}, {25, 25}, clGreen);
    ExpectRegion(2, {546, 25}, {820, 25}, {820, 16}, {0, 0}, clBlack);
    ExpectRegion(3, {0, 0}, {820, 16}, {820, 25}, {273, 25}, clBlue);
}

// Over the heights at which one or both pairs stop crossing, X1 is the first
// crossing or (0, 0), and X2 is the second crossing or else repeats X1.
TEST(BuildRegionsTest, MissingCrossingsFallBackInOrder) {
    std::map<std::pair<bool, bool>, int> Seen;
    for (std::int32_t Height = 60; Height <= 200; ++Height) {
        const Dividers D = DividersOf(LayoutFor(870, Height));
        const bool First = SegmentsCross(D.LongFrom, D.LongTo, D.LeftFrom, D.LeftTo);
        const bool Second = SegmentsCross(D.LongFrom, D.LongTo, D.RightFrom, D.RightTo);
        ++Seen[{First, Second}];

        TPoint X1{0, 0};
        if (First) CrossPoint(D.LongFrom, D.LongTo, D.LeftFrom, D.LeftTo, X1);
        TPoint X2 = X1;
        if (Second) CrossPoint(D.LongFrom, D.LongTo, D.RightFrom, D.RightTo, X2);

        BuildRegions(870, Height);
        EXPECT_EQ(Quads[0].P2, X1) << "height " << Height;
        EXPECT_EQ(Quads[2].P3, X2) << "height " << Height;
    }
    // The range holds every combination of the two pairs crossing or not.
    EXPECT_EQ(Seen.size(), 4u);
}

// Every integer point of the inner rectangle at 870 by 640, classified.
TEST(RegionScanTest, InnerRectangleAt870By640) {
    BuildRegions(870, 640);
    const TPoint LongFrom{273, 565};
    const TPoint LongTo{546, 25};
    // Distance of P from the long divider's line, in pixels.
    auto OffLongDivider = [&](TPoint P) {
        const double dX = LongTo.X - LongFrom.X;
        const double dY = LongTo.Y - LongFrom.Y;
        const double Cross = dX * (P.Y - LongFrom.Y) - dY * (P.X - LongFrom.X);
        return std::fabs(Cross) / std::hypot(dX, dY);
    };

    std::vector<TPoint> Uncovered;
    std::map<std::pair<std::int32_t, std::int32_t>, unsigned> Multiple;
    for (std::int32_t y = 25; y <= 565; ++y) {
        for (std::int32_t x = 25; x <= 820; ++x) {
            const unsigned Mask = Membership({x, y});
            if (Mask == 0) Uncovered.push_back({x, y});
            if (std::popcount(Mask) > 1) Multiple[{x, y}] = Mask;
        }
    }

    EXPECT_EQ(Uncovered.size(), 51u);
    for (const TPoint P : Uncovered) {
        EXPECT_LT(OffLongDivider(P), 1.0) << testing::PrintToString(P);
    }
    EXPECT_NE(std::find(Uncovered.begin(), Uncovered.end(), TPoint{455, 206}), Uncovered.end());

    // The shared sides and corners: the integer points on the side from
    // (25, 188) to X1 (steps of (88, 43)) and on the side from X2 to
    // (820, 376) (steps of (61, 28)), and the two corners on the outline.
    std::map<std::pair<std::int32_t, std::int32_t>, unsigned> Expected;
    for (std::int32_t k = 0; k < 4; ++k) Expected[{25 + 88 * k, 188 + 43 * k}] = 0b0011;
    Expected[{377, 360}] = 0b1011;  // X1
    for (std::int32_t k = 0; k <= 6; ++k) Expected[{454 + 61 * k, 208 + 28 * k}] = 0b1100;
    Expected[{546, 25}] = 0b0101;
    Expected[{273, 565}] = 0b1010;

    for (const auto& [Point, Mask] : Expected) {
        const auto Found = Multiple.find(Point);
        ASSERT_NE(Found, Multiple.end()) << Point.first << ", " << Point.second;
        EXPECT_EQ(Found->second, Mask) << Point.first << ", " << Point.second;
    }

    // Apart from those, nine points along the long divider lie in two regions.
    std::vector<TPoint> AlongDivider;
    for (const auto& [Point, Mask] : Multiple) {
        if (Expected.count(Point) != 0) continue;
        const TPoint P{Point.first, Point.second};
        AlongDivider.push_back(P);
        EXPECT_EQ(std::popcount(Mask), 2) << testing::PrintToString(P);
        EXPECT_LT(OffLongDivider(P), 1.0) << testing::PrintToString(P);
    }
    EXPECT_EQ(AlongDivider.size(), 9u);
    EXPECT_EQ(Multiple[std::make_pair(308, 496)], 0b1010u);
    EXPECT_EQ(Multiple[std::make_pair(378, 358)], 0b1001u);
}

TEST(RegionScanTest, AreasAt870By640Fall42ShortOfTheInnerRectangle) {
    BuildRegions(870, 640);
    double Sum = 0;
    for (std::size_t i = 0; i < 4; ++i) Sum += Area(Quads[i]);
    EXPECT_NEAR(Sum, 795.0 * 540.0 - 42.0, 1e-6);
}

// A point on a side, or on a side's extension, forms a flat triangle with that
// side. At 870 by 640 every such point of the window has area exactly 0, in
// the vertex order the point-in-region test uses.
TEST(RegionScanTest, FlatTrianglesAlongSidesAt870By640AreExactlyZero) {
    BuildRegions(870, 640);
    for (std::size_t i = 0; i < 4; ++i) {
        const std::array<TPoint, 4> C = Corners(Quads[i]);
        for (std::size_t k = 0; k < 4; ++k) {
            const TPoint A = C[k];
            const TPoint B = C[(k + 1) % 4];
            const std::int32_t g = std::gcd(B.X - A.X, B.Y - A.Y);
            ASSERT_GT(g, 0);
            const std::int32_t sX = (B.X - A.X) / g;
            const std::int32_t sY = (B.Y - A.Y) / g;
            // Walk from the far end of the line's stretch inside the window.
            TPoint P = A;
            while (P.X - sX >= 0 && P.X - sX < 870 && P.Y - sY >= 0 && P.Y - sY < 640) {
                P = {P.X - sX, P.Y - sY};
            }
            for (; P.X >= 0 && P.X < 870 && P.Y >= 0 && P.Y < 640; P = {P.X + sX, P.Y + sY}) {
                ASSERT_EQ(TriangleArea(P, A, B), 0.0)
                    << "region " << i << ", side " << k << ", " << testing::PrintToString(P);
            }
        }
    }
}

// At 500 by 400 the flat triangle of (279, 67) with region 0's side from
// (300, 25) to (209, 207) leaves a slightly negative product under the root.
// It adds nothing, and the point on the side tests inside.
TEST(RegionScanTest, PointOnASideWithNegativeHeronProductAt500By400) {
    BuildRegions(500, 400);
    ASSERT_EQ(Quads[0].P1, (TPoint{300, 25}));
    ASSERT_EQ(Quads[0].P2, (TPoint{209, 207}));
    EXPECT_EQ(TriangleArea({279, 67}, Quads[0].P1, Quads[0].P2), 0.0);
    EXPECT_TRUE(Inside(Quads[0], {279, 67}));
}

// Regions with no area: at 125 by 75 region 1 has a zero-length diagonal, and
// at 100 by 640 it runs anticlockwise with a negative value. Nothing tests
// inside either.
TEST(RegionScanTest, RegionsWithoutAreaAcceptNoPoint) {
    struct Case {
        std::int32_t Width, Height;
    };
    for (const Case C : {Case{125, 75}, Case{100, 640}}) {
        BuildRegions(C.Width, C.Height);
        const TQuad& Region1 = Quads[1];
        SCOPED_TRACE(testing::Message() << C.Width << " by " << C.Height);
        const double A = Area(Region1);
        EXPECT_TRUE(std::isnan(A) || A < 0);
        for (std::int32_t y = -5; y <= C.Height + 5; ++y) {
            for (std::int32_t x = -5; x <= C.Width + 5; ++x) {
                ASSERT_FALSE(Inside(Region1, {x, y})) << x << ", " << y;
            }
        }
    }
    BuildRegions(125, 75);
    EXPECT_TRUE(std::isnan(Area(Quads[1])));
    BuildRegions(100, 640);
    EXPECT_LT(TwiceShoelace(Quads[1]), 0);
}

// Sizes far outside any window's: the layout wraps, the table keeps its shape,
// and every area stays defined.
TEST(BuildRegionsTest, DegenerateAndExtremeSizes) {
    struct Case {
        std::int32_t Width, Height;
    };
    const std::vector<Case> Cases = {
        // Too small for the inner rectangle, or just about.
        {0, 0},
        {1, 1},
        {0, 1},
        {1, 0},
        {49, 74},
        {50, 75},
        {51, 76},
        {75, 100},
        {125, 75},
        // Negative outer sizes.
        {-1, -1},
        {-1000, 500},
        {500, -1000},
        // Beyond any screen, up to where w and h wrap around.
        {100000, 100000},
        {870, Min32},
        {Max32, 640},
        {Min32 + 49, Max32},
        {Min32, Min32},
        {Max32, Max32},
        {Min32, Max32},
        {Max32, Min32},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Width << " by " << C.Height);
        BuildRegions(C.Width, C.Height);
        const TLayout L = LayoutFor(C.Width, C.Height);
        const std::int32_t w3x2 = WrapMul(2, L.w3);
        const std::int32_t h3x2 = WrapMul(2, L.h3);
        ASSERT_EQ(QuadCount, 4);
        ASSERT_EQ(Quads.size(), 4u);
        ExpectRegion(0, {25, 25}, {w3x2, 25}, Quads[0].P2, {25, L.h3}, clRed);
        ExpectRegion(1, Quads[0].P3, Quads[0].P2, {L.w3, L.h}, {25, L.h}, clGreen);
        ExpectRegion(2, {w3x2, 25}, {L.w, 25}, {L.w, h3x2}, Quads[2].P3, clBlack);
        ExpectRegion(3, Quads[2].P3, Quads[2].P2, {L.w, L.h}, {L.w3, L.h}, clBlue);

        for (std::size_t i = 0; i < 4; ++i) {
            const std::array<TPoint, 4> P = Corners(Quads[i]);
            const double A = Area(Quads[i]);
            EXPECT_FALSE(std::isinf(A)) << "region " << i;
            for (std::size_t k = 0; k < 4; ++k) {
                const double T = TriangleArea(P[k], P[(k + 1) % 4], P[(k + 2) % 4]);
                EXPECT_TRUE(T >= 0) << "region " << i << ", corner " << k << ": " << T;
                const bool In = Inside(Quads[i], P[k]);
                if (std::isnan(A)) {
                    EXPECT_FALSE(In) << "region " << i << ", corner " << k;
                }
            }
        }
    }
}

// How far |dx| / |dy| a diagonal is from vertical; 0 for a level diagonal,
// whose angle is exact.
double Flatness(TPoint A, TPoint B) {
    const double dX = std::fabs(static_cast<double>(A.X) - B.X);
    const double dY = std::fabs(static_cast<double>(A.Y) - B.Y);
    return dY == 0 ? 0.0 : dX / dY;
}

// QuadArea is the polygon's area for every region that is convex and runs
// clockwise. The sizes are picked by checking the built regions, not listed.
//
// The agreement is 1e-9 square pixels, except where the arithmetic itself
// cannot reach it: each diagonal's length is held in double, so an angle
// taken from a nearly level diagonal is off by up to 2^-53 * |dx| / |dy|
// radians, and the product of the diagonals magnifies that (about 1.5e-8 at
// 1352 by 153). There the tolerance is four times that bound.
TEST(QuadAreaSweepTest, MatchesShoelaceWhereRegionsAreConvexAndClockwise) {
    int Checked = 0;
    for (std::int32_t Width = 60; Width <= 1400; Width += 3) {
        for (std::int32_t Height = 60; Height <= 1000; Height += 3) {
            BuildRegions(Width, Height);
            bool Suitable = true;
            for (std::size_t i = 0; i < 4 && Suitable; ++i) Suitable = ConvexClockwise(Quads[i]);
            if (!Suitable) continue;
            ++Checked;
            for (std::size_t i = 0; i < 4; ++i) {
                const TQuad& Q = Quads[i];
                const double Shoelace = static_cast<double>(TwiceShoelace(Q)) / 2.0;
                const double Bound =
                    std::ldexp(Distance(Q.P0, Q.P2) * Distance(Q.P1, Q.P3) / 2, -53) *
                    (Flatness(Q.P0, Q.P2) + Flatness(Q.P1, Q.P3) + 2);
                ASSERT_NEAR(Area(Q), Shoelace, std::max(1e-9, 4 * Bound))
                    << Width << " by " << Height << ", region " << i;
            }
        }
    }
    // Most of the swept sizes have four convex clockwise regions.
    EXPECT_GT(Checked, 447 * 314 / 2);
}

}  // namespace
