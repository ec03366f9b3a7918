#include "regions/SamplePainter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "geometry/Extended.h"
#include "geometry/Geometry.h"

// Why the side tests give PointInQuad's answer.
//
// Let k_i be side i's value at P: twice the signed area of the triangle P
// forms with side i, an integer. For every point the k_i sum to twice the
// region's signed (shoelace) area A, so the exact triangle areas |k_i| / 2
// sum to A plus the sum of |k_i| over the negative k_i. PointInQuad holds when
// the computed sum S of the four Heron areas is within 1e-4 of Q = QuadArea;
// the build requires |Q - A| <= 1e-6.
//
// The error of one computed Heron area. With u = 2^-53, each side length is
// within 1.001u of the true one (an exact sum of squares, an extended root,
// then a rounding to double), the half-perimeter s within 2.01u*s, each of
// s - a, s - b, s - c within d = 3.03u*s. Their true values x, y, z are at
// least 0 and sum to s, so the product under the root is within
//   d(xy + yz + zx) + d^2 s + d^3 (times s), plus s's own error times xyz,
// that is within 1.1u*s^4 of the true T^2, rounding of the product included.
// The root changes this into an error of at most 1.1u*s^4 / T for a triangle
// of true area T > 0, plus 1.01u*T for rounding the root; a flat triangle
// (T = 0) is never computed below 0. Since T = |k| / 2, a triangle that is not
// flat has T >= 1/2.
//
// Inside: all k_i >= 1 puts P inside the convex region, the exact areas sum to
// A, and each s_i is at most G_i = (R_i + R_i+1 + L_i) / 2, where L_i is the
// side's length and R_j the largest distance from corner j to another corner.
// The errors add up to at most the sum of 2.2u*G_i^4 / k_i plus 1.01u*A, and
// the extended sum of the four areas adds 0.002u*A. With the budget
// B = 0.9e-4 - |Q - A| - 2u*A, k_i >= 4 * 2.5u*G_i^4 / B on every side keeps
// |S - Q| below 0.9e-4: PointInQuad holds.
//
// Outside: a point of the box with k_j <= -K on some side has exact areas
// summing to at least A + K. Each computed area is at most 2.2u*s^4 + 1.01u*T
// below the true one (nothing for a flat triangle), and s_i is at most
// (F_i + F_i+1 + L_i) / 2, F_j being the largest distance from corner j to the
// box. K above those losses plus |Q - A| + 1e-4 (with room to spare) puts S at
// least 1e-4 above Q: PointInQuad fails.
//
// An outline running anticlockwise on the screen is the same with every k_i
// negated: the side functions are turned to be positive on the inner side,
// and A is the magnitude of the shoelace area. Nothing above depends on the
// direction; PointInQuad's QuadArea is the area for such an outline when both
// diagonals point downwards, and the build checks |Q - A| as for any other.
//
// Never inside: every computed triangle area is a root or 0, never negative,
// and so is their extended sum S. When Q is a NaN, |Q - S| < 1e-4 fails for
// every S. When Q < 0, Q - S <= Q, and rounding the difference to extended
// keeps it at most Q (Q is exact there), so |Q - S| >= |Q|: when |Q| itself
// fails the comparison with the tolerance, formed as PointInQuad forms it, no
// point matches. The folded and collapsed outlines of small windows (the
// inner rectangle empty or turned inside out) mostly come out so.
//
// Far from any outline: whatever the shape of the four corners (folded,
// concave, collinear, with repeated corners), the exact triangle areas are
// |k_i| / 2, and the losses above hold for every point of the box. A point of
// the box with the sum of |k_i| at least 2(Q + 1e-4 + 0.01 + losses) has S at
// least 1e-4 above Q: PointInQuad fails. This needs Q finite, which every
// region that can hold a point has.
//
// Every bound is computed with an upward margin. Corners and box stay within
// 2^28 of the origin, so the 64-bit side values are exact for every 32-bit
// point, and every squared distance PointInQuad forms is exact too.

TSamplePainter SamplePainter;

namespace {

constexpr std::int32_t CoordinateLimit = 1 << 28;
// The largest threshold kept; a region that would need more is not proven.
constexpr long double ThresholdLimit = 1152921504606846976.0L;  // 2^60
// How closely QuadArea must match the shoelace area.
constexpr long double AreaMatch = 1e-6L;
// PointInQuad's tolerance, and the share of it the inside proof may use.
constexpr long double Tolerance = 1e-4L;
constexpr long double InsideShare = 0.9e-4L;
// The proof box reaches this many times the corners' extent beyond them on
// each side, and at least BoxReach pixels.
constexpr std::int64_t BoxExtents = 4;
constexpr std::int64_t BoxReach = 4096;
// An upward margin for the bounds' own rounding.
constexpr long double Margin = 1.0L + 1e-12L;

// u = 2^-53, the unit roundoff of double.
const long double Unit = std::ldexp(1.0L, -53);

bool WithinLimit(std::int64_t V) {
    return V >= -CoordinateLimit && V <= CoordinateLimit;
}

// An upper bound of the distance from A to B; the coordinates are within the
// limit, so the squared distance is exact.
long double DistanceAbove(std::int64_t AX, std::int64_t AY, std::int64_t BX, std::int64_t BY) {
    const std::int64_t dX = BX - AX;
    const std::int64_t dY = BY - AY;
    return std::sqrt(static_cast<long double>(dX * dX + dY * dY)) * Margin;
}

// The threshold for a bound: the least integer at or above it, at least 1.
// False when it is beyond the limit (or not a number).
bool Threshold(long double Bound, std::int64_t& Result) {
    const long double Up = std::ceil(Bound * Margin);
    if (!(Up <= ThresholdLimit)) return false;
    Result = std::max<std::int64_t>(1, static_cast<std::int64_t>(Up));
    return true;
}

}  // namespace

