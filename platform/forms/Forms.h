// Forms, buttons, a timer and the application object: the program's
// platform, free of any window system. The rules live here; a backend behind
// Backend.h only translates between them and a window system.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Canvas.h"
#include "platform/Types.h"
#include "platform/forms/Backend.h"
#include "platform/forms/Damage.h"
#include "platform/forms/FormTypes.h"
#include "platform/forms/FrameClock.h"

class TForm;
class TApplication;

// Owns the components created with it as owner and destroys them, last made
// first, when it is destroyed.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* Owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return FOwner; }

protected:
    // Destroys the owned components now, last made first. A class whose
    // components need it whole calls this at the start of its destructor.
    void DestroyComponents();

private:
    TComponent* FOwner;
    std::vector<TComponent*> FComponents;
};

class TButton : public TComponent, private TButtonInput {
public:
    explicit TButton(TComponent* Owner);
    ~TButton() override;

    void SetParent(TForm* Parent);
    void SetBounds(int Left, int Top, int Width, int Height);
    void SetCaption(const std::string& Caption);
    void SetTabOrder(int TabOrder);
    TRect BoundsRect() const { return FBounds; }
    const std::string& Caption() const { return FCaption; }
    int TabOrder() const { return FTabOrder; }
    bool Focused() const;

    TNotifyEvent OnClick;

    // Simulates a click, as pressing and releasing the button does.
    void Click();

    // The native button (nullptr until its form has a native window).
    TNativeButton* NativeButton() const { return FNative.get(); }

private:
    friend class TForm;
    void InputClick() override;
    void InputFocused() override;
    void CreateNative();

    TForm* FParent = nullptr;
    TRect FBounds{};
    std::string FCaption;
    int FTabOrder = 0;
    std::unique_ptr<TNativeButton> FNative;
};

// A periodic timer ticking from the event loop. It is armed while Enabled,
// Interval > 0 and OnTimer are all set; changing any of them re-arms it.
// Every interval of wall time since it was armed gives one tick, in order;
// the ticks that have fallen due run together, before the next frame is
// presented and before any other event is handled. Ticks that fall due while
// a handler runs are delivered as one after it returns.
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* Owner);
    ~TTimer() override;

    unsigned Interval() const { return FInterval; }
    bool Enabled() const { return FEnabled; }
    void SetInterval(unsigned Milliseconds);
    void SetEnabled(bool Enabled);
    void SetOnTimer(TNotifyEvent Handler);
    // Whether the timer is armed: its ticks are being counted.
    bool Armed() const;

    // Optional. While the form that owns the timer is minimised nothing drawn
    // on its canvas can be seen, and restoring it erases the canvas whole.
    // Ticks that fall due then are handed here as a count instead of being
    // run one by one; it must leave everything but that form's canvas as that
    // many runs of OnTimer would.
    std::function<void(std::uint64_t Ticks)> OnTicksUnseen;

private:
    void UpdateTimer();
    // What the frame clock, which keeps this timer's account, calls of it.
    TFrameClock::THooks ClockHooks();

    unsigned FInterval = 1000;
    bool FEnabled = true;
    TNotifyEvent FOnTimer;
};

// A top-level window. Width and Height are the outer size: the client area
// plus a fixed frame of FrameLeft + FrameRight by FrameTop + FrameBottom,
// whatever frame the window system draws.
class TForm : public TComponent, private TWindowInput {
public:
    static constexpr int FrameLeft = 8, FrameRight = 8, FrameTop = 31, FrameBottom = 8;

    explicit TForm(TComponent* Owner);
    ~TForm() override;

