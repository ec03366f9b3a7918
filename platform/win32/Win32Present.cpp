// The presentation of a form window: the canvas's pixels kept in a DIB
// section, and one blit a frame. A frame's damage (up to thousands of small
// rectangles of scattered samples) becomes one clip region of a few banded
// rectangles and one BitBlt of its bounds; above 96 DPI one StretchBlt of the whole surface through
// that region, so that the mapping from canvas pixels to device pixels is the same in every frame
// and no rectangle's rounded edges can leave a seam or make one canvas pixel larger than its
// neighbour.
#include "platform/win32/Win32Present.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace win32 {

namespace {

// The most rectangles of a frame's clip region. Making a region costs more
// than in proportion to its rectangles (wine's grows with their square), and a
// frame of scattered samples has thousands: they are banded into at most
// these, which cover a little more than the damage.
constexpr std::size_t MaxClipRects = 32;

int Device(int Client, double Scale) {
    return static_cast<int>(std::lround(Client * Scale));
}

}  // namespace

TWin32Surface::~TWin32Surface() {
    Release();
}

void TWin32Surface::Release() {
    if (FDc) {
        if (FOldBitmap) SelectObject(FDc, FOldBitmap);
        DeleteDC(FDc);
    }
    if (FBitmap) DeleteObject(FBitmap);
    FDc = nullptr;
    FBitmap = nullptr;
    FOldBitmap = nullptr;
    FBits = nullptr;
    FWidth = FHeight = 0;
}

