// Components, buttons, timers, forms and the application object: the
// component model, focus and keys, the erase rules, what each frame presents
// and the program's life cycle. The window system is reached only through
// the backend interface.
#include "platform/forms/Forms.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/forms/Testing.h"

TApplication* Application = nullptr;

namespace {

std::string GThrowInNextHandler;
bool GThrowInNextHandlerSet = false;

// The program's name, before every line it prints and on its message boxes.
constexpr const char* ProgramName = "quadfill";

int ClampToZero(int Value) {
    return Value < 0 ? 0 : Value;
}

bool Contains(const TRect& R, int X, int Y) {
    return X >= R.Left && X < R.Right && Y >= R.Top && Y < R.Bottom;
}

// Runs a handler through the application's Dispatch when there is an
// application object, directly otherwise.
void RunHandler(const std::function<void()>& Handler) {
    if (Application)
        Application->Dispatch(Handler);
    else
        Handler();
}

}  // namespace

void Testing::ThrowInNextHandler(const std::string& Message) {
    GThrowInNextHandler = Message;
    GThrowInNextHandlerSet = true;
}

bool Testing::NextHandlerThrows() {
    return GThrowInNextHandlerSet;
}

// ---------------------------------------------------------------------------
// TComponent

TComponent::TComponent(TComponent* Owner) : FOwner(Owner) {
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
    while (!FComponents.empty()) {
        TComponent* Last = FComponents.back();
        FComponents.pop_back();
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
    if (Parent == FParent) return;
    if (FParent) {
        FNative.reset();
        if (FParent->FFocused == this) FParent->FFocused = nullptr;
        if (FParent->FSpaceDown == this) FParent->FSpaceDown = nullptr;
        std::vector<TButton*>& Old = FParent->FButtons;
        Old.erase(std::remove(Old.begin(), Old.end(), this), Old.end());
        FParent->UpdateExcludedRects();
    }
    FParent = Parent;
    if (FParent) {
        FParent->FButtons.push_back(this);
        FParent->UpdateExcludedRects();
        if (FParent->FNative) CreateNative();
    }
}

void TButton::SetBounds(int Left, int Top, int Width, int Height) {
    const std::uint32_t L = static_cast<std::uint32_t>(Left);
    const std::uint32_t T = static_cast<std::uint32_t>(Top);
    FBounds = TRect{Left, Top, static_cast<std::int32_t>(L + static_cast<std::uint32_t>(Width)),
                    static_cast<std::int32_t>(T + static_cast<std::uint32_t>(Height))};
    if (FNative)
        FNative->SetBounds(TRect{Left, Top, Left + ClampToZero(Width), Top + ClampToZero(Height)});
    if (FParent) FParent->UpdateExcludedRects();
}

void TButton::SetCaption(const std::string& Caption) {
    FCaption = Caption;
    if (FNative) FNative->SetCaption(FCaption);
}

void TButton::SetTabOrder(int TabOrder) {
    FTabOrder = TabOrder;
}

bool TButton::Focused() const {
    return FParent && FParent->FFocused == this;
}

void TButton::Click() {
    if (!OnClick) return;
    const TNotifyEvent Handler = OnClick;
    Handler(this);
}

void TButton::InputClick() {
    RunHandler([this] { Click(); });
}

void TButton::InputFocused() {
    if (FParent && FParent->FFocused != this) {
        FParent->ReleaseSpace();
        FParent->FFocused = this;
    }
}

void TButton::CreateNative() {
    if (FNative || !FParent || !FParent->FNative) return;
    FNative = FParent->FNative->CreateButton(*this);
    FNative->SetCaption(FCaption);
    FNative->SetBounds(TRect{FBounds.Left, FBounds.Top,
                             FBounds.Left + ClampToZero(FBounds.Right - FBounds.Left),
                             FBounds.Top + ClampToZero(FBounds.Bottom - FBounds.Top)});
}

// ---------------------------------------------------------------------------
// TTimer

TTimer::TTimer(TComponent* Owner) : TComponent(Owner) {
    if (Application) Application->Clock().Add(this, ClockHooks());
}

TTimer::~TTimer() {
    if (Application) Application->Clock().Remove(this);
}

bool TTimer::Armed() const {
    return Application && Application->Clock().Armed(this);
}

// Each hook reads the timer's handlers when called: a handler may replace
// them, or destroy the timer, while a tick runs.
TFrameClock::THooks TTimer::ClockHooks() {
    TFrameClock::THooks Hooks;
    Hooks.Tick = [this] {
        if (!FOnTimer) return;
        const TNotifyEvent Handler = FOnTimer;
        Handler(this);
    };
    Hooks.Minimised = [this] {
        const auto* Form = dynamic_cast<const TForm*>(Owner());
        return Form && Form->Minimised();
    };
    Hooks.TakesUnseen = [this] {
        return static_cast<bool>(OnTicksUnseen) && !Testing::NextHandlerThrows();
    };
    Hooks.Unseen = [this](std::uint64_t Ticks) {
        if (!OnTicksUnseen) return;
        const std::function<void(std::uint64_t)> Hook = OnTicksUnseen;
        Hook(Ticks);
    };
    return Hooks;
}

void TTimer::SetInterval(unsigned Milliseconds) {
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
    FOnTimer = std::move(Handler);
    UpdateTimer();
}

void TTimer::UpdateTimer() {
    if (!Application) return;
    TFrameClock& Clock = Application->Clock();
    // Made before the application object, a timer is added when first armed.
    if (!Clock.Known(this)) Clock.Add(this, ClockHooks());
    const bool Wanted = FEnabled && FInterval > 0 && static_cast<bool>(FOnTimer);
    if (!Wanted)
        Clock.Disarm(this);
    else
        Clock.Arm(this, FInterval);
}

// ---------------------------------------------------------------------------
// TForm

TForm::TForm(TComponent* Owner)
    : TComponent(Owner), FCanvas(ClientWidth(), ClientHeight(), FColor) {}

TForm::~TForm() {
    // The components go while the form is still whole: buttons detach from it.
    DestroyComponents();
    for (TButton* Button : FButtons) {
        Button->FNative.reset();
        Button->FParent = nullptr;
    }
    FButtons.clear();
    FFocused = FSpaceDown = nullptr;
    FNative.reset();
    if (Application) {
        std::vector<TForm*>& Forms = Application->FForms;
        Forms.erase(std::remove(Forms.begin(), Forms.end(), this), Forms.end());
        if (Application->FMainForm == this) Application->FMainForm = nullptr;
    }
}

int TForm::Left() const {
    return FNative ? FNative->Position().X : FLeft;
}

int TForm::Top() const {
    return FNative ? FNative->Position().Y : FTop;
}

void TForm::SetBounds(int Left, int Top, int Width, int Height) {
    FLeft = Left;
    FTop = Top;
    FWidth = Width;
    FHeight = Height;
    FCanvas.SetClientSize(ClampToZero(ClientWidth()), ClampToZero(ClientHeight()));
    if (FNative) {
        FNative->Move(FLeft, FTop);
        FNative->ResizeClient(ClampToZero(ClientWidth()), ClampToZero(ClientHeight()));
    }
}

void TForm::SetClientSize(int ClientWidth, int ClientHeight) {
    SetBounds(Left(), Top(), ClientWidth + FrameLeft + FrameRight,
              ClientHeight + FrameTop + FrameBottom);
}

void TForm::SetCaption(const std::string& Caption) {
    FCaption = Caption;
    if (FNative) FNative->SetCaption(FCaption);
}

// A new colour repaints the whole client area in it, as an invalidated
// window is erased to its colour.
void TForm::SetColor(TColor Color) {
    if (Color == FColor) return;
    FColor = Color;
    FCanvas.SetEraseColor(FColor);
    FCanvas.EraseAll();
    FDamage.Invalidate();
    if (Application) Application->ScheduleFrame();
}

void TForm::SetFont(const TFont& Font) {
    FFont = Font;
    if (FNative) FNative->SetFont(FFont);
}

void TForm::AfterConstruction() {
    RunHandler([this] {
        if (!OnCreate) return;
        const TNotifyEvent Handler = OnCreate;
        Handler(this);
    });
}

void TForm::HandleNeeded() {
    if (FNative) return;
    if (!Application) return;
    Application->Initialize();
    TWindowDesc Desc;
    Desc.Caption = FCaption;
    Desc.Left = FLeft;
    Desc.Top = FTop;
    Desc.ClientWidth = ClampToZero(ClientWidth());
    Desc.ClientHeight = ClampToZero(ClientHeight());
    Desc.Font = FFont;
    FNative = Application->Backend()->CreateWindow(Desc, FCanvas, *this);
    for (TButton* Button : ButtonsInTabOrder()) Button->CreateNative();
    Application->FForms.push_back(this);
}

void TForm::Show() {
    HandleNeeded();
    if (!FNative) return;
    if (FVisible) {
        FNative->Raise();
        return;
    }
    FVisible = true;
    FNative->Show();
    // The first button in tab order starts with the focus.
    if (!FFocused) {
        const std::vector<TButton*> Buttons = ButtonsInTabOrder();
        if (!Buttons.empty()) Focus(Buttons.front());
    }
}

void TForm::Close() {
    if (!FNative || !FVisible) return;
    ReleaseSpace();
    FVisible = false;
    FExposed = false;
    FNative->Hide();
    if (Application && Application->MainForm() == this) Application->Terminate();
}

void TForm::PresentChanges() {
    if (!FNative || !CanPresent() || !ChangesPending()) return;
    FDamage.Present(FCanvas, *FNative, FRetained, FPresentCounts);
}

void TForm::ClientResized(int ClientWidth, int ClientHeight) {
    FWidth = ClientWidth + FrameLeft + FrameRight;
    FHeight = ClientHeight + FrameTop + FrameBottom;
    // Newly exposed strips are erased; shrinking erases nothing.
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
    std::stable_sort(Sorted.begin(), Sorted.end(), [](const TButton* A, const TButton* B) {
        return A->TabOrder() < B->TabOrder();
    });
    return Sorted;
}

void TForm::Focus(TButton* Button) {
    if (Button != FFocused) ReleaseSpace();
    FFocused = Button;
    if (Button && Button->FNative) Button->FNative->SetFocus();
}

// Tab and Shift+Tab move between the buttons by their TabOrder, wrapping round.
void TForm::MoveFocus(bool Forward) {
    const std::vector<TButton*> Chain = ButtonsInTabOrder();
    if (Chain.empty()) return;
    const auto Current = std::find(Chain.begin(), Chain.end(), FFocused);
    std::size_t Index = 0;
    if (Current != Chain.end()) {
        const std::size_t At = static_cast<std::size_t>(Current - Chain.begin());
        Index = Forward ? (At + 1) % Chain.size() : (At + Chain.size() - 1) % Chain.size();
    } else if (!Forward) {
        Index = Chain.size() - 1;
    }
    Focus(Chain[Index]);
}

// A button shown pressed by Space comes up without a click.
void TForm::ReleaseSpace() {
    TButton* Down = std::exchange(FSpaceDown, nullptr);
    if (Down && Down->FNative) Down->FNative->SetDown(false);
}

// A press of any of the three buttons over the client area, the second press
// of a double click included. A press a button let through (its edge, say)
// still belongs to it.
void TForm::InputMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    for (const TButton* B : FButtons)
        if (Contains(B->BoundsRect(), X, Y)) return;
    RunHandler([this, Button, Shift, X, Y] {
        if (!OnMouseDown) return;
        const TMouseEvent Handler = OnMouseDown;
        Handler(this, Button, Shift, X, Y);
    });
}