    // The window's position on the screen, its frame's top-left corner.
    int Left() const;
    int Top() const;
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    int ClientWidth() const { return FWidth - FrameLeft - FrameRight; }
    int ClientHeight() const { return FHeight - FrameTop - FrameBottom; }
    void SetBounds(int Left, int Top, int Width, int Height);
    void SetClientSize(int ClientWidth, int ClientHeight);

    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& Caption);
    TColor Color() const { return FColor; }
    void SetColor(TColor Color);
    const TFont& Font() const { return FFont; }
    void SetFont(const TFont& Font);

    TCanvas* Canvas() { return &FCanvas; }

    TNotifyEvent OnCreate;
    TMouseEvent OnMouseDown;

    // Lifecycle, driven by TApplication.
    virtual void AfterConstruction();  // fires OnCreate
    bool HandleAllocated() const { return FNative != nullptr; }
    void HandleNeeded();  // creates the native window, hidden
    void Show();
    void Close();
    bool Visible() const { return FNative && FVisible; }
    bool Minimised() const { return FMinimised; }
    // Whether the window can be presented now: shown by the window system
    // and not minimised.
    bool CanPresent() const { return FNative && FVisible && FExposed && !FMinimised; }
    // The button with the keyboard focus, if any.
    TButton* FocusedButton() const { return FFocused; }
    // One display frame of the monitor the window is on, as its window
    // system reported it; 0 until it has.
    std::int64_t FrameInterval() const { return FFrameInterval; }

    // Presents what changed on the canvas since the last frame, if the
    // window can be presented; otherwise the changes wait until it can.
    void PresentChanges();
    bool ChangesPending() const { return FDamage.Pending(FCanvas); }

    // What the window was asked to present so far, for measurements.
    using TPresentCounts = ::TPresentCounts;
    const TPresentCounts& PresentCounts() const { return FPresentCounts; }

    // The native window (nullptr before HandleNeeded).
    TNativeWindow* NativeWindow() const { return FNative.get(); }

private:
    friend class TButton;
    friend class TApplication;

    void InputMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void InputKey(TKey Key, TShiftState Shift, bool Down, bool Repeat) override;
    void InputActivated(bool Active) override;
    void InputClientSize(int ClientWidth, int ClientHeight) override;
    void InputMinimised(bool Minimised) override;
    void InputExposed(bool Exposed) override;
    void InputScale(double DevicePixelRatio) override;
    void InputRetained(bool Retained) override;
    void InputFrameInterval(std::int64_t Interval) override;
    void InputClose() override;

    void ClientResized(int ClientWidth, int ClientHeight);
    void FitWorkArea();
    // What the window shows beyond the canvas: the form's colour.
    std::uint32_t Background() const { return ColorToPixel(FColor); }
    void SystemColorsChanged();
    void UpdateExcludedRects();
    // The buttons in tab order (by TabOrder, then in the order they were made).
    std::vector<TButton*> ButtonsInTabOrder() const;
    void Focus(TButton* Button);
    void MoveFocus(bool Forward);
    void ReleaseSpace();

    int FLeft = 0, FTop = 0, FWidth = 320, FHeight = 240;
    std::string FCaption;
    TColor FColor = clBtnFace;
    TFont FFont;
    TCanvas FCanvas;
    std::vector<TButton*> FButtons;
    TButton* FFocused = nullptr;
    TButton* FSpaceDown = nullptr;  // shown pressed while Space is held
    std::uint32_t FBackground = 0;  // as the native window was last told
    bool FVisible = false;
    bool FShownBefore = false;
    bool FExposed = false;
    bool FMinimised = false;
    bool FRetained = false;
    double FScale = 1;
    std::int64_t FFrameInterval = 0;
    TDamageTracker FDamage;
    TPresentCounts FPresentCounts;
    std::unique_ptr<TNativeWindow> FNative;
};

using TBackendFactory = std::function<std::unique_ptr<TBackend>()>;

class TApplication : public TComponent, private TApplicationInput, private TFrameClock::THost {
public:
    explicit TApplication(TBackendFactory Factory = nullptr);
    ~TApplication() override;

    // Opens the window system. When none can be opened, prints one line on
    // standard error and ends the process with exit code 1.
    void Initialize();

