// Components, buttons, timers, forms and the application object. The native
// side of each lives in the Qt*.cpp files; this file holds the component
// logic and the program's life cycle.
#include "platform/Forms.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/Testing.h"
#include "platform/qt/QtBackend.h"

// Keeps forms, buttons and timers as a tree of owned components and mirrors them onto Qt widgets
// made later. What is set on a component is stored in its own fields, so it can be set before a
// widget exists; HandleNeeded then creates the window and hands it the stored state. Form creation
// and timer handlers go through RunHandler to Dispatch, which turns exceptions into error reports
// and then presents changes. RunProgram points this global at an application on its stack, runs
// the body, and destroys the forms before the GUI application object.
TApplication* Application = nullptr;

namespace {

// The flag is separate from the text so that an empty message can be injected too.
std::string GThrowInNextHandler;
bool GThrowInNextHandlerSet = false;

int ClampToZero(int Value) {
    return Value < 0 ? 0 : Value;
}

}  // namespace

bool NextHandlerThrows() {
    return GThrowInNextHandlerSet;
}

// With no Application set, the handler runs directly and its exceptions reach the caller;
// otherwise Dispatch catches and reports them.
void RunHandler(const std::function<void()>& Handler) {
    if (Application)
        Application->Dispatch(Handler);
    else
        Handler();
}

// ---------------------------------------------------------------------------
// TComponent

TComponent::TComponent(TComponent* Owner) : FOwner(Owner) {
    // The owner keeps a raw pointer and deletes it in DestroyComponents, so an owned component
    // must be created with new or be gone before its owner.
    if (FOwner) FOwner->FComponents.push_back(this);
}

TComponent::~TComponent() {
    DestroyComponents();
    if (FOwner) {
        std::vector<TComponent*>& Siblings = FOwner->FComponents;
        Siblings.erase(std::remove(Siblings.begin(), Siblings.end(), this), Siblings.end());
    }
}

void TComponent::DestroyComponents() {
    // The list is read afresh on each pass because a destructor may change it. Components go
    // newest first: A, B, C are deleted as C, B, A.
    while (!FComponents.empty()) {
        TComponent* Last = FComponents.back();
        FComponents.pop_back();
        // Clearing the owner first keeps the child's destructor from searching the list it has
        // just been taken off.
        Last->FOwner = nullptr;
        delete Last;
    }
}

// ---------------------------------------------------------------------------
// TButton

TButton::TButton(TComponent* Owner) : TComponent(Owner) {}

TButton::~TButton() {
    SetParent(nullptr);
}

void TButton::SetParent(TForm* Parent) {
    // Setting the same parent again keeps the widget and the button's place in the form's list.
    if (Parent == FParent) return;
    if (FParent) {
        // The widget was made for the old form's window, so it cannot move along; a new one is
        // made for the new form.
        FWidget.reset();
        std::vector<TButton*>& Old = FParent->FButtons;
        Old.erase(std::remove(Old.begin(), Old.end(), this), Old.end());
        FParent->UpdateExcludedRects();
    }
    FParent = Parent;
    if (FParent) {
        FParent->FButtons.push_back(this);
        FParent->UpdateExcludedRects();
        // If the form has no window yet, HandleNeeded creates the widget later.
        if (FParent->FWindow) CreateWidget();
    }
}

void TButton::SetBounds(int Left, int Top, int Width, int Height) {
    // The edges are added as unsigned numbers, which wrap where a signed sum would be undefined:
    // Left 2147483647 with Width 1 gives Right -2147483648.
    const std::uint32_t L = static_cast<std::uint32_t>(Left);
    const std::uint32_t T = static_cast<std::uint32_t>(Top);
    FBounds = TRect{Left, Top, static_cast<std::int32_t>(L + static_cast<std::uint32_t>(Width)),
                    static_cast<std::int32_t>(T + static_cast<std::uint32_t>(Height))};
    if (FWidget) FWidget->setGeometry(Left, Top, ClampToZero(Width), ClampToZero(Height));
    if (FParent) FParent->UpdateExcludedRects();
}

void TButton::SetCaption(const std::string& Caption) {
    FCaption = Caption;
    if (FWidget)
        FWidget->setText(
            QString::fromUtf8(FCaption.data(), static_cast<qsizetype>(FCaption.size())));
}