// Tab and Shift+Tab move the focus; Space presses the focused button, which
// is clicked when the key comes up, as by the mouse; Return and keypad Enter
// click it at once, again while held. Nothing else does anything.
void TForm::InputKey(TKey Key, bool Down, bool Repeat) {
    switch (Key) {
        case TKey::Tab:
        case TKey::BackTab:
            if (Down) MoveFocus(Key == TKey::Tab);
            return;
        case TKey::Space:
            if (Repeat || !FFocused) return;
            if (Down) {
                FSpaceDown = FFocused;
                if (FFocused->FNative) FFocused->FNative->SetDown(true);
            } else if (FSpaceDown == FFocused) {
                ReleaseSpace();
                FFocused->InputClick();
            }
            return;
        case TKey::Return:
        case TKey::Enter:
            if (Down && FFocused) FFocused->InputClick();
            return;
    }
}

void TForm::InputClientSize(int ClientWidth, int ClientHeight) {
    if (ClientWidth == this->ClientWidth() && ClientHeight == this->ClientHeight() &&
        ClientWidth == FCanvas.ClientWidth() && ClientHeight == FCanvas.ClientHeight())
        return;
    ClientResized(ClientWidth, ClientHeight);
    if (Application) Application->ScheduleFrame();
}

// A window restored from minimised is repainted, and so erased, whole.
void TForm::InputMinimised(bool Minimised) {
    if (Minimised == FMinimised) return;
    FMinimised = Minimised;
    if (!Minimised) {
        FCanvas.EraseAll();
        FDamage.Invalidate();
    }
    if (Application) {
        Application->Clock().Replan();
        Application->ScheduleFrame();
    }
}

