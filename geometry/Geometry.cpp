#include "geometry/Geometry.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "geometry/Extended.h"
#include "geometry/Int32.h"
#include "platform/Runtime.h"

namespace {

// D.X * P.Y - D.Y * P.X, wrapping: which side of a line with direction D the
// point P lies on, up to the line's constant.
std::int32_t SideValue(TPoint D, TPoint P) {
    return WrapSub(WrapMul(D.X, P.Y), WrapMul(D.Y, P.X));
}

// Every program that uses the geometry starts with the x87 unit rounding to
// 64 bits: Windows starts a process at 53, which changes the answers for
// points on a side. Nothing here can work without it, so a unit that refuses
// ends the program before anything is computed.
[[maybe_unused]] const bool ExtendedPrecisionReady = [] {
    if (!EnsureExtendedPrecision()) {
        std::fputs("quadfill: the x87 unit cannot be set to 64-bit precision\n", stderr);
        std::abort();
    }
    return true;
}();

}  // namespace

void SubPoint(TPoint A, TPoint B, TPoint& R) {
    R.X = WrapSub(A.X, B.X);
    R.Y = WrapSub(A.Y, B.Y);
}

bool SegmentsCross(TPoint A1, TPoint A2, TPoint B1, TPoint B2) {
    TPoint dA;
    TPoint dB;
    SubPoint(A2, A1, dA);
    SubPoint(B2, B1, dB);

    // The ends of B against the line of A; "low" is strictly below A's constant.
    const std::int32_t kA = SideValue(dA, A1);
    const bool B1Low = SideValue(dA, B1) < kA;
    const bool B2Low = SideValue(dA, B2) < kA;
    if (B1Low == B2Low) return false;

    // The ends of A against the line of B.
    const std::int32_t kB = SideValue(dB, B1);
    const bool A1Low = SideValue(dB, A1) < kB;
    const bool A2Low = SideValue(dB, A2) < kB;
    return A1Low != A2Low;
}

void LineIntersection(TPoint A1, TPoint A2, TPoint B1, TPoint B2, TFloatPoint& R) {
    LineIntersectionWith<TExtended>(A1, A2, B1, B2, R);
}

void CrossPoint(TPoint A1, TPoint A2, TPoint B1, TPoint B2, TPoint& R) {
    if (!SegmentsCross(A1, A2, B1, B2)) return;
    TFloatPoint F;
    LineIntersection(A1, A2, B1, B2, F);
    // Round is defined for every input (out of range gives INT64_MIN), and the
    // 64-bit result is taken to 32 bits by wrapping. A float is exact in every
    // long double.
    R.X = WrapTo32(Round(static_cast<long double>(F.X)));
    R.Y = WrapTo32(Round(static_cast<long double>(F.Y)));
}

double Distance(TPoint A, TPoint B) {
    return DistanceWith<TExtended>(A, B);
}

double TriangleArea(TPoint A, TPoint B, TPoint C) {
    return TriangleAreaWith<TExtended>(A, B, C);
}

double QuadArea(TPoint P0, TPoint P1, TPoint P2, TPoint P3) {
    return QuadAreaWith<TExtended>(P0, P1, P2, P3);
}

bool PointInQuad(TPoint P0, TPoint P1, TPoint P2, TPoint P3, TPoint P) {
    // The triangles first, then the quadrilateral, as PointInQuadWith.
    const TExtended S = TriangleSumWith<TExtended>(P0, P1, P2, P3, P);
    const double Q = QuadArea(P0, P1, P2, P3);
    return AreasMatchWith<TExtended>(Q, S);
}

bool PointInQuadOfArea(double Q, TPoint P0, TPoint P1, TPoint P2, TPoint P3, TPoint P) {
    return AreasMatchWith<TExtended>(Q, TriangleSumWith<TExtended>(P0, P1, P2, P3, P));
}
