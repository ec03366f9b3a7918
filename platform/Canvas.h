// A software drawing surface with exact pixel rules: exclusive rectangle
// edges, lines that leave out their end pixel, border-mode flood fills, and
// clipping to the client area minus the rectangles of child controls.
// Plain C++: the window backend only shows it.
#pragma once

#include <cstddef>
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

// One pixel to set, as TCanvas::SetPixel(X, Y, Color) sets it.
struct TPixelWrite {
    int X = 0;
    int Y = 0;
    TColor Color = 0;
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

    // Drawing, as the program calls it. Everything is clipped to the client
    // area minus the excluded rectangles; pens are always one pixel wide.
    //
    // Rectangle: columns [X1, X2), rows [Y1, Y2) (swapped ends are put right);
    // the border pixels in the pen colour, the inside with the brush when it
    // is solid. A side of length 0 draws nothing.
    void Rectangle(int X1, int Y1, int X2, int Y2);
    void MoveTo(int X, int Y);
    // A line of max(|dx|, |dy|) pixels from the pen position, the end pixel
    // left out; the end becomes the pen position.
    void LineTo(int X, int Y);
    // Paints with the brush the 4-connected area around (X, Y): in fsBorder
    // mode the pixels not of Color, in fsSurface mode the pixels of Color.
    // Excluded rectangles block it; a seed that cannot be filled paints nothing.
    void FloodFill(int X, int Y, TColor Color, TFillStyle FillStyle);
    void SetPixel(int X, int Y, TColor Color);
    // SetPixel for each write in turn, with the same pixels, dirty tiles and
    // listed changes. Pixels scattered over a surface larger than the caches
    // each come from memory: here every write's pixel and dirty flag are
    // asked for before the first is set, so that the fetches overlap instead
    // of waiting one after another.
    void SetPixels(const std::vector<TPixelWrite>& Writes);
    // The colour at (X, Y); 0xFFFFFFFF, no colour, outside the visible area.
    TColor GetPixel(int X, int Y) const;
    TPoint PenPos() const { return FPenPos; }

    // Surface management, as the window backend calls it.
    int ClientWidth() const { return FWidth; }
    int ClientHeight() const { return FHeight; }
    // Changes the client size. Newly exposed strips are erased to the erase
    // colour; pixels that fall outside are lost.
    void SetClientSize(int ClientWidth, int ClientHeight);
    void SetEraseColor(TColor Color) { FEraseColor = Color; }
    TColor EraseColor() const { return FEraseColor; }
    void EraseAll();
    // Rectangles (client coordinates) that nothing draws into: child controls.
    void SetExcludedRects(std::vector<TRect> Rects);

    // Pixel rows of 0xFFRRGGBB values, Stride() pixels apart.
    const std::uint32_t* Bits() const { return FPixels.data(); }
    int Stride() const { return FStride; }

    // The most changed pixels listed one by one between two looks.
    static constexpr std::size_t MaxListedPixels = std::size_t{1} << 16;

    // What changed since the last look, which either call below ends.
    //
    // Areas written, as rectangles that cover every changed pixel; empty when
    // nothing changed.
    std::vector<TRect> TakeDirtyRects();
    // Every pixel whose value changed, in the order of the changes (a pixel
    // that changed more than once may be listed more than once); nullptr when
    // they are not listed: after an erase or a new size, or when more than
    // MaxListedPixels changed. The canvas's own list, valid until the next
    // drawing or look.
    const std::vector<TPoint>* ListedChanges() const {
        return FChangedOverflow ? nullptr : &FChanged;
    }
    // Starts the next look afresh, as if the changes had been taken.
    void ForgetChanges();
    bool HasDirtyRects() const { return !FDirtyTiles.empty(); }
    // Whether pixels under the excluded rectangles may have changed since the
    // last call. Drawing never writes there; an erase, a new size or new
    // excluded rectangles may.
    bool ExcludedChanged() const { return FExcludedChanged; }
    bool TakeExcludedChanged() {
        const bool Changed = FExcludedChanged;
        FExcludedChanged = false;
        return Changed;
    }

private:
    // Dirty tracking works on tiles TileWidth pixels wide and one row high: a
    // flag per tile and a list of the flagged ones, so marking a pixel is O(1)
    // and collecting the changes costs in proportion to what changed. A tile
    // of one row keeps a scattered pixel's copy to one or two cache lines.
    static constexpr int TileShift = 5;
    static constexpr int TileWidth = 1 << TileShift;

    bool IsExcluded(int X, int Y) const;
    bool IsVisible(int X, int Y) const;
    // Writes one pixel or a run of pixels already known to be visible.
    void WritePixel(int X, int Y, std::uint32_t Pixel);
    void WriteSpan(int Y, int X0, int X1, std::uint32_t Pixel);
    // Writes the visible part of [X0, X1) on row Y.
    void FillSpan(std::int64_t Y, std::int64_t X0, std::int64_t X1, std::uint32_t Pixel);
    // Writes the visible pixels of the line from From to To, To left out.
    void DrawLine(TPoint From, TPoint To, std::uint32_t Pixel);
    std::vector<TRect> TakeDirtyTiles();
    void MarkTile(int TileX, int TileY);
    void MarkArea(int X0, int Y0, int X1, int Y1);
    // Lists a changed pixel, or the pixels of [X0, X1) on row Y that Pixel
    // changes, or gives up the list once it is full.
    void ListChanged(int X, int Y);
    void ListChangedSpan(int Y, int X0, int X1, std::uint32_t Pixel);
    void GiveUpListing();

    int FWidth = 0;
    int FHeight = 0;
    int FStride = 0;
    TColor FEraseColor = clBtnFace;
    TPoint FPenPos{};
    std::vector<std::uint32_t> FPixels;
    std::vector<TRect> FExcluded;
    bool FExcludedChanged = true;
    int FTileCols = 0;
    int FTileRows = 0;
    std::vector<std::uint8_t> FTileDirty;
    std::vector<std::uint32_t> FDirtyTiles;
    // The changed pixels since the last look; given up (FChangedOverflow)
    // when too many or an area changed as a whole.
    std::vector<TPoint> FChanged;
    // SetPixels's offsets of its writes' pixels, NotVisible for a pixel
    // outside the visible area.
    static constexpr std::size_t NotVisible = ~std::size_t{0};
    std::vector<std::size_t> FWriteOffsets;
    bool FChangedOverflow = true;
};