void TButton::SetTabOrder(int TabOrder) {
    FTabOrder = TabOrder;
}

TRect TButton::BoundsRect() const {
    return FBounds;
}

void TButton::Click() {
    if (!OnClick) return;
    // The handler runs from a copy, since it may assign OnClick or delete this button, destroying
    // the function object it was called from.
    const TNotifyEvent Handler = OnClick;
    Handler(this);
}

void TButton::CreateWidget() {
    // Both SetParent and HandleNeeded may call this, so it does nothing while there is no window
    // or once the widget exists.
    if (FWidget || !FParent || !FParent->FWindow) return;
    FWidget = std::make_unique<TButtonWidget>(this, FParent->FWindow.get());
    FWidget->setText(QString::fromUtf8(FCaption.data(), static_cast<qsizetype>(FCaption.size())));
    FWidget->setGeometry(FBounds.Left, FBounds.Top, ClampToZero(FBounds.Right - FBounds.Left),
                         ClampToZero(FBounds.Bottom - FBounds.Top));
    // Qt does not show a child added to an already visible parent by itself.
    FWidget->show();
}

// ---------------------------------------------------------------------------
// TTimer

TTimer::TTimer(TComponent* Owner) : TComponent(Owner) {}

TTimer::~TTimer() = default;

void TTimer::SetInterval(unsigned Milliseconds) {
    // An unchanged interval leaves a running timer's current period alone.
    if (Milliseconds == FInterval) return;
    FInterval = Milliseconds;
    UpdateTimer();
}

void TTimer::SetEnabled(bool Enabled) {
    if (Enabled == FEnabled) return;
    FEnabled = Enabled;
    UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent Handler) {
    // Function objects cannot be compared, so any assignment arms an active timer again, even with
    // the same handler.
    FOnTimer = std::move(Handler);
    UpdateTimer();
}

void TTimer::UpdateTimer() {
    // An interval of 0 means off, just like a missing handler. The source is created when all
    // three conditions first hold, and is then kept and only disarmed.
    const bool Wanted = FEnabled && FInterval > 0 && static_cast<bool>(FOnTimer);
    if (!Wanted) {
        if (FSource) FSource->Disarm();
        return;
    }
    if (!FSource) FSource = std::make_unique<TTimerSource>(this);
    FSource->Arm(FInterval);
}

void TTimer::Tick() {
    RunHandler([this] {
        if (!FOnTimer) return;
        const TNotifyEvent Handler = FOnTimer;
        Handler(this);
    });
}

// ---------------------------------------------------------------------------
// TForm

TForm::TForm(TComponent* Owner)
    : TComponent(Owner), FCanvas(ClientWidth(), ClientHeight(), FColor) {}

TForm::~TForm() {
    // The components go while the form is still whole: buttons detach from it.
    DestroyComponents();
    // The form's own buttons have already detached themselves. Those left belong to another owner
    // and outlive the form, so their parent is cleared to keep their destructors from reaching
    // into it.
    for (TButton* Button : FButtons) {
        Button->FWidget.reset();
        Button->FParent = nullptr;
    }
    FButtons.clear();
    FWindow.reset();
    if (Application && Application->FMainForm == this) Application->FMainForm = nullptr;
}

int TForm::Left() const {
    // The window may have been moved since SetBounds stored FLeft, so its own position counts
    // while it exists.
    return FWindow ? FWindow->x() : FLeft;
}

int TForm::Top() const {
    return FWindow ? FWindow->y() : FTop;
}

void TForm::SetBounds(int Left, int Top, int Width, int Height) {
    FLeft = Left;
    FTop = Top;
    FWidth = Width;
    FHeight = Height;
    FCanvas.SetClientSize(ClampToZero(ClientWidth()), ClampToZero(ClientHeight()));
    if (FWindow) {
        FWindow->move(FLeft, FTop);
        // Qt's resize takes the size without the frame, while FWidth and FHeight include it.
        FWindow->resize(ClampToZero(ClientWidth()), ClampToZero(ClientHeight()));
    }
}

void TForm::SetClientSize(int ClientWidth, int ClientHeight) {
    SetBounds(Left(), Top(), ClientWidth + FrameLeft + FrameRight,
              ClientHeight + FrameTop + FrameBottom);
}

