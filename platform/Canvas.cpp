// The software canvas: a client-sized surface of 0xFFRRGGBB pixels, the
// drawing primitives with their exact pixel rules, clipping to the client area
// minus the child-control rectangles, and dirty tiles for presentation.

#include "platform/Canvas.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <utility>

namespace {

constexpr std::uint32_t Opaque = 0xFF000000u;

// System colours by index. Only button face and window text are given
// defaults; the window backend overwrites them from the desktop's palette.
std::array<std::uint32_t, 256> MakeSystemColors() {
    std::array<std::uint32_t, 256> Table{};
    Table.fill(Opaque);
    Table[clWindowText & 0xFFu] = Opaque | 0x000000u;
    Table[clBtnFace & 0xFFu] = Opaque | 0xF0F0F0u;
    return Table;
}

std::array<std::uint32_t, 256> SystemColors = MakeSystemColors();

std::int64_t Abs64(std::int64_t V) {
    return V < 0 ? -V : V;
}

}  // namespace

std::uint32_t ColorToPixel(TColor Color) {
    if ((Color & 0xFF000000u) == clSystemColor) return SystemColors[Color & 0xFFu];
    // Any other top byte is ignored: the low three bytes are the colour.
    const std::uint32_t R = Color & 0xFFu;
    const std::uint32_t G = (Color >> 8) & 0xFFu;
    const std::uint32_t B = (Color >> 16) & 0xFFu;
    return Opaque | (R << 16) | (G << 8) | B;
}

TColor PixelToColor(std::uint32_t Pixel) {
    const std::uint32_t R = (Pixel >> 16) & 0xFFu;
    const std::uint32_t G = (Pixel >> 8) & 0xFFu;
    const std::uint32_t B = Pixel & 0xFFu;
    return (B << 16) | (G << 8) | R;
}

void SetSystemColor(int Index, std::uint32_t Pixel) {
    if (Index < 0 || Index >= static_cast<int>(SystemColors.size())) return;
    SystemColors[static_cast<std::size_t>(Index)] = Opaque | Pixel;
}

TCanvas::TCanvas(int ClientWidth, int ClientHeight, TColor EraseColor) : FEraseColor(EraseColor) {
    SetClientSize(ClientWidth, ClientHeight);
}

// ---------------------------------------------------------------------------
// Clipping and pixel writes

bool TCanvas::IsExcluded(int X, int Y) const {
    for (const TRect& R : FExcluded) {
        if (X >= R.Left && X < R.Right && Y >= R.Top && Y < R.Bottom) return true;
    }
    return false;
}

bool TCanvas::IsVisible(int X, int Y) const {
    return X >= 0 && X < FWidth && Y >= 0 && Y < FHeight && !IsExcluded(X, Y);
}

void TCanvas::WritePixel(int X, int Y, std::uint32_t Pixel) {
    const std::size_t Index = static_cast<std::size_t>(Y) * static_cast<std::size_t>(FStride) +
                              static_cast<std::size_t>(X);
    if (FPixels[Index] != Pixel) ListChanged(X, Y);
    FPixels[Index] = Pixel;
    MarkTile(X >> TileShift, Y);
}

void TCanvas::WriteSpan(int Y, int X0, int X1, std::uint32_t Pixel) {
    if (X0 >= X1) return;
    std::uint32_t* Row =
        FPixels.data() + static_cast<std::size_t>(Y) * static_cast<std::size_t>(FStride);
    if (!FChangedOverflow) ListChangedSpan(Y, X0, X1, Pixel);
    std::fill(Row + X0, Row + X1, Pixel);
    for (int TileX = X0 >> TileShift; TileX <= (X1 - 1) >> TileShift; ++TileX) {
        MarkTile(TileX, Y);
    }
}

