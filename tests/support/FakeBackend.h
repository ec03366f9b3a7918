// A window system for tests of the forms layer: no display, no threads, no
// sleeping. Its clock moves only when a test moves it, its event loop runs
// only the events a test posts and the wake-ups that fall due as the clock
// moves, and it records everything the layer asks of it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/forms/Backend.h"

class TFakeBackend;
class TFakeWindow;

class TFakeButton final : public TNativeButton {
public:
    TFakeButton(TFakeWindow& Window, TButtonInput& Input) : FWindow(Window), FInput(Input) {}
    ~TFakeButton() override;

    void SetBounds(const TRect& NewBounds) override { Bounds = NewBounds; }
    void SetCaption(const std::string& Utf8) override { Caption = Utf8; }
    void SetFocus() override;
    void SetDown(bool NowDown) override;

    // The window system's side: a click with the pointer, which also gives
    // the button the focus.
    void Click();

    TRect Bounds{};
    std::string Caption;
    bool Down = false;

private:
    TFakeWindow& FWindow;
    TButtonInput& FInput;
};

class TFakeWindow final : public TNativeWindow {
public:
    TFakeWindow(TFakeBackend& Backend, const TWindowDesc& Desc, const TCanvas& Canvas,
                TWindowInput& Input);
    ~TFakeWindow() override;

    std::unique_ptr<TNativeButton> CreateButton(TButtonInput& Input) override;
    void Show() override;
    void Raise() override { ++Raises; }
    void Hide() override;
    TPoint Position() const override { return TPoint{Left, Top}; }
    void Move(int Left, int Top) override;
    void ResizeClient(int ClientWidth, int ClientHeight) override;
    void SetCaption(const std::string& Utf8) override { Caption = Utf8; }
    void SetFont(const TFont& NewFont) override { Font = NewFont; }
    void SetBackground(std::uint32_t Pixel) override;
    void Present(const TDamage& Damage) override;
    // Takes them (into Screen) when DrawsPixels.
    bool PresentPixels(const std::vector<TPoint>& Pixels) override;
    // Told when HasWorkArea, and HasFrame.
    bool WorkArea(TRect& Area) const override;
    bool FrameExtents(TFrameExtents& Frame) const override;
    void ShowFocusCues() override { ++FocusCuesShown; }

    // The window system's side. Each is delivered as one event of the event
    // loop: the layer hears of the event first, then of what it does.
    void Press(TMouseButton Button, int X, int Y, TShiftState Shift = 0);
    void Key(TKey Key, bool Down, bool Repeat = false, TShiftState Shift = 0);
    void Type(TKey Key, TShiftState Shift = 0);  // pressed and released
    // The window system made the window the active one, or another; active,
    // it gives the window itself the keyboard focus, as window systems do.
    void Activate(bool Active);
    void Resize(int ClientWidth, int ClientHeight);
    void Minimise(bool Minimised);
    void Expose(bool Exposed);
    void Scale(double DevicePixelRatio);
    void Retain(bool Retained);
    void AskToClose();
    // The monitor's display frame, as on a move to another monitor.
    void NewFrameInterval(std::int64_t Interval);
    // The user moves the window (its frame's top-left corner).
    void MoveTo(int Left, int Top);

    // What the layer did to the window.
    std::string Caption;
    TFont Font;
    int Left = 0, Top = 0, ClientWidth = 0, ClientHeight = 0;
    bool Shown = false;
    bool Exposed = false;
    bool Minimised = false;
    int Raises = 0;
    // The work area and the frame the window system tells, when it does.
    bool HasWorkArea = false;
    TRect Work{};
    bool HasFrame = false;
    TFrameExtents Frame{};
    // How often the layer asked for focus cues.
    int FocusCuesShown = 0;
    // Every Move (Left, Top) and ResizeClient (client width, height) the
    // layer asked for, in order, and whether the window was shown then.
    struct TPlaced {
        bool Moved;
        int A, B;
        bool WhileShown;
    };
    std::vector<TPlaced> Placed;
    std::uint32_t Background = 0;  // as the layer set it
    std::vector<TDamage> Presents;
    // Whether the window draws single changed pixels, and the frames it drew
    // so.
    bool DrawsPixels = false;
    std::vector<std::vector<TPoint>> PixelPresents;
    std::vector<TFakeButton*> Buttons;  // in the order they were made
    TFakeButton* Focus = nullptr;       // nullptr: the window itself, or none
    // Called with the request's name ("Present", "SetBackground", "SetFocus",
    // "SetDown") before the layer's request is carried out: a test makes the
    // backend fail there by throwing.
    std::function<void(const std::string& Request)> OnRequest;
    // The client pixels as the screen shows them, ScreenWidth by
    // ScreenHeight, kept from what was presented (0 where nothing was). A new
    // size keeps them where the old and the new client area overlap, as a
    // window system that keeps a resized window's contents does.
    std::vector<std::uint32_t> Screen;
    int ScreenWidth = 0, ScreenHeight = 0;

