// The native window of a form and the native widgets of its buttons. The
// window's client area shows the form's canvas, pixel for pixel; what Qt
// reports of the window goes to the layer.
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

#include "platform/forms/Forms.h"
#include "platform/qt/QtBackend.h"

namespace {

QString FromUtf8(const std::string& Text) {
    return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size()));
}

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

}  // namespace

// Every key, as it is: which key, the modifiers held and the system's repeat
// flag. Qt moves no focus and presses no button by a key; the layer decides.
bool ReportKey(QEvent* Event, TWindowInput& Input) {
    if (Event->type() != QEvent::KeyPress && Event->type() != QEvent::KeyRelease) return false;
    auto* Key = static_cast<QKeyEvent*>(Event);
    const Qt::KeyboardModifiers Modifiers = Key->modifiers();
    TShiftState Shift = 0;
    if (Modifiers & Qt::ShiftModifier) Shift |= ssShift;
    if (Modifiers & Qt::ControlModifier) Shift |= ssCtrl;
    if (Modifiers & Qt::AltModifier) Shift |= ssAlt;
    TKey Code = TKey::Other;
    switch (Key->key()) {
        case Qt::Key_Tab:
            Code = TKey::Tab;
            break;
        case Qt::Key_Backtab:  // Shift+Tab, as X11 names it
            Code = TKey::Tab;
            Shift |= ssShift;
            break;
        case Qt::Key_Space:
            Code = TKey::Space;
            break;
        case Qt::Key_Return:
            Code = TKey::Return;
            break;
        case Qt::Key_Enter:
            Code = TKey::Enter;
            break;
        default:
            break;
    }
    Event->accept();
    Input.InputKey(Code, Shift, Event->type() == QEvent::KeyPress, Key->isAutoRepeat());
    return true;
}

// ---------------------------------------------------------------------------
// TQtWindow

TQtWindow::TQtWindow(const TWindowDesc& Desc, const TCanvas& Canvas, TWindowInput& Input,
                     TQtPresentMethod PresentMethod)
    : QWidget(nullptr, Qt::Window),
      FCanvas(Canvas),
      FInput(Input),
      FPresentMethod(PresentMethod),
      FBackground(Desc.Background) {
    // The canvas paints every pixel of the client area itself: no background
    // erase. A new size repaints the whole client area, as the window's
    // buffer may have been replaced.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(FromUtf8(Desc.Caption));
    setFont(QFontFor(Desc.Font));
    move(Desc.Left, Desc.Top);
    resize(Desc.ClientWidth, Desc.ClientHeight);
    create();
    if (QWindow* Handle = windowHandle()) {
        Handle->installEventFilter(this);
        QObject::connect(Handle, &QWindow::screenChanged, this,
                         [this](QScreen* Screen) { FollowScreen(Screen); });
        FollowScreen(Handle->screen());
    }
}

TQtWindow::~TQtWindow() = default;

std::unique_ptr<TNativeButton> TQtWindow::CreateButton(TButtonInput& Input) {
    auto Button = std::make_unique<TQtButton>(this, Input);
    FButtons.emplace_back(Button.get());
    Button->show();
    return Button;
}

void TQtWindow::Show() {
    show();
    FScale = devicePixelRatio();
    FInput.InputScale(FScale);
}

void TQtWindow::Raise() {
    raise();
}

void TQtWindow::Hide() {
    hide();
}

TPoint TQtWindow::Position() const {
    return TPoint{x(), y()};
}

// The frame's place. Until a window manager has framed a hidden window, Qt
// takes a new place for that of its client area, and shows the window there
// unless the native window already has the widget's place and size: the
// frame's place is asked of the native window itself, and a new size given
// to it too, as for the place the window is made at.
void TQtWindow::Move(int Left, int Top) {
    move(Left, Top);
    FFramePlace = Unframed() ? std::optional<QPoint>(QPoint(Left, Top)) : std::nullopt;
    if (FFramePlace) windowHandle()->setFramePosition(*FFramePlace);
}

