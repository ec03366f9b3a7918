// What one frame of a window must present: the parts of its canvas that
// changed since the last frame, taken from the canvas and handed to the
// window in one place (TDamageTracker::Present).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Canvas.h"
#include "platform/Types.h"

struct TDamage {
    // Everything: the first frame, after an erase or at a new scale. The pixels
    // under the buttons are then part of it.
    bool Whole = false;
    // Otherwise the changed pixels lie in these rectangles, which are
    // disjoint, within the client area and sorted in bands: by top, then by
    // left, rectangles of one band sharing top and bottom.
    std::vector<TRect> Rects;
    TRect Bounds{};  // of Rects
    // Whether pixels under the buttons may have changed (a new size, say).
    bool UnderButtons = false;

    bool Empty() const { return !Whole && Rects.empty(); }
};

// What a window was asked to present so far, for measurements: the frames;
// of those the ones whose changed pixels the canvas listed, with the pixels
// they listed; and of these the ones the backend presented pixel by pixel.
struct TPresentCounts {
    std::uint64_t Frames = 0;
    std::uint64_t ListedFrames = 0;
    std::uint64_t ListedPixels = 0;
    std::uint64_t PixelFrames = 0;
};

class TNativeWindow;

// The banded rectangles that cover Rects within Limit, at most MaxRects of
// them: beyond that rows are grouped into bands of equal height, each
// covering the span of its changes, so unchanged pixels are covered too.
std::vector<TRect> BandedRects(const std::vector<TRect>& Rects, const TRect& Limit,
                               std::size_t MaxRects);

// Turns what a canvas changed into what one frame presents.
class TDamageTracker {
public:
    // The most rectangles a frame hands over when the window keeps what was
    // presented (the backend may copy each one) and when it does not (each
    // becomes a repaint request to the window system).
    static constexpr std::size_t MaxRetainedRects = 8192;
    static constexpr std::size_t MaxRepaintRects = 128;

    // The next frame presents everything.
    void Invalidate() { FWhole = true; }
    bool Pending(const TCanvas& Canvas) const { return FWhole || Canvas.HasDirtyRects(); }
    // Takes the canvas's changes and hands them to Window as one frame. When
    // they are single pixels that the canvas listed and nothing else is due
    // (not the whole, nothing under the buttons), the canvas's own list is
    // offered to Window.PresentPixels first; otherwise, or when it refuses,
    // Window.Present gets the damage. Retained: whether the window keeps what
    // was presented, which allows more rectangles a frame.
    void Present(TCanvas& Canvas, TNativeWindow& Window, bool Retained, TPresentCounts& Counts);
    // Takes the canvas's changes: the damage to present now.
    TDamage Take(TCanvas& Canvas, bool Retained);

private:
    bool FWhole = true;
};
