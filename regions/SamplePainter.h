// A fast way to answer PointInQuad for the sample painters.
//
// PointInQuad compares a region's QuadArea with the sum of four Heron areas:
// about twenty square roots and two arc cosines per region and point. For a
// region that is convex, running either way round, and whose QuadArea is its
// area, the same answer follows from four exact integer side tests for almost
// every point. BuildSamplePainter checks each region for this once per build
// and derives, from a bound on the rounding errors of PointInQuad's
// arithmetic, how far from a side a point must lie for the side tests to
// decide:
//
//   - on the inner side of every side by at least the side's InsideFrom:
//     PointInQuad holds;
//   - inside the region's proof box and on the outer side of some side by at
//     least OutsideFrom: PointInQuad fails;
//   - anything else (on a side, in the thin bands next to the sides, outside
//     the box): not decided, and PointInQuad itself is asked, with the
//     region's QuadArea as the build computed it (PointInQuadOfArea).
//
// The folded, concave and collapsed regions of small windows are proven too:
// one whose QuadArea is not a number, or negative by at least the tolerance,
// holds no point at all, whatever its shape; any other is outside at the
// points of the box far enough from it, where the exact triangle areas sum
// to more than its QuadArea by more than the rounding can take away, and
// every other point is left to PointInQuadOfArea.
//
// A region that fails every check, or whose corners no longer match the ones
// it was checked with (the table written after the build), is never decided
// by side tests. The answer is therefore PointInQuad's in every case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "geometry/Geometry.h"
#include "platform/Types.h"
#include "regions/Regions.h"

// One side of a region as a line function: A*X + B*Y + C is twice the signed
// area of the triangle the point forms with the side, positive on the inner
// side. Exact in 64 bits for every 32-bit point once the corners are verified.
struct TSideTest {
    std::int64_t A = 0;
    std::int64_t B = 0;
    std::int64_t C = 0;
    // From this value up the side cannot make PointInQuad fail.
    std::int64_t InsideFrom = 0;
};

// What the build proved for one region.
struct TRegionTest {
    bool Proven = false;       // false: every point goes to PointInQuad
    bool NeverInside = false;  // proven to hold no point: every answer is Outside
    // Convex with QuadArea its area: Sides and OutsideFrom decide. Otherwise
    // only SumFrom does.
    bool Convex = false;
    TPoint Corners[4]{};   // the corners the proof was made for, P0 to P3
    TSideTest Sides[4]{};  // side i runs from corner i to corner i + 1
    // A point of the box whose value on some side is at most -OutsideFrom is
    // outside.
    std::int64_t OutsideFrom = 0;
    // A point of the box whose side values have absolute values summing to at
    // least SumFrom is outside, whatever the outline's shape.
    std::int64_t SumFrom = 0;
    // QuadArea of the corners, proven or not, for the points the side tests
    // leave to PointInQuad (PointInQuadOfArea).
    double Area = 0;
    // The proof box, edges included.
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
};

struct TSamplePainter {
    std::vector<TRegionTest> Regions;  // one per region of the table it was built from
};

enum class TSideAnswer { Inside, Outside, Undecided };

// Checks one region, with a proof box of Left..Right by Top..Bottom.
TRegionTest ProveRegion(TPoint P0, TPoint P1, TPoint P2, TPoint P3, std::int32_t Left,
                        std::int32_t Top, std::int32_t Right, std::int32_t Bottom);

// Checks the first Count regions of Table. Their proof box is the bounding box
// of all their corners widened on each side by four times its own width and
// height, and by at least 4096 pixels, so that sampling a window enlarged up
// to several times the build size (a maximised window on a large screen)
// stays fast.
TSamplePainter BuildSamplePainter(const std::vector<TQuad>& Table, std::int32_t Count);

// What the side tests tell about P and region Index, whose corners are those
// of Quad: Inside and Outside are PointInQuad's answer; Undecided leaves it
// to PointInQuad.
TSideAnswer ClassifySample(const TSamplePainter& Painter, std::int32_t Index, const TQuad& Quad,
                           TPoint P);

// The build's record of region Index when Quad still has the corners it was
// made for (its Area is then QuadArea of Quad's corners), else null.
const TRegionTest* RegionFor(const TSamplePainter& Painter, std::int32_t Index, const TQuad& Quad);