void TQtWindow::ResizeClient(int ClientWidth, int ClientHeight) {
    resize(ClientWidth, ClientHeight);
    if (!FFramePlace || !Unframed()) return;
    windowHandle()->resize(ClientWidth, ClientHeight);
    windowHandle()->setFramePosition(*FFramePlace);
}

bool TQtWindow::Unframed() const {
    const QWindow* Handle = windowHandle();
    return Handle && !Handle->isVisible() && Handle->frameMargins().isNull();
}

void TQtWindow::SetCaption(const std::string& Utf8) {
    setWindowTitle(FromUtf8(Utf8));
}

void TQtWindow::SetFont(const TFont& Font) {
    setFont(QFontFor(Font));
}

void TQtWindow::FollowScreen(QScreen* Screen) {
    if (Screen == FScreen && FRateConnection) return;
    QObject::disconnect(FRateConnection);
    FScreen = Screen;
    if (Screen)
        FRateConnection = QObject::connect(Screen, &QScreen::refreshRateChanged, this, [this] {
            FInput.InputFrameInterval(static_cast<std::int64_t>(FrameIntervalMs(FScreen)) *
                                      1'000'000);
        });
    FInput.InputFrameInterval(static_cast<std::int64_t>(FrameIntervalMs(Screen)) * 1'000'000);
}

// The screen's available geometry: on X11 the window manager's work area
// (_NET_WORKAREA), on the screen the window's place is on.
bool TQtWindow::WorkArea(TRect& Area) const {
    QScreen* Screen = QGuiApplication::screenAt(pos());
    if (!Screen) Screen = screen();
    if (!Screen) return false;
    const QRect Available = Screen->availableGeometry();
    if (Available.isEmpty()) return false;
    Area = TRect{Available.left(), Available.top(), Available.left() + Available.width(),
                 Available.top() + Available.height()};
    return true;
}

// Known once a window manager has framed the window.
bool TQtWindow::FrameExtents(TFrameExtents& Frame) const {
    const QWindow* Handle = windowHandle();
    if (!Handle) return false;
    const QMargins Margins = Handle->frameMargins();
    if (Margins.isNull()) return false;
    Frame = TFrameExtents{Margins.left(), Margins.top(), Margins.right(), Margins.bottom()};
    return true;
}

// The styles draw a button's focus frame once the window's focus moved by
// keyboard.
void TQtWindow::ShowFocusCues() {
    if (testAttribute(Qt::WA_KeyboardFocusChange)) return;
    setAttribute(Qt::WA_KeyboardFocusChange);
    for (const QPointer<QPushButton>& Button : FButtons)
        if (Button) Button->update();
}

void TQtWindow::ForgetPresented() {
    FPresented.clear();
    FPresentBounds = QRect();
    FPresentRegion = QRegion();
    FPresentWhole = false;
    FPresentUnderButtons = false;
}

// Asks Qt to repaint what changed. Where the backing store is retained, the
// bounds of the changes are asked for and the paint copies only the changed
// rectangles (see paintEvent): one large flush costs the X server far less
// than thousands of small ones. Elsewhere the changed rectangles themselves
// are asked for, and the paint covers all of them. Either way the visible
// buttons are left out while the canvas under them is unchanged: the canvas
// does not draw there, and a repaint that overlapped them would make them
// paint themselves, text and all, on every frame.
void TQtWindow::Present(const TDamage& Damage) {
    if (Damage.Whole) {
        ForgetPresented();
        FRepaintAll = true;
        update();
        return;
    }
    if (!FRetained || FPresentMethod == TQtPresentMethod::Rects) {
        QRegion Changed = RegionOf(Damage.Rects);
        if (!Damage.UnderButtons) Changed -= VisibleButtons();
        if (!Changed.isEmpty()) update(Changed);
        return;
    }
    FPresentBounds = FPresentBounds.united(QRectOf(Damage.Bounds));
    if (!FPresentWhole)
        FPresented.insert(FPresented.end(), Damage.Rects.begin(), Damage.Rects.end());
    // A window that paints nothing keeps the bounds alone.
    if (FPresented.size() > TDamageTracker::MaxRetainedRects) {
        FPresented.clear();
        FPresentWhole = true;
    }
    FPresentUnderButtons = FPresentUnderButtons || Damage.UnderButtons;
    FPresentRegion = QRegion(FPresentBounds);
    if (!FPresentUnderButtons) FPresentRegion -= VisibleButtons();
    if (!FPresentRegion.isEmpty()) update(FPresentRegion);
}