void TCanvas::FillSpan(std::int64_t Y, std::int64_t X0, std::int64_t X1, std::uint32_t Pixel) {
    if (Y < 0 || Y >= FHeight) return;
    const int Row = static_cast<int>(Y);
    int X = static_cast<int>(std::clamp<std::int64_t>(X0, 0, FWidth));
    const int End = static_cast<int>(std::clamp<std::int64_t>(X1, 0, FWidth));

    // Walk the span from left to right: skip what an excluded rectangle
    // covers, write up to the next excluded rectangle that starts further on.
    while (X < End) {
        int PieceEnd = End;
        bool Covered = false;
        for (const TRect& R : FExcluded) {
            if (Row < R.Top || Row >= R.Bottom) continue;
            if (R.Left <= X && X < R.Right) {
                X = R.Right;
                Covered = true;
                break;
            }
            if (R.Left > X) PieceEnd = std::min(PieceEnd, R.Left);
        }
        if (Covered) continue;
        WriteSpan(Row, X, PieceEnd, Pixel);
        X = PieceEnd;
    }
}

// ---------------------------------------------------------------------------
// Dirty tiles

void TCanvas::MarkTile(int TileX, int TileY) {
    const std::size_t Index =
        static_cast<std::size_t>(TileY) * static_cast<std::size_t>(FTileCols) +
        static_cast<std::size_t>(TileX);
    if (FTileDirty[Index] != 0) return;
    FTileDirty[Index] = 1;
    FDirtyTiles.push_back(static_cast<std::uint32_t>(Index));
}

void TCanvas::ListChanged(int X, int Y) {
    if (FChangedOverflow) return;
    if (FChanged.size() >= MaxListedPixels) {
        GiveUpListing();
        return;
    }
    FChanged.push_back(TPoint{X, Y});
}

void TCanvas::ListChangedSpan(int Y, int X0, int X1, std::uint32_t Pixel) {
    if (static_cast<std::size_t>(X1 - X0) > MaxListedPixels - FChanged.size()) {
        GiveUpListing();
        return;
    }
    const std::uint32_t* Row =
        FPixels.data() + static_cast<std::size_t>(Y) * static_cast<std::size_t>(FStride);
    for (int X = X0; X < X1; ++X)
        if (Row[X] != Pixel) FChanged.push_back(TPoint{X, Y});
}

void TCanvas::GiveUpListing() {
    FChangedOverflow = true;
    FChanged.clear();
}

// An area changed as a whole: its pixels are not listed.
void TCanvas::MarkArea(int X0, int Y0, int X1, int Y1) {
    GiveUpListing();
    X0 = std::max(X0, 0);
    Y0 = std::max(Y0, 0);
    X1 = std::min(X1, FWidth);
    Y1 = std::min(Y1, FHeight);
    if (X0 >= X1 || Y0 >= Y1) return;
    for (int TileY = Y0; TileY < Y1; ++TileY) {
        for (int TileX = X0 >> TileShift; TileX <= (X1 - 1) >> TileShift; ++TileX) {
            MarkTile(TileX, TileY);
        }
    }
}

// Dirty tiles next to each other in a tile row make one rectangle; a
// rectangle continues downwards while the next tile row has a run with the
// same left and right ends.
std::vector<TRect> TCanvas::TakeDirtyRects() {
    FChanged.clear();
    FChangedOverflow = false;
    return TakeDirtyTiles();
}

void TCanvas::ForgetChanges() {
    for (const std::uint32_t Index : FDirtyTiles) FTileDirty[Index] = 0;
    FDirtyTiles.clear();
    FChanged.clear();
    FChangedOverflow = false;
}

