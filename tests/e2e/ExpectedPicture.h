// What the program's window must show, for the end-to-end tests of every
// build: the sizes and colours of the 870 by 640 layout, the rectangles of the
// buttons, the colour a sample ends in at each client pixel, and where the
// generator's samples land first. Screenshot pixels are 0xRRGGBB.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "geometry/Geometry.h"
#include "platform/Runtime.h"
#include "regions/Regions.h"

namespace expected {

// The window's outer size, from which the region table and the sample range
// are taken, and its client area.
inline constexpr int OuterWidth = 870, OuterHeight = 640;
inline constexpr int ClientWidth = 854, ClientHeight = 601;

inline constexpr std::uint32_t Black = 0x000000, Red = 0xFF0000, Green = 0x008000, Blue = 0x0000FF,
                               Yellow = 0xFFFF00, White = 0xFFFFFF;
// A block of device pixels that are not all alike: no colour the checks accept.
inline constexpr std::uint32_t Mixed = 0x123456;

// A TColor (0x00BBGGRR) as a screenshot pixel.
inline std::uint32_t Rgb(TColor Color) {
    return ((Color & 0xFFu) << 16) | (Color & 0xFF00u) | ((Color >> 16) & 0xFFu);
}

inline std::string Hex(std::uint32_t Pixel) {
    char Text[16];
    std::snprintf(Text, sizeof(Text), "0x%06x", static_cast<unsigned>(Pixel));
    return Text;
}

// A rectangle of client pixels; Right and Bottom are exclusive.
struct TArea {
    int Left, Top, Right, Bottom;
    bool Contains(int X, int Y) const { return X >= Left && X < Right && Y >= Top && Y < Bottom; }
};

inline constexpr TArea Button1Area{520, 48, 657, 73};
inline constexpr TArea Button2Area{520, 80, 657, 105};

inline bool UnderAButton(int X, int Y) {
    return Button1Area.Contains(X, Y) || Button2Area.Contains(X, Y);
}

// The region table of the window's outer size, and for every client pixel the
// colour a sample there ends in: that of the highest-numbered region whose
// point test holds, or none.
class TRegionMap {
public:
    static const TRegionMap& Get() {
        static const TRegionMap Map;
        return Map;
    }

    std::optional<std::uint32_t> SampleColour(int X, int Y) const {
        if (X < 0 || Y < 0 || X >= ClientWidth || Y >= ClientHeight) return std::nullopt;
        const int Region = FRegion[Index(X, Y)];
        if (Region < 0) return std::nullopt;
        return Rgb(Table[static_cast<std::size_t>(Region)].Color);
    }
    int RegionAt(int X, int Y) const { return FRegion[Index(X, Y)]; }

    TLayout Layout;
    std::vector<TQuad> Table;
    TPoint X1, X2;  // where the long divider crosses the left and the right divider

private:
    TRegionMap() {
        BuildRegions(OuterWidth, OuterHeight);
        Layout = LayoutFor(OuterWidth, OuterHeight);
        Table.assign(Quads.begin(), Quads.begin() + QuadCount);
        X1 = Table[0].P2;
        X2 = Table[2].P3;
        // A region's points lie within the box around its corners, so only
        // that box is tested.
        FRegion.assign(static_cast<std::size_t>(ClientWidth * ClientHeight), -1);
        for (std::size_t I = 0; I < Table.size(); ++I) {
            const TQuad& Q = Table[I];
            const int Left = std::max(0, std::min({Q.P0.X, Q.P1.X, Q.P2.X, Q.P3.X}));
            const int Right = std::min(ClientWidth - 1, std::max({Q.P0.X, Q.P1.X, Q.P2.X, Q.P3.X}));
            const int Top = std::max(0, std::min({Q.P0.Y, Q.P1.Y, Q.P2.Y, Q.P3.Y}));
            const int Bottom =
                std::min(ClientHeight - 1, std::max({Q.P0.Y, Q.P1.Y, Q.P2.Y, Q.P3.Y}));
            for (int Y = Top; Y <= Bottom; ++Y)
                for (int X = Left; X <= Right; ++X)
                    if (PointInQuad(Q.P0, Q.P1, Q.P2, Q.P3, TPoint{X, Y}))
                        FRegion[Index(X, Y)] = static_cast<int>(I);
        }
    }
    static std::size_t Index(int X, int Y) { return static_cast<std::size_t>(Y * ClientWidth + X); }
    std::vector<int> FRegion;
};

// For every client pixel, the index of the first of the program's first Count
// samples that lands on it, or -1. The samples come from the shared generator
// from its start: x with the outer width as range, then y with the outer height.
inline std::vector<std::int64_t> FirstSampleIndex(std::int64_t Count) {
    std::vector<std::int64_t> First(static_cast<std::size_t>(ClientWidth * ClientHeight), -1);
    RandSeed = 0;
    for (std::int64_t I = 0; I < Count; ++I) {
        const int X = Random(OuterWidth);
        const int Y = Random(OuterHeight);
        if (X >= ClientWidth || Y >= ClientHeight) continue;
        std::int64_t& Slot = First[static_cast<std::size_t>(Y * ClientWidth + X)];
        if (Slot < 0) Slot = I;
    }
    return First;
}

}  // namespace expected