// Whether the side tests of region Index hold for Quad: the region was proven
// and Quad has the corners it was proven for.
bool SidesDecide(const TSamplePainter& Painter, std::int32_t Index, const TQuad& Quad);

// ClassifySample for a region whose proof holds for its table entry.
inline TSideAnswer ClassifyBySides(const TRegionTest& R, TPoint P) {
    if (R.NeverInside) return TSideAnswer::Outside;
    const std::int64_t X = P.X;
    const std::int64_t Y = P.Y;
    std::int64_t K[4];
    for (int i = 0; i < 4; ++i) K[i] = R.Sides[i].A * X + R.Sides[i].B * Y + R.Sides[i].C;
    const auto InBox = [&] {
        return P.X >= R.Left && P.X <= R.Right && P.Y >= R.Top && P.Y <= R.Bottom;
    };

    if (R.Convex) {
        if (K[0] >= R.Sides[0].InsideFrom && K[1] >= R.Sides[1].InsideFrom &&
            K[2] >= R.Sides[2].InsideFrom && K[3] >= R.Sides[3].InsideFrom)
            return TSideAnswer::Inside;
        const std::int64_t Out = -R.OutsideFrom;
        if (InBox() && (K[0] <= Out || K[1] <= Out || K[2] <= Out || K[3] <= Out))
            return TSideAnswer::Outside;
        return TSideAnswer::Undecided;
    }

    const auto Magnitude = [](std::int64_t V) { return V < 0 ? -V : V; };
    // Within the box each value is below 2^60 in magnitude.
    if (InBox() &&
        Magnitude(K[0]) + Magnitude(K[1]) + Magnitude(K[2]) + Magnitude(K[3]) >= R.SumFrom)
        return TSideAnswer::Outside;
    return TSideAnswer::Undecided;
}

// Exactly PointInQuad(Quad.P0, Quad.P1, Quad.P2, Quad.P3, P), through the side
// tests where they decide.
bool SampleInQuad(const TSamplePainter& Painter, std::int32_t Index, const TQuad& Quad, TPoint P);

// SampleInQuad for many points: for each point in turn, Match(P, i) for each
// of the first Count regions of Table, in table order, that holds it. Which
// regions the side tests decide is settled once for all the points.
template <class TMatch>
void MatchSamples(const TSamplePainter& Painter, const std::vector<TQuad>& Table,
                  std::int32_t Count, std::span<const TPoint> Points, TMatch&& Match) {
    constexpr std::int32_t Most = 8;
    const TRegionTest* BySides[Most];
    if (Count > Most) {
        for (const TPoint P : Points)
            for (std::int32_t i = 0; i < Count; ++i)
                if (SampleInQuad(Painter, i, Table[static_cast<std::size_t>(i)], P)) Match(P, i);
        return;
    }
    const TRegionTest* Kept[Most];
    bool Never[Most];
    bool AllNever = true;
    for (std::int32_t i = 0; i < Count; ++i) {
        Kept[i] = RegionFor(Painter, i, Table[static_cast<std::size_t>(i)]);
        BySides[i] = Kept[i] && Kept[i]->Proven ? Kept[i] : nullptr;
        Never[i] = BySides[i] && BySides[i]->NeverInside;
        AllNever = AllNever && Never[i];
    }
    if (AllNever) return;  // no point is in any region
    for (const TPoint P : Points) {
        for (std::int32_t i = 0; i < Count; ++i) {
            if (Never[i]) continue;
            const TSideAnswer Answer =
                BySides[i] ? ClassifyBySides(*BySides[i], P) : TSideAnswer::Undecided;
            bool Inside = Answer == TSideAnswer::Inside;
            if (Answer == TSideAnswer::Undecided) {
                const TQuad& Q = Table[static_cast<std::size_t>(i)];
                Inside = Kept[i] ? PointInQuadOfArea(Kept[i]->Area, Q.P0, Q.P1, Q.P2, Q.P3, P)
                                 : PointInQuad(Q.P0, Q.P1, Q.P2, Q.P3, P);
            }
            if (Inside) Match(P, i);
        }
    }
}

// The painter of the current region table; BuildRegions rebuilds it.
extern TSamplePainter SamplePainter;

// SamplePainter := BuildSamplePainter(Quads, QuadCount).
void RebuildSamplePainter();
