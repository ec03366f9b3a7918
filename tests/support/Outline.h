// Exact integer facts about a region's outline, for tests that check the
// region table against them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "regions/Regions.h"

inline std::array<TPoint, 4> Corners(const TQuad& Q) {
    return {Q.P0, Q.P1, Q.P2, Q.P3};
}

// Twice the signed area of the outline, positive when it runs clockwise on the
// screen (y growing downwards).
inline std::int64_t TwiceShoelace(const TQuad& Q) {
    const std::array<TPoint, 4> C = Corners(Q);
    std::int64_t Twice = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const TPoint A = C[i];
        const TPoint B = C[(i + 1) % 4];
        Twice += std::int64_t{A.X} * B.Y - std::int64_t{B.X} * A.Y;
    }
    return Twice;
}
