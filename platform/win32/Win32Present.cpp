// The presentation of a form window: the canvas's pixels kept in a DIB
// section at the window's device pixels, and one blit a frame. A frame's
// damage (up to thousands of small rectangles of scattered samples) becomes
// one clip region of a few banded rectangles and one BitBlt of its bounds.
// Above 96 DPI the surface holds the canvas already scaled, by one rule for
// every frame: canvas pixel C covers device pixels round(C * Scale) up to
// round((C + 1) * Scale), so the canvas fills the client area's device
// pixels exactly, its last row and column included, and the blit itself
// copies without stretching. (A StretchBlt of the whole surface stretches at
// the ratio of the sizes, 1068/854 across and 751/601 down at 120 DPI, not at
// the scale the client area and the buttons are rounded by, and leaves to the
// system how a stretch through a clip region is cut up.)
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
    FWidth = FHeight = FDeviceWidth = FDeviceHeight = 0;
    FColumns.clear();
    FRows.clear();
}

bool TWin32Surface::Fit(const TCanvas& Canvas, double Scale) {
    const int Width = Canvas.ClientWidth(), Height = Canvas.ClientHeight();
    if (FBits && Width == FWidth && Height == FHeight && Scale == FScale) return false;
    Release();
    if (Width <= 0 || Height <= 0 || !(Scale > 0)) return false;
    // Where each canvas column and row starts in device pixels, and where the
    // last one ends: the client area's size in device pixels.
    std::vector<int> Columns(static_cast<std::size_t>(Width) + 1),
        Rows(static_cast<std::size_t>(Height) + 1);
    for (int X = 0; X <= Width; ++X) Columns[static_cast<std::size_t>(X)] = Device(X, Scale);
    for (int Y = 0; Y <= Height; ++Y) Rows[static_cast<std::size_t>(Y)] = Device(Y, Scale);
    const int DeviceWidth = Columns.back(), DeviceHeight = Rows.back();
    if (DeviceWidth <= 0 || DeviceHeight <= 0) return false;
    BITMAPINFO Info{};
    Info.bmiHeader.biSize = sizeof(Info.bmiHeader);
    Info.bmiHeader.biWidth = DeviceWidth;
    Info.bmiHeader.biHeight = -DeviceHeight;  // top-down: rows in the canvas's order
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
    FDeviceWidth = DeviceWidth;
    FDeviceHeight = DeviceHeight;
    FScale = Scale;
    FColumns = std::move(Columns);
    FRows = std::move(Rows);
    CopyFrom(Canvas, TRect{0, 0, Width, Height});
    return true;
}

TRect TWin32Surface::ToDevice(const TRect& R) const {
    return TRect{FColumns[static_cast<std::size_t>(R.Left)], FRows[static_cast<std::size_t>(R.Top)],
                 FColumns[static_cast<std::size_t>(R.Right)],
                 FRows[static_cast<std::size_t>(R.Bottom)]};
}

// The canvas pixels of R into the surface: each canvas pixel the block of
// device pixels FColumns and FRows give it. The first device row of a canvas
// row is made pixel by pixel, the others of its block copied from it; at 96
// DPI every row is a plain copy.
void TWin32Surface::CopyFrom(const TCanvas& Canvas, const TRect& Rect) {
    const TRect R{std::max(Rect.Left, 0), std::max(Rect.Top, 0), std::min(Rect.Right, FWidth),
                  std::min(Rect.Bottom, FHeight)};
    if (R.Left >= R.Right || R.Top >= R.Bottom) return;
    const TRect D = ToDevice(R);
    if (D.Left >= D.Right) return;
    const bool Plain = D.Right - D.Left == R.Right - R.Left;
    const std::size_t Bytes = static_cast<std::size_t>(D.Right - D.Left) * sizeof(std::uint32_t);
    for (int Y = R.Top; Y < R.Bottom; ++Y) {
        const int First = FRows[static_cast<std::size_t>(Y)];
        const int End = FRows[static_cast<std::size_t>(Y) + 1];
        if (First >= End) continue;
        const std::uint32_t* From =
            Canvas.Bits() + static_cast<std::ptrdiff_t>(Y) * Canvas.Stride();
        std::uint32_t* Row = FBits + static_cast<std::ptrdiff_t>(First) * FDeviceWidth;
        if (Plain) {
            std::memcpy(Row + D.Left, From + R.Left, Bytes);
        } else {
            for (int X = R.Left; X < R.Right; ++X) {
                const std::uint32_t Pixel = From[X];
                const int Stop = FColumns[static_cast<std::size_t>(X) + 1];
                for (int DX = FColumns[static_cast<std::size_t>(X)]; DX < Stop; ++DX)
                    Row[DX] = Pixel;
            }
        }
        for (int DY = First + 1; DY < End; ++DY)
            std::memcpy(FBits + static_cast<std::ptrdiff_t>(DY) * FDeviceWidth + D.Left,
                        Row + D.Left, Bytes);
    }
}

