// Components, buttons, timers, forms and the application object: the
// component model, focus and keys, the erase rules, what each frame presents
// and the program's life cycle. The window system is reached only through
// the backend interface.
#include "platform/forms/Forms.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/forms/FrameClock.h"

TApplication* Application = nullptr;

namespace {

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

// A wrapping sum, as the window system's sizes and the frame add up.
int Plus(int A, int B) {
    return static_cast<int>(static_cast<std::uint32_t>(A) + static_cast<std::uint32_t>(B));
}

// The one exception boundary: every call a backend makes into the layer (an
// Input... entry) runs its work through this. Whatever escapes it, from a
// handler or from the layer's own work, is reported as a handler's error is,
// and the window system's loop goes on; nothing unwinds into it.
template <class TWork>
void Guarded(TWork&& Work) noexcept {
    try {
        Work();
    } catch (...) {
        if (Application) {
            Application->ReportFailure(std::current_exception());
            return;
        }
        try {
            throw;
        } catch (const std::exception& E) {
            std::fprintf(stderr, "%s: %s\n", ProgramName, E.what());
        } catch (...) {
            std::fprintf(stderr, "%s: An unknown exception was raised\n", ProgramName);
        }
    }
}

}  // namespace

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
    Guarded([this] { RunHandler([this] { Click(); }); });
}

void TButton::InputFocused() {
    Guarded([this] {
        if (FParent && FParent->FFocused != this) {
            FParent->ReleaseSpace();
            FParent->FFocused = this;
        }
    });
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
    Hooks.FrameInterval = [this]() -> std::int64_t {
        const auto* Form = dynamic_cast<const TForm*>(Owner());
        return Form ? Form->FrameInterval() : 0;
    };
    Hooks.TakesUnseen = [this] { return static_cast<bool>(OnTicksUnseen); };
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
    // The canvas first: one that cannot take the new size keeps the old one,
    // and so does the form.
    FCanvas.SetClientSize(ClampToZero(Plus(Width, -FrameLeft - FrameRight)),
                          ClampToZero(Plus(Height, -FrameTop - FrameBottom)));
    FLeft = Left;
    FTop = Top;
    FWidth = Width;
    FHeight = Height;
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
    if (FNative && Background() != FBackground) FNative->SetBackground(FBackground = Background());
    if (Application) Application->ScheduleFrame();
}

