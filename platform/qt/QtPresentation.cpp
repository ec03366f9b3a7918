#include "platform/qt/QtPresentation.h"

#include <QBackingStore>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

QRect QRectOf(const TRect& R) {
    return QRect(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top);
}

// Banded rectangles, as TDamage and BandedRects give them, as a region,
// handed over whole instead of built by thousands of unions.
QRegion RegionOf(const std::vector<TRect>& Banded) {
    std::vector<QRect> Rects;
    Rects.reserve(Banded.size());
    for (const TRect& R : Banded) Rects.push_back(QRectOf(R));
    QRegion Region;
    Region.setRects(Rects.data(), static_cast<int>(Rects.size()));
    return Region;
}

// What a frame costs the program and the X server together, in picoseconds,
// as measured under Xvfb (docs/performance.md): copied through Qt's backing
// store (the paint, the copy of the changed tiles, the shared-memory put of
// the changes' bounds, the round trip before the next paint), a fixed part
// and a part for each device pixel of the bounds; drawn by the server, a
// part for each pixel.
constexpr std::int64_t CopyPs = 250'000'000;
constexpr std::int64_t CopyPsPerDevicePixel = 300;
constexpr std::int64_t DrawPsPerPixel = 64'000;

}  // namespace

TQtPresentation::TQtPresentation(QWidget& Window, const TCanvas& Canvas, TWindowInput& Input)
    : FWindow(Window), FCanvas(Canvas), FInput(Input) {}

TQtPresentation::~TQtPresentation() = default;

QImage* TQtPresentation::UsableImage() const {
    if (!FWindow.isWindow() || !FWindow.backingStore()) return nullptr;
    const qreal Ratio = FWindow.devicePixelRatio();
    if (Ratio < 1 || Ratio > 8 || Ratio != std::floor(Ratio)) return nullptr;
    QPaintDevice* Device = FWindow.backingStore()->paintDevice();
    if (!Device || Device->devType() != QInternal::Image) return nullptr;
    auto* Image = static_cast<QImage*>(Device);
    const QImage::Format Format = Image->format();
    if (Image->devicePixelRatio() != Ratio || Image->size() != FWindow.size() * Ratio ||
        (Format != QImage::Format_RGB32 && Format != QImage::Format_ARGB32 &&
         Format != QImage::Format_ARGB32_Premultiplied))
        return nullptr;
    return Image;
}

// Qt's xcb backing store is an image on the client side that keeps what was
// painted into it until the window's size or screen changes; Qt clears the
// region of a paint only when the window's surface has an alpha channel
// (QXcbBackingStore::beginPaint; the image itself may carry an alpha channel
// it does not use). So there, and only there, a paint may leave unchanged
// pixels of its region as they are. Qt's Wayland backing store clears each
// region before it is painted, and other platforms promise nothing.
bool TQtPresentation::BackingStoreKeeps() const {
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !FWindow.windowHandle() ||
        FWindow.testAttribute(Qt::WA_TranslucentBackground))
        return false;
    if (FWindow.windowHandle()->format().hasAlpha() || !FWindow.backingStore()) return false;
    // At any device pixel ratio: where the image is not one that canvas
    // pixels can be written into (UsableImage), the paint draws them.
    const QPaintDevice* Device = FWindow.backingStore()->paintDevice();
    return Device && Device->devType() == QInternal::Image;
}

bool TQtPresentation::InStep() const {
    return FRetained && !FRepaintAll && FWindow.windowHandle() &&
           FCanvas.ClientWidth() == FWindow.width() && FCanvas.ClientHeight() == FWindow.height() &&
           FWindow.size() * FWindow.devicePixelRatio() == FPaintedDeviceSize;
}

void TQtPresentation::RepaintAll() {
    FRepaintAll = true;
    FWrittenAhead = QRegion();
}

// Asks Qt to repaint what changed. Where the backing store is retained, the
// bounds of the changes are asked for: one large flush costs the X server far
// less than thousands of small ones. The changed rectangles are then copied
// into the backing store at once, where it holds the canvas as presented,
// else by the paint, which copies the whole bounds. Elsewhere the changed
// rectangles themselves are asked for, and the paint covers all of them.
void TQtPresentation::Present(const TDamage& Damage, const QRegion& Buttons,
                              TQtPresentMethod Method) {
    if (Damage.Whole) {
        RepaintAll();
        FWindow.update();
        return;
    }
    const bool ByBounds = FRetained && Method != TQtPresentMethod::Rects;
    QRegion Asked = ByBounds ? QRegion(QRectOf(Damage.Bounds)) : RegionOf(Damage.Rects);
    if (!Damage.UnderButtons) Asked -= Buttons;
    if (Asked.isEmpty()) return;
    if (ByBounds && InStep()) {
        if (QImage* Image = UsableImage()) {
            CopyInto(*Image, RegionOf(Damage.Rects).intersected(Asked));
            FWrittenAhead += Asked;
        }
    }
    FWindow.update(Asked);
}