std::vector<TRect> TCanvas::TakeDirtyTiles() {
    std::vector<TRect> Rects;
    if (FDirtyTiles.empty()) return Rects;
    if (FDirtyTiles.size() > FTileDirty.size() / 16) {
        // Many tiles, after a large primitive: reading the flags in order is
        // cheaper than sorting the list.
        FDirtyTiles.clear();
        for (std::size_t Index = 0; Index < FTileDirty.size(); ++Index)
            if (FTileDirty[Index] != 0) FDirtyTiles.push_back(static_cast<std::uint32_t>(Index));
    } else {
        std::sort(FDirtyTiles.begin(), FDirtyTiles.end());
    }

    std::vector<std::size_t> Open;  // rectangles ending at the previous tile row, left to right
    std::vector<std::size_t> NextOpen;
    std::size_t OpenPos = 0;
    int CurrentRow = -1;

    std::size_t i = 0;
    while (i < FDirtyTiles.size()) {
        const std::uint32_t First = FDirtyTiles[i];
        const int TileY = static_cast<int>(First / static_cast<std::uint32_t>(FTileCols));
        const int TileX0 = static_cast<int>(First % static_cast<std::uint32_t>(FTileCols));
        int TileX1 = TileX0 + 1;
        ++i;
        while (i < FDirtyTiles.size() && FDirtyTiles[i] == FDirtyTiles[i - 1] + 1 &&
               TileX1 < FTileCols) {
            ++TileX1;
            ++i;
        }

        if (TileY != CurrentRow) {
            Open.swap(NextOpen);
            NextOpen.clear();
            OpenPos = 0;
            CurrentRow = TileY;
        }
        const TRect Run{TileX0 * TileWidth, TileY, std::min(TileX1 * TileWidth, FWidth), TileY + 1};
        while (OpenPos < Open.size() && Rects[Open[OpenPos]].Left < Run.Left) ++OpenPos;
        if (OpenPos < Open.size()) {
            TRect& Above = Rects[Open[OpenPos]];
            if (Above.Left == Run.Left && Above.Right == Run.Right && Above.Bottom == Run.Top) {
                Above.Bottom = Run.Bottom;
                NextOpen.push_back(Open[OpenPos]);
                continue;
            }
        }
        Rects.push_back(Run);
        NextOpen.push_back(Rects.size() - 1);
    }

    for (const std::uint32_t Index : FDirtyTiles) FTileDirty[Index] = 0;
    FDirtyTiles.clear();
    return Rects;
}

// ---------------------------------------------------------------------------
// Surface management

