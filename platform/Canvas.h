// A software drawing surface with the pixel rules of the classic Windows
// graphics interface: exclusive rectangle edges, lines that leave out their end
// pixel, border-mode flood fills, and clipping to the client area minus the
// rectangles of child controls. Plain C++: the window backend only shows it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Types.h"

enum TPenStyle { psSolid };
enum TBrushStyle { bsSolid, bsClear };
enum TFillStyle { fsSurface, fsBorder };

struct TPen {
    TColor Color = clBlack;
    int Width = 1;
    TPenStyle Style = psSolid;
};

struct TBrush {
    TColor Color = clWhite;
    TBrushStyle Style = bsSolid;
};

// Resolves a TColor to a pixel value 0xFFRRGGBB. System colours are looked up
// in a table that the window backend keeps current (SetSystemColor).
std::uint32_t ColorToPixel(TColor Color);
TColor PixelToColor(std::uint32_t Pixel);
void SetSystemColor(int Index, std::uint32_t Pixel);

class TCanvas {
public:
    TPen Pen;
    TBrush Brush;

    TCanvas() = default;
    TCanvas(int ClientWidth, int ClientHeight, TColor EraseColor);

    // Drawing, as the program calls it.
    void Rectangle(int X1, int Y1, int X2, int Y2);
    void MoveTo(int X, int Y);
    void LineTo(int X, int Y);
    void FloodFill(int X, int Y, TColor Color, TFillStyle FillStyle);
    void SetPixel(int X, int Y, TColor Color);
    // The colour at (X, Y); 0xFFFFFFFF (CLR_INVALID) outside the visible area.
    TColor GetPixel(int X, int Y) const;
    TPoint PenPos() const { return FPenPos; }

    // Surface management, as the window backend calls it.
    int ClientWidth() const { return FWidth; }
    int ClientHeight() const { return FHeight; }
    // Changes the client size. Newly exposed strips are erased to the erase
    // colour; pixels that fall outside are lost.
    void SetClientSize(int ClientWidth, int ClientHeight);
    void SetEraseColor(TColor Color) { FEraseColor = Color; }
    void EraseAll();
    // Rectangles (client coordinates) that nothing draws into: child controls.
    void SetExcludedRects(std::vector<TRect> Rects);

    // Pixel rows of 0xFFRRGGBB values, Stride() pixels apart.
    const std::uint32_t* Bits() const { return FPixels.data(); }
    int Stride() const { return FStride; }

    // Areas written since the last call, as rectangles that cover every changed
    // pixel; empty when nothing changed.
    std::vector<TRect> TakeDirtyRects();

private:
    // private helpers and state: the implementation decides
    int FWidth = 0;
    int FHeight = 0;
    int FStride = 0;
    TColor FEraseColor = clBtnFace;
    TPoint FPenPos{};
    std::vector<std::uint32_t> FPixels;
    std::vector<TRect> FExcluded;
};