bool TWin32Surface::Fit(const TCanvas& Canvas) {
    const int Width = Canvas.ClientWidth(), Height = Canvas.ClientHeight();
    if (FBits && Width == FWidth && Height == FHeight) return false;
    Release();
    if (Width <= 0 || Height <= 0) return false;
    BITMAPINFO Info{};
    Info.bmiHeader.biSize = sizeof(Info.bmiHeader);
    Info.bmiHeader.biWidth = Width;
    Info.bmiHeader.biHeight = -Height;  // top-down: rows in the canvas's order
    Info.bmiHeader.biPlanes = 1;
    Info.bmiHeader.biBitCount = 32;
    Info.bmiHeader.biCompression = BI_RGB;
    void* Bits = nullptr;
    FBitmap = CreateDIBSection(nullptr, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
    FDc = FBitmap ? CreateCompatibleDC(nullptr) : nullptr;
    if (!FBitmap || !FDc || !Bits) {
        Release();
        return false;
    }
    FOldBitmap = SelectObject(FDc, FBitmap);
    FBits = static_cast<std::uint32_t*>(Bits);
    FWidth = Width;
    FHeight = Height;
    CopyFrom(Canvas, TRect{0, 0, Width, Height});
    return true;
}

// The rows of R, from the canvas's rows (Stride apart) to the surface's.
void TWin32Surface::CopyFrom(const TCanvas& Canvas, const TRect& Rect) {
    const TRect R{std::max(Rect.Left, 0), std::max(Rect.Top, 0), std::min(Rect.Right, FWidth),
                  std::min(Rect.Bottom, FHeight)};
    if (R.Left >= R.Right || R.Top >= R.Bottom) return;
    const std::size_t Bytes = static_cast<std::size_t>(R.Right - R.Left) * sizeof(std::uint32_t);
    for (int Y = R.Top; Y < R.Bottom; ++Y)
        std::memcpy(FBits + static_cast<std::ptrdiff_t>(Y) * FWidth + R.Left,
                    Canvas.Bits() + static_cast<std::ptrdiff_t>(Y) * Canvas.Stride() + R.Left,
                    Bytes);
}

void TWin32Surface::Present(HDC Dc, const TCanvas& Canvas, const TDamage& Damage, double Scale) {
    // What the system may still be drawing from the surface is done first.
    GdiFlush();
    const bool Afresh = Fit(Canvas);
    if (!FBits) return;
    const TRect Whole{0, 0, FWidth, FHeight};
    if (Damage.Whole || Afresh) {
        if (!Afresh) CopyFrom(Canvas, Whole);
        Blit(Dc, Whole, nullptr, Scale);
        return;
    }
    if (Damage.Rects.empty()) return;
    for (const TRect& R : Damage.Rects) CopyFrom(Canvas, R);
    if (Damage.Rects.size() == 1) {
        Blit(Dc, Damage.Bounds, nullptr, Scale);
        return;
    }
    const std::vector<TRect> Clip = BandedRects(Damage.Rects, Damage.Bounds, MaxClipRects);
    Blit(Dc, Damage.Bounds, Clip.size() > 1 ? &Clip : nullptr, Scale);
}

void TWin32Surface::Repaint(HDC Dc, const TCanvas& Canvas, const RECT& Device, double Scale) {
    GdiFlush();
    Fit(Canvas);
    if (!FBits) return;
    if (Scale == 1) {
        const TRect R{static_cast<int>(Device.left), static_cast<int>(Device.top),
                      static_cast<int>(Device.right), static_cast<int>(Device.bottom)};
        Blit(Dc, R, nullptr, Scale);
    } else {
        // The paint's own clipping keeps it to what the system asked for.
        Blit(Dc, TRect{0, 0, FWidth, FHeight}, nullptr, Scale);
    }
}

void TWin32Surface::Blit(HDC Dc, const TRect& Rect, const std::vector<TRect>* Rects, double Scale) {
    const TRect B{std::max(Rect.Left, 0), std::max(Rect.Top, 0), std::min(Rect.Right, FWidth),
                  std::min(Rect.Bottom, FHeight)};
    if (B.Left >= B.Right || B.Top >= B.Bottom) return;
    // Scaled, each rectangle of the clip grows by a device pixel on every
    // side, so that it surely covers every device pixel the stretch gives its
    // canvas pixels; what the growth adds is drawn from the surface too,
    // which holds the same pixels as the window there.
    const int Grow = Scale == 1 ? 0 : 1;
    HRGN Clip = nullptr;
    if (Rects || Scale != 1) {
        const std::vector<TRect> One{B};
        const std::vector<TRect>& List = Rects ? *Rects : One;
        FRegionData.assign(sizeof(RGNDATAHEADER) + List.size() * sizeof(RECT), 0);
        auto* Data = reinterpret_cast<RGNDATA*>(FRegionData.data());
        auto* Out = reinterpret_cast<RECT*>(Data->Buffer);
        DWORD Count = 0;
        for (const TRect& R : List) {
            RECT D{Device(R.Left, Scale) - Grow, Device(R.Top, Scale) - Grow,
                   Device(R.Right, Scale) + Grow, Device(R.Bottom, Scale) + Grow};
            if (D.left >= D.right || D.top >= D.bottom) continue;
            Out[Count++] = D;
        }
        Data->rdh.dwSize = sizeof(RGNDATAHEADER);
        Data->rdh.iType = RDH_RECTANGLES;
        Data->rdh.nCount = Count;
        Data->rdh.nRgnSize = Count * sizeof(RECT);
        Data->rdh.rcBound = RECT{Device(B.Left, Scale) - Grow, Device(B.Top, Scale) - Grow,
                                 Device(B.Right, Scale) + Grow, Device(B.Bottom, Scale) + Grow};
        Clip = ExtCreateRegion(nullptr, static_cast<DWORD>(FRegionData.size()), Data);
        if (Clip) ExtSelectClipRgn(Dc, Clip, RGN_AND);
    }
    if (Scale == 1) {
        BitBlt(Dc, B.Left, B.Top, B.Right - B.Left, B.Bottom - B.Top, FDc, B.Left, B.Top, SRCCOPY);
    } else {
        SetStretchBltMode(Dc, COLORONCOLOR);
        StretchBlt(Dc, 0, 0, Device(FWidth, Scale), Device(FHeight, Scale), FDc, 0, 0, FWidth,
                   FHeight, SRCCOPY);
    }
    if (Clip) {
        SelectClipRgn(Dc, nullptr);
        DeleteObject(Clip);
    }
}

}  // namespace win32