// The client area the visible buttons cover.
QRegion TQtWindow::VisibleButtons() const {
    QRegion Covered;
    for (const QPointer<QPushButton>& B : FButtons)
        if (B && B->isVisibleTo(this)) Covered += B->geometry();
    return Covered;
}

// Qt's xcb backing store is an image on the client side that keeps what was
// painted into it until the window's size or screen changes; Qt clears the
// region of a paint only when the window's surface has an alpha channel
// (QXcbBackingStore::beginPaint; the image itself may carry an alpha channel
// it does not use). So there, and only there, a paint may leave unchanged
// pixels of its region as they are. Qt's Wayland backing store clears each
// region before it is painted, and other platforms promise nothing.
bool TQtWindow::BackingStoreRetained() const {
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !isWindow() || !windowHandle() ||
        testAttribute(Qt::WA_TranslucentBackground))
        return false;
    if (windowHandle()->format().hasAlpha()) return false;
    QPaintDevice* Device = backingStore() ? backingStore()->paintDevice() : nullptr;
    return Device && Device->devType() == QInternal::Image;
}

void TQtWindow::paintEvent(QPaintEvent* Event) {
    const QRegion Region = Event->region();
    const QRect Surface(0, 0, FCanvas.ClientWidth(), FCanvas.ClientHeight());
    const QSize DeviceSize = size() * devicePixelRatio();

    // Asked only here, in a paint: before the window's first exposure, at a
    // scale other than 1, the backing store has no image yet.
    const bool Retained = BackingStoreRetained();
    if (Retained != FRetained) {
        FRetained = Retained;
        FInput.InputRetained(Retained);
    }

    // Every pixel of the region is painted: from the canvas where it has one,
    // in the background the layer set beyond it. The one exception: a paint that is exactly a
    // presentation's request, into a retained backing store that nothing can have replaced since
    // the last paint, copies only the changed rectangles; the rest of the bounds already shows the
    // canvas.
    const bool OnlyChanged = !FRepaintAll && !FPresentWhole && !FPresented.empty() &&
                             DeviceSize == FPaintedDeviceSize &&
                             devicePixelRatio() == std::floor(devicePixelRatio()) &&
                             !FPresentRegion.isEmpty() && Region == FPresentRegion && Retained;
    // The changed rectangles may reach under the buttons, which this paint
    // leaves alone.
    const TRect Limit{0, 0, FCanvas.ClientWidth(), FCanvas.ClientHeight()};
    const QRegion Shown =
        OnlyChanged ? RegionOf(BandedRects(FPresented, Limit, TDamageTracker::MaxRetainedRects))
                          .intersected(Region)
                    : Region.intersected(Surface);
    if (FPresentRegion.subtracted(Region).isEmpty()) ForgetPresented();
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
        const QImage Image(reinterpret_cast<const uchar*>(FCanvas.Bits()), FCanvas.ClientWidth(),
                           FCanvas.ClientHeight(), static_cast<qsizetype>(FCanvas.Stride()) * 4,
                           QImage::Format_RGB32);
        for (const QRect& R : Shown) Painter.drawImage(R.topLeft(), Image, R);
    }
    for (const QRect& R : Outside) Painter.fillRect(R, QColor::fromRgb(FBackground));
}

