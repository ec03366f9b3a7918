#include "regions/Regions.h"

#include <cstddef>

#include "geometry/Geometry.h"
#include "geometry/Int32.h"
#include "platform/Runtime.h"
#include "regions/SamplePainter.h"

std::vector<TQuad> Quads;
std::int32_t QuadCount = 0;

TLayout LayoutFor(std::int32_t Width, std::int32_t Height) {
    TLayout L;
    L.w = WrapSub(Width, 50);
    L.h = WrapSub(Height, 75);
    L.w3 = L.w / 3;
    L.h3 = L.h / 3;
    // In floating point; 1.5 times a 32-bit value is exact in extended
    // precision, so a tie rounds to the even neighbour.
    L.mx = WrapTo32(Round(static_cast<long double>(L.w3) * 1.5L));
    return L;
}

void BuildRegions(std::int32_t Width, std::int32_t Height) {
    QuadCount = 4;
    Quads.resize(static_cast<std::size_t>(QuadCount));

    Quads[0].Color = clRed;
    Quads[1].Color = clGreen;
    Quads[2].Color = clBlack;
    Quads[3].Color = clBlue;

    const TLayout L = LayoutFor(Width, Height);
    const std::int32_t w3x2 = WrapMul(2, L.w3);
    const std::int32_t h3x2 = WrapMul(2, L.h3);
    const TPoint LongFrom{L.w3, L.h};
    const TPoint LongTo{w3x2, 25};

    // Both crossings are left in this one point, which CrossPoint leaves as it
    // was when its segments do not cross. It starts at (0, 0) so that such a
    // build reads a defined value.
    TPoint R{0, 0};

    Quads[0].P0 = TPoint{25, 25};
    Quads[0].P1 = TPoint{w3x2, 25};
    CrossPoint(LongFrom, LongTo, TPoint{25, L.h3}, TPoint{L.mx, h3x2}, R);
    Quads[0].P2 = R;
    Quads[0].P3 = TPoint{25, L.h3};

    Quads[1].P0 = Quads[0].P3;
    Quads[1].P1 = Quads[0].P2;
    Quads[1].P2 = TPoint{L.w3, L.h};
    Quads[1].P3 = TPoint{25, L.h};

    CrossPoint(LongFrom, LongTo, TPoint{L.w, h3x2}, TPoint{L.mx, L.h3}, R);
    Quads[2].P0 = TPoint{w3x2, 25};
    Quads[2].P1 = TPoint{L.w, 25};
    Quads[2].P2 = TPoint{L.w, h3x2};
    Quads[2].P3 = R;

    Quads[3].P0 = Quads[2].P3;
    Quads[3].P1 = Quads[2].P2;
    Quads[3].P2 = TPoint{L.w, L.h};
    Quads[3].P3 = TPoint{L.w3, L.h};

    RebuildSamplePainter();
}
