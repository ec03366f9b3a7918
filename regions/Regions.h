// The region table: the four quadrilaterals into which three dividers split
// the window's inner rectangle, each with its colour, and the layout they are
// built from.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Types.h"

// One region: four corners in outline order (P0, P1, P2, P3 and back to P0)
// and its colour.
struct TQuad {
    TPoint P0;
    TPoint P1;
    TPoint P2;
    TPoint P3;
    TColor Color = 0;
};

// The layout quantities of a window of outer size Width by Height. The inner
// rectangle runs from (25, 25) to (w, h). The dividers are the long divider
// from (w3, h) to (2*w3, 25), the left divider from (25, h3) to (mx, 2*h3) and
// the right divider from (w, 2*h3) to (mx, h3).
struct TLayout {
    std::int32_t w = 0;   // Width - 50
    std::int32_t h = 0;   // Height - 75
    std::int32_t w3 = 0;  // w div 3
    std::int32_t h3 = 0;  // h div 3
    std::int32_t mx = 0;  // Round(w3 * 1.5), ties to even
};

// All arithmetic wraps around in 32 bits, so every size gives a defined layout.
TLayout LayoutFor(std::int32_t Width, std::int32_t Height);

// The region table. Built by BuildRegions; every loop over it runs from 0 to
// QuadCount - 1.
extern std::vector<TQuad> Quads;
extern std::int32_t QuadCount;

// Builds the table for a window of outer size Width by Height: QuadCount := 4,
// Quads resized to it (existing entries keep their values until overwritten,
// new ones start zeroed), then the four regions in order:
//   0 (red)   (25, 25), (2*w3, 25), X1, (25, h3)
//   1 (green) (25, h3), X1, (w3, h), (25, h)
//   2 (black) (2*w3, 25), (w, 25), (w, 2*h3), X2
//   3 (blue)  X2, (w, 2*h3), (w, h), (w3, h)
// X1 is where the long divider crosses the left divider, X2 where it crosses
// the right one, both left by CrossPoint in one result point. That point
// starts at (0, 0), so when the first pair does not cross, X1 is (0, 0); when
// the second pair does not cross, X2 repeats X1. Rebuilds SamplePainter
// (regions/SamplePainter.h) for the new table.
void BuildRegions(std::int32_t Width, std::int32_t Height);
