// The native window of a form and the native widgets of its buttons. The
// window's client area shows the form's canvas, pixel for pixel, and sends
// mouse presses to the form's OnMouseDown.
#include <QBackingStore>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/qt/QtBackend.h"

namespace {

// More rows of changed pixels than are worth a region of their own: beyond
// this the bounding rectangle is repainted instead.
constexpr std::size_t MaxRegionRows = 1 << 16;

// More changed rectangles than a retained paint could ever need to copy one
// by one.
constexpr std::size_t MaxPresentedRects = 8192;

// The most rectangles a repaint asks for where the whole of it is painted.
// Each becomes a damage request to the window system: on Wayland thousands a
// frame would fill the connection to a busy compositor, which ends the
// program. Beyond this the repaint covers bands of rows instead.
constexpr std::size_t MaxRepaintRects = 128;

struct TRun {
    int Y, Left, Right;  // one row, [Left, Right)
};

// The region covering Rects within Limit, built in one pass: the rectangles
// are cut into rows, each row's runs are sorted and joined, and rows with the
// same runs as the one above are merged into its band. That is the banded
// form QRegion keeps, handed over whole, instead of thousands of unions that
// each cost in proportion to the region built so far. With more than
// MaxRects rectangles the region is coarsened to at most MaxRects bands: it
// then covers unchanged pixels too.
QRegion RegionOf(const std::vector<TRect>& Rects, const QRect& Limit, std::size_t MaxRects) {
    std::vector<TRun> Runs;
    QRect Bounds;
    std::size_t Rows = 0;
    for (const TRect& R : Rects) {
        const QRect Part =
            QRect(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top).intersected(Limit);
        if (Part.isEmpty()) continue;
        Bounds = Bounds.united(Part);
        Rows += static_cast<std::size_t>(Part.height());
        if (Rows > MaxRegionRows) continue;
        for (int Y = Part.top(); Y <= Part.bottom(); ++Y)
            Runs.push_back(TRun{Y, Part.left(), Part.left() + Part.width()});
    }
    if (Bounds.isEmpty()) return QRegion();
    if (Rows > MaxRegionRows) return QRegion(Bounds);
    std::sort(Runs.begin(), Runs.end(), [](const TRun& A, const TRun& B) {
        return A.Y != B.Y ? A.Y < B.Y : A.Left < B.Left;
    });
    // Overlapping or touching runs of a row become one.
    std::size_t Kept = 0;
    for (const TRun& Run : Runs) {
        if (Kept > 0 && Runs[Kept - 1].Y == Run.Y && Run.Left <= Runs[Kept - 1].Right) {
            Runs[Kept - 1].Right = std::max(Runs[Kept - 1].Right, Run.Right);
            continue;
        }
        Runs[Kept++] = Run;
    }
    Runs.resize(Kept);

    std::vector<QRect> Banded;
    Banded.reserve(Runs.size());
    std::size_t LastBand = 0, LastCount = 0;  // the band of the row above, in Banded
    int LastY = -2;
    for (std::size_t I = 0; I < Runs.size();) {
        std::size_t End = I;
        while (End < Runs.size() && Runs[End].Y == Runs[I].Y) ++End;
        const std::size_t Count = End - I;
        bool Same = Runs[I].Y == LastY + 1 && Count == LastCount;
        for (std::size_t K = 0; Same && K < Count; ++K)
            Same = Banded[LastBand + K].left() == Runs[I + K].Left &&
                   Banded[LastBand + K].right() + 1 == Runs[I + K].Right;
        if (Same) {
            for (std::size_t K = 0; K < Count; ++K) Banded[LastBand + K].setBottom(Runs[I].Y);
        } else {
            LastBand = Banded.size();
            LastCount = Count;
            for (std::size_t K = I; K < End; ++K)
                Banded.emplace_back(Runs[K].Left, Runs[K].Y, Runs[K].Right - Runs[K].Left, 1);
        }
        LastY = Runs[I].Y;
        I = End;
    }
    if (Banded.size() > MaxRects) {
        // Too many rectangles: rows are grouped into at most MaxRects bands,
        // each covering the span of its runs.
        const int Tall = Bounds.height();
        const int Band = (Tall + static_cast<int>(MaxRects) - 1) / static_cast<int>(MaxRects);
        Banded.clear();
        for (const TRun& Run : Runs) {
            const int Top = Bounds.top() + (Run.Y - Bounds.top()) / Band * Band;
            if (!Banded.empty() && Banded.back().top() == Top) {
                QRect& Last = Banded.back();
                Last.setLeft(std::min(Last.left(), Run.Left));
                Last.setRight(std::max(Last.right(), Run.Right - 1));
                continue;
            }
            const int Height = std::min(Band, Bounds.bottom() + 1 - Top);
            Banded.emplace_back(Run.Left, Top, Run.Right - Run.Left, Height);
        }
    }
    QRegion Region;
    Region.setRects(Banded.data(), static_cast<int>(Banded.size()));
    return Region;
}

TShiftState ShiftStateOf(const QMouseEvent& Event) {
    TShiftState State = 0;
    const Qt::KeyboardModifiers Modifiers = Event.modifiers();
    if (Modifiers & Qt::ShiftModifier) State |= ssShift;
    if (Modifiers & Qt::AltModifier) State |= ssAlt;
    if (Modifiers & Qt::ControlModifier) State |= ssCtrl;
    const Qt::MouseButtons Buttons = Event.buttons();
    if (Buttons & Qt::LeftButton) State |= ssLeft;
    if (Buttons & Qt::RightButton) State |= ssRight;
    if (Buttons & Qt::MiddleButton) State |= ssMiddle;
    return State;
}

bool Contains(const TRect& R, int X, int Y) {
    return X >= R.Left && X < R.Right && Y >= R.Top && Y < R.Bottom;
}

}  // namespace

