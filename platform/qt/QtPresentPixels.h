// Presenting single changed pixels. On X11 the X server draws them itself,
// grouped by colour, on the connection Qt already has, and the window's
// backing store is kept in step, so that what Qt shows on an expose is the
// canvas too: a frame of scattered samples then costs the protocol and the
// server a few bytes a pixel instead of a copy of everything between them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Canvas.h"
#include "platform/Types.h"

class QImage;

struct xcb_connection_t;

// How a frame of scattered changes reaches the X server.
enum class TPixelRequest {
    Points,      // PolyPoint, one request a colour (one canvas pixel, one device pixel)
    Rectangles,  // PolyFillRectangle, one request a colour (a square of Scale device pixels)
    Images,      // PutImage of each rectangle of canvas pixels (Scale 1 only)
};

class TXcbPixels {
public:
    // For the X window Window of this application's connection; nullptr
    // unless the application runs on X11 and the window's visual takes
    // 0xRRGGBB pixel values as they are (24-bit true colour or 32-bit with
    // those masks), so that a canvas pixel is the value to draw.
    static std::unique_ptr<TXcbPixels> Create(std::uint32_t Window);
    ~TXcbPixels();
    TXcbPixels(const TXcbPixels&) = delete;
    TXcbPixels& operator=(const TXcbPixels&) = delete;

    std::uint32_t Window() const { return FWindow; }
    // Whether canvas rows are the server's image rows as they are (for Images).
    bool ImagesFit() const { return FImagesFit; }

    // Draws the canvas pixels at Pixels (canvas coordinates, inside the
    // canvas and inside Image at Scale device pixels each) into the window
    // and into Image, the window's backing store: each one a square of Scale
    // by Scale device pixels. With Images the pixels' tiles of 32 canvas
    // pixels are sent instead, from the canvas. Nothing is waited for: the
    // requests are flushed and no reply or event comes back.
    void Draw(const TCanvas& Canvas, const std::vector<TPoint>& Pixels, QImage& Image, int Scale,
              TPixelRequest Request);

private:
    struct TGroup;
    TXcbPixels() = default;
    TGroup& GroupOf(std::uint32_t Pixel);
    void SendPoints(TGroup& Group);
    void SendRectangles(TGroup& Group);
    void SendImages(const TCanvas& Canvas, const std::vector<TRect>& Rects);

    xcb_connection_t* FConnection = nullptr;
    std::uint32_t FWindow = 0;
    std::uint32_t FGc = 0;
    std::uint32_t FPixelMask = 0xFFFFFF;  // the bits of a pixel value the visual has
    std::uint8_t FDepth = 24;
    bool FImagesFit = false;  // whether 0xFFRRGGBB rows are the server's Z-pixmap rows
    std::size_t FMaxRequestBytes = 0;
    // The pixels of one frame by colour, kept from frame to frame.
    std::vector<TGroup> FGroups;
    std::size_t FLastGroup = 0;
    std::vector<TRect> FTiles;  // for Images
};
