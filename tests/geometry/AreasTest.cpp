// Distances, triangle and quadrilateral areas and the point-in-quadrilateral
// test, on literal corners (the regions of an 870 by 640 window among them).

#include <gtest/gtest.h>

#include <array>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "geometry/Geometry.h"
#include "tests/geometry/PointPrinter.h"

namespace {

constexpr std::int32_t Min32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t Max32 = std::numeric_limits<std::int32_t>::max();

using Quad = std::array<TPoint, 4>;

// The four regions of an 870 by 640 window, in table order.
const std::array<Quad, 4> Regions870 = {{
    {{{25, 25}, {546, 25}, {377, 360}, {25, 188}}},
    {{{25, 188}, {377, 360}, {273, 565}, {25, 565}}},
    {{{546, 25}, {820, 25}, {820, 376}, {454, 208}}},
    {{{454, 208}, {820, 376}, {820, 565}, {273, 565}}},
}};

// Signed area of the outline, positive when it runs clockwise on the screen.
double Shoelace(const Quad& Q) {
    std::int64_t Twice = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const TPoint A = Q[i];
        const TPoint B = Q[(i + 1) % 4];
        Twice += std::int64_t{A.X} * B.Y - std::int64_t{B.X} * A.Y;
    }
    return static_cast<double>(Twice) / 2.0;
}

bool Inside(const Quad& Q, TPoint P) {
    return PointInQuad(Q[0], Q[1], Q[2], Q[3], P);
}

double Area(const Quad& Q) {
    return QuadArea(Q[0], Q[1], Q[2], Q[3]);
}

// Bit i set: the point tests inside region i of the 870 by 640 window.
unsigned Membership870(TPoint P) {
    unsigned Mask = 0;
    for (unsigned i = 0; i < 4; ++i) {
        if (Inside(Regions870[i], P)) Mask |= 1u << i;
    }
    return Mask;
}

TEST(DistanceTest, TakesCoordinatesIntoFloatingPointBeforeSubtracting) {
    struct Case {
        TPoint A, B;
        double Expected;
    };
    const std::vector<Case> Cases = {
        {{0, 0}, {3, 4}, 5.0},
        {{3, 4}, {0, 0}, 5.0},
        {{7, -2}, {7, -2}, 0.0},
        {{25, 25}, {820, 565}, std::sqrt(795.0 * 795.0 + 540.0 * 540.0)},
        // The differences would wrap in 32 bits; here they must not.
        {{Min32, 0}, {Max32, 0}, 4294967295.0},
        {{0, Max32}, {0, Min32}, 4294967295.0},
    };
    for (const Case& C : Cases) {
        EXPECT_EQ(Distance(C.A, C.B), C.Expected)
            << testing::PrintToString(C.A) << " to " << testing::PrintToString(C.B);
    }
}

TEST(TriangleAreaTest, HeronsFormula) {
    struct Case {
        TPoint A, B, C;
        double Expected;
    };
    const std::vector<Case> Cases = {
        {{0, 0}, {4, 0}, {0, 3}, 6.0},
        {{4, 0}, {0, 3}, {0, 0}, 6.0},
        {{0, 3}, {4, 0}, {0, 0}, 6.0},
        {{10, 10}, {20, 10}, {10, 30}, 100.0},
        // Flat and degenerate triangles.
        {{0, 0}, {10, 0}, {5, 0}, 0.0},
        {{1, 1}, {1, 1}, {1, 1}, 0.0},
        {{2, 3}, {2, 3}, {9, 9}, 0.0},
        // On region 0's side from (300, 25) to (209, 207) at 500 by 400. The
        // rounded side lengths leave the product under the root at about
        // -4.3e-8; the area is 0, not NaN.
        {{279, 67}, {300, 25}, {209, 207}, 0.0},
    };
    for (const Case& C : Cases) {
        EXPECT_EQ(TriangleArea(C.A, C.B, C.C), C.Expected)
            << testing::PrintToString(C.A) << testing::PrintToString(C.B)
            << testing::PrintToString(C.C);
    }
}