// The system's colours changed: the window is presented whole again, beyond
// the canvas in the new background too. What was drawn keeps the colours it
// was drawn in.
void TForm::SystemColorsChanged() {
    if (!FNative) return;
    if (Background() != FBackground) FNative->SetBackground(FBackground = Background());
    FDamage.Invalidate();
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
    Desc.Background = FBackground = Background();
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
    if (!std::exchange(FShownBefore, true)) FitWorkArea();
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

// Shown the first time, a window that would reach beyond the work area of its
// monitor (under a taskbar, or off a small screen) is moved onto it, as little
// as it takes, and made smaller only where it is larger than the work area;
// one that fits keeps its place and size. The frame the window system draws is
// taken where it is known, else the form's own. Afterwards the window stays
// where the user puts it.
void TForm::FitWorkArea() {
    TRect Area;
    if (!FNative->WorkArea(Area)) return;
    const int AreaWidth = Area.Right - Area.Left, AreaHeight = Area.Bottom - Area.Top;
    if (AreaWidth <= 0 || AreaHeight <= 0) return;
    TFrameExtents Frame{FrameLeft, FrameTop, FrameRight, FrameBottom};
    TFrameExtents Known;
    if (FNative->FrameExtents(Known)) Frame = Known;
    const int FrameWidth = Frame.Left + Frame.Right, FrameHeight = Frame.Top + Frame.Bottom;
    const int Width = std::min(ClampToZero(ClientWidth()) + FrameWidth, AreaWidth);
    const int Height = std::min(ClampToZero(ClientHeight()) + FrameHeight, AreaHeight);
    const int NewLeft = std::clamp(Left(), Area.Left, Area.Right - Width);
    const int NewTop = std::clamp(Top(), Area.Top, Area.Bottom - Height);
    const int NewClientWidth = std::min(ClientWidth(), ClampToZero(Width - FrameWidth));
    const int NewClientHeight = std::min(ClientHeight(), ClampToZero(Height - FrameHeight));
    if (NewLeft == Left() && NewTop == Top() && NewClientWidth == ClientWidth() &&
        NewClientHeight == ClientHeight())
        return;
    SetBounds(NewLeft, NewTop, NewClientWidth + FrameLeft + FrameRight,
              NewClientHeight + FrameTop + FrameBottom);
}

void TForm::ClientResized(int ClientWidth, int ClientHeight) {
    // Newly exposed strips are erased; shrinking erases nothing. The canvas
    // first: one that cannot take the new size keeps the old one, and so does
    // the form, while the window shows its background beyond it.
    FCanvas.SetClientSize(ClientWidth, ClientHeight);
    FWidth = Plus(ClientWidth, FrameLeft + FrameRight);
    FHeight = Plus(ClientHeight, FrameTop + FrameBottom);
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
    Guarded([&] {
        for (const TButton* B : FButtons)
            if (Contains(B->BoundsRect(), X, Y)) return;
        RunHandler([this, Button, Shift, X, Y] {
            if (!OnMouseDown) return;
            const TMouseEvent Handler = OnMouseDown;
            Handler(this, Button, Shift, X, Y);
        });
    });
}

// Tab and Shift+Tab move the focus, again while held; with Ctrl or Alt, Tab
// does nothing. Space presses the focused button, which is clicked when the
// key comes up, as by the mouse; its repeats do nothing. Return and keypad
// Enter click it at once, again while held. The modifiers change none of
// these three. No other key does anything.
void TForm::InputKey(TKey Key, TShiftState Shift, bool Down, bool Repeat) {
    Guarded([&] {
        switch (Key) {
            case TKey::Tab:
                if (!Down || (Shift & (ssCtrl | ssAlt)) != 0) return;
                MoveFocus((Shift & ssShift) == 0);
                // Moving the focus by keyboard shows where it is from now on.
                if (FNative) FNative->ShowFocusCues();
                return;
            case TKey::Space:
                if (Repeat || !FFocused) return;
                if (Down) {
                    if (FFocused->FNative) FFocused->FNative->SetDown(true);
                    FSpaceDown = FFocused;
                } else if (FSpaceDown == FFocused) {
                    ReleaseSpace();
                    FFocused->InputClick();
                }
                return;
            case TKey::Return:
            case TKey::Enter:
                if (Down && FFocused) FFocused->InputClick();
                return;
            case TKey::Other:
                return;
        }
    });
}

// The keyboard focus leaves with the window and comes back with it to the
// button that had it. A button held down by Space comes up without a click.
void TForm::InputActivated(bool Active) {
    Guarded([&] {
        if (!Active) {
            ReleaseSpace();
            return;
        }
        if (FFocused && FFocused->FNative) FFocused->FNative->SetFocus();
    });
}

// A new size the canvas cannot take (memory running out) is reported, and
// the form and its canvas keep the old one; a later report of the size tries
// again.
void TForm::InputClientSize(int ClientWidth, int ClientHeight) {
    Guarded([&] {
        if (ClientWidth == this->ClientWidth() && ClientHeight == this->ClientHeight() &&
            ClientWidth == FCanvas.ClientWidth() && ClientHeight == FCanvas.ClientHeight())
            return;
        ClientResized(ClientWidth, ClientHeight);
        if (Application) Application->ScheduleFrame();
    });
}

// A window restored from minimised is repainted, and so erased, whole.
void TForm::InputMinimised(bool Minimised) {
    Guarded([&] {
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
    });
}

// While the window is not shown nothing is presented: what is drawn waits on
// the canvas, marked as changed, and is presented once the window is shown
// again, over what the window system kept or repaints of what was presented
// before. (Some window systems hide a window only for a moment, while their
// compositor is busy: a whole repaint each time would only add to its load.)
void TForm::InputExposed(bool Exposed) {
    Guarded([&] {
        if (Exposed == FExposed) return;
        FExposed = Exposed;
        if (Exposed && Application) Application->ScheduleFrame();
    });
}

void TForm::InputScale(double DevicePixelRatio) {
    Guarded([&] {
        if (DevicePixelRatio == FScale) return;
        FScale = DevicePixelRatio;
        FDamage.Invalidate();
        if (Application) Application->ScheduleFrame();
    });
}

void TForm::InputRetained(bool Retained) {
    FRetained = Retained;
}

// The frame clock paces the wake-ups of this form's timers and frames by it.
void TForm::InputFrameInterval(std::int64_t Interval) {
    if (Interval <= 0 || Interval == FFrameInterval) return;
    FFrameInterval = Interval;
    if (Application) Application->Clock().Replan();
}

void TForm::InputClose() {
    Guarded([this] { Close(); });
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

void TApplication::ReportFailure(std::exception_ptr Error) noexcept {
    try {
        try {
            std::rethrow_exception(Error);
        } catch (const std::exception& E) {
            HandleException(E);
        } catch (...) {
            ReportError("An unknown exception was raised");
        }
    } catch (...) {
        // The report itself failed (no memory for the box, say): one line
        // where the program's other last words go.
        std::fprintf(stderr, "%s: an error could not be reported\n", ProgramName);
    }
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

std::int64_t TApplication::ClockFrame() const {
    std::int64_t Frame = 0;
    for (const TForm* Form : FForms)
        if (Form->FrameInterval() > 0)
            Frame = Frame == 0 ? Form->FrameInterval() : std::min(Frame, Form->FrameInterval());
    return Frame;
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
    Guarded([this] { Frame(); });
}

// Due ticks run before the events that may run a handler or change what a
// tick does.
void TApplication::InputEvent(TEventKind Kind) {
    if (Kind == TEventKind::Other) return;
    Guarded([this] {
        if (FClock->RunDueTicks()) ScheduleFrame();
    });
}

// A colour that changed has every window presented whole again.
void TApplication::InputSystemColor(int Index, std::uint32_t Pixel) {
    Guarded([&] {
        if (Index < 0 || Index > 0xFF) return;
        const TColor Color = clSystemColor | static_cast<TColor>(Index);
        if (ColorToPixel(Color) == (0xFF000000u | Pixel)) return;
        SetSystemColor(Index, Pixel);
        for (TForm* Form : FForms) Form->SystemColorsChanged();
        ScheduleFrame();
    });
}

void TApplication::InputFailure(std::exception_ptr Error) {
    ReportFailure(Error);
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
        // The forms go first, closing their windows; the window system is
        // told how the program ends (some cannot be shut down cleanly, and
        // end the process there), and leaving this block destroys it.
        App.DestroyComponents();
        App.FMainForm = nullptr;
        App.FForms.clear();
        if (App.FBackend) App.FBackend->Ending(ExitCode);
    }
    Application = nullptr;
    return ExitCode;
}