// ---------------------------------------------------------------------------
// TFormWindow

TFormWindow::TFormWindow(TForm* Owner) : QWidget(nullptr, Qt::Window), Form(Owner) {
    // The canvas paints every pixel of the client area itself: no background
    // erase. A new size repaints the whole client area, as the window's
    // buffer may have been replaced.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    FPresentTimer.setSingleShot(true);
    FPresentTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&FPresentTimer, &QTimer::timeout, this, [this] { Present(); });
    if (Application && Application->FBackend) Application->FBackend->Windows.push_back(this);
}

TFormWindow::~TFormWindow() {
    if (Application && Application->FBackend) {
        std::vector<TFormWindow*>& Windows = Application->FBackend->Windows;
        Windows.erase(std::remove(Windows.begin(), Windows.end(), this), Windows.end());
    }
}

void TFormWindow::CollectDirty(bool Now) {
    if (!Form->FCanvas.HasDirtyRects()) return;
    if (Now) {
        // A minimised window shows nothing; restoring it erases it whole.
        if (SeenMinimised) return;
        FPresentTimer.stop();
        Present();
    } else if (!FPresentTimer.isActive()) {
        FPresentTimer.start(FrameIntervalMs(screen()));
    }
}

// Once a frame: asks Qt to repaint what changed. Where the backing store is
// retained, the bounds of the changes are asked for and the paint copies only
// the changed rectangles (see paintEvent): one large flush costs the X server
// far less than thousands of small ones. Elsewhere the changed rectangles
// themselves are asked for (in bands when there are very many), and the
// paint covers all of them. Either way the visible buttons are left out
// while the canvas under them is unchanged: the canvas does not draw there,
// and a repaint that overlapped them would make them paint themselves, text
// and all, on every frame.
void TFormWindow::Present() {
    if (!CanPresent()) {
        PresentWholeLater();
        return;
    }
    const std::vector<TRect> Rects = Form->FCanvas.TakeDirtyRects();
    if (Rects.empty()) return;
    const bool UnderButtons = Form->FCanvas.TakeExcludedChanged();
    if (!RetainsBackingStore()) {
        QRegion Changed = RegionOf(Rects, rect(), MaxRepaintRects);
        if (!UnderButtons) Changed -= VisibleButtons();
        if (!Changed.isEmpty()) update(Changed);
        return;
    }
    for (const TRect& R : Rects) {
        const QRect Changed =
            QRect(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top).intersected(rect());
        if (Changed.isEmpty()) continue;
        FPresentBounds = FPresentBounds.united(Changed);
        if (!FPresentWhole) FPresented.push_back(R);
    }
    // A window that paints nothing (minimised, say) keeps the bounds alone.
    if (FPresented.size() > MaxPresentedRects) {
        FPresented.clear();
        FPresentWhole = true;
    }
    FPresentUnderButtons = FPresentUnderButtons || UnderButtons;
    FPresentRegion = QRegion(FPresentBounds);
    if (!FPresentUnderButtons) FPresentRegion -= VisibleButtons();
    if (!FPresentRegion.isEmpty()) update(FPresentRegion);
}

