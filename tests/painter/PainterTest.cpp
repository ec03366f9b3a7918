// The sample painter's side tests must give PointInQuad's answer for every
// point: over whole sampling ranges of many window sizes, in the thin bands
// along the sides of very large regions, for regions that cannot be proven,
// and after the table has been written behind the painter's back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "geometry/Geometry.h"
#include "regions/Regions.h"
#include "regions/SamplePainter.h"
#include "tests/geometry/PointPrinter.h"

#ifndef QUADFILL_PAINTER_ROW_STRIDE
#define QUADFILL_PAINTER_ROW_STRIDE 1
#endif

namespace {

bool Literal(const TQuad& Q, TPoint P) {
    return PointInQuad(Q.P0, Q.P1, Q.P2, Q.P3, P);
}

// Compares painter and literal test at one point and region of the current
// table; keeps the first few disagreements for the failure message.
struct TComparison {
    long Points = 0;
    long Undecided = 0;
    long Mismatches = 0;
    std::ostringstream First;

    void At(const TSamplePainter& Painter, std::int32_t Index, const TQuad& Q, TPoint P) {
        ++Points;
        const bool Expected = Literal(Q, P);
        if (ClassifySample(Painter, Index, Q, P) == TSideAnswer::Undecided) ++Undecided;
        if (SampleInQuad(Painter, Index, Q, P) == Expected) return;
        if (Mismatches++ < 8)
            First << " region " << Index << " (" << P.X << ", " << P.Y << ") literal " << Expected
                  << ";";
    }
};

struct TSize {
    int W;
    int H;
    bool Ordinary;  // a layout whose four regions are convex and clockwise
};

void PrintTo(const TSize& S, std::ostream* Os) {
    *Os << S.W << " by " << S.H;
}

std::string SizeName(const ::testing::TestParamInfo<TSize>& Info) {
    return std::to_string(Info.param.W) + "x" + std::to_string(Info.param.H);
}

class EveryPixel : public ::testing::TestWithParam<TSize> {};

// Every pixel of the sampling range 0..W-1 by 0..H-1 against every region.
TEST_P(EveryPixel, PainterAnswersAsPointInQuad) {
    const TSize S = GetParam();
    BuildRegions(S.W, S.H);
    ASSERT_EQ(SamplePainter.Regions.size(), static_cast<std::size_t>(QuadCount));

    TComparison C;
    for (int Y = 0; Y < S.H; Y += QUADFILL_PAINTER_ROW_STRIDE)
        for (int X = 0; X < S.W; ++X)
            for (std::int32_t i = 0; i < QuadCount; ++i)
                C.At(SamplePainter, i, Quads[static_cast<std::size_t>(i)], TPoint{X, Y});
    EXPECT_EQ(C.Mismatches, 0) << C.First.str();

    if (S.Ordinary) {
        // The fast path must actually carry the load: all four regions proven,
        // and only the points on or right next to a side left to the literal test.
        for (std::int32_t i = 0; i < QuadCount; ++i)
            EXPECT_TRUE(SamplePainter.Regions[static_cast<std::size_t>(i)].Convex)
                << "region " << i;
        EXPECT_LT(C.Undecided * 200, C.Points) << C.Undecided << " of " << C.Points;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, EveryPixel,
                         ::testing::Values(TSize{870, 640, true}, TSize{876, 640, true},
                                           TSize{1000, 700, true}, TSize{600, 450, true},
                                           TSize{500, 400, true}, TSize{100, 640, false},
                                           TSize{870, 100, false}, TSize{125, 75, false},
                                           TSize{110, 153, false}, TSize{200, 2000, true},
                                           TSize{2000, 200, true}, TSize{16, 39, false},
                                           TSize{1920, 1080, true}),
                         SizeName);

// Small client areas whose layout is degenerate: the inner rectangle empty,
// turned inside out or a pixel wide, the regions folded, collinear or
// collapsed, and the sizes where it first holds a pixel. Every region is
// proven: either it holds no point at all, or it is convex, running one way
// or the other, with QuadArea its area. Held to the literal test at every
// pixel of the sampling range (the outer size), a margin round it, and the
// integer points on and next to the collapsed corners and the lines through
// them.
class DegenerateLayout : public ::testing::TestWithParam<TSize> {};

// The main window's frame round its client area (TForm::FrameLeft and the
// others): the outer size the layout follows.
constexpr int FrameWidth = 8 + 8;
constexpr int FrameHeight = 31 + 8;

TEST_P(DegenerateLayout, EveryRegionIsDecidedAsPointInQuadDecides) {
    const TSize Client = GetParam();
    const int W = Client.W + FrameWidth;
    const int H = Client.H + FrameHeight;
    BuildRegions(W, H);
    ASSERT_EQ(SamplePainter.Regions.size(), static_cast<std::size_t>(QuadCount));
    for (std::int32_t i = 0; i < QuadCount; ++i)
        EXPECT_TRUE(SamplePainter.Regions[static_cast<std::size_t>(i)].Proven) << "region " << i;

    // The sampling range and a margin round it: nearly every answer comes
    // from the build's proof, none from the literal test.
    TComparison C;
    long Inside = 0;
    for (int Y = -40; Y < H + 40; Y += QUADFILL_PAINTER_ROW_STRIDE)
        for (int X = -40; X < W + 40; ++X)
            for (std::int32_t i = 0; i < QuadCount; ++i) {
                const TQuad& Q = Quads[static_cast<std::size_t>(i)];
                C.At(SamplePainter, i, Q, TPoint{X, Y});
                Inside += Literal(Q, TPoint{X, Y}) ? 1 : 0;
            }
    EXPECT_EQ(C.Mismatches, 0) << C.First.str();
    EXPECT_LT(C.Undecided * 50, C.Points) << C.Undecided << " of " << C.Points;
    if (Client.Ordinary) {
        EXPECT_GT(Inside, 0);
    } else {
        EXPECT_EQ(Inside, 0);
    }

    // Far away in every direction, and on and next to the lines through each
    // side, far beyond the corners.
    TComparison Lines;
    for (std::int32_t i = 0; i < QuadCount; ++i) {
        const TQuad& Q = Quads[static_cast<std::size_t>(i)];
        const TPoint K[4] = {Q.P0, Q.P1, Q.P2, Q.P3};
        for (int Side = 0; Side < 4; ++Side) {
            const TPoint A = K[Side];
            const TPoint B = K[(Side + 1) % 4];
            for (int t = -300; t <= 300; ++t)
                for (int Off = -1; Off <= 1; ++Off)
                    Lines.At(SamplePainter, i, Q,
                             TPoint{A.X + t * (B.X - A.X) + Off, A.Y + t * (B.Y - A.Y)});
        }
        for (const int Far : {-5000, -1000, 1000, 5000})
            for (const TPoint P :
                 {TPoint{Far, 0}, TPoint{0, Far}, TPoint{Far, Far}, TPoint{Far, -Far}})
                Lines.At(SamplePainter, i, Q, P);
    }
    EXPECT_EQ(Lines.Mismatches, 0) << Lines.First.str();
}

// Client sizes; Ordinary marks those where some region holds points of the
// sampling range.
INSTANTIATE_TEST_SUITE_P(ClientSizes, DegenerateLayout,
                         ::testing::Values(TSize{1, 1, false}, TSize{2, 2, false},
                                           TSize{10, 10, false}, TSize{37, 23, true},
                                           TSize{100, 50, true}, TSize{854, 1, true},
                                           TSize{1, 601, false}, TSize{59, 61, true},
                                           TSize{60, 62, true}, TSize{61, 62, true},
                                           TSize{59, 200, true}, TSize{200, 61, true},
                                           TSize{94, 114, true}),
                         SizeName);

// A window enlarged after the build, up to a maximised one on a large screen,
// samples far beyond the regions: the side tests still decide nearly all of
// those points, with PointInQuad's answer.
TEST(EnlargedWindow, SamplesBeyondTheBuildSizeAreDecidedBySides) {
    BuildRegions(870, 640);
    for (const TSize Window : {TSize{1920, 1080, true}, TSize{3840, 2160, true}}) {
        SCOPED_TRACE(Window.W);
        TComparison C;
        for (int Y = 0; Y < Window.H; Y += 4 * QUADFILL_PAINTER_ROW_STRIDE)
            for (int X = 0; X < Window.W; X += 3)
                for (std::int32_t i = 0; i < QuadCount; ++i)
                    C.At(SamplePainter, i, Quads[static_cast<std::size_t>(i)], TPoint{X, Y});
        EXPECT_EQ(C.Mismatches, 0) << C.First.str();
        EXPECT_LT(C.Undecided * 200, C.Points) << C.Undecided << " of " << C.Points;
    }
}

// The painter of a very large window: every lattice point within a few pixels
// of each side's line, where rounding in the areas decides, and points spread
// over the proof box.
class LargeRegions : public ::testing::TestWithParam<TSize> {};

TEST_P(LargeRegions, PainterAnswersAsPointInQuadAlongTheSides) {
    const TSize S = GetParam();
    BuildRegions(S.W, S.H);

    TComparison C;
    long StrictlyInsideButRejected = 0;
    for (std::int32_t i = 0; i < QuadCount; ++i) {
        const TQuad& Q = Quads[static_cast<std::size_t>(i)];
        const TRegionTest& R = SamplePainter.Regions[static_cast<std::size_t>(i)];
        ASSERT_TRUE(R.Convex) << "region " << i;
        const TPoint Corner[4] = {Q.P0, Q.P1, Q.P2, Q.P3};
        for (int Side = 0; Side < 4; ++Side) {
            const TPoint V = Corner[Side];
            const TPoint W = Corner[(Side + 1) % 4];
            const long dX = W.X - V.X;
            const long dY = W.Y - V.Y;
            // Walk the side along its major axis; at each step the points a
            // few pixels either side of the line across the minor axis.
            const bool XMajor = std::labs(dX) >= std::labs(dY);
            const long Steps = XMajor ? std::labs(dX) : std::labs(dY);
            for (long t = -2; t <= Steps + 2; ++t) {
                const long Major = (XMajor ? V.X : V.Y) + ((XMajor ? dX : dY) < 0 ? -t : t);
                const long Minor =
                    (XMajor ? V.Y : V.X) + (Steps == 0 ? 0 : (XMajor ? dY : dX) * t / Steps);
                for (long Off = -4; Off <= 4; ++Off) {
                    const TPoint P =
                        XMajor ? TPoint{static_cast<int>(Major), static_cast<int>(Minor + Off)}
                               : TPoint{static_cast<int>(Minor + Off), static_cast<int>(Major)};
                    C.At(SamplePainter, i, Q, P);
                    bool Strict = true;
                    for (const TSideTest& T : R.Sides)
                        Strict = Strict && T.A * P.X + T.B * P.Y + T.C >= 1;
                    if (Strict && !Literal(Q, P)) ++StrictlyInsideButRejected;
                }
            }
        }
        // A grid over the proof box, its edges included.
        for (int GY = 0; GY <= 64; ++GY)
            for (int GX = 0; GX <= 64; ++GX)
                C.At(
                    SamplePainter, i, Q,
                    TPoint{
                        static_cast<int>(R.Left + (static_cast<long>(R.Right) - R.Left) * GX / 64),
                        static_cast<int>(R.Top + (static_cast<long>(R.Bottom) - R.Top) * GY / 64)});
    }
    EXPECT_EQ(C.Mismatches, 0) << C.First.str();
    // At these sizes some points strictly inside every side are rejected by
    // the literal test: the bands next to the sides are needed, and the walk
    // above reaches into them.
    EXPECT_GT(StrictlyInsideButRejected, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LargeRegions,
                         ::testing::Values(TSize{7680, 4320, true}, TSize{15360, 8640, true}),
                         SizeName);

// Which outlines the build proves. A convex outline, running either way round,
// whose QuadArea is its area may be decided by side tests; one whose QuadArea
// is a NaN or negative beyond the tolerance holds no point, whatever its
// shape; any other is decided only far from its outline.
TEST(ProveRegion, ProvesConvexOutlinesWhoseQuadAreaIsTheirAreaAndOutlinesThatHoldNoPoint) {
    enum TProof { None, Sides, Never, Far };
    struct TCase {
        const char* Name;
        TPoint P0, P1, P2, P3;
        TProof Proof;
    };
    const TCase Cases[] = {
        {"region 0 at 870 by 640", {25, 25}, {546, 25}, {377, 360}, {25, 188}, Sides},
        {"the same outline anticlockwise, QuadArea negative",
         {25, 25},
         {25, 188},
         {377, 360},
         {546, 25},
         Never},
        {"clockwise, diagonals pointing up and down, QuadArea negative",
         {546, 25},
         {377, 360},
         {25, 188},
         {25, 25},
         Never},
        {"anticlockwise, both diagonals pointing down: QuadArea is the area",
         {44, 25},
         {66, 25},
         {66, 8},
         {0, 0},
         Sides},
        {"a dart: one corner turns the other way", {25, 25}, {546, 25}, {200, 100}, {25, 188}, Far},
        {"three corners in a line", {25, 25}, {300, 25}, {546, 25}, {25, 188}, Far},
        {"a repeated corner", {25, 25}, {546, 25}, {546, 25}, {25, 188}, Far},
        {"four corners on a line, QuadArea 0: the whole line is inside",
         {0, 0},
         {10, 0},
         {20, 0},
         {30, 0},
         Far},
        {"four corners on a line folded back, QuadArea a rounding above 0",
         {0, 0},
         {30, 0},
         {10, 0},
         {20, 0},
         Far},
        {"all four corners equal: QuadArea a NaN", {0, 0}, {0, 0}, {0, 0}, {0, 0}, Never},
        {"a diagonal of length zero", {10, 10}, {10, 10}, {10, 10}, {20, 10}, Never},
        {"a corner beyond 2^28", {25, 25}, {(1 << 28) + 1, 25}, {377, 360}, {25, 188}, None},
    };
    for (const TCase& C : Cases) {
        const TRegionTest R = ProveRegion(C.P0, C.P1, C.P2, C.P3, -2000, -2000, 2000, 2000);
        EXPECT_EQ(R.Proven, C.Proof != None) << C.Name;
        EXPECT_EQ(R.NeverInside, C.Proof == Never) << C.Name;
        EXPECT_EQ(R.Convex, C.Proof == Sides) << C.Name;
        if (C.Proof == Far) {
            // Far from the outline the sums decide.
            const TSamplePainter Painter{{R}};
            const TQuad Q{C.P0, C.P1, C.P2, C.P3, clRed};
            EXPECT_EQ(ClassifySample(Painter, 0, Q, TPoint{-1900, 1900}), TSideAnswer::Outside)
                << C.Name;
        }
        // Whatever was proven, the answers agree with the literal test: on a
        // grid, and at every point of the corners' box and a margin round it.
        const TSamplePainter Painter{{R}};
        const TQuad Q{C.P0, C.P1, C.P2, C.P3, clRed};
        TComparison Cmp;
        for (int Y = 0; Y <= 400; Y += 3)
            for (int X = 0; X <= 600; X += 3) Cmp.At(Painter, 0, Q, TPoint{X, Y});
        if (C.P1.X < 1000) {
            const TPoint K[4] = {C.P0, C.P1, C.P2, C.P3};
            int MinX = K[0].X, MaxX = K[0].X, MinY = K[0].Y, MaxY = K[0].Y;
            for (const TPoint P : K) {
                MinX = std::min(MinX, P.X);
                MaxX = std::max(MaxX, P.X);
                MinY = std::min(MinY, P.Y);
                MaxY = std::max(MaxY, P.Y);
            }
            for (int Y = MinY - 3; Y <= MaxY + 3; ++Y)
                for (int X = MinX - 3; X <= MaxX + 3; ++X) Cmp.At(Painter, 0, Q, TPoint{X, Y});
        }
        EXPECT_EQ(Cmp.Mismatches, 0) << C.Name << ":" << Cmp.First.str();
    }
}

// A region whose box does not hold it cannot be proven, and outside the box
// a point is left to the literal test.
TEST(ProveRegion, DecidesOutsideOnlyWithinTheBox) {
    const TPoint P0{25, 25}, P1{546, 25}, P2{377, 360}, P3{25, 188};
    EXPECT_FALSE(ProveRegion(P0, P1, P2, P3, 30, 0, 600, 400).Proven);

    const TRegionTest R = ProveRegion(P0, P1, P2, P3, 0, 0, 600, 400);
    ASSERT_TRUE(R.Convex);
    const TSamplePainter Painter{{R}};
    const TQuad Q{P0, P1, P2, P3, clRed};
    EXPECT_EQ(ClassifySample(Painter, 0, Q, TPoint{600, 400}), TSideAnswer::Outside);
    EXPECT_EQ(ClassifySample(Painter, 0, Q, TPoint{601, 400}), TSideAnswer::Undecided);
    EXPECT_EQ(ClassifySample(Painter, 0, Q, TPoint{-1, 10}), TSideAnswer::Undecided);
    EXPECT_FALSE(SampleInQuad(Painter, 0, Q, TPoint{601, 400}));
    // Inside needs no box.
    EXPECT_EQ(ClassifySample(Painter, 0, Q, TPoint{100, 100}), TSideAnswer::Inside);
}

// The table written directly after a build: the painter must notice that the
// corners are no longer those it proved, and follow the literal test.
TEST(SamplePainter, FollowsTheTableWhenItIsWrittenAfterTheBuild) {
    BuildRegions(870, 640);
    ASSERT_TRUE(SamplePainter.Regions[0].Proven);

    // Region 0 widened to the right, without a rebuild.
    Quads[0].P1 = TPoint{600, 25};
    const TPoint Widened{560, 30};  // inside the new outline only
    EXPECT_TRUE(Literal(Quads[0], Widened));
    EXPECT_TRUE(SampleInQuad(SamplePainter, 0, Quads[0], Widened));
    EXPECT_EQ(ClassifySample(SamplePainter, 0, Quads[0], Widened), TSideAnswer::Undecided);
    // The other regions still go by their side tests.
    EXPECT_EQ(ClassifySample(SamplePainter, 2, Quads[2], TPoint{700, 100}), TSideAnswer::Inside);

    // Region 3 turned anticlockwise: no point tests inside it any more.
    std::swap(Quads[3].P1, Quads[3].P3);
    EXPECT_FALSE(SampleInQuad(SamplePainter, 3, Quads[3], TPoint{700, 450}));

    // More regions than the painter was built for.
    QuadCount = 5;
    Quads.push_back(TQuad{{0, 0}, {10, 0}, {10, 10}, {0, 10}, clRed});

    TComparison C;
    for (int Y = 0; Y < 640; Y += 2)
        for (int X = 0; X < 870; X += 2)
            for (std::int32_t i = 0; i < QuadCount; ++i)
                C.At(SamplePainter, i, Quads[static_cast<std::size_t>(i)], TPoint{X, Y});
    EXPECT_EQ(C.Mismatches, 0) << C.First.str();

    // A rebuild proves the table afresh.
    BuildRegions(870, 640);
    EXPECT_EQ(Quads.size(), 4u);
    for (const TRegionTest& R : SamplePainter.Regions) EXPECT_TRUE(R.Proven);
    EXPECT_EQ(ClassifySample(SamplePainter, 0, Quads[0], TPoint{100, 100}), TSideAnswer::Inside);
}

// The points left to PointInQuad are tested with the area the build kept for
// their region: QuadArea of its corners, to the bit, at every size.
TEST(SamplePainter, KeepsEachProvenRegionsQuadArea) {
    for (const TSize S : {TSize{870, 640, true}, TSize{3840, 2160, true}, TSize{200, 2000, true}}) {
        SCOPED_TRACE(S.W);
        BuildRegions(S.W, S.H);
        for (std::int32_t i = 0; i < QuadCount; ++i) {
            const TQuad& Q = Quads[static_cast<std::size_t>(i)];
            const TRegionTest& R = SamplePainter.Regions[static_cast<std::size_t>(i)];
            ASSERT_TRUE(R.Proven) << "region " << i;
            const double Expected = QuadArea(Q.P0, Q.P1, Q.P2, Q.P3);
            EXPECT_EQ(std::memcmp(&R.Area, &Expected, sizeof Expected), 0)
                << "region " << i << ": " << R.Area << " against " << Expected;
        }
    }
    // Every region keeps it, proven or not, a NaN included: the collapsed
    // layouts of small windows and the concave and pinched ones beside them.
    for (const TSize S : {TSize{125, 75, false}, TSize{110, 153, false}, TSize{116, 89, false},
                          TSize{216, 100, false}, TSize{17, 40, false}}) {
        SCOPED_TRACE(S.W);
        BuildRegions(S.W, S.H);
        for (std::int32_t i = 0; i < QuadCount; ++i) {
            const TQuad& Q = Quads[static_cast<std::size_t>(i)];
            const double Expected = QuadArea(Q.P0, Q.P1, Q.P2, Q.P3);
            const double Kept = SamplePainter.Regions[static_cast<std::size_t>(i)].Area;
            EXPECT_EQ(std::memcmp(&Kept, &Expected, sizeof Expected), 0)
                << "region " << i << ": " << Kept << " against " << Expected;
        }
    }
    BuildRegions(870, 640);
}

// MatchSamples against SampleInQuad point by point: the same regions for each
// point, in the same order, for proven and unproven layouts, for a table
// written after the build, and for more regions than it settles at once.
TEST(SamplePainter, MatchesManySamplesAsOneAtATime) {
    using TMatches = std::vector<std::pair<TPoint, std::int32_t>>;
    const auto Compare = [](const char* Name) {
        SCOPED_TRACE(Name);
        std::vector<TPoint> Points;
        std::uint32_t State = 1;
        for (int I = 0; I < 20000; ++I) {
            State = State * 134775813u + 1u;
            Points.push_back(TPoint{static_cast<std::int32_t>(State % 1100) - 100,
                                    static_cast<std::int32_t>((State >> 11) % 800) - 100});
        }
        for (int X = 280; X < 300; ++X)  // along the side regions 0 and 1 share
            for (int Y = 310; Y < 325; ++Y) Points.push_back(TPoint{X, Y});
        Points.push_back(TPoint{546, 25});
        Points.push_back(TPoint{308, 496});

        TMatches OneAtATime;
        for (const TPoint P : Points)
            for (std::int32_t i = 0; i < QuadCount; ++i)
                if (SampleInQuad(SamplePainter, i, Quads[static_cast<std::size_t>(i)], P))
                    OneAtATime.push_back({P, i});
        TMatches Many;
        MatchSamples(SamplePainter, Quads, QuadCount, Points, [&](TPoint P, std::int32_t i) {
            Many.push_back({P, i});
        });
        EXPECT_EQ(Many, OneAtATime);
        EXPECT_FALSE(OneAtATime.empty());
    };

    BuildRegions(870, 640);
    Compare("870 by 640");
    BuildRegions(125, 75);
    Compare("125 by 75, not every region proven");

    BuildRegions(870, 640);
    Quads[0].P1 = TPoint{600, 25};
    std::swap(Quads[3].P1, Quads[3].P3);
    QuadCount = 5;
    Quads.push_back(TQuad{{0, 0}, {10, 0}, {10, 10}, {0, 10}, clRed});
    Compare("the table written after the build");

    for (int I = 0; I < 6; ++I) Quads.push_back(Quads[static_cast<std::size_t>(I % 4)]);
    QuadCount = static_cast<std::int32_t>(Quads.size());
    Compare("eleven regions");
    BuildRegions(870, 640);
}

}  // namespace
