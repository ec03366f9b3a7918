// The floating-point half of the geometry, written once for any extended type
// E that offers the operations of geometry/Extended.h: the geometry itself
// uses it with TExtended, and the tests hold the software form against the
// x87 unit by running the same code with both.
//
// Every intermediate is an E; a value documented as "held in double" is
// rounded to double once, where it is formed (ToDouble), and used as that
// double from then on. Which values are rounded, and in which order the
// operations run, decides the result for points lying exactly on a side, so
// both are kept as written.
#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>

#include "geometry/Extended.h"
#include "geometry/Int32.h"
#include "platform/Types.h"

// An unrounded intersection point, in single precision.
struct TFloatPoint {
    float X = 0.0f;
    float Y = 0.0f;
};

// The largest area difference at which a point still counts as inside: 1e-4
// rounded to the 64-bit significand, 0xd1b71758e219652c * 2^-77. Written out
// in both forms, so that it is exact wherever long double is not x87 (even
// where it is plain double).
inline constexpr long double InsideTolerance = 0xd.1b71758e219652cp-17L;

template <class E>
E InsideToleranceIn() {
    if constexpr (std::is_same_v<E, long double>) {
        return InsideTolerance;
    } else {
        return E::FromParts(E::TKind::Regular, false, 0xd1b71758e219652cu, -13);
    }
}

// A.X * B.Y - A.Y * B.X, wrapping.
inline std::int32_t CrossWrapped(TPoint A, TPoint B) {
    return WrapSub(WrapMul(A.X, B.Y), WrapMul(A.Y, B.X));
}

template <class E>
void LineIntersectionWith(TPoint A1, TPoint A2, TPoint B1, TPoint B2, TFloatPoint& R) {
    // The lines' constants, exact in double.
    const double c1 = static_cast<double>(CrossWrapped(A1, A2));
    const double c2 = static_cast<double>(CrossWrapped(B1, B2));

    const TPoint e1{WrapSub(A1.X, A2.X), WrapSub(A1.Y, A2.Y)};
    const TPoint e2{WrapSub(B1.X, B2.X), WrapSub(B1.Y, B2.Y)};

    // The reciprocal is formed once in extended precision and held in double.
    const std::int32_t det = CrossWrapped(e1, e2);
    const double InvDet = ToDouble(E(1) / E(det));

    // Numerators and products in extended precision, each stored straight
    // into single precision, X first.
    R.X = ToFloat((E(e2.X) * c1 - E(e1.X) * c2) * InvDet);
    R.Y = ToFloat((E(e2.Y) * c1 - E(e1.Y) * c2) * InvDet);
}

template <class E>
double DistanceWith(TPoint A, TPoint B) {
    const E dX = E(B.X) - E(A.X);
    const E dY = E(B.Y) - E(A.Y);
    return ToDouble(Sqrt(dX * dX + dY * dY));
}

template <class E>
double TriangleAreaWith(TPoint A, TPoint B, TPoint C) {
    const double a = DistanceWith<E>(A, B);
    const double b = DistanceWith<E>(B, C);
    const double c = DistanceWith<E>(C, A);

    // The half-perimeter: sum and halving in extended precision, then one
    // rounding to double.
    const double s = ToDouble(((E(a) + b) + c) / 2);

    const E sX(s);
    const E Product = (((sX - a) * sX) * (sX - b)) * (sX - c);
    // For a flat triangle the independently rounded side lengths can leave one
    // factor a few units in the last place below zero. Such a triangle has no
    // area; the root of the negative product would be NaN.
    if (Product < 0) return 0.0;
    return ToDouble(Sqrt(Product));
}

template <class E>
double QuadAreaWith(TPoint P0, TPoint P1, TPoint P2, TPoint P3) {
    const double d1 = DistanceWith<E>(P0, P2);
    const double d2 = DistanceWith<E>(P1, P3);

    // A diagonal of length zero has no direction: the quadrilateral has no
    // area to compare with. A quiet NaN compares unequal to every sum, so no
    // point tests inside it, and no zero is divided by zero.
    if (d1 == 0.0 || d2 == 0.0) return std::numeric_limits<double>::quiet_NaN();

    // Each diagonal's angle from its horizontal component alone, in [0, pi].
    // The horizontal differences are 32-bit and wrap; only for coordinates far
    // beyond any window can that take a quotient out of [-1, 1], where acos
    // gives NaN and, again, no point tests inside.
    const E Alpha = Acos(E(WrapSub(P0.X, P2.X)) / d1);
    const E Beta = Acos(E(WrapSub(P1.X, P3.X)) / d2);
    const double Theta = ToDouble(Alpha - Beta);

    return ToDouble(Sin(E(Theta)) * ((E(d1) * d2) / 2));
}

// The sum of the four triangles P forms with the sides, as PointInQuad forms
// it (never rounded to double).
template <class E>
E TriangleSumWith(TPoint P0, TPoint P1, TPoint P2, TPoint P3, TPoint P) {
    const double T1 = TriangleAreaWith<E>(P, P0, P1);
    const double T2 = TriangleAreaWith<E>(P, P1, P2);
    const double T3 = TriangleAreaWith<E>(P, P2, P3);
    const double T4 = TriangleAreaWith<E>(P, P3, P0);
    return ((E(T1) + T2) + T3) + T4;
}

// Whether the quadrilateral's area Q and the triangles' sum S match within the
// tolerance, the difference formed in extended precision.
template <class E>
bool AreasMatchWith(double Q, const E& S) {
    return Abs(E(Q) - S) < InsideToleranceIn<E>();
}

template <class E>
bool PointInQuadWith(TPoint P0, TPoint P1, TPoint P2, TPoint P3, TPoint P) {
    const E S = TriangleSumWith<E>(P0, P1, P2, P3, P);
    const double Q = QuadAreaWith<E>(P0, P1, P2, P3);
    return AreasMatchWith<E>(Q, S);
}