// Everything the new size needs is made before anything of the old one is
// given up, so that a size the memory cannot hold (std::bad_alloc) or the
// canvas cannot address (std::length_error) leaves the canvas as it was.
void TCanvas::SetClientSize(int ClientWidth, int ClientHeight) {
    const int NewWidth = std::max(ClientWidth, 0);
    const int NewHeight = std::max(ClientHeight, 0);
    if (NewWidth == FWidth && NewHeight == FHeight) return;

    const std::uint64_t Count =
        static_cast<std::uint64_t>(NewWidth) * static_cast<std::uint64_t>(NewHeight);
    const int NewCols =
        static_cast<int>((static_cast<std::int64_t>(NewWidth) + TileWidth - 1) / TileWidth);
    const std::uint64_t Tiles =
        static_cast<std::uint64_t>(NewCols) * static_cast<std::uint64_t>(NewHeight);
    if (Count > FPixels.max_size() || Tiles > FTileDirty.max_size() ||
        Tiles > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("the canvas cannot be that large");

    // The part both sizes share keeps its pixels; the rest is new and erased.
    std::vector<std::uint32_t> Pixels(static_cast<std::size_t>(Count), ColorToPixel(FEraseColor));
    const int KeepWidth = std::min(FWidth, NewWidth);
    const int KeepHeight = std::min(FHeight, NewHeight);
    for (int Y = 0; Y < KeepHeight; ++Y) {
        const std::uint32_t* From =
            FPixels.data() + static_cast<std::size_t>(Y) * static_cast<std::size_t>(FStride);
        std::copy(From, From + KeepWidth,
                  Pixels.data() + static_cast<std::size_t>(Y) * static_cast<std::size_t>(NewWidth));
    }
    std::vector<std::uint8_t> TileDirty(static_cast<std::size_t>(Tiles), 0);
    // Room for every tile: marking one never allocates.
    std::vector<std::uint32_t> DirtyTiles;
    DirtyTiles.reserve(static_cast<std::size_t>(Tiles));

    // From here on nothing can fail. Tiles keep their coordinates, so the
    // dirty tiles that are still on the surface stay dirty.
    const int OldWidth = FWidth;
    const int OldHeight = FHeight;
    const int OldCols = FTileCols;
    FPixels.swap(Pixels);
    FTileDirty.swap(TileDirty);
    FDirtyTiles.swap(DirtyTiles);
    const std::vector<std::uint32_t>& OldDirty = DirtyTiles;
    FExcludedChanged = true;
    FTileCols = NewCols;
    FTileRows = NewHeight;
    // The new strips are not listed pixel by pixel.
    GiveUpListing();
    FWidth = NewWidth;
    FHeight = NewHeight;
    FStride = NewWidth;
    for (const std::uint32_t Index : OldDirty) {
        const int TileX = static_cast<int>(Index % static_cast<std::uint32_t>(OldCols));
        const int TileY = static_cast<int>(Index / static_cast<std::uint32_t>(OldCols));
        if (TileX < FTileCols && TileY < FTileRows) MarkTile(TileX, TileY);
    }

    MarkArea(OldWidth, 0, NewWidth, NewHeight);   // the strip on the right
    MarkArea(0, OldHeight, NewWidth, NewHeight);  // the strip at the bottom
}

// The erase covers the whole surface, the parts under child controls included,
// so that whatever a control uncovers later shows the erase colour.
void TCanvas::EraseAll() {
    std::fill(FPixels.begin(), FPixels.end(), ColorToPixel(FEraseColor));
    MarkArea(0, 0, FWidth, FHeight);
    FExcludedChanged = true;
}

void TCanvas::SetExcludedRects(std::vector<TRect> Rects) {
    FExcluded.clear();
    FExcludedChanged = true;
    for (const TRect& R : Rects) {
        if (R.Left < R.Right && R.Top < R.Bottom) FExcluded.push_back(R);
    }
}

// ---------------------------------------------------------------------------
// Drawing

// The rectangle covers columns [X1, X2) and rows [Y1, Y2), after swapping the
// ends of a side given the wrong way round. Its border pixels (columns X1 and
// X2 - 1, rows Y1 and Y2 - 1) take the pen colour, the pixels inside them the
// brush colour when the brush is solid. A side of length 0 draws nothing; of
// length 1 or 2 the rectangle is all border.
void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2) {
    if (X2 < X1) std::swap(X1, X2);
    if (Y2 < Y1) std::swap(Y1, Y2);
    if (X1 == X2 || Y1 == Y2) return;

    const std::uint32_t PenPixel = ColorToPixel(Pen.Color);
    const std::uint32_t BrushPixel = ColorToPixel(Brush.Color);
    const bool Fill = Brush.Style == bsSolid;
    const std::int64_t Left = X1;
    const std::int64_t Right = X2;  // exclusive
    const std::int64_t Top = Y1;
    const std::int64_t Bottom = Y2;  // exclusive
    const std::int64_t FirstRow = std::max<std::int64_t>(Top, 0);
    const std::int64_t EndRow = std::min<std::int64_t>(Bottom, FHeight);

    for (std::int64_t Y = FirstRow; Y < EndRow; ++Y) {
        if (Y == Top || Y == Bottom - 1) {
            FillSpan(Y, Left, Right, PenPixel);
            continue;
        }
        FillSpan(Y, Left, Left + 1, PenPixel);
        if (Fill) FillSpan(Y, Left + 1, Right - 1, BrushPixel);
        FillSpan(Y, Right - 1, Right, PenPixel);
    }
}

void TCanvas::MoveTo(int X, int Y) {
    FPenPos = TPoint{X, Y};
}

void TCanvas::LineTo(int X, int Y) {
    const TPoint From = FPenPos;
    FPenPos = TPoint{X, Y};
    DrawLine(From, FPenPos, ColorToPixel(Pen.Color));
}

