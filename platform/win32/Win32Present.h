// How a form window shows its canvas: a copy of the canvas at the window's
// device pixels in a DIB section selected into a memory DC, brought up to
// date with the damaged rectangles of each frame (each canvas pixel copied to
// its block of device pixels), and one blit a frame from it to the window,
// clipped to a few rectangles around the damage.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "platform/Canvas.h"
#include "platform/Types.h"
#include "platform/forms/Damage.h"

namespace win32 {

class TWin32Surface {
public:
    TWin32Surface() = default;
    ~TWin32Surface();
    TWin32Surface(const TWin32Surface&) = delete;
    TWin32Surface& operator=(const TWin32Surface&) = delete;

    // Copies the frame's damage of Canvas into the surface and blits it to
    // Dc at Scale device pixels per client pixel.
    void Present(HDC Dc, const TCanvas& Canvas, const TDamage& Damage, double Scale);
    // Blits what the surface holds within the device rectangle Device (the
    // part of the client area the system asks back); a surface that does not
    // match the canvas is made afresh from it first.
    void Repaint(HDC Dc, const TCanvas& Canvas, const RECT& Device, double Scale);

private:
    // Makes the surface the canvas's size at Scale; true when it was made
    // afresh (and then holds the whole canvas).
    bool Fit(const TCanvas& Canvas, double Scale);
    void CopyFrom(const TCanvas& Canvas, const TRect& R);
    // The device pixels that the canvas pixels of R (within the canvas) cover.
    TRect ToDevice(const TRect& R) const;
    // One BitBlt of the device rectangle Bounds, through the clip region of
    // Rects (canvas pixels) when given.
    void Blit(HDC Dc, const TRect& Bounds, const std::vector<TRect>* Rects);
    void Release();

    HDC FDc = nullptr;
    HBITMAP FBitmap = nullptr;
    HGDIOBJ FOldBitmap = nullptr;
    std::uint32_t* FBits = nullptr;
    int FWidth = 0;  // the canvas's size
    int FHeight = 0;
    int FDeviceWidth = 0;  // the surface's: the canvas's at FScale
    int FDeviceHeight = 0;
    double FScale = 1;
    // Canvas column X covers device columns FColumns[X] to FColumns[X + 1] - 1,
    // round(X * FScale) to round((X + 1) * FScale) - 1; rows alike.
    std::vector<int> FColumns, FRows;
    std::vector<unsigned char> FRegionData;  // kept for the next frame's region
};

}  // namespace win32
