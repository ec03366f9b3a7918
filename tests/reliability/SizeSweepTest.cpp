// The region table at every outer size from 0 by 0 to 2000 by 2000.
//
// At every size: the build is repeatable; the crossings agree with an exact
// 64-bit evaluation of the crossing rule, and each rounded corner lies within
// half a pixel of the exact intersection of the dividers; and QuadArea is the
// region's shoelace area (negated where both diagonals point downwards) for
// every region whose diagonals decide a sign, which includes every convex,
// clockwise region where both pairs of dividers cross. Under the sanitizers
// every size also proves that nothing in the build or the area arithmetic
// reaches undefined behaviour.
//
// At a few hundred sizes spread over the range, the sample painters'
// classifier is held to the literal PointInQuad on a grid of points and on
// the integer points of every side.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "geometry/Geometry.h"
#include "regions/Regions.h"
#include "regions/SamplePainter.h"
#include "tests/support/Outline.h"

namespace {

// The classifier the sample painters use for region Index of the current
// table and one point, and whether its fast side tests decided the answer
// without asking PointInQuad.
bool SamplePainterInQuad(std::int32_t Index, const TQuad& Q, TPoint P) {
    return SampleInQuad(SamplePainter, Index, Q, P);
}
bool SamplePainterDecides(std::int32_t Index, const TQuad& Q, TPoint P) {
    return ClassifySample(SamplePainter, Index, Q, P) != TSideAnswer::Undecided;
}

// The sweep covers every width and height from 0 to MaxSize, in bands of
// widths that run as separate tests.
constexpr std::int32_t MaxSize = 2000;
// Under emulation the sweep takes every QUADFILL_SWEEP_STRIDE-th height, and
// the painter comparison every second size of its grid.
#ifndef QUADFILL_SWEEP_STRIDE
#define QUADFILL_SWEEP_STRIDE 1
#endif
constexpr std::int32_t BandCount = 8;

struct TBand {
    std::int32_t FirstWidth, LastWidth;
};

TBand WidthBand(std::int32_t Band) {
    const std::int32_t Size = (MaxSize + 1 + BandCount - 1) / BandCount;
    return {Band * Size, std::min(MaxSize, (Band + 1) * Size - 1)};
}

bool SameQuad(const TQuad& A, const TQuad& B) {
    return A.P0 == B.P0 && A.P1 == B.P1 && A.P2 == B.P2 && A.P3 == B.P3 && A.Color == B.Color;
}

// D.X * P.Y - D.Y * P.X, exact.
std::int64_t Side(TPoint D, TPoint P) {
    return std::int64_t{D.X} * P.Y - std::int64_t{D.Y} * P.X;
}

// The crossing rule evaluated in exact 64-bit arithmetic: each end of one
// segment is "low" when strictly below the other segment's line constant, and
// the segments cross when both pairs of ends fall in different classes.
bool ExactCross(TPoint A1, TPoint A2, TPoint B1, TPoint B2) {
    const TPoint dA{A2.X - A1.X, A2.Y - A1.Y};
    const TPoint dB{B2.X - B1.X, B2.Y - B1.Y};
    const std::int64_t kA = Side(dA, A1);
    if ((Side(dA, B1) < kA) == (Side(dA, B2) < kA)) return false;
    const std::int64_t kB = Side(dB, B1);
    return (Side(dB, A1) < kB) != (Side(dB, A2) < kB);
}

// How far the rounded corner R is from the exact intersection of the lines
// A1-A2 and B1-B2, in each direction (the larger of the two).
double OffExactIntersection(TPoint A1, TPoint A2, TPoint B1, TPoint B2, TPoint R) {
    const std::int64_t e1X = A2.X - A1.X, e1Y = A2.Y - A1.Y;
    const std::int64_t e2X = B2.X - B1.X, e2Y = B2.Y - B1.Y;
    const std::int64_t Det = e1X * e2Y - e1Y * e2X;
    // A1 + t * e1 with t = cross(B1 - A1, e2) / Det.
    const std::int64_t Num = (std::int64_t{B1.X} - A1.X) * e2Y - (std::int64_t{B1.Y} - A1.Y) * e2X;
    const long double t = static_cast<long double>(Num) / static_cast<long double>(Det);
    const long double X = A1.X + t * static_cast<long double>(e1X);
    const long double Y = A1.Y + t * static_cast<long double>(e1Y);
    return static_cast<double>(std::max(std::fabs(X - R.X), std::fabs(Y - R.Y)));
}

// Convex and clockwise on the screen, decided exactly: no turn of the outline
// goes left, a straight corner carries on forwards (no edge of length zero, no
// doubling back), and the enclosed area is positive.
bool ConvexClockwise(const TQuad& Q) {
    const std::array<TPoint, 4> C = Corners(Q);
    for (std::size_t i = 0; i < 4; ++i) {
        const TPoint A = C[i];
        const TPoint B = C[(i + 1) % 4];
        const TPoint D = C[(i + 2) % 4];
        const std::int64_t uX = std::int64_t{B.X} - A.X, uY = std::int64_t{B.Y} - A.Y;
        const std::int64_t vX = std::int64_t{D.X} - B.X, vY = std::int64_t{D.Y} - B.Y;
        const std::int64_t Turn = uX * vY - uY * vX;
        if (Turn < 0) return false;
        if (Turn == 0 && uX * vX + uY * vY <= 0) return false;
    }
    return TwiceShoelace(Q) > 0;
}

struct TDividers {
    TPoint LongFrom, LongTo, LeftFrom, LeftTo, RightFrom, RightTo;
};

TDividers DividersAt(std::int32_t Width, std::int32_t Height) {
    const TLayout L = LayoutFor(Width, Height);
    return {{L.w3, L.h},      {2 * L.w3, 25},  {25, L.h3},
            {L.mx, 2 * L.h3}, {L.w, 2 * L.h3}, {L.mx, L.h3}};
}

// The direction of the diagonal from B to A: +1 when it points upwards on the
// screen (A above B), 0 when it is level, -1 downwards.
int Upwards(TPoint A, TPoint B) {
    return (A.Y < B.Y) - (A.Y > B.Y);
}

// QuadArea against the shoelace area. QuadArea takes each diagonal's angle
// from its horizontal component alone, so it is the signed area when the
// diagonals from P2 to P0 and from P3 to P1 point upwards or lie level, the
// signed area negated when they point downwards or lie level, and no area at
// all when one points up and the other down. The signed area of any four
// corners is half the cross product of the diagonals, so this holds for
// concave and folded outlines as well as convex ones.
struct TAreaCheck {
    bool Defined = false;  // the diagonals decide a sign
    double Expected = 0;
    double Error = 0;  // relative to the larger of |Expected| and 1
};

TAreaCheck CheckArea(const TQuad& Q, double Value) {
    TAreaCheck C;
    const int Up1 = Upwards(Q.P0, Q.P2);
    const int Up2 = Upwards(Q.P1, Q.P3);
    const double Signed = static_cast<double>(TwiceShoelace(Q)) / 2;
    if (Up1 >= 0 && Up2 >= 0) {
        C.Expected = Signed;
    } else if (Up1 <= 0 && Up2 <= 0) {
        C.Expected = -Signed;
    } else {
        return C;
    }
    C.Defined = true;
    C.Error = std::fabs(Value - C.Expected) / std::max(std::fabs(C.Expected), 1.0);
    return C;
}

// The corners are integer points, so the shoelace area is a multiple of 1/2,
// exact in double, and at least 1/2 unless it is 0. An area of 0 is held to
// 1e-9 absolute.
constexpr double AreaTolerance = 1e-9;

class SizeSweepTest : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(SizeSweepTest, EveryOuterSize) {
    const TBand Band = WidthBand(GetParam());
    std::int64_t Sizes = 0, BothCross = 0, Compared = 0, Negated = 0, Undecided = 0;
    std::int64_t ConvexClockwiseRegions = 0;
    double WorstError = 0;
    std::int32_t WorstWidth = -1, WorstHeight = -1;