// Copies the canvas pixels of Region (client coordinates, within the canvas)
// straight into the window's backing store, each canvas pixel as a square of
// device pixels: a few thousand small rectangles a frame cost far less this
// way than as many image draws. The buttons paint themselves over it
// afterwards. False, and nothing copied, unless this paint goes to the
// backing store and that is a plain 32-bit image holding this window at a
// whole device pixel ratio.
bool TQtWindow::CopyToBackingStore(const QRegion& Region) {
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

    uchar* const Bits = Target.bits();
    const qsizetype BytesPerLine = Target.bytesPerLine();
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
    return true;
}

// The native window's exposure.
bool TQtWindow::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == windowHandle() && Event->type() == QEvent::Expose) {
        PixelsExposed(windowHandle()->isExposed());
        FInput.InputExposed(windowHandle()->isExposed());
    }
    return QWidget::eventFilter(Watched, Event);
}

bool TQtWindow::event(QEvent* Event) {
    if (ReportKey(Event, FInput)) return true;
    switch (Event->type()) {
        case QEvent::WindowActivate:
            FInput.InputActivated(true);
            break;
        case QEvent::WindowDeactivate:
            FInput.InputActivated(false);
            break;
        case QEvent::ScreenChangeInternal:
            FRepaintAll = true;
            if (devicePixelRatio() != FScale) {
                FScale = devicePixelRatio();
                FInput.InputScale(FScale);
            }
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

void TQtWindow::resizeEvent(QResizeEvent* Event) {
    FInput.InputClientSize(Event->size().width(), Event->size().height());
    QWidget::resizeEvent(Event);
}

void TQtWindow::changeEvent(QEvent* Event) {
    if (Event->type() == QEvent::WindowStateChange) {
        const bool Minimised = (windowState() & Qt::WindowMinimized) != 0;
        if (Minimised != FMinimised) {
            FMinimised = Minimised;
            FInput.InputMinimised(Minimised);
        }
    }
    QWidget::changeEvent(Event);
}

// The window stays; the layer decides what a close does.
void TQtWindow::closeEvent(QCloseEvent* Event) {
    Event->ignore();
    FInput.InputClose();
}

void TQtWindow::mousePressEvent(QMouseEvent* Event) {
    MousePressed(Event, false);
}

void TQtWindow::mouseDoubleClickEvent(QMouseEvent* Event) {
    MousePressed(Event, true);
}

void TQtWindow::MousePressed(QMouseEvent* Event, bool Double) {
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
    Event->accept();
    const TShiftState Shift = ShiftStateOf(*Event) | (Double ? ssDouble : 0);
    FInput.InputMouseDown(Button, Shift, static_cast<int>(std::floor(Event->position().x())),
                          static_cast<int>(std::floor(Event->position().y())));
}

// Qt moves the focus by itself nowhere (not when a focused widget goes,
// either): where it is, is the layer's.
bool TQtWindow::focusNextPrevChild(bool /*Next*/) {
    return true;
}

// ---------------------------------------------------------------------------
// TQtButton

TQtButton::TQtButton(TQtWindow* Window, TButtonInput& Input)
    : QPushButton(Window), FWindow(Window), FInput(Input) {
    setFocusPolicy(Qt::StrongFocus);
    setAutoDefault(false);
    QObject::connect(this, &QAbstractButton::clicked, this, [this] { FInput.InputClick(); });
}

void TQtButton::SetBounds(const TRect& Bounds) {
    setGeometry(QRectOf(Bounds));
}

void TQtButton::SetCaption(const std::string& Utf8) {
    setText(FromUtf8(Utf8));
}

void TQtButton::SetFocus() {
    setFocus(Qt::TabFocusReason);
}

void TQtButton::SetDown(bool Down) {
    setDown(Down);
}

bool TQtButton::event(QEvent* Event) {
    if (ReportKey(Event, FWindow->Input())) return true;
    return QPushButton::event(Event);
}

void TQtButton::focusInEvent(QFocusEvent* Event) {
    QPushButton::focusInEvent(Event);
    FInput.InputFocused();
}