// While the window is not shown nothing is presented: what is drawn waits on
// the canvas, marked as changed, and is presented once the window is shown
// again, over what the window system kept or repaints of what was presented
// before. (Some window systems hide a window only for a moment, while their
// compositor is busy: a whole repaint each time would only add to its load.)
void TForm::InputExposed(bool Exposed) {
    if (Exposed == FExposed) return;
    FExposed = Exposed;
    if (Exposed && Application) Application->ScheduleFrame();
}

void TForm::InputScale(double DevicePixelRatio) {
    if (DevicePixelRatio == FScale) return;
    FScale = DevicePixelRatio;
    FDamage.Invalidate();
    if (Application) Application->ScheduleFrame();
}

void TForm::InputRetained(bool Retained) {
    FRetained = Retained;
}

void TForm::InputClose() {
    Close();
}

// ---------------------------------------------------------------------------
// TApplication

TApplication::TApplication(TBackendFactory Factory)
    : TComponent(nullptr),
      FFactory(std::move(Factory)),
      FClock(std::make_unique<TFrameClock>(static_cast<TFrameClock::THost&>(*this))) {}

TApplication::~TApplication() {
    // Forms and their components first: the window system must outlive every
    // window.
    DestroyComponents();
    FMainForm = nullptr;
    FForms.clear();
    if (FBackend) FBackend->StopWakeups();
    FBackend.reset();
}