    for (std::int32_t Width = Band.FirstWidth; Width <= Band.LastWidth; ++Width) {
        for (std::int32_t Height = 0; Height <= MaxSize; Height += QUADFILL_SWEEP_STRIDE) {
            ++Sizes;
            // The build right after another size, then again at this size.
            BuildRegions(Width, Height);
            const std::array<TQuad, 4> First{Quads[0], Quads[1], Quads[2], Quads[3]};
            BuildRegions(Width, Height);
            ASSERT_EQ(QuadCount, 4);
            ASSERT_EQ(Quads.size(), 4u);
            for (std::size_t i = 0; i < 4; ++i) {
                ASSERT_TRUE(SameQuad(Quads[i], First[i]))
                    << Width << " by " << Height << ", region " << i;
            }

            // The crossings: the rule in exact arithmetic, the rounded corner
            // within half a pixel (and the single-precision step) of the exact
            // intersection, and the fallbacks when a pair does not cross.
            const TDividers D = DividersAt(Width, Height);
            const bool Cross1 = ExactCross(D.LongFrom, D.LongTo, D.LeftFrom, D.LeftTo);
            const bool Cross2 = ExactCross(D.LongFrom, D.LongTo, D.RightFrom, D.RightTo);
            ASSERT_EQ(SegmentsCross(D.LongFrom, D.LongTo, D.LeftFrom, D.LeftTo), Cross1)
                << Width << " by " << Height;
            ASSERT_EQ(SegmentsCross(D.LongFrom, D.LongTo, D.RightFrom, D.RightTo), Cross2)
                << Width << " by " << Height;
            const TPoint X1 = Quads[0].P2;
            const TPoint X2 = Quads[2].P3;
            ASSERT_EQ(Quads[1].P1, X1);
            ASSERT_EQ(Quads[3].P0, X2);
            if (Cross1) {
                ASSERT_LE(OffExactIntersection(D.LongFrom, D.LongTo, D.LeftFrom, D.LeftTo, X1),
                          0.501)
                    << Width << " by " << Height;
            } else {
                ASSERT_EQ(X1, (TPoint{0, 0})) << Width << " by " << Height;
            }
            if (Cross2) {
                ASSERT_LE(OffExactIntersection(D.LongFrom, D.LongTo, D.RightFrom, D.RightTo, X2),
                          0.501)
                    << Width << " by " << Height;
            } else {
                ASSERT_EQ(X2, X1) << Width << " by " << Height;
            }
            if (Cross1 && Cross2) ++BothCross;

            // At every size of at least 110 by 153 at which both pairs cross,
            // every region runs clockwise with P0 above P2 and P1 above P3, so
            // QuadArea is its area. Narrow regions there can be concave (the
            // long divider's lower end left of the margin), never folded.
            if (Cross1 && Cross2 && Width >= 110 && Height >= 153) {
                for (std::size_t i = 0; i < 4; ++i) {
                    const TQuad& Q = Quads[i];
                    ASSERT_GT(TwiceShoelace(Q), 0) << Width << " by " << Height << ", region " << i;
                    ASSERT_LT(Q.P0.Y, Q.P2.Y) << Width << " by " << Height << ", region " << i;
                    ASSERT_LT(Q.P1.Y, Q.P3.Y) << Width << " by " << Height << ", region " << i;
                }
            }

            // Every region's value, whatever its shape.
            for (std::size_t i = 0; i < 4; ++i) {
                const TQuad& Q = Quads[i];
                const double Value = QuadArea(Q.P0, Q.P1, Q.P2, Q.P3);
                if (Q.P0 == Q.P2 || Q.P1 == Q.P3) {
                    ASSERT_TRUE(std::isnan(Value))
                        << Width << " by " << Height << ", region " << i << ": " << Value;
                    continue;
                }
                ASSERT_TRUE(std::isfinite(Value))
                    << Width << " by " << Height << ", region " << i << ": " << Value;
                const TAreaCheck C = CheckArea(Q, Value);
                if (!C.Defined) {
                    ++Undecided;
                    continue;
                }
                ++Compared;
                if (C.Expected != 0 && (C.Expected < 0) != (TwiceShoelace(Q) < 0)) ++Negated;
                if (Cross1 && Cross2 && ConvexClockwise(Q)) ++ConvexClockwiseRegions;
                if (!(C.Error <= WorstError)) {
                    WorstError = C.Error;
                    WorstWidth = Width;
                    WorstHeight = Height;
                }
                ASSERT_LE(C.Error, AreaTolerance)
                    << Width << " by " << Height << ", region " << i << ": QuadArea " << Value
                    << ", expected " << C.Expected;
            }
        }
    }