    const TCanvas& Canvas;
    TWindowInput& Input;

private:
    friend class TFakeButton;
    void Copy(const TRect& R);
    void ResizeScreen(int Width, int Height);
    TFakeBackend& FBackend;
};

class TFakeBackend final : public TBackend {
public:
    TFakeBackend() = default;
    ~TFakeBackend() override;

    void Open(int& Argc, char** Argv, TApplicationInput& Input) override;
    std::unique_ptr<TNativeWindow> CreateWindow(const TWindowDesc& Desc, const TCanvas& Canvas,
                                                TWindowInput& Input) override;
    std::int64_t Now() const override { return Clock; }
    std::int64_t FrameInterval() const override { return Frame; }
    bool StartWakeups(std::int64_t Interval) override;
    void StopWakeups() override;
    void MessageBox(const std::string& Caption, const std::string& Text,
                    TNativeWindow* Owner) override;
    bool InEventLoop() const override { return FLoopDepth > 0; }
    void Run() override;
    void ProcessEvents() override;
    void Quit() override { QuitAsked = true; }
    void Ending(int ExitCode) override {
        EndedWith = ExitCode;
        if (OnEnding) OnEnding(ExitCode);
    }

    // The test's side.
    // Moves the clock by Nanoseconds as an event loop would spend them:
    // posted events first, then every wake-up as its time comes.
    void RunFor(std::int64_t Nanoseconds);
    void RunForMs(std::int64_t Milliseconds) { RunFor(Milliseconds * 1'000'000); }
    // Moves the clock without running anything, as a long handler would.
    void Advance(std::int64_t Nanoseconds) { Clock += Nanoseconds; }
    // Queues an event for the event loop.
    void Post(TEventKind Kind, std::function<void()> Event);
    // Delivers one event now, as the event loop does.
    void Deliver(TEventKind Kind, const std::function<void()>& Event);
    void SystemColor(int Index, std::uint32_t Pixel);
    TFakeWindow* LastWindow() const { return Windows.empty() ? nullptr : Windows.back(); }

    std::int64_t Clock = 1'000'000'000;
    std::int64_t Frame = 16'000'000;
    // The wake-up interval asked for, 0 when none; and when the next is due.
    std::int64_t WakeInterval = 0;
    std::int64_t NextWake = 0;
    int WakeRequests = 0;
    int Wakes = 0;
    // The next this many wake-up requests are refused.
    int RefuseWakeups = 0;
    bool QuitAsked = false;
    bool Opened = false;
    int EndedWith = -1;  // the exit code Ending was told, -1 before
    std::function<void(int ExitCode)> OnEnding;
    // What escaped a call into the layer while an event was delivered: the
    // exception's text. A window system's loop would have been unwound.
    std::vector<std::string> Escaped;
    // What is shown in message boxes, and what happens while one waits.
    struct TBox {
        std::string Caption, Text;
        bool Owned;
    };
    std::vector<TBox> Boxes;
    std::function<void()> WhileBoxWaits;
    std::vector<TFakeWindow*> Windows;  // alive
    std::deque<std::pair<TEventKind, std::function<void()>>> Queue;
    TApplicationInput* Input = nullptr;

private:
    int FLoopDepth = 0;
};

// The backend of the fake test main (FakeMain.cpp).
extern TFakeBackend* FakeBackend;