TRegionTest ProveRegion(TPoint P0, TPoint P1, TPoint P2, TPoint P3, std::int32_t Left,
                        std::int32_t Top, std::int32_t Right, std::int32_t Bottom) {
    TRegionTest R;
    R.Corners[0] = P0;
    R.Corners[1] = P1;
    R.Corners[2] = P2;
    R.Corners[3] = P3;
    R.Area = QuadArea(P0, P1, P2, P3);

    // No point can match an area that is not a number, or a negative one at
    // least the tolerance away from 0 (see above).
    if (std::isnan(R.Area) || (R.Area < 0 && !AreasMatchWith<TExtended>(R.Area, TExtended(0)))) {
        R.Proven = true;
        R.NeverInside = true;
        return R;
    }
    R.Left = std::max(Left, -CoordinateLimit);
    R.Top = std::max(Top, -CoordinateLimit);
    R.Right = std::min(Right, CoordinateLimit);
    R.Bottom = std::min(Bottom, CoordinateLimit);

    const TPoint* C = R.Corners;
    for (int i = 0; i < 4; ++i) {
        if (!WithinLimit(C[i].X) || !WithinLimit(C[i].Y)) return R;
        // The box holds the region.
        if (C[i].X < R.Left || C[i].X > R.Right || C[i].Y < R.Top || C[i].Y > R.Bottom) return R;
    }

    // The side functions. Side i runs from corner i to corner i + 1; its value
    // at P is cross(C[i+1] - C[i], P - C[i]).
    std::int64_t TwiceArea = 0;
    for (int i = 0; i < 4; ++i) {
        const TPoint From = C[i];
        const TPoint To = C[(i + 1) % 4];
        TSideTest& S = R.Sides[i];
        S.A = static_cast<std::int64_t>(From.Y) - To.Y;
        S.B = static_cast<std::int64_t>(To.X) - From.X;
        S.C = -(S.A * From.X + S.B * From.Y);
        TwiceArea += S.C;  // the side's value at the origin: cross(From, To)
    }
    // Side lengths, the largest distance from each corner to another corner,
    // and from each corner to the box.
    long double Length[4];
    long double ToCorner[4];
    long double ToBox[4];
    for (int i = 0; i < 4; ++i) {
        const TPoint From = C[i];
        const TPoint To = C[(i + 1) % 4];
        Length[i] = DistanceAbove(From.X, From.Y, To.X, To.Y);
        ToCorner[i] = 0;
        for (int j = 0; j < 4; ++j)
            ToCorner[i] = std::max(ToCorner[i], DistanceAbove(C[i].X, C[i].Y, C[j].X, C[j].Y));
        ToBox[i] = 0;
        for (const std::int32_t X : {R.Left, R.Right})
            for (const std::int32_t Y : {R.Top, R.Bottom})
                ToBox[i] = std::max(ToBox[i], DistanceAbove(C[i].X, C[i].Y, X, Y));
    }

    // What the triangles can lose to rounding at a point of the box, for any
    // outline; 2u*s^2 covers the rounding of the root and of the sum, since
    // T <= s^2.
    long double BoxLoss = 0;
    for (int i = 0; i < 4; ++i) {
        const long double OutsideS = (ToBox[i] + ToBox[(i + 1) % 4] + Length[i]) / 2;
        const long double OutsideS2 = OutsideS * OutsideS;
        BoxLoss += 2.5L * Unit * OutsideS2 * OutsideS2 + 2 * Unit * OutsideS2;
    }

    // Far from the outline, whatever its shape (see above).
    const long double Q = R.Area;
    if (!Threshold(2 * (Q + Tolerance + 0.01L + BoxLoss), R.SumFrom)) return R;
    R.Proven = true;

    // An outline that runs anticlockwise on the screen has its inner side on
    // the other side of each side: the side functions change sign, and the
    // proof below reads the same with the area's magnitude.
    if (TwiceArea < 0) {
        for (TSideTest& S : R.Sides) {
            S.A = -S.A;
            S.B = -S.B;
            S.C = -S.C;
        }
        TwiceArea = -TwiceArea;
    }

    // Strictly convex: every corner turns the same way, to the inner side of
    // the side before it. Four turns of less than a half turn each can only
    // add up to one full turn.
    for (int i = 0; i < 4; ++i) {
        const TSideTest& S = R.Sides[i];
        const TPoint Next = C[(i + 2) % 4];
        if (S.A * Next.X + S.B * Next.Y + S.C <= 0) return R;
    }

    const long double Area = static_cast<long double>(TwiceArea) / 2;
    const long double Mismatch = std::fabs(Q - Area);
    if (!(Mismatch <= AreaMatch)) return R;

    const long double Budget = InsideShare - Mismatch - 2 * Unit * Area;
    if (!(Budget > 0)) return R;

    for (int i = 0; i < 4; ++i) {
        const long double InsideS = (ToCorner[i] + ToCorner[(i + 1) % 4] + Length[i]) / 2;
        const long double InsideS2 = InsideS * InsideS;
        if (!Threshold(4 * 2.5L * Unit * InsideS2 * InsideS2 / Budget, R.Sides[i].InsideFrom))
            return R;
    }
    if (!Threshold(Mismatch + Tolerance + 0.01L + BoxLoss, R.OutsideFrom)) return R;

    R.Convex = true;
    return R;
}