void TWin32Surface::Present(HDC Dc, const TCanvas& Canvas, const TDamage& Damage, double Scale) {
    // What the system may still be drawing from the surface is done first.
    GdiFlush();
    const bool Afresh = Fit(Canvas, Scale);
    if (!FBits) return;
    const TRect Whole{0, 0, FWidth, FHeight};
    if (Damage.Whole || Afresh) {
        if (!Afresh) CopyFrom(Canvas, Whole);
        Blit(Dc, ToDevice(Whole), nullptr);
        return;
    }
    if (Damage.Rects.empty()) return;
    for (const TRect& R : Damage.Rects) CopyFrom(Canvas, R);
    const TRect Bounds{std::max(Damage.Bounds.Left, 0), std::max(Damage.Bounds.Top, 0),
                       std::min(Damage.Bounds.Right, FWidth),
                       std::min(Damage.Bounds.Bottom, FHeight)};
    if (Bounds.Left >= Bounds.Right || Bounds.Top >= Bounds.Bottom) return;
    if (Damage.Rects.size() == 1) {
        Blit(Dc, ToDevice(Bounds), nullptr);
        return;
    }
    const std::vector<TRect> Clip = BandedRects(Damage.Rects, Bounds, MaxClipRects);
    Blit(Dc, ToDevice(Bounds), Clip.size() > 1 ? &Clip : nullptr);
}

void TWin32Surface::Repaint(HDC Dc, const TCanvas& Canvas, const RECT& Device, double Scale) {
    GdiFlush();
    Fit(Canvas, Scale);
    if (!FBits) return;
    Blit(Dc,
         TRect{static_cast<int>(Device.left), static_cast<int>(Device.top),
               static_cast<int>(Device.right), static_cast<int>(Device.bottom)},
         nullptr);
}

// One BitBlt of the device rectangle Rect from the surface, which holds the
// canvas scaled already; through the clip region of Rects (canvas pixels,
// each taken to the device pixels its canvas pixels cover) when given.
void TWin32Surface::Blit(HDC Dc, const TRect& Rect, const std::vector<TRect>* Rects) {
    const TRect B{std::max(Rect.Left, 0), std::max(Rect.Top, 0), std::min(Rect.Right, FDeviceWidth),
                  std::min(Rect.Bottom, FDeviceHeight)};
    if (B.Left >= B.Right || B.Top >= B.Bottom) return;
    HRGN Clip = nullptr;
    if (Rects) {
        FRegionData.assign(sizeof(RGNDATAHEADER) + Rects->size() * sizeof(RECT), 0);
        auto* Data = reinterpret_cast<RGNDATA*>(FRegionData.data());
        auto* Out = reinterpret_cast<RECT*>(Data->Buffer);
        DWORD Count = 0;
        for (const TRect& R : *Rects) {
            const TRect C{std::max(R.Left, 0), std::max(R.Top, 0), std::min(R.Right, FWidth),
                          std::min(R.Bottom, FHeight)};
            if (C.Left >= C.Right || C.Top >= C.Bottom) continue;
            const TRect D = ToDevice(C);
            if (D.Left >= D.Right || D.Top >= D.Bottom) continue;
            Out[Count++] = RECT{D.Left, D.Top, D.Right, D.Bottom};
        }
        Data->rdh.dwSize = sizeof(RGNDATAHEADER);
        Data->rdh.iType = RDH_RECTANGLES;
        Data->rdh.nCount = Count;
        Data->rdh.nRgnSize = Count * sizeof(RECT);
        Data->rdh.rcBound = RECT{B.Left, B.Top, B.Right, B.Bottom};
        Clip = ExtCreateRegion(nullptr, static_cast<DWORD>(FRegionData.size()), Data);
        if (Clip) ExtSelectClipRgn(Dc, Clip, RGN_AND);
    }
    BitBlt(Dc, B.Left, B.Top, B.Right - B.Left, B.Bottom - B.Top, FDc, B.Left, B.Top, SRCCOPY);
    if (Clip) {
        SelectClipRgn(Dc, nullptr);
        DeleteObject(Clip);
    }
}

}  // namespace win32