// The client area the visible buttons cover.
QRegion TFormWindow::VisibleButtons() const {
    QRegion Covered;
    for (const TButton* B : Form->FButtons)
        if (B->FWidget && B->FWidget->isVisibleTo(this)) Covered += B->FWidget->geometry();
    return Covered;
}

// Qt's xcb backing store is an image on the client side that keeps what was
// painted into it until the window's size or screen changes; Qt clears the
// region of a paint only when the window's surface has an alpha channel
// (QXcbBackingStore::beginPaint; the image itself may carry an alpha channel
// it does not use). So there, and only there, a paint may leave unchanged
// pixels of its region as they are. Qt's Wayland backing store clears each
// region before it is painted, and other platforms promise nothing.
bool TFormWindow::BackingStoreRetainedNow() const {
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !isWindow() || !windowHandle() ||
        testAttribute(Qt::WA_TranslucentBackground))
        return false;
    if (windowHandle()->format().hasAlpha()) return false;
    QPaintDevice* Device = backingStore() ? backingStore()->paintDevice() : nullptr;
    return Device && Device->devType() == QInternal::Image;
}

int FrameIntervalMs(const QScreen* Screen) {
    qreal Rate = Screen ? Screen->refreshRate() : 0;
    if (!(Rate >= 1)) Rate = 60;
    return std::max(1, static_cast<int>(std::lround(1000.0 / Rate)));
}

void TFormWindow::paintEvent(QPaintEvent* Event) {
    const TCanvas& Canvas = Form->FCanvas;
    const QRegion Region = Event->region();
    const QRect Surface(0, 0, Canvas.ClientWidth(), Canvas.ClientHeight());
    const QSize DeviceSize = size() * devicePixelRatio();

    // Every pixel of the region is painted: from the canvas where it has one,
    // in the form's colour only while the canvas has not caught up with a new
    // size. The one exception: a paint that is exactly a presentation's
    // request, into a retained backing store that nothing can have replaced
    // since the last paint, copies only the changed rectangles; the rest of
    // the bounds already shows the canvas.
    // Asked only here, in a paint: before the window's first exposure, at a
    // scale other than 1, the backing store has no image yet.
    FRetainedAtLastPaint = BackingStoreRetainedNow();
    FScreenChanged = false;
    const bool OnlyChanged =
        !FRepaintAll && !FPresentWhole && !FPresented.empty() && DeviceSize == FPaintedDeviceSize &&
        devicePixelRatio() == std::floor(devicePixelRatio()) && !FPresentRegion.isEmpty() &&
        Region == FPresentRegion && FRetainedAtLastPaint;
    // The changed rectangles may reach under the buttons, which this paint
    // leaves alone.
    const QRegion Shown = OnlyChanged
                              ? RegionOf(FPresented, Surface, MaxPresentedRects).intersected(Region)
                              : Region.intersected(Surface);
    if (FPresentRegion.subtracted(Region).isEmpty()) {
        FPresented.clear();
        FPresentBounds = QRect();
        FPresentRegion = QRegion();
        FPresentWhole = false;
        FPresentUnderButtons = false;
    }
    FRepaintAll = false;
    FPaintedDeviceSize = DeviceSize;

    const bool Copied = Shown.isEmpty() || CopyToBackingStore(Shown);
    const QRegion Outside = Region.subtracted(QRegion(Surface));
    if (Copied && Outside.isEmpty()) return;

    QPainter Painter(this);
    // Canvas pixels are scaled to device pixels by repetition only.
    Painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (!Copied) {
        // The canvas's own pixels, wrapped without a copy.
        const QImage Image(reinterpret_cast<const uchar*>(Canvas.Bits()), Canvas.ClientWidth(),
                           Canvas.ClientHeight(), static_cast<qsizetype>(Canvas.Stride()) * 4,
                           QImage::Format_RGB32);
        for (const QRect& R : Shown) Painter.drawImage(R.topLeft(), Image, R);
    }
    for (const QRect& R : Outside)
        Painter.fillRect(R, QColor::fromRgb(ColorToPixel(Form->Color())));
}

