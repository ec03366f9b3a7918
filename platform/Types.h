// Plain value types shared by every layer: points, rectangles and colours.
// Nothing here knows about windows or drawing.
#pragma once

#include <cstdint>

// A point in pixels of a window's client area: origin at the top-left corner,
// y growing downwards.
struct TPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;

    friend constexpr bool operator==(TPoint, TPoint) = default;
};

// A rectangle whose right and bottom edges are exclusive.
struct TRect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;

    friend constexpr bool operator==(TRect, TRect) = default;
};

// A colour. Plain colours are 0x00BBGGRR; a value with the top byte 0xFF refers
// to a system colour by its index in the low byte and is resolved when drawing.
using TColor = std::uint32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clWhite = 0xFFFFFF;

inline constexpr TColor clSystemColor = 0xFF000000;
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clBtnFace = clSystemColor | 15;
