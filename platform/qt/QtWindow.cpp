// The native window of a form and the native widgets of its buttons. The
// window's client area shows the form's canvas, pixel for pixel, and sends
// mouse presses to the form's OnMouseDown.
#include <QBackingStore>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/qt/QtBackend.h"

namespace {

// More changed rectangles than a paint could ever need to copy one by one.
constexpr std::size_t MaxPresentedRects = 8192;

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
    // The canvas paints every pixel of the client area itself, and what it
    // holds survives repaints: no background erase, no full repaint on resize.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_StaticContents);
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
        FPresentTimer.start(FrameInterval());
    }
}

// Once a frame: asks Qt to repaint the bounds of what changed. Scattered
// samples make those bounds most of the window, so the paint then copies only
// the changed rectangles themselves (see paintEvent).
void TFormWindow::Present() {
    for (const TRect& R : Form->FCanvas.TakeDirtyRects()) {
        if (R.Right <= R.Left || R.Bottom <= R.Top) continue;
        const QRect Changed(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top);
        FPresented.push_back(Changed);
        FPresentBounds = FPresentBounds.united(Changed);
    }
    // A window that paints nothing (minimised, say) keeps the bounds alone.
    if (FPresented.size() > MaxPresentedRects) FPresented.assign(1, FPresentBounds);
    if (!FPresentBounds.isEmpty()) update(FPresentBounds);
}

// About one display frame, in milliseconds.
int TFormWindow::FrameInterval() const {
    const QScreen* Screen = screen();
    qreal Rate = Screen ? Screen->refreshRate() : 0;
    if (!(Rate >= 1)) Rate = 60;
    return std::max(1, static_cast<int>(std::lround(1000.0 / Rate)));
}

void TFormWindow::paintEvent(QPaintEvent* Event) {
    const TCanvas& Canvas = Form->FCanvas;
    const QRegion Region = Event->region();
    QPainter Painter(this);
    // Canvas pixels are scaled to device pixels by repetition only.
    Painter.setRenderHint(QPainter::SmoothPixmapTransform, false);

    // The backing store keeps what earlier paints put there. When this paint
    // is exactly a presentation's request and nothing can have replaced the
    // backing store since the last paint, only the changed rectangles need
    // copying; the rest of the bounds already shows the canvas.
    const QSize DeviceSize = size() * devicePixelRatio();
    const bool OnlyChanged = !FRepaintAll && DeviceSize == FPaintedDeviceSize &&
                             devicePixelRatio() == std::floor(devicePixelRatio()) &&
                             !FPresentBounds.isEmpty() && Region == QRegion(FPresentBounds);

    const QRect Surface(0, 0, Canvas.ClientWidth(), Canvas.ClientHeight());
    if (!Surface.isEmpty()) {
        // The canvas's own pixels, wrapped without a copy.
        const QImage Image(reinterpret_cast<const uchar*>(Canvas.Bits()), Canvas.ClientWidth(),
                           Canvas.ClientHeight(), static_cast<qsizetype>(Canvas.Stride()) * 4,
                           QImage::Format_RGB32);
        const auto Copy = [&](const QRect& R) {
            const QRect Part = R.intersected(Surface);
            if (!Part.isEmpty()) Painter.drawImage(Part.topLeft(), Image, Part);
        };
        if (OnlyChanged) {
            if (!CopyToBackingStore(FPresented, Surface))
                for (const QRect& R : FPresented) Copy(R);
        } else {
            for (const QRect& R : Region) Copy(R);
        }
    }
    // Only while the canvas has not caught up with a new size.
    for (const QRect& R : Region.subtracted(QRegion(Surface)))
        Painter.fillRect(R, QColor::fromRgb(ColorToPixel(Form->Color())));

    if (QRegion(FPresentBounds).subtracted(Region).isEmpty()) {
        FPresented.clear();
        FPresentBounds = QRect();
    }
    FRepaintAll = false;
    FPaintedDeviceSize = DeviceSize;
}

// Copies canvas rectangles straight into the window's backing store, around
// the buttons: a few thousand small rectangles a frame cost far less this way
// than as many image draws. False, and nothing copied, unless the backing
// store is a plain 32-bit image holding this window one pixel for one.
bool TFormWindow::CopyToBackingStore(const std::vector<QRect>& Rects, const QRect& Surface) {
    if (!isWindow() || devicePixelRatio() != 1 || !backingStore()) return false;
    QPaintDevice* Device = backingStore()->paintDevice();
    if (!Device || Device->devType() != QInternal::Image) return false;
    QImage& Target = *static_cast<QImage*>(Device);
    const QImage::Format Format = Target.format();
    if (Target.devicePixelRatio() != 1 ||
        (Format != QImage::Format_RGB32 && Format != QImage::Format_ARGB32 &&
         Format != QImage::Format_ARGB32_Premultiplied))
        return false;

    QRegion Children;
    for (const TButton* B : Form->FButtons)
        if (B->FWidget && B->FWidget->isVisible()) Children += B->FWidget->geometry();
    const QRect Limit = Surface.intersected(Target.rect());
    const TCanvas& Canvas = Form->FCanvas;
    uchar* const Bits = Target.bits();
    const qsizetype BytesPerLine = Target.bytesPerLine();
    const auto CopyRect = [&](const QRect& R) {
        const std::size_t Bytes = static_cast<std::size_t>(R.width()) * 4;
        for (int Y = R.top(); Y <= R.bottom(); ++Y)
            std::memcpy(Bits + Y * BytesPerLine + R.left() * 4,
                        Canvas.Bits() + static_cast<std::ptrdiff_t>(Y) * Canvas.Stride() + R.left(),
                        Bytes);
    };
    for (const QRect& R : Rects) {
        const QRect Part = R.intersected(Limit);
        if (Part.isEmpty()) continue;
        if (!Children.intersects(Part)) {
            CopyRect(Part);
            continue;
        }
        for (const QRect& Piece : QRegion(Part).subtracted(Children)) CopyRect(Piece);
    }
    return true;
}

bool TFormWindow::event(QEvent* Event) {
    switch (Event->type()) {
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::WindowStateChange:
        case QEvent::ScreenChangeInternal:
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