// Copies the canvas pixels of Region (client coordinates, within the canvas)
// straight into the window's backing store, each canvas pixel as a square of
// device pixels: a few thousand small rectangles a frame cost far less this
// way than as many image draws. The buttons paint themselves over it
// afterwards. False, and nothing copied, unless this paint goes to the
// backing store and that is a plain 32-bit image holding this window at a
// whole device pixel ratio.
bool TFormWindow::CopyToBackingStore(const QRegion& Region) {
    if (!isWindow() || !backingStore()) return false;
    const qreal Ratio = devicePixelRatio();
    if (Ratio < 1 || Ratio > 8 || Ratio != std::floor(Ratio)) return false;
    const int Scale = static_cast<int>(Ratio);
    QPaintDevice* Device = backingStore()->paintDevice();
    if (!Device || Device->devType() != QInternal::Image) return false;
    // Only a paint into the backing store itself, not a render into a
    // pixmap or another painter's device.
    QPoint Offset;
    if (sharedPainter() || redirected(&Offset) != Device || !Offset.isNull()) return false;
    QImage& Target = *static_cast<QImage*>(Device);
    const QImage::Format Format = Target.format();
    if (Target.devicePixelRatio() != Ratio ||
        (Format != QImage::Format_RGB32 && Format != QImage::Format_ARGB32 &&
         Format != QImage::Format_ARGB32_Premultiplied))
        return false;
    // The whole region must fit, or none of it is copied this way.
    const QRect Limit(0, 0, Target.width() / Scale, Target.height() / Scale);
    if (!Limit.contains(Region.boundingRect())) return false;

    const TCanvas& Canvas = Form->FCanvas;
    uchar* const Bits = Target.bits();
    const qsizetype BytesPerLine = Target.bytesPerLine();
    for (const QRect& R : Region) {
        for (int Y = R.top(); Y <= R.bottom(); ++Y) {
            const std::uint32_t* From =
                Canvas.Bits() + static_cast<std::ptrdiff_t>(Y) * Canvas.Stride() + R.left();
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
    return true;
}

void TFormWindow::CreateHidden() {
    create();
    if (QWindow* Handle = windowHandle()) Handle->installEventFilter(this);
}

bool TFormWindow::CanPresent() const {
    return FExposed && !FScreenChanged && windowHandle() && windowHandle()->isExposed();
}

void TFormWindow::PresentWholeLater() {
    Form->FCanvas.TakeDirtyRects();
    Form->FCanvas.TakeExcludedChanged();
    FPresented.clear();
    FPresentBounds = QRect();
    FPresentRegion = QRegion();
    FPresentWhole = false;
    FPresentUnderButtons = false;
    FRepaintAll = true;
}

// The native window's exposure. Once exposed again, the whole client area is
// repainted from the canvas: a retained backing store of the same size would
// otherwise only be shown again as it was, without what the canvas gained
// meanwhile.
bool TFormWindow::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == windowHandle() && Event->type() == QEvent::Expose) {
        const bool Exposed = windowHandle()->isExposed();
        if (Exposed && !FExposed) {
            PresentWholeLater();
            update();
        }
        FExposed = Exposed;
    }
    return QWidget::eventFilter(Watched, Event);
}

bool TFormWindow::event(QEvent* Event) {
    switch (Event->type()) {
        case QEvent::ScreenChangeInternal:
            // The backing store is remade for the new screen's scale at the
            // next paint, which covers the whole client area.
            FScreenChanged = true;
            PresentWholeLater();
            update();
            break;
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::WindowStateChange:
        case QEvent::WinIdChange:
        case QEvent::PlatformSurface:
            FRepaintAll = true;
            break;
        default:
            break;
    }
    return QWidget::event(Event);
}

void TFormWindow::resizeEvent(QResizeEvent* Event) {
    Form->ClientResized(Event->size().width(), Event->size().height());
    QWidget::resizeEvent(Event);
}