    std::printf(
        "widths %d to %d, heights 0 to %d: %lld sizes, both pairs cross at %lld; "
        "regions compared %lld "
        "(%lld with the sign negated, %lld convex and clockwise with both crossings), "
        "%lld with diagonals pointing opposite ways; worst error %.3g at %d by %d\n",
        Band.FirstWidth, Band.LastWidth, MaxSize, static_cast<long long>(Sizes),
        static_cast<long long>(BothCross), static_cast<long long>(Compared),
        static_cast<long long>(Negated), static_cast<long long>(ConvexClockwiseRegions),
        static_cast<long long>(Undecided), WorstError, WorstWidth, WorstHeight);
    // The comparison is not vacuous: in every band the area is checked for
    // more than 90% of all regions, and more than half of all regions are
    // convex and clockwise with both crossings (least so in the narrowest
    // band, where the dividers pass the margins most often).
    EXPECT_GT(Compared, 4 * Sizes * 90 / 100);
    EXPECT_GT(ConvexClockwiseRegions, 4 * Sizes * 50 / 100);
}

// The points the painter comparison tries at one build size: a grid over the
// window, a margin around it and, more thinly, the area a window twice as
// large would sample (the table is not rebuilt on a resize), and every integer
// point on each region's sides (sampled along long sides) with its four
// neighbours, where rounding decides the answer.
std::vector<TPoint> ProbePoints(std::int32_t Width, std::int32_t Height) {
    std::vector<TPoint> Points;
    const std::int32_t StepX = std::max(1, (Width + 40) / 40);
    const std::int32_t StepY = std::max(1, (Height + 40) / 40);
    for (std::int32_t Y = -20; Y <= 2 * Height + 20; Y += StepY) {
        for (std::int32_t X = -20; X <= 2 * Width + 20; X += StepX) {
            if (Y > Height + 20 || X > Width + 20) {
                // Beyond the window, every fourth grid point.
                if ((X / StepX + Y / StepY) % 4 != 0) continue;
            }
            Points.push_back({X, Y});
        }
    }
    for (const TQuad& Q : Quads) {
        const std::array<TPoint, 4> C = Corners(Q);
        for (std::size_t k = 0; k < 4; ++k) {
            const TPoint A = C[k];
            const TPoint B = C[(k + 1) % 4];
            const std::int32_t g = std::gcd(B.X - A.X, B.Y - A.Y);
            if (g == 0) {
                Points.push_back(A);
                continue;
            }
            const std::int32_t sX = (B.X - A.X) / g;
            const std::int32_t sY = (B.Y - A.Y) / g;
            const std::int32_t Skip = std::max(1, g / 24);
            auto AddAround = [&](std::int32_t j) {
                const TPoint P{A.X + j * sX, A.Y + j * sY};
                for (const TPoint N : {P, TPoint{P.X + 1, P.Y}, TPoint{P.X - 1, P.Y},
                                       TPoint{P.X, P.Y + 1}, TPoint{P.X, P.Y - 1}}) {
                    Points.push_back(N);
                }
            };
            for (std::int32_t j = 0; j < g; j += Skip) AddAround(j);
            AddAround(g);
        }
    }
    return Points;
}

INSTANTIATE_TEST_SUITE_P(WidthBands, SizeSweepTest, ::testing::Range(0, BandCount));

TEST(SamplePainterSweepTest, AgreesWithPointInQuad) {
    // 17 by 17 sizes spread evenly over the range, and the small and flat
    // sizes where dividers pass the margins.
    std::vector<std::array<std::int32_t, 2>> Sizes;
    constexpr std::int32_t GridStride = QUADFILL_SWEEP_STRIDE > 1 ? 2 : 1;
    for (std::int32_t i = 0; i <= 16; i += GridStride) {
        for (std::int32_t j = 0; j <= 16; j += GridStride) Sizes.push_back({i * 125, j * 125});
    }
    const std::vector<std::array<std::int32_t, 2>> Extra = {
        {870, 640}, {876, 640}, {870, 100}, {870, 140}, {100, 640},   {110, 153},
        {125, 75},  {500, 400}, {77, 1999}, {1999, 77}, {1333, 1777}, {51, 76}};
    Sizes.insert(Sizes.end(), Extra.begin(), Extra.end());

    std::int64_t Checked = 0, Inside = 0, Decided = 0;
    for (const std::array<std::int32_t, 2> S : Sizes) {
        BuildRegions(S[0], S[1]);
        const std::vector<TPoint> Points = ProbePoints(S[0], S[1]);
        for (std::int32_t i = 0; i < QuadCount; ++i) {
            const TQuad& Q = Quads[static_cast<std::size_t>(i)];
            for (const TPoint P : Points) {
                const bool Literal = PointInQuad(Q.P0, Q.P1, Q.P2, Q.P3, P);
                ASSERT_EQ(SamplePainterInQuad(i, Q, P), Literal)
                    << S[0] << " by " << S[1] << ", region " << i << ", point (" << P.X << ", "
                    << P.Y << ")";
                ++Checked;
                Inside += Literal ? 1 : 0;
                Decided += SamplePainterDecides(i, Q, P) ? 1 : 0;
            }
        }
    }
    std::printf(
        "painter compared at %zu sizes: %lld classifications, %lld inside, %lld decided "
        "by the side tests\n",
        Sizes.size(), static_cast<long long>(Checked), static_cast<long long>(Inside),
        static_cast<long long>(Decided));
    // Both answers come up often, and the painter's own side tests give a
    // large share of the answers rather than PointInQuad behind them.
    EXPECT_GT(Inside, Checked / 10);
    EXPECT_GT(Decided, Checked / 3);
}

}  // namespace