// The line takes one pixel per step along its major axis, the axis of the
// larger difference (x when both are equal), N = max(|dx|, |dy|) pixels in
// all, the end point left out. At step i the minor coordinate is offset from
// the start by i * M / N rounded to the nearest integer, M being the minor
// difference; an exact half rounds towards the start. Successive offsets
// differ by at most one, so the pixels touch at a side or a corner.
//
// The steps whose major coordinate lies off the surface are skipped without
// being walked, so the work is bounded by the surface size; the pixels drawn
// are exactly those of the unclipped line.
void TCanvas::DrawLine(TPoint From, TPoint To, std::uint32_t Pixel) {
    const std::int64_t Dx = static_cast<std::int64_t>(To.X) - From.X;
    const std::int64_t Dy = static_cast<std::int64_t>(To.Y) - From.Y;
    const bool XMajor = Abs64(Dx) >= Abs64(Dy);
    const std::int64_t N = XMajor ? Abs64(Dx) : Abs64(Dy);
    const std::int64_t M = XMajor ? Abs64(Dy) : Abs64(Dx);
    if (N == 0) return;

    const std::int64_t Major0 = XMajor ? From.X : From.Y;
    const std::int64_t Minor0 = XMajor ? From.Y : From.X;
    const std::int64_t MajorStep = (XMajor ? Dx : Dy) < 0 ? -1 : 1;
    const std::int64_t MinorStep = (XMajor ? Dy : Dx) < 0 ? -1 : 1;
    const std::int64_t MajorExtent = XMajor ? FWidth : FHeight;
    const std::int64_t MinorExtent = XMajor ? FHeight : FWidth;

    // Steps [First, Last) put the major coordinate inside [0, MajorExtent).
    std::int64_t First = 0;
    std::int64_t Last = N;
    if (MajorStep > 0) {
        First = std::max<std::int64_t>(First, -Major0);
        Last = std::min<std::int64_t>(Last, MajorExtent - Major0);
    } else {
        First = std::max<std::int64_t>(First, Major0 - MajorExtent + 1);
        Last = std::min<std::int64_t>(Last, Major0 + 1);
    }
    if (First >= Last) return;

    // i * M = Q * N + R with 0 <= R < N; the offset is Q, plus one when R is
    // past the half. Both factors are below 2^32, so the product fits.
    const std::uint64_t Product = static_cast<std::uint64_t>(First) * static_cast<std::uint64_t>(M);
    std::int64_t Q = static_cast<std::int64_t>(Product / static_cast<std::uint64_t>(N));
    std::int64_t R = static_cast<std::int64_t>(Product % static_cast<std::uint64_t>(N));

    for (std::int64_t i = First; i < Last; ++i) {
        const std::int64_t Major = Major0 + MajorStep * i;
        const std::int64_t Minor = Minor0 + MinorStep * (Q + (2 * R > N ? 1 : 0));
        if (Minor >= 0 && Minor < MinorExtent) {
            const int X = static_cast<int>(XMajor ? Major : Minor);
            const int Y = static_cast<int>(XMajor ? Minor : Major);
            if (!IsExcluded(X, Y)) WritePixel(X, Y, Pixel);
        }
        R += M;
        if (R >= N) {
            R -= N;
            ++Q;
        }
    }
}