TSamplePainter BuildSamplePainter(const std::vector<TQuad>& Table, std::int32_t Count) {
    TSamplePainter Painter;
    const std::size_t N =
        std::min(static_cast<std::size_t>(std::max<std::int32_t>(Count, 0)), Table.size());
    if (N == 0) return Painter;

    std::int64_t MinX = Table[0].P0.X;
    std::int64_t MaxX = MinX;
    std::int64_t MinY = Table[0].P0.Y;
    std::int64_t MaxY = MinY;
    for (std::size_t i = 0; i < N; ++i) {
        for (const TPoint P : {Table[i].P0, Table[i].P1, Table[i].P2, Table[i].P3}) {
            MinX = std::min<std::int64_t>(MinX, P.X);
            MaxX = std::max<std::int64_t>(MaxX, P.X);
            MinY = std::min<std::int64_t>(MinY, P.Y);
            MaxY = std::max<std::int64_t>(MaxY, P.Y);
        }
    }
    // How far the proof box reaches beyond the corners on each side. The
    // outside bound grows only with the fourth power of the box's size times
    // the unit roundoff, so a wide box costs a band of a fraction of a pixel
    // along each side, while a window enlarged after the build (maximised on
    // a large screen) still has its samples decided by the side tests.
    const std::int64_t Wide = std::max<std::int64_t>(BoxReach, BoxExtents * (MaxX - MinX));
    const std::int64_t High = std::max<std::int64_t>(BoxReach, BoxExtents * (MaxY - MinY));
    const auto Clamp = [](std::int64_t V) {
        return static_cast<std::int32_t>(
            std::clamp<std::int64_t>(V, -CoordinateLimit, CoordinateLimit));
    };

    Painter.Regions.reserve(N);
    for (std::size_t i = 0; i < N; ++i) {
        const TQuad& Q = Table[i];
        Painter.Regions.push_back(ProveRegion(Q.P0, Q.P1, Q.P2, Q.P3, Clamp(MinX - Wide),
                                              Clamp(MinY - High), Clamp(MaxX + Wide),
                                              Clamp(MaxY + High)));
    }
    return Painter;
}

const TRegionTest* RegionFor(const TSamplePainter& Painter, std::int32_t Index, const TQuad& Quad) {
    if (Index < 0 || static_cast<std::size_t>(Index) >= Painter.Regions.size()) return nullptr;
    const TRegionTest& R = Painter.Regions[static_cast<std::size_t>(Index)];
    const bool Same = Quad.P0 == R.Corners[0] && Quad.P1 == R.Corners[1] &&
                      Quad.P2 == R.Corners[2] && Quad.P3 == R.Corners[3];
    return Same ? &R : nullptr;
}

bool SidesDecide(const TSamplePainter& Painter, std::int32_t Index, const TQuad& Quad) {
    const TRegionTest* R = RegionFor(Painter, Index, Quad);
    return R && R->Proven;
}

TSideAnswer ClassifySample(const TSamplePainter& Painter, std::int32_t Index, const TQuad& Quad,
                           TPoint P) {
    if (!SidesDecide(Painter, Index, Quad)) return TSideAnswer::Undecided;
    return ClassifyBySides(Painter.Regions[static_cast<std::size_t>(Index)], P);
}

bool SampleInQuad(const TSamplePainter& Painter, std::int32_t Index, const TQuad& Quad, TPoint P) {
    const TRegionTest* Kept = RegionFor(Painter, Index, Quad);
    if (!Kept) return PointInQuad(Quad.P0, Quad.P1, Quad.P2, Quad.P3, P);
    const TRegionTest& R = *Kept;
    switch (R.Proven ? ClassifyBySides(R, P) : TSideAnswer::Undecided) {
        case TSideAnswer::Inside:
            return true;
        case TSideAnswer::Outside:
            return false;
        case TSideAnswer::Undecided:
            break;
    }
    return PointInQuadOfArea(R.Area, Quad.P0, Quad.P1, Quad.P2, Quad.P3, P);
}

void RebuildSamplePainter() {
    SamplePainter = BuildSamplePainter(Quads, QuadCount);
}
