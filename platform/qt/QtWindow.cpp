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
#include "platform/qt/QtTesting.h"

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

// ---------------------------------------------------------------------------
// TQtWindow

TQtWindow::TQtWindow(const TWindowDesc& Desc, const TCanvas& Canvas, TWindowInput& Input)
    : QWidget(nullptr, Qt::Window),
      FCanvas(Canvas),
      FInput(Input),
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
    if (QWindow* Handle = windowHandle()) Handle->installEventFilter(this);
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

void TQtWindow::Move(int Left, int Top) {
    move(Left, Top);
}

void TQtWindow::ResizeClient(int ClientWidth, int ClientHeight) {
    resize(ClientWidth, ClientHeight);
}

void TQtWindow::SetCaption(const std::string& Utf8) {
    setWindowTitle(FromUtf8(Utf8));
}

void TQtWindow::SetFont(const TFont& Font) {
    setFont(QFontFor(Font));
}

// The layer's frames go to the presentation, which leaves the visible buttons
// out of the repaint while the canvas under them is unchanged.
void TQtWindow::Present(const TDamage& Damage) {
    FPresentation.Present(Damage, VisibleButtons(), Testing::PresentMethod());
}

bool TQtWindow::PresentPixels(const std::vector<TPoint>& Pixels) {
    return FPresentation.PresentPixels(Pixels, Testing::PresentMethod());
}

// The client area the visible buttons cover.
QRegion TQtWindow::VisibleButtons() const {
    QRegion Covered;
    for (const QPointer<QPushButton>& B : FButtons)
        if (B && B->isVisibleTo(this)) Covered += B->geometry();
    return Covered;
}

// Every pixel of the region is painted: from the canvas where it has one
// (TQtPresentation::PaintCanvas), in the window colour only while the canvas
// has not caught up with a new size.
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
    for (const QRect& R : Outside)
        Painter.fillRect(R, QColor::fromRgb(ColorToPixel(FCanvas.EraseColor())));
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
    switch (Event->type()) {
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

// Tab and Shift+Tab go to the layer instead of Qt's focus chain.
bool TQtWindow::focusNextPrevChild(bool Next) {
    FInput.InputKey(Next ? TKey::Tab : TKey::BackTab, true, false);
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

bool TQtButton::Key(QKeyEvent* Event, bool Down) {
    TKey Key;
    switch (Event->key()) {
        case Qt::Key_Space:
            Key = TKey::Space;
            break;
        case Qt::Key_Return:
            Key = TKey::Return;
            break;
        case Qt::Key_Enter:
            Key = TKey::Enter;
            break;
        default:
            // Not even the arrow keys, which would move the focus.
            Event->ignore();
            return false;
    }
    Event->accept();
    FWindow->Input().InputKey(Key, Down, Event->isAutoRepeat());
    return true;
}

void TQtButton::keyPressEvent(QKeyEvent* Event) {
    Key(Event, true);
}

void TQtButton::keyReleaseEvent(QKeyEvent* Event) {
    Key(Event, false);
}

void TQtButton::focusInEvent(QFocusEvent* Event) {
    QPushButton::focusInEvent(Event);
    FInput.InputFocused();
}

// ---------------------------------------------------------------------------
// Test seams

QWidget* Testing::FormWidget(TForm& Form) {
    return dynamic_cast<TQtWindow*>(Form.NativeWindow());
}

QPushButton* Testing::ButtonWidget(TButton& Button) {
    return dynamic_cast<TQtButton*>(Button.NativeButton());
}
