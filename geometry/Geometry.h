// Plane geometry on integer points: segment crossing and intersection,
// distances, triangle and quadrilateral areas, and the point-in-quadrilateral
// test. Free functions on plain values; nothing here keeps state.
//
// Integer coordinates, differences and cross products are 32-bit signed values
// that wrap around. Floating-point intermediates are TExtended, the 80-bit
// format with a 64-bit significand (geometry/Extended.h); a value documented
// as "held in double" is rounded to double once, where it is formed, and used
// as that double from then on. The floating-point formulas are in
// geometry/GeometryWith.h.
#pragma once

#include "geometry/GeometryWith.h"
#include "platform/Types.h"

// R := (A.X - B.X, A.Y - B.Y), wrapping.
void SubPoint(TPoint A, TPoint B, TPoint& R);

// Whether segment A (A1 to A2) and segment B (B1 to B2) cross. Each end of one
// segment is classed against the other segment's line: "low" when strictly on
// the one side, otherwise "high" (a point on the line is high). The segments
// cross when each one's ends fall in different classes against the other.
// Parallel and collinear segments never cross, even where the products wrap.
bool SegmentsCross(TPoint A1, TPoint A2, TPoint B1, TPoint B2);

// The intersection of the infinite lines through A1, A2 and through B1, B2,
// in single precision. The lines must not be parallel (SegmentsCross being
// true guarantees it); CrossPoint is the only caller.
void LineIntersection(TPoint A1, TPoint A2, TPoint B1, TPoint B2, TFloatPoint& R);

// When the segments cross, R := their intersection rounded to the nearest
// pixel (ties to even); otherwise R is left exactly as it was.
void CrossPoint(TPoint A1, TPoint A2, TPoint B1, TPoint B2, TPoint& R);

// Euclidean distance, held in double.
double Distance(TPoint A, TPoint B);

// The area of triangle ABC by Heron's formula, held in double. A flat triangle
// whose rounded side lengths leave a slightly negative product under the root
// has area 0; the result is never NaN.
double TriangleArea(TPoint A, TPoint B, TPoint C);

// The area of the quadrilateral P0 P1 P2 P3 from its diagonals P0-P2 and P1-P3
// and the angle between them, held in double. For a clockwise outline (on the
// screen, y down) whose diagonals from P2 to P0 and from P3 to P1 both point
// upwards, this is the polygon's area; otherwise it is in general not an area
// (it can be negative). When a diagonal has length zero there is no angle and
// the result is a quiet NaN, so that no point compares equal to it.
double QuadArea(TPoint P0, TPoint P1, TPoint P2, TPoint P3);

// Whether P lies inside or on the outline of the quadrilateral P0 P1 P2 P3:
// the four triangles P forms with the sides sum to the quadrilateral's area
// within 1e-4 square pixels.
bool PointInQuad(TPoint P0, TPoint P1, TPoint P2, TPoint P3, TPoint P);

// PointInQuad(P0, P1, P2, P3, P) for a caller that holds the quadrilateral's
// area already: Q must be QuadArea(P0, P1, P2, P3) (a NaN included), and the
// answer is then the same. The area depends on the corners alone, and its two
// arc cosines and sine are most of the work in the software extended form.
bool PointInQuadOfArea(double Q, TPoint P0, TPoint P1, TPoint P2, TPoint P3, TPoint P);
