// Test helpers: a canvas shown as rows of characters, one per pixel, so that a
// failing comparison prints a readable picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Canvas.h"

// One character per colour: '.' the default erase colour (button face), '#'
// black, 'w' white, 'r' red, 'g' green, 'b' blue, 'y' yellow, 'x' for a pixel
// that is not visible (outside the client area or under an excluded
// rectangle), '?' any other colour.
inline char ColorChar(TColor C) {
    if (C == 0xFFFFFFFFu) return 'x';
    if (C == (PixelToColor(ColorToPixel(clBtnFace)))) return '.';
    switch (C) {
        case clBlack:
            return '#';
        case clWhite:
            return 'w';
        case clRed:
            return 'r';
        case clGreen:
            return 'g';
        case clBlue:
            return 'b';
        case clYellow:
            return 'y';
        default:
            return '?';
    }
}

// The client area as text, rows separated by newlines (each row ends in one).
inline std::string Render(const TCanvas& Canvas) {
    std::string Text;
    for (int Y = 0; Y < Canvas.ClientHeight(); ++Y) {
        for (int X = 0; X < Canvas.ClientWidth(); ++X) Text += ColorChar(Canvas.GetPixel(X, Y));
        Text += '\n';
    }
    return Text;
}

// Joins picture rows written one string per row in a test table.
inline std::string Picture(const std::vector<std::string>& Rows) {
    std::string Text;
    for (const std::string& Row : Rows) Text += Row + '\n';
    return Text;
}

// The raw surface, every pixel including those under excluded rectangles.
inline std::vector<std::uint32_t> Snapshot(const TCanvas& Canvas) {
    std::vector<std::uint32_t> Pixels;
    for (int Y = 0; Y < Canvas.ClientHeight(); ++Y) {
        const std::uint32_t* Row = Canvas.Bits() + static_cast<std::size_t>(Y) * Canvas.Stride();
        Pixels.insert(Pixels.end(), Row, Row + Canvas.ClientWidth());
    }
    return Pixels;
}

inline std::uint32_t RawPixel(const TCanvas& Canvas, int X, int Y) {
    return Canvas.Bits()[static_cast<std::size_t>(Y) * Canvas.Stride() + X];
}