void TApplication::Initialize() {
    if (FBackend) return;
    static char DefaultName[] = "quadfill";
    static char* DefaultArgv[] = {DefaultName, nullptr};
    if (!FArgv || FArgc < 1) {
        FArgc = 1;
        FArgv = DefaultArgv;
    }
    if (!FFactory) InputDisplayLost("no window system is built into this program");
    std::unique_ptr<TBackend> Backend = FFactory();
    Backend->Open(FArgc, FArgv, *this);
    FBackend = std::move(Backend);
    // Timers armed before the window system was open get their wake-ups now.
    FClock->Replan();
}

void TApplication::Run() {
    if (!FMainForm) return;
    FMainForm->Show();
    ScheduleFrame();
    if (FMainForm && FMainForm->Visible()) InLoop([this] { FBackend->Run(); });
}

void TApplication::ProcessMessages() {
    if (!FBackend) return;
    InLoop([this] {
        FClock->RunDueTicks();
        ScheduleFrame();
        FBackend->ProcessEvents();
    });
}

void TApplication::Terminate() {
    if (FBackend) FBackend->Quit();
}

void TApplication::InLoop(const std::function<void()>& Body) {
    ++FLoopDepth;
    struct TLeave {
        int& Depth;
        ~TLeave() { --Depth; }
    } Leave{FLoopDepth};
    Body();
}

void TApplication::Dispatch(const std::function<void()>& Handler) {
    // The handler's run ends before its error, if any, is reported: ticks go
    // on while a message box waits.
    bool Running = true;
    const auto Ended = [this, &Running] {
        if (!Running) return;
        Running = false;
        if (--FHandlerDepth == 0 && FBackend) FClock->HandlerRan(FHandlerFrom, FBackend->Now());
    };
    if (FHandlerDepth++ == 0) FHandlerFrom = FBackend ? FBackend->Now() : 0;
    try {
        if (GThrowInNextHandlerSet) {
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
    ScheduleFrame();
}

void TApplication::HandleException(const std::exception& E) {
    ReportError(E.what());
}

void TApplication::ReportError(const std::string& Message) {
    if (OnException) {
        const std::function<void(const std::string&)> Hook = OnException;
        Hook(Message);
        return;
    }
    if (FBackend) {
        TNativeWindow* Owner =
            FMainForm && FMainForm->Visible() ? FMainForm->NativeWindow() : nullptr;
        InLoop([&] { FBackend->MessageBox(ProgramName, Message, Owner); });
        return;
    }
    std::fprintf(stderr, "%s: %s\n", ProgramName, Message.c_str());
}

void TApplication::ScheduleFrame() {
    if (!FBackend) return;
    for (const TForm* Form : FForms)
        if (Form->CanPresent() && Form->ChangesPending()) {
            FClock->FrameWanted();
            return;
        }
}

void TApplication::Frame() {
    FClock->RunDueTicks();
    if (FHandlerDepth > 0) return;
    // A form may go while another presents: walk a copy, and skip the gone.
    const std::vector<TForm*> Forms = FForms;
    for (TForm* Form : Forms)
        if (std::find(FForms.begin(), FForms.end(), Form) != FForms.end()) Form->PresentChanges();
    FClock->FramePresented();
}

void TApplication::InputWake() {
    Frame();
}

// Due ticks run before the events that may run a handler or change what a
// tick does.
void TApplication::InputEvent(TEventKind Kind) {
    if (Kind == TEventKind::Other) return;
    if (FClock->RunDueTicks()) ScheduleFrame();
}

void TApplication::InputSystemColor(int Index, std::uint32_t Pixel) {
    SetSystemColor(Index, Pixel);
}

void TApplication::InputDisplayLost(const std::string& What) {
    std::fprintf(stderr, "%s: %s\n", ProgramName, What.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

int RunProgram(int argc, char** argv, TBackendFactory Factory, const std::function<void()>& Body) {
    int ExitCode = 0;
    {
        TApplication App(std::move(Factory));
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
        // Some window systems cannot be shut down cleanly: there the forms
        // are destroyed, closing their windows, and the process ends.
        if (App.FBackend && App.FBackend->EndsWithoutShutdown()) {
            App.DestroyComponents();
            std::fflush(nullptr);
            std::_Exit(ExitCode);
        }
        // Leaving this block destroys the forms, then the window system.
    }
    Application = nullptr;
    return ExitCode;
}