    // Makes an instance of T, stores it in Reference before its construction
    // begins, fires its OnCreate, then creates its native window. The first
    // form made becomes the main form.
    template <class T>
    void CreateForm(T*& Reference) {
        void* Memory = ::operator new(sizeof(T));
        Reference = static_cast<T*>(Memory);
        T* Instance = nullptr;
        try {
            // The form registers with this application as its owner, which
            // deletes it when the application goes.
            Instance = new (Memory) T(this);
        } catch (...) {
            Reference = nullptr;
            ::operator delete(Memory);
            throw;
        }
        Instance->AfterConstruction();
        Instance->HandleNeeded();
        if (!FMainForm) FMainForm = Instance;
    }

    // Shows the main form and runs the event loop until it is closed.
    void Run();
    // Handles the events that are waiting, then returns.
    void ProcessMessages();
    // Ends the event loop.
    void Terminate();
    TForm* MainForm() const { return FMainForm; }

    // Runs one event handler; an exception escaping it is reported, and the
    // event loop goes on.
    void Dispatch(const std::function<void()>& Handler);
    // Reports an exception: in a message box titled with the program's name,
    // holding the exception's text, or through OnException when that is set.
    void HandleException(const std::exception& E);
    // Reports Error as HandleException does, whatever it is; never throws.
    void ReportFailure(std::exception_ptr Error) noexcept;
    // Reports the exceptions in place of the message box, when set.
    std::function<void(const std::string& Message)> OnException;

    // The window system, once Initialize has opened it.
    TBackend* Backend() const { return FBackend.get(); }
    TFrameClock& Clock() { return *FClock; }
    // Whether handlers may run now: inside the event loop, a message box or
    // ProcessMessages, and not inside another handler.
    bool InEventLoop() const { return FLoopDepth > 0 || (FBackend && FBackend->InEventLoop()); }
    bool InHandler() const { return FHandlerDepth > 0; }

    // Hands what handlers drew to the next frame, which a wake-up brings
    // within about a display frame.
    void ScheduleFrame();

private:
    friend class TForm;
    friend class TFrameClock;
    friend int RunProgram(int argc, char** argv, TBackendFactory Factory,
                          const std::function<void()>& Body);

    TBackend* ClockBackend() const override { return FBackend.get(); }
    bool TicksMayRun() const override { return !InHandler() && InEventLoop(); }
    void RunTick(const std::function<void()>& Tick) override { Dispatch(Tick); }
    std::int64_t ClockFrame() const override;

    void InputWake() override;
    void InputEvent(TEventKind Kind) override;
    void InputSystemColor(int Index, std::uint32_t Pixel) override;
    [[noreturn]] void InputDisplayLost(const std::string& What) override;
    void InputFailure(std::exception_ptr Error) override;

    void ReportError(const std::string& Message);
    // One frame: the due ticks, then every form's changes presented.
    void Frame();
    // Runs Body as a stretch of the event loop.
    void InLoop(const std::function<void()>& Body);

    TForm* FMainForm = nullptr;
    std::vector<TForm*> FForms;  // every form with a native window
    int FArgc = 0;               // the window system may keep a reference to it
    char** FArgv = nullptr;
    int FLoopDepth = 0;
    int FHandlerDepth = 0;
    std::int64_t FHandlerFrom = 0;
    TBackendFactory FFactory;
    std::unique_ptr<TBackend> FBackend;
    std::unique_ptr<TFrameClock> FClock;
};

extern TApplication* Application;

// Runs a program's body: sets up the application object over the backend
// Factory makes, runs Body, and turns what escapes it into the exit code. An
// exception is reported in a message box and gives exit code 1; a missing
// display prints one line and gives 1. The forms are destroyed, the backend
// is told the exit code (TBackend::Ending), then it is destroyed.
int RunProgram(int argc, char** argv, TBackendFactory Factory, const std::function<void()>& Body);