// Flat triangles along many directions: their rounded side lengths leave the
// product under the root slightly negative in thousands of these cases, and
// slightly positive in others. The area is never NaN and never negative.
TEST(TriangleAreaTest, FlatTrianglesAreNeverNaNOrNegative) {
    const TPoint Base{25, 25};
    for (std::int32_t dx = 1; dx <= 30; ++dx) {
        for (std::int32_t dy = -30; dy <= 30; ++dy) {
            for (std::int32_t i = 1; i <= 14; ++i) {
                for (std::int32_t j = i + 1; j <= 15; ++j) {
                    const TPoint P{Base.X + i * dx, Base.Y + i * dy};
                    const TPoint Q{Base.X + j * dx, Base.Y + j * dy};
                    for (const double T : {TriangleArea(Base, P, Q), TriangleArea(P, Q, Base),
                                           TriangleArea(Q, Base, P), TriangleArea(P, Base, Q)}) {
                        ASSERT_FALSE(std::isnan(T)) << "direction " << dx << ", " << dy;
                        ASSERT_GE(T, 0.0) << "direction " << dx << ", " << dy;
                    }
                }
            }
        }
    }
}

TEST(QuadAreaTest, MatchesTheShoelaceAreaOfThe870By640Regions) {
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(Area(Regions870[i]), Shoelace(Regions870[i]), 1e-9) << "region " << i;
    }
    EXPECT_EQ(Shoelace(Regions870[0]), 115955.5);  // clockwise: positive
}

// The angles come from the diagonals' horizontal components alone, so the
// value is the signed area only while both diagonals (P2 to P0, P3 to P1)
// point upwards or lie level, and its negation while both point downwards.
TEST(QuadAreaTest, SignFollowsTheDiagonalsDirections) {
    struct Case {
        const char* Name;
        Quad Q;
        double Expected;
    };
    const std::vector<Case> Cases = {
        {"square, both diagonals up", {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, 100.0},
        {"diamond, one up, one level", {{{5, 0}, {10, 5}, {5, 10}, {0, 5}}}, 50.0},
        {"square, both diagonals down", {{{10, 10}, {0, 10}, {0, 0}, {10, 0}}}, -100.0},
        {"diamond, one down, one level", {{{5, 10}, {0, 5}, {5, 0}, {10, 5}}}, -50.0},
        {"anticlockwise square, both up", {{{10, 0}, {0, 0}, {0, 10}, {10, 10}}}, -100.0},
        {"both diagonals level", {{{0, 0}, {0, 5}, {10, 0}, {10, 5}}}, 0.0},
    };
    for (const Case& C : Cases) {
        EXPECT_NEAR(Area(C.Q), C.Expected, 1e-9) << C.Name;
    }
}

// A diagonal of length zero has no angle: the value is a quiet NaN, formed
// without dividing by zero, and no point tests inside.
TEST(QuadAreaTest, ZeroLengthDiagonalGivesNoAreaAndNoPointInside) {
    const std::vector<Quad> Cases = {
        {{{25, 0}, {0, 0}, {25, 0}, {25, 0}}},  // region 1 at 125 by 75
        {{{25, 0}, {60, 30}, {25, 0}, {10, 30}}},
        {{{0, 0}, {10, 0}, {10, 10}, {10, 0}}},
        {{{3, 3}, {3, 3}, {3, 3}, {3, 3}}},
    };
    for (const Quad& Q : Cases) {
        // WebAssembly has no floating-point status flags (its <fenv.h> names none): there
        // only the value and the points are checked.
#if defined(FE_DIVBYZERO) && defined(FE_INVALID)
        std::feclearexcept(FE_ALL_EXCEPT);
        const double A = Area(Q);
        EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID), 0);
#else
        const double A = Area(Q);
#endif
        EXPECT_TRUE(std::isnan(A));
        for (std::int32_t x = -5; x <= 65; ++x) {
            for (std::int32_t y = -5; y <= 35; ++y) {
                ASSERT_FALSE(Inside(Q, TPoint{x, y})) << testing::PrintToString(TPoint{x, y});
            }
        }
    }
}

TEST(PointInQuadTest, PointsOfThe870By640Layout) {
    struct Case {
        TPoint P;
        unsigned Regions;  // bit i: inside region i
    };
    const std::vector<Case> Cases = {
        {{100, 100}, 0b0001},
        {{600, 100}, 0b0100},
        {{30, 500}, 0b0010},
        {{700, 500}, 0b1000},
        {{10, 10}, 0},
        {{821, 300}, 0},
        {{455, 206}, 0},  // inside the inner rectangle, between the regions
        // On the side shared by regions 0 and 1.
        {{289, 317}, 0b0011},
        {{201, 274}, 0b0011},
        {{113, 231}, 0b0011},
        // On the side shared by regions 2 and 3.
        {{698, 320}, 0b1100},
        {{576, 264}, 0b1100},
        // Corners.
        {{25, 25}, 0b0001},
        {{546, 25}, 0b0101},
        {{377, 360}, 0b1011},
        {{273, 565}, 0b1010},
        // Along the long divider, where the rounded crossings leave overlaps.
        {{308, 496}, 0b1010},
        {{378, 358}, 0b1001},
    };
    for (const Case& C : Cases) {
        EXPECT_EQ(Membership870(C.P), C.Regions) << testing::PrintToString(C.P);
    }
}