void TForm::SetCaption(const std::string& Caption) {
    FCaption = Caption;
    if (FWindow)
        FWindow->setWindowTitle(
            QString::fromUtf8(FCaption.data(), static_cast<qsizetype>(FCaption.size())));
}

// A new colour repaints the whole client area in it, as an invalidated
// window is erased to its colour.
void TForm::SetColor(TColor Color) {
    if (Color == FColor) return;
    FColor = Color;
    FCanvas.SetEraseColor(FColor);
    FCanvas.EraseAll();
    if (FWindow) FWindow->update();
}

void TForm::SetFont(const TFont& Font) {
    FFont = Font;
    if (FWindow) FWindow->setFont(QFontFor(FFont));
}

void TForm::AfterConstruction() {
    RunHandler([this] {
        if (!OnCreate) return;
        const TNotifyEvent Handler = OnCreate;
        Handler(this);
    });
}

void TForm::HandleNeeded() {
    if (FWindow) return;
    // Qt needs its application object before any widget is constructed.
    if (Application) Application->Initialize();
    FWindow = std::make_unique<TFormWindow>(this);
    FWindow->setWindowTitle(
        QString::fromUtf8(FCaption.data(), static_cast<qsizetype>(FCaption.size())));
    FWindow->setFont(QFontFor(FFont));
    FWindow->move(FLeft, FTop);
    FWindow->resize(ClampToZero(ClientWidth()), ClampToZero(ClientHeight()));
    // Qt's default focus chain follows the order in which child widgets are created.
    for (TButton* Button : ButtonsInTabOrder()) Button->CreateWidget();
    FWindow->CreateHidden();
}

void TForm::Show() {
    HandleNeeded();
    if (FWindow->isVisible()) {
        FWindow->raise();
        return;
    }
    FWindow->show();
}

void TForm::Close() {
    if (FWindow) FWindow->close();
}

bool TForm::Visible() const {
    return FWindow && FWindow->isVisible();
}

void TForm::ClientResized(int ClientWidth, int ClientHeight) {
    // Only the fields and the canvas change here; unlike SetBounds, this does not send a size back
    // to the window.
    FWidth = ClientWidth + FrameLeft + FrameRight;
    FHeight = ClientHeight + FrameTop + FrameBottom;
    FCanvas.SetClientSize(ClientWidth, ClientHeight);
}

void TForm::UpdateExcludedRects() {
    std::vector<TRect> Rects;
    Rects.reserve(FButtons.size());
    for (const TButton* Button : FButtons) Rects.push_back(Button->BoundsRect());
    FCanvas.SetExcludedRects(std::move(Rects));
}

std::vector<TButton*> TForm::ButtonsInTabOrder() const {
    std::vector<TButton*> Sorted = FButtons;
    // The sort is stable, so equal tab orders keep the order in which buttons joined the form: A,
    // B, C with orders 2, 1, 1 become B, C, A.
    std::stable_sort(Sorted.begin(), Sorted.end(), [](const TButton* A, const TButton* B) {
        return A->TabOrder() < B->TabOrder();
    });
    return Sorted;
}

// ---------------------------------------------------------------------------
// TApplication

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication() {
    // Forms and their components first: the GUI application object must
    // outlive every widget.
    DestroyComponents();
    FMainForm = nullptr;
    FBackend.reset();
}

void TApplication::Initialize() {
    if (FBackend && FBackend->App) return;
    // Qt requires argc and argv to stay valid for the life of the application object, hence static
    // storage for the defaults and members for the rest.
    static char DefaultName[] = "quadfill";
    static char* DefaultArgv[] = {DefaultName, nullptr};
    if (!FArgv || FArgc < 1) {
        FArgc = 1;
        FArgv = DefaultArgv;
    }
    if (!FBackend) FBackend = std::make_unique<TApplicationBackend>();
    FBackend->App = StartGui(FArgc, FArgv);
}

void TApplication::Run() {
    if (!FMainForm) return;
    FMainForm->Show();
    FBackend->PresentChanges();
    // The form may be closed or destroyed by code run while it was being shown, so it is checked
    // again before entering the event loop.
    if (FMainForm && FMainForm->Visible()) QCoreApplication::exec();
}

