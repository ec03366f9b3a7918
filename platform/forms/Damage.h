// What one frame of a window must present: the parts of its canvas that
// changed since the last frame.
#pragma once

#include <cstddef>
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
    // Unless Whole: whether Pixels lists every changed pixel one by one, for
    // a backend that can present single pixels more cheaply than the
    // rectangles that cover them. Each lies in Rects; the list follows the
    // order of the changes, and a pixel that changed twice may be listed
    // twice. Not listed when an area changed as a whole (an erase, a new
    // size) or too many pixels changed (TCanvas::MaxListedPixels).
    bool PixelsListed = false;
    std::vector<TPoint> Pixels;

    bool Empty() const { return !Whole && Rects.empty(); }
};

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
    // Takes the canvas's changes: the damage to present now.
    TDamage Take(TCanvas& Canvas, bool Retained);
    // The changed pixels of the next frame, when the canvas lists every one
    // and nothing else is due (not the whole, nothing under the buttons), for
    // a backend that presents single pixels; nullptr otherwise.
    const std::vector<TPoint>* ListedPixels(const TCanvas& Canvas) const {
        if (FWhole || Canvas.ExcludedChanged()) return nullptr;
        return Canvas.ListedChanges();
    }
    // Those pixels were presented: the canvas's changes are taken.
    void PixelsPresented(TCanvas& Canvas) { Canvas.ForgetChanges(); }
    bool Pending(const TCanvas& Canvas) const { return FWhole || Canvas.HasDirtyRects(); }

private:
    bool FWhole = true;
};
