// The native window of a form and the native widgets of its buttons. The
// window's client area shows the form's canvas, pixel for pixel; what Qt
// reports of the window goes to the layer.
#include <QBackingStore>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <cmath>

#include "platform/forms/Forms.h"
#include "platform/qt/QtBackend.h"

namespace {

QString FromUtf8(const std::string& Text) {
    return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size()));
}

QRect QRectOf(const TRect& R) {
    return QRect(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top);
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
      FBackground(Desc.Background),
      FPresentation(*this, Canvas, Input) {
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

// The layer's frames go to the presentation, which leaves the visible buttons
// out of the repaint while the canvas under them is unchanged.
void TQtWindow::Present(const TDamage& Damage) {
    FPresentation.Present(Damage, VisibleButtons(), FPresentMethod);
}

bool TQtWindow::PresentPixels(const std::vector<TPoint>& Pixels) {
    return FPresentation.PresentPixels(Pixels, FPresentMethod);
}

// The client area the visible buttons cover.
QRegion TQtWindow::VisibleButtons() const {
    QRegion Covered;
    for (const QPointer<QPushButton>& B : FButtons)
        if (B && B->isVisibleTo(this)) Covered += B->geometry();
    return Covered;
}

// Every pixel of the region is painted: from the canvas where it has one
// (TQtPresentation::PaintCanvas), in the background the layer set beyond it.
void TQtWindow::paintEvent(QPaintEvent* Event) {
    const QRegion Region = Event->region();
    const QRect Surface(0, 0, FCanvas.ClientWidth(), FCanvas.ClientHeight());
    // Whether this paint goes into the backing store itself, not into a
    // pixmap or another painter's device.
    QPoint Offset;
    const bool IntoBackingStore = isWindow() && backingStore() && !sharedPainter() &&
                                  redirected(&Offset) == backingStore()->paintDevice() &&
                                  Offset.isNull();
    FPresentation.PaintCanvas(Region.intersected(Surface), IntoBackingStore);
    const QRegion Outside = Region.subtracted(QRegion(Surface));
    if (Outside.isEmpty()) return;
    QPainter Painter(this);
    for (const QRect& R : Outside) Painter.fillRect(R, QColor::fromRgb(FBackground));
}

// The native window's exposure.
bool TQtWindow::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == windowHandle() && Event->type() == QEvent::Expose) {
        FPresentation.Exposed(windowHandle()->isExposed());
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
            FPresentation.RepaintAll();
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
            FPresentation.RepaintAll();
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