void TFormWindow::changeEvent(QEvent* Event) {
    if (Event->type() == QEvent::WindowStateChange) {
        const auto* Change = static_cast<QWindowStateChangeEvent*>(Event);
        // A window restored from minimised is repainted, and so erased, whole.
        if ((Change->oldState() & Qt::WindowMinimized) && !(windowState() & Qt::WindowMinimized)) {
            Form->FCanvas.EraseAll();
            Form->FCanvas.TakeDirtyRects();
            update();
        }
    }
    QWidget::changeEvent(Event);
}

void TFormWindow::showEvent(QShowEvent* Event) {
    // The first button in tab order starts with the focus.
    if (!focusWidget()) {
        const std::vector<TButton*> Buttons = Form->ButtonsInTabOrder();
        if (!Buttons.empty() && Buttons.front()->FWidget)
            Buttons.front()->FWidget->setFocus(Qt::TabFocusReason);
    }
    QWidget::showEvent(Event);
}

void TFormWindow::closeEvent(QCloseEvent* Event) {
    QWidget::closeEvent(Event);
    if (Application && Application->MainForm() == Form) QCoreApplication::quit();
}

void TFormWindow::mousePressEvent(QMouseEvent* Event) {
    MousePressed(Event, false);
}

void TFormWindow::mouseDoubleClickEvent(QMouseEvent* Event) {
    MousePressed(Event, true);
}

void TFormWindow::MousePressed(QMouseEvent* Event, bool Double) {
    TMouseButton Button;
    switch (Event->button()) {
        case Qt::LeftButton:
            Button = mbLeft;
            break;
        case Qt::RightButton:
            Button = mbRight;
            break;
        case Qt::MiddleButton:
            Button = mbMiddle;
            break;
        default:
            Event->ignore();
            return;
    }
    const TShiftState Shift = ShiftStateOf(*Event) | (Double ? ssDouble : 0);
    const int X = static_cast<int>(std::floor(Event->position().x()));
    const int Y = static_cast<int>(std::floor(Event->position().y()));
    Event->accept();
    // A press a button let through (its edge, say) still belongs to it.
    for (const TButton* B : Form->FButtons)
        if (Contains(B->BoundsRect(), X, Y)) return;
    TForm* Target = Form;
    RunHandler([Target, Button, Shift, X, Y] {
        if (!Target->OnMouseDown) return;
        const TMouseEvent Handler = Target->OnMouseDown;
        Handler(Target, Button, Shift, X, Y);
    });
}

// Tab and Shift+Tab move between the buttons by their TabOrder, wrapping round.
bool TFormWindow::focusNextPrevChild(bool Next) {
    std::vector<QWidget*> Chain;
    for (TButton* B : Form->ButtonsInTabOrder())
        if (B->FWidget && B->FWidget->isVisibleTo(this) && B->FWidget->isEnabled())
            Chain.push_back(B->FWidget.get());
    if (Chain.empty()) return false;
    const auto Current = std::find(Chain.begin(), Chain.end(), focusWidget());
    std::size_t Index = 0;
    if (Current != Chain.end()) {
        const std::size_t At = static_cast<std::size_t>(Current - Chain.begin());
        Index = Next ? (At + 1) % Chain.size() : (At + Chain.size() - 1) % Chain.size();
    } else if (!Next) {
        Index = Chain.size() - 1;
    }
    Chain[Index]->setFocus(Next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// ---------------------------------------------------------------------------
// TButtonWidget

TButtonWidget::TButtonWidget(TButton* Owner, QWidget* Parent) : QPushButton(Parent), Button(Owner) {
    setFocusPolicy(Qt::StrongFocus);
    setAutoDefault(false);
    QObject::connect(this, &QAbstractButton::clicked, this, [this] {
        TButton* Target = Button;
        RunHandler([Target] {
            if (!Target->OnClick) return;
            const TNotifyEvent Handler = Target->OnClick;
            Handler(Target);
        });
    });
}

void TButtonWidget::keyPressEvent(QKeyEvent* Event) {
    switch (Event->key()) {
        case Qt::Key_Space:
            // Pressed now, clicked when the key is released, as by the mouse.
            QPushButton::keyPressEvent(Event);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            Event->accept();
            click();
            return;
        default:
            // Not even the arrow keys, which would move the focus.
            Event->ignore();
            return;
    }
}

void TButtonWidget::keyReleaseEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Space)
        QPushButton::keyReleaseEvent(Event);
    else
        Event->ignore();
}
