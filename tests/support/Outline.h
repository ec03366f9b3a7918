// Exact integer facts about a region's outline, for tests that check the
// region table against them.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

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

// Calls Visit(X, Y) for the points of each side of the outline in turn, from
// its first corner to its second in as many steps as the side's longer axis
// has pixels, each point rounded towards the first corner.
template <class F>
void ForEachPointOnTheSides(const TQuad& Q, F Visit) {
    const std::array<TPoint, 4> C = Corners(Q);
    for (std::size_t Side = 0; Side < 4; ++Side) {
        const TPoint V = C[Side], U = C[(Side + 1) % 4];
        const std::int32_t Steps = std::max(std::abs(U.X - V.X), std::abs(U.Y - V.Y));
        for (std::int32_t t = 0; t <= Steps; ++t)
            Visit(V.X + (Steps ? (U.X - V.X) * t / Steps : 0),
                  V.Y + (Steps ? (U.Y - V.Y) * t / Steps : 0));
    }
}