// Every pixel of the region is painted from the canvas, unless all of it was
// written into the backing store ahead of this paint and nothing can have
// replaced the backing store since.
void TQtPresentation::PaintCanvas(const QRegion& Region, bool IntoBackingStore) {
    const QSize DeviceSize = FWindow.size() * FWindow.devicePixelRatio();
    // Asked only here, in a paint: before the window's first exposure, at a
    // scale other than 1, the backing store has no image yet.
    const bool Retained = BackingStoreKeeps();
    if (Retained != FRetained) {
        FRetained = Retained;
        FInput.InputRetained(Retained);
    }
    const bool Ahead = Retained && !FRepaintAll && IntoBackingStore &&
                       DeviceSize == FPaintedDeviceSize &&
                       Region.subtracted(FWrittenAhead).isEmpty();
    FWrittenAhead -= Region;
    FRepaintAll = false;
    FPaintedDeviceSize = DeviceSize;
    if (Ahead || Region.isEmpty()) return;

    // Straight into the backing store where it is a usable image and the
    // region lies within it: a few thousand small rectangles a frame cost far
    // less this way than as many image draws. The buttons paint themselves
    // over it afterwards.
    QImage* Image = IntoBackingStore ? UsableImage() : nullptr;
    if (Image && QRect(QPoint(0, 0), FWindow.size()).contains(Region.boundingRect())) {
        CopyInto(*Image, Region);
        return;
    }
    QPainter Painter(&FWindow);
    // Canvas pixels are scaled to device pixels by repetition only.
    Painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // The canvas's own pixels, wrapped without a copy.
    const QImage Canvas(reinterpret_cast<const uchar*>(FCanvas.Bits()), FCanvas.ClientWidth(),
                        FCanvas.ClientHeight(), static_cast<qsizetype>(FCanvas.Stride()) * 4,
                        QImage::Format_RGB32);
    for (const QRect& R : Region) Painter.drawImage(R.topLeft(), Canvas, R);
}

void TQtPresentation::CopyInto(QImage& Image, const QRegion& Region) const {
    const int Scale = static_cast<int>(Image.devicePixelRatio());
    // The backing store's own memory, written in place: a QImage that
    // detached from it here would leave Qt showing the old pixels.
    auto* const Bits = const_cast<uchar*>(Image.constBits());
    const qsizetype BytesPerLine = Image.bytesPerLine();
    for (const QRect& R : Region) {
        for (int Y = R.top(); Y <= R.bottom(); ++Y) {
            const std::uint32_t* From =
                FCanvas.Bits() + static_cast<std::ptrdiff_t>(Y) * FCanvas.Stride() + R.left();
            auto* Row = reinterpret_cast<std::uint32_t*>(Bits + static_cast<qsizetype>(Y) * Scale *
                                                                    BytesPerLine) +
                        static_cast<std::ptrdiff_t>(R.left()) * Scale;
            if (Scale == 1) {
                std::memcpy(Row, From, static_cast<std::size_t>(R.width()) * 4);
                continue;
            }
            for (int X = 0; X < R.width(); ++X)
                for (int I = 0; I < Scale; ++I) Row[X * Scale + I] = From[X];
            const std::size_t Bytes = static_cast<std::size_t>(R.width()) * Scale * 4;
            for (int I = 1; I < Scale; ++I)
                std::memcpy(reinterpret_cast<uchar*>(Row) + I * BytesPerLine, Row, Bytes);
        }
    }
}

bool TQtPresentation::PresentPixels(const std::vector<TPoint>& Pixels, TQtPresentMethod Method) {
    using TPresentMethod = TQtPresentMethod;
    if (Pixels.empty() || Method == TPresentMethod::Bounds || Method == TPresentMethod::Rects)
        return false;
    // Only into a backing store that holds the canvas as presented, whose
    // device pixels X11's 16-bit coordinates reach.
    if (!InStep()) return false;
    QImage* Image = UsableImage();
    if (!Image || Image->width() > 32767 || Image->height() > 32767) return false;
    const int Scale = static_cast<int>(Image->devicePixelRatio());

    TPixelRequest Request = Scale == 1 ? TPixelRequest::Points : TPixelRequest::Rectangles;
    if (Method == TPresentMethod::Auto) {
        // What Qt's way would put to the server: the bounds of the changes.
        TRect Bounds{Pixels.front().X, Pixels.front().Y, Pixels.front().X + 1,
                     Pixels.front().Y + 1};
        for (const TPoint P : Pixels) {
            Bounds.Left = std::min(Bounds.Left, P.X);
            Bounds.Top = std::min(Bounds.Top, P.Y);
            Bounds.Right = std::max(Bounds.Right, P.X + 1);
            Bounds.Bottom = std::max(Bounds.Bottom, P.Y + 1);
        }
        const std::int64_t DevicePixels = static_cast<std::int64_t>(Bounds.Right - Bounds.Left) *
                                          (Bounds.Bottom - Bounds.Top) * Scale * Scale;
        if (static_cast<std::int64_t>(Pixels.size()) * DrawPsPerPixel >
            CopyPs + DevicePixels * CopyPsPerDevicePixel)
            return false;
    } else if (Method == TPresentMethod::Rectangles) {
        Request = TPixelRequest::Rectangles;
    } else if (Method == TPresentMethod::Images) {
        if (Scale != 1) return false;
        Request = TPixelRequest::Images;
    }

    const auto Window = static_cast<std::uint32_t>(FWindow.windowHandle()->winId());
    if (Window == FPixelsRefused) return false;
    if (!FPixels || FPixels->Window() != Window) {
        FPixels = TXcbPixels::Create(Window);
        if (!FPixels) {
            FPixelsRefused = Window;
            return false;
        }
    }
    if (Request == TPixelRequest::Images && !FPixels->ImagesFit()) return false;
    FPixels->Draw(FCanvas, Pixels, *Image, Scale, Request);
    FPixelsDrawn = true;
    return true;
}

// What Qt shows on an expose comes from the backing store, which holds the
// drawn pixels too; but where Qt keeps a copy of it in the server (without
// shared memory) that copy lacks them. So after an expose that follows drawn
// pixels the whole client area is painted from the canvas once more.
void TQtPresentation::Exposed(bool Exposed) {
    if (!Exposed || !FPixelsDrawn) return;
    FPixelsDrawn = false;
    RepaintAll();
    FWindow.update();
}