void TApplication::ProcessMessages() {
    if (!FBackend || !FBackend->App) return;
    TTimerSource::MessagesBegin();
    // Due ticks run first, so that what they draw is presented before events are processed.
    TTimerSource::RunDueTicks();
    FBackend->PresentChanges();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    TTimerSource::MessagesEnd();
}

void TApplication::Dispatch(const std::function<void()>& Handler) {
    // The handler's run ends before its error, if any, is reported: ticks go
    // on while a message box waits.
    bool Running = true;
    const auto Ended = [&Running] {
        if (Running) TTimerSource::HandlerEnds();
        Running = false;
    };
    TTimerSource::HandlerBegins();
    try {
        if (GThrowInNextHandlerSet) {
            // The flag is cleared before throwing, so just one handler fails and the next runs
            // normally. Throwing inside the try sends the injected error down the same path as a
            // real one.
            GThrowInNextHandlerSet = false;
            throw Exception(std::exchange(GThrowInNextHandler, std::string()));
        }
        Handler();
        Ended();
    } catch (const std::exception& E) {
        Ended();
        HandleException(E);
    } catch (...) {
        Ended();
        ReportError("An unknown exception was raised");
    }
    // Changes are presented after a failed handler too, as it may have drawn something before it
    // threw.
    if (FBackend) FBackend->PresentChanges();
}

void TApplication::HandleException(const std::exception& E) {
    ReportError(E.what());
}

void TApplication::ReportError(const std::string& Message) {
    // A hook takes precedence over the message box, and standard error is used only while no GUI
    // is running.
    if (OnException) {
        const std::function<void(const std::string&)> Hook = OnException;
        Hook(Message);
        return;
    }
    if (FBackend && FBackend->App) {
        QWidget* Parent = FMainForm && FMainForm->Visible() ? FMainForm->FWindow.get() : nullptr;
        QMessageBox::critical(
            Parent, QStringLiteral("quadfill"),
            QString::fromUtf8(Message.data(), static_cast<qsizetype>(Message.size())));
        return;
    }
    std::fprintf(stderr, "quadfill: %s\n", Message.c_str());
}

int RunProgram(int argc, char** argv, const std::function<void()>& Body) {
    // The code becomes 1 only when an exception leaves Body; errors that Dispatch has reported do
    // not change it.
    int ExitCode = 0;
    {
        TApplication App;
        App.FArgc = argc;
        App.FArgv = argv;
        Application = &App;
        try {
            Body();
        } catch (const std::exception& E) {
            App.HandleException(E);
            ExitCode = 1;
        } catch (...) {
            App.ReportError("An unknown exception was raised");
            ExitCode = 1;
        }
        // Qt 6.4's Wayland platform can hang while the GUI application object
        // is destroyed: its display waits for its event thread, which waits
        // for a read the main thread had begun. There the forms are destroyed,
        // closing their windows, and the process ends without that shutdown.
        if (App.FBackend && App.FBackend->App &&
            QGuiApplication::platformName() == QLatin1String("wayland")) {
            App.DestroyComponents();
            // _Exit runs no destructors or exit handlers and need not flush streams, so buffered
            // output is written first.
            std::fflush(nullptr);
            std::_Exit(ExitCode);
        }
        // Leaving this block destroys the forms, then the GUI application.
    }
    // Cleared only after the block, because form destructors still consult Application.
    Application = nullptr;
    return ExitCode;
}

// ---------------------------------------------------------------------------
// Test seams

struct TTestAccess {
    static QWidget* FormWidget(TForm& Form) { return Form.FWindow.get(); }
    static QPushButton* ButtonWidget(TButton& Button) { return Button.FWidget.get(); }
    // A timer whose conditions never held together has no source and counts as not armed.
    static bool TimerArmed(const TTimer& Timer) { return Timer.FSource && Timer.FSource->Armed; }
};

namespace Testing {

void ThrowInNextHandler(const std::string& Message) {
    // A second call before a handler runs replaces the first message; the faults do not queue up.
    GThrowInNextHandler = Message;
    GThrowInNextHandlerSet = true;
}

QWidget* FormWidget(TForm& Form) {
    return TTestAccess::FormWidget(Form);
}
QPushButton* ButtonWidget(TButton& Button) {
    return TTestAccess::ButtonWidget(Button);
}
bool TimerArmed(const TTimer& Timer) {
    return TTestAccess::TimerArmed(Timer);
}

}  // namespace Testing
