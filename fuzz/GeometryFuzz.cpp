// libFuzzer target over the geometry and the region table, with arbitrary
// 32-bit coordinates and window sizes.
//
// The input is read as up to 18 little-endian 32-bit integers (missing ones
// are 0). Built with AddressSanitizer and UndefinedBehaviorSanitizer, every
// call proves that no coordinate reaches undefined behaviour; on top of that
// each input is held to properties that hold for every coordinate:
//   - parallel and collinear segments never cross, also where the products
//     wrap around (the segments are built from the input to be parallel in
//     32-bit wrapping arithmetic);
//   - CrossPoint leaves its result point exactly as it was when the segments
//     do not cross;
//   - Distance and TriangleArea are never negative or NaN; QuadArea is never
//     infinite;
//   - the region table has four entries for every size and is the same when
//     built twice, and the sample painters' classifier answers as
//     PointInQuad for its regions.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "geometry/Geometry.h"
#include "geometry/Int32.h"
#include "regions/Regions.h"
#include "regions/SamplePainter.h"

namespace {

constexpr std::size_t ValueCount = 18;

void Require(bool Condition, const char* What) {
    if (Condition) return;
    std::fprintf(stderr, "property violated: %s\n", What);
    std::abort();
}

// A + K * U, wrapping in each coordinate.
TPoint Along(TPoint A, std::int32_t K, TPoint U) {
    return {WrapAdd(A.X, WrapMul(K, U.X)), WrapAdd(A.Y, WrapMul(K, U.Y))};
}

void CheckNeverCross(TPoint A1, TPoint A2, TPoint B1, TPoint B2, TPoint R) {
    Require(!SegmentsCross(A1, A2, B1, B2), "parallel or collinear segments cross");
    Require(!SegmentsCross(B1, B2, A1, A2), "parallel or collinear segments cross (swapped)");
    TPoint Result = R;
    CrossPoint(A1, A2, B1, B2, Result);
    Require(Result == R, "CrossPoint moved its result for segments that do not cross");
}

void CheckTriangle(TPoint A, TPoint B, TPoint C) {
    const double T = TriangleArea(A, B, C);
    Require(!std::isnan(T), "TriangleArea is NaN");
    Require(T >= 0, "TriangleArea is negative");
}

void CheckQuad(TPoint P0, TPoint P1, TPoint P2, TPoint P3, TPoint P) {
    Require(!std::isinf(QuadArea(P0, P1, P2, P3)), "QuadArea is infinite");
    static_cast<void>(PointInQuad(P0, P1, P2, P3, P));
}

bool SameQuad(const TQuad& A, const TQuad& B) {
    return A.P0 == B.P0 && A.P1 == B.P1 && A.P2 == B.P2 && A.P3 == B.P3 && A.Color == B.Color;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    std::int32_t V[ValueCount] = {};
    for (std::size_t i = 0; i < ValueCount && 4 * i < Size; ++i) {
        std::uint32_t U = 0;
        for (std::size_t b = 0; b < 4 && 4 * i + b < Size; ++b) {
            U |= static_cast<std::uint32_t>(Data[4 * i + b]) << (8 * b);
        }
        V[i] = static_cast<std::int32_t>(U);
    }

    const TPoint A1{V[0], V[1]}, A2{V[2], V[3]}, B1{V[4], V[5]}, B2{V[6], V[7]};
    const TPoint R{V[8], V[9]};
    const TPoint U{V[10], V[11]};
    const std::int32_t m = V[12], n = V[13], j = V[14], k = V[15];

    // Arbitrary segments: whatever SegmentsCross says, CrossPoint agrees with
    // it about touching the result.
    {
        TPoint Result = R;
        CrossPoint(A1, A2, B1, B2, Result);
        if (!SegmentsCross(A1, A2, B1, B2)) {
            Require(Result == R, "CrossPoint moved its result for segments that do not cross");
        }
    }

    // Parallel: both directions are multiples of U. Collinear: all four ends
    // lie on one line through A1 with direction U.
    CheckNeverCross(A1, Along(A1, m, U), B1, Along(B1, n, U), R);
    CheckNeverCross(A1, Along(A1, m, U), Along(A1, j, U), Along(A1, k, U), R);
    // The same segment, and a segment against its own reverse.
    CheckNeverCross(A1, A2, A1, A2, R);
    CheckNeverCross(A1, A2, A2, A1, R);

    // Distances, triangles in every vertex order, and a collinear triple.
    const double D = Distance(A1, A2);
    Require(!std::isnan(D) && D >= 0, "Distance is negative or NaN");
    CheckTriangle(A1, A2, B1);
    CheckTriangle(A2, B1, A1);
    CheckTriangle(B1, A1, A2);
    CheckTriangle(A2, A1, B1);
    CheckTriangle(A1, Along(A1, m, U), Along(A1, j, U));
    CheckTriangle(Along(A1, j, U), A1, Along(A1, m, U));

    CheckQuad(A1, A2, B1, B2, R);

    // The region table at an arbitrary outer size.
    const std::int32_t Width = V[16], Height = V[17];
    static_cast<void>(LayoutFor(Width, Height));
    BuildRegions(Width, Height);
    Require(QuadCount == 4 && Quads.size() == 4, "the table does not have four regions");
    const TQuad First[4] = {Quads[0], Quads[1], Quads[2], Quads[3]};
    BuildRegions(Width, Height);
    for (std::size_t i = 0; i < 4; ++i) {
        Require(SameQuad(Quads[i], First[i]), "a second build gave another table");
        const TQuad& Q = Quads[i];
        CheckQuad(Q.P0, Q.P1, Q.P2, Q.P3, R);
        CheckTriangle(R, Q.P0, Q.P1);
        // The sample painters' classifier answers exactly as PointInQuad, for
        // an arbitrary point and for one near a corner.
        const std::int32_t Index = static_cast<std::int32_t>(i);
        const TPoint Near{WrapAdd(Q.P2.X, V[8] % 64), WrapAdd(Q.P2.Y, V[9] % 64)};
        for (const TPoint P : {R, Near}) {
            Require(
                SampleInQuad(SamplePainter, Index, Q, P) == PointInQuad(Q.P0, Q.P1, Q.P2, Q.P3, P),
                "the sample painter and PointInQuad disagree");
        }
    }
    return 0;
}
