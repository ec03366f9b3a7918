// A screenshot as the end-to-end tests read it: rows of 0xRRGGBB pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace xh {

struct TImage {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint32_t> Pixels;

    std::uint32_t At(int X, int Y) const {
        return Pixels[static_cast<std::size_t>(Y) * static_cast<std::size_t>(Width) +
                      static_cast<std::size_t>(X)];
    }
};

}  // namespace xh
