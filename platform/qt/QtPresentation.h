// How a form window's frames reach the screen through Qt: the repaints asked
// of Qt, the paint that copies canvas pixels into the window's backing store,
// and single pixels drawn by the X server itself (TXcbPixels). Where the
// backing store keeps what was painted into it and holds this window's
// picture, a frame's changed pixels are written into it at once, and the
// repaint only has Qt bring them to the screen; what Qt asks to repaint is
// Qt's own region, and no list of the frames' changes is kept here.
#pragma once

#include <QRegion>
#include <QSize>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/forms/Backend.h"
#include "platform/qt/QtOptions.h"
#include "platform/qt/QtPresentPixels.h"

class QImage;
class QWidget;

class TQtPresentation {
public:
    TQtPresentation(QWidget& Window, const TCanvas& Canvas, TWindowInput& Input);
    ~TQtPresentation();
    TQtPresentation(const TQtPresentation&) = delete;
    TQtPresentation& operator=(const TQtPresentation&) = delete;

    // A frame of the layer. Buttons: the client area the visible buttons
    // cover, left out of the repaint while the canvas under them is
    // unchanged (a repaint over a button would make it paint itself, text
    // and all, on every frame).
    void Present(const TDamage& Damage, const QRegion& Buttons, TQtPresentMethod Method);
    // Draws them through the X server where that is possible and cheaper.
    bool PresentPixels(const std::vector<TPoint>& Pixels, TQtPresentMethod Method);

    // A paint of Region (client coordinates) within the canvas, from the
    // window's paintEvent. IntoBackingStore: whether this paint goes into
    // the window's backing store itself, not into a pixmap or another
    // painter's device.
    void PaintCanvas(const QRegion& Region, bool IntoBackingStore);
    // The backing store may no longer hold what the canvas showed at the
    // last paint (new size, new screen, shown again): the next paint copies
    // all it covers.
    void RepaintAll();
    // The window was exposed, or not: after drawn pixels, it is repainted.
    void Exposed(bool Exposed);

private:
    // The one check of the backing store: its image, when canvas pixels may
    // be written into it directly, a plain 32-bit image holding this
    // window's device pixels at a whole device pixel ratio; nullptr
    // otherwise.
    QImage* UsableImage() const;
    // Whether Qt's backing store keeps what was painted into it (asked in a
    // paint, when it has its image). Then a frame repaints the bounds of its
    // changes, in one piece also at a ratio that is not whole, where
    // separate rectangles could each round their edges their own way.
    bool BackingStoreKeeps() const;
    // Whether the backing store holds the canvas as last presented, so that
    // changes may go straight into it: it keeps what is painted, nothing
    // since the last paint can have replaced it, and the canvas has the
    // window's size.
    bool InStep() const;
    // Copies the canvas pixels of Region (within the canvas and the window)
    // into Image, each canvas pixel a square of device pixels.
    void CopyInto(QImage& Image, const QRegion& Region) const;

    QWidget& FWindow;
    const TCanvas& FCanvas;
    TWindowInput& FInput;
    bool FRetained = false;  // as last told to the layer
    bool FRepaintAll = true;
    QSize FPaintedDeviceSize;
    // Where canvas pixels were written into the backing store ahead of the
    // paint that brings them to the screen.
    QRegion FWrittenAhead;
    // Pixels drawn through the X server: the drawing for this window, the
    // window it could not be made for, and whether any were drawn since the
    // last exposure.
    std::unique_ptr<TXcbPixels> FPixels;
    std::uint32_t FPixelsRefused = 0;
    bool FPixelsDrawn = false;
};
