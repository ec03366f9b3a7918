#include "geometry/Geometry.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "geometry/Int32.h"
#include "platform/Runtime.h"

namespace {

// D.X * P.Y - D.Y * P.X, wrapping: which side of a line with direction D the
// point P lies on, up to the line's constant.
std::int32_t SideValue(TPoint D, TPoint P) {
    return WrapSub(WrapMul(D.X, P.Y), WrapMul(D.Y, P.X));
}

// A.X * B.Y - A.Y * B.X, wrapping.
std::int32_t Cross(TPoint A, TPoint B) {
    return WrapSub(WrapMul(A.X, B.Y), WrapMul(A.Y, B.X));
}

// The largest area difference at which a point still counts as inside.
constexpr long double Tolerance = 1e-4L;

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
    // The lines' constants, exact in double.
    const double c1 = static_cast<double>(Cross(A1, A2));
    const double c2 = static_cast<double>(Cross(B1, B2));

    TPoint e1;
    TPoint e2;
    SubPoint(A1, A2, e1);
    SubPoint(B1, B2, e2);

    // The reciprocal is formed once in extended precision and held in double.
    const std::int32_t det = Cross(e1, e2);
    const double InvDet = static_cast<double>(1.0L / static_cast<long double>(det));

    // Numerators and products in extended precision, each stored straight
    // into single precision, X first.
    R.X = static_cast<float>(
        (static_cast<long double>(e2.X) * c1 - static_cast<long double>(e1.X) * c2) * InvDet);
    R.Y = static_cast<float>(
        (static_cast<long double>(e2.Y) * c1 - static_cast<long double>(e1.Y) * c2) * InvDet);
}

void CrossPoint(TPoint A1, TPoint A2, TPoint B1, TPoint B2, TPoint& R) {
    if (!SegmentsCross(A1, A2, B1, B2)) return;
    TFloatPoint F;
    LineIntersection(A1, A2, B1, B2, F);
    // Round is defined for every input (out of range gives INT64_MIN), and the
    // 64-bit result is taken to 32 bits by wrapping.
    R.X = WrapTo32(Round(static_cast<long double>(F.X)));
    R.Y = WrapTo32(Round(static_cast<long double>(F.Y)));
}

double Distance(TPoint A, TPoint B) {
    const long double dX = static_cast<long double>(B.X) - static_cast<long double>(A.X);
    const long double dY = static_cast<long double>(B.Y) - static_cast<long double>(A.Y);
    return static_cast<double>(std::sqrt(dX * dX + dY * dY));
}

double TriangleArea(TPoint A, TPoint B, TPoint C) {
    const double a = Distance(A, B);
    const double b = Distance(B, C);
    const double c = Distance(C, A);

    // The half-perimeter: sum and halving in extended precision, then one
    // rounding to double.
    const double s = static_cast<double>(((static_cast<long double>(a) + b) + c) / 2);

    const long double sX = s;
    const long double Product = (((sX - a) * sX) * (sX - b)) * (sX - c);
    // For a flat triangle the independently rounded side lengths can leave one
    // factor a few units in the last place below zero. Such a triangle has no
    // area; the root of the negative product would be NaN.
    if (Product < 0) return 0.0;
    return static_cast<double>(std::sqrt(Product));
}

double QuadArea(TPoint P0, TPoint P1, TPoint P2, TPoint P3) {
    const double d1 = Distance(P0, P2);
    const double d2 = Distance(P1, P3);

    // A diagonal of length zero has no direction: the quadrilateral has no
    // area to compare with. A quiet NaN compares unequal to every sum, so no
    // point tests inside it, and no zero is divided by zero.
    if (d1 == 0.0 || d2 == 0.0) return std::numeric_limits<double>::quiet_NaN();

    // Each diagonal's angle from its horizontal component alone, in [0, pi].
    // The horizontal differences are 32-bit and wrap; only for coordinates far
    // beyond any window can that take a quotient out of [-1, 1], where acos
    // gives NaN and, again, no point tests inside.
    const long double Alpha = std::acos(static_cast<long double>(WrapSub(P0.X, P2.X)) / d1);
    const long double Beta = std::acos(static_cast<long double>(WrapSub(P1.X, P3.X)) / d2);
    const double Theta = static_cast<double>(Alpha - Beta);

    return static_cast<double>(std::sin(static_cast<long double>(Theta)) *
                               ((static_cast<long double>(d1) * d2) / 2));
}

bool PointInQuad(TPoint P0, TPoint P1, TPoint P2, TPoint P3, TPoint P) {
    const double T1 = TriangleArea(P, P0, P1);
    const double T2 = TriangleArea(P, P1, P2);
    const double T3 = TriangleArea(P, P2, P3);
    const double T4 = TriangleArea(P, P3, P0);

    // The sum stays in extended precision.
    const long double S = ((static_cast<long double>(T1) + T2) + T3) + T4;

    const double Q = QuadArea(P0, P1, P2, P3);
    return std::fabs(static_cast<long double>(Q) - S) < Tolerance;
}