TEST(PointInQuadTest, AnticlockwiseRegionHasNoAreaAndNothingInside) {
    const Quad Anticlockwise = {{{25, 25}, {25, 188}, {377, 360}, {546, 25}}};
    EXPECT_GT(std::fabs(Area(Anticlockwise) - Shoelace(Regions870[0])), 1.0);
    EXPECT_FALSE(Inside(Anticlockwise, TPoint{100, 100}));
    EXPECT_TRUE(Inside(Regions870[0], TPoint{100, 100}));
}

// Given the quadrilateral's own QuadArea, the test answers as PointInQuad:
// on the sides shared by two regions, where the last bits of the sum decide,
// at corners, inside and outside, for an anticlockwise outline and for one
// whose diagonal has no length (a NaN area); and an area that is not the
// quadrilateral's changes the answer, so the area given is the one used.
TEST(PointInQuadTest, GivenItsAreaAnswersAsWithout) {
    const Quad Anticlockwise = {{{25, 25}, {25, 188}, {377, 360}, {546, 25}}};
    const Quad NoDiagonal = {{{10, 10}, {20, 10}, {10, 10}, {10, 20}}};
    const std::vector<TPoint> Points = {{100, 100}, {600, 100}, {289, 317}, {201, 274}, {698, 320},
                                        {576, 264}, {25, 25},   {546, 25},  {377, 360}, {308, 496},
                                        {378, 358}, {10, 10},   {455, 206}, {821, 300}, {15, 12}};
    std::vector<Quad> Quads(std::begin(Regions870), std::end(Regions870));
    Quads.push_back(Anticlockwise);
    Quads.push_back(NoDiagonal);
    int Inside = 0;
    for (const Quad& Q : Quads) {
        for (const TPoint P : Points) {
            const bool Expected = PointInQuad(Q[0], Q[1], Q[2], Q[3], P);
            Inside += Expected ? 1 : 0;
            EXPECT_EQ(PointInQuadOfArea(Area(Q), Q[0], Q[1], Q[2], Q[3], P), Expected)
                << testing::PrintToString(P);
        }
    }
    EXPECT_GT(Inside, 10);
    const Quad& Region0 = Regions870[0];
    EXPECT_TRUE(PointInQuadOfArea(Area(Region0), Region0[0], Region0[1], Region0[2], Region0[3],
                                  TPoint{100, 100}));
    EXPECT_FALSE(PointInQuadOfArea(Area(Region0) + 1.0, Region0[0], Region0[1], Region0[2],
                                   Region0[3], TPoint{100, 100}));
}

// The same test with the half-perimeter summed in plain double precision, and
// everything after it in double: s comes out one unit in the last place off
// for some flat triangles on the side shared by regions 2 and 3, which then
// test outside one of the two. This shows that the two points tell the
// required arithmetic from the plain one.
double PlainTriangleArea(TPoint A, TPoint B, TPoint C) {
    const double a = Distance(A, B);
    const double b = Distance(B, C);
    const double c = Distance(C, A);
    const double s = (a + b + c) / 2;
    const double Product = (s - a) * s * (s - b) * (s - c);
    return Product < 0 ? 0.0 : std::sqrt(Product);
}

bool PlainInside(const Quad& Q, TPoint P) {
    const double S = PlainTriangleArea(P, Q[0], Q[1]) + PlainTriangleArea(P, Q[1], Q[2]) +
                     PlainTriangleArea(P, Q[2], Q[3]) + PlainTriangleArea(P, Q[3], Q[0]);
    return std::fabs(Area(Q) - S) < 1e-4;
}

TEST(PointInQuadTest, SharedSidePointsSeparateTheRequiredArithmeticFromPlainDouble) {
    const Quad& Region2 = Regions870[2];
    const Quad& Region3 = Regions870[3];
    for (const TPoint P : {TPoint{698, 320}, TPoint{576, 264}}) {
        EXPECT_TRUE(Inside(Region2, P)) << testing::PrintToString(P);
        EXPECT_TRUE(Inside(Region3, P)) << testing::PrintToString(P);
    }
    EXPECT_TRUE(PlainInside(Region2, TPoint{576, 264}));
    EXPECT_FALSE(PlainInside(Region3, TPoint{576, 264}));
    EXPECT_FALSE(PlainInside(Region2, TPoint{698, 320}));
    EXPECT_TRUE(PlainInside(Region3, TPoint{698, 320}));
}

}  // namespace