// Scanline fill. A pixel can be filled when it is on the surface, outside the
// excluded rectangles, not yet visited, and not of the border colour (border
// mode) or of the given colour (surface mode). The visited map starts with the
// excluded rectangles set, so they block the fill like a border. Pixels are
// painted with the brush; a clear brush paints nothing.
void TCanvas::FloodFill(int X, int Y, TColor Color, TFillStyle FillStyle) {
    if (!IsVisible(X, Y) || Brush.Style != bsSolid) return;

    const std::uint32_t Target = ColorToPixel(Color);
    const std::uint32_t BrushPixel = ColorToPixel(Brush.Color);
    const bool Border = FillStyle == fsBorder;
    const std::size_t Width = static_cast<std::size_t>(FWidth);

    std::vector<std::uint8_t> Visited(Width * static_cast<std::size_t>(FHeight), 0);
    for (const TRect& R : FExcluded) {
        const int Left = std::max(R.Left, 0);
        const int Right = std::min(R.Right, FWidth);
        for (int Row = std::max(R.Top, 0); Row < std::min(R.Bottom, FHeight) && Left < Right;
             ++Row) {
            std::fill_n(Visited.begin() + static_cast<std::ptrdiff_t>(Row * Width + Left),
                        Right - Left, 1);
        }
    }

    const auto Fillable = [&](int PX, int PY) {
        const std::size_t Index =
            static_cast<std::size_t>(PY) * Width + static_cast<std::size_t>(PX);
        if (Visited[Index] != 0) return false;
        const std::uint32_t P = FPixels[Index];
        return Border ? P != Target : P == Target;
    };

    std::vector<TPoint> Seeds;
    Seeds.push_back(TPoint{X, Y});
    while (!Seeds.empty()) {
        const TPoint Seed = Seeds.back();
        Seeds.pop_back();
        if (!Fillable(Seed.X, Seed.Y)) continue;

        int Left = Seed.X;
        int Right = Seed.X + 1;  // exclusive
        while (Left > 0 && Fillable(Left - 1, Seed.Y)) --Left;
        while (Right < FWidth && Fillable(Right, Seed.Y)) ++Right;
        std::fill_n(Visited.begin() + static_cast<std::ptrdiff_t>(
                                          static_cast<std::size_t>(Seed.Y) * Width + Left),
                    Right - Left, 1);
        WriteSpan(Seed.Y, Left, Right, BrushPixel);

        // One seed for each run of fillable pixels above and below the span.
        for (const int Row : {Seed.Y - 1, Seed.Y + 1}) {
            if (Row < 0 || Row >= FHeight) continue;
            bool InRun = false;
            for (int PX = Left; PX < Right; ++PX) {
                const bool Can = Fillable(PX, Row);
                if (Can && !InRun) Seeds.push_back(TPoint{PX, Row});
                InRun = Can;
            }
        }
    }
}

void TCanvas::SetPixel(int X, int Y, TColor Color) {
    if (!IsVisible(X, Y)) return;
    const std::uint32_t Pixel = ColorToPixel(Color);
    std::uint32_t& Slot = FPixels[static_cast<std::size_t>(Y) * static_cast<std::size_t>(FStride) +
                                  static_cast<std::size_t>(X)];
    if (Slot == Pixel) return;  // unchanged: nothing to present
    Slot = Pixel;
    MarkTile(X >> TileShift, Y);
    ListChanged(X, Y);
}

// Two passes over the writes: the first finds each pixel's offset and starts
// fetching its pixel and its tile's dirty flag; the second sets the pixels in
// order, exactly as SetPixel would, by then mostly from the cache.
void TCanvas::SetPixels(const std::vector<TPixelWrite>& Writes) {
    FWriteOffsets.resize(Writes.size());
    for (std::size_t I = 0; I < Writes.size(); ++I) {
        const TPixelWrite& W = Writes[I];
        if (!IsVisible(W.X, W.Y)) {
            FWriteOffsets[I] = NotVisible;
            continue;
        }
        const std::size_t Row = static_cast<std::size_t>(W.Y);
        const std::size_t Offset =
            Row * static_cast<std::size_t>(FStride) + static_cast<std::size_t>(W.X);
        FWriteOffsets[I] = Offset;
        __builtin_prefetch(FPixels.data() + Offset, 1);
        __builtin_prefetch(FTileDirty.data() + Row * static_cast<std::size_t>(FTileCols) +
                               static_cast<std::size_t>(W.X >> TileShift),
                           1);
    }
    for (std::size_t I = 0; I < Writes.size(); ++I) {
        const std::size_t Offset = FWriteOffsets[I];
        if (Offset == NotVisible) continue;
        const TPixelWrite& W = Writes[I];
        const std::uint32_t Pixel = ColorToPixel(W.Color);
        std::uint32_t& Slot = FPixels[Offset];
        if (Slot == Pixel) continue;  // unchanged: nothing to present
        Slot = Pixel;
        MarkTile(W.X >> TileShift, W.Y);
        ListChanged(W.X, W.Y);
    }
}

TColor TCanvas::GetPixel(int X, int Y) const {
    if (!IsVisible(X, Y)) return 0xFFFFFFFFu;
    return PixelToColor(FPixels[static_cast<std::size_t>(Y) * static_cast<std::size_t>(FStride) +
                                static_cast<std::size_t>(X)]);
}
