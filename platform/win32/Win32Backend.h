// The Win32 backend of the forms layer: a window class and one window per
// form, a BUTTON control per button, the program's own message loop with a
// waitable timer for the frame clock's wake-ups, and message boxes. It only
// translates between Win32 messages and the layer's interface. Only this
// folder includes windows.h.
#pragma once

#include <windows.h>
// windows.h names the A or W form of these; the layer's members are meant.
#undef CreateWindow
#undef MessageBox

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/forms/Backend.h"
#include "platform/win32/Win32Present.h"
#include "platform/win32/Win32Wakeups.h"

namespace win32 {

// UTF-8 to UTF-16 and back; invalid sequences become U+FFFD.
std::wstring Widen(const std::string& Utf8);
std::string Narrow(const std::wstring& Wide);

class TWin32Window;

// What the backend is given at construction.
struct TWin32Options {
    // The wake-ups come from SetTimer with the timer resolution raised, as on
    // a system without high-resolution waitable timers, even where it has
    // them (for the tests of that way).
    bool SetTimerWakeups = false;
};

class TWin32Backend final : public TBackend {
public:
    explicit TWin32Backend(TWin32Options Options = {});
    ~TWin32Backend() override;

    void Open(int& Argc, char** Argv, TApplicationInput& Input) override;
    std::unique_ptr<TNativeWindow> CreateWindow(const TWindowDesc& Desc, const TCanvas& Canvas,
                                                TWindowInput& Input) override;
    std::int64_t Now() const override;
    std::int64_t FrameInterval() const override;
    bool StartWakeups(std::int64_t Interval) override;
    void StopWakeups() override;
    void MessageBox(const std::string& Caption, const std::string& Text,
                    TNativeWindow* Owner) override;
    bool InEventLoop() const override { return FLoopDepth > 0 || FModalDepth > 0; }
    void Run() override;
    void ProcessEvents() override;
    void Quit() override;

    TApplicationInput& Input() const { return *FInput; }
    HINSTANCE Instance() const { return FInstance; }
    // A modal loop of the system's holds the thread (a message box, moving
    // or sizing a window, a menu): the backstop brings the wake-ups at once,
    // since the program's own loop does not run. Loops that announce
    // themselves to no one are found by the backstop at most three and a half
    // intervals after the own loop last woke.
    void ModalLoopBegins();
    void ModalLoopEnds();
    // The system colours, as the canvas's system colour table holds them.
    void ReportSystemColors();

    static TWin32Backend* Current() { return GCurrent; }

private:
    static LRESULT CALLBACK WakeProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam);
    // Handles the messages waiting; false once WM_QUIT was seen.
    bool PumpMessages();
    void Wake();
    // A wake-up sent by the backstop, in whatever loop holds the thread.
    void BackstopWake();
    // Arms the waitable timers for the wake-ups' interval (Win32Backend.cpp).
    void ArmTimers();
    void ArmNextWake();
    void CancelTimers();
    // The waitable timers the own loop waits on now (0 for none).
    DWORD WaitCount() const;
    void UpdateModalTimer();
    // The system's timer resolution raised to 1 ms while SetTimer paces
    // wake-ups close enough together to need it, and back to the system's
    // otherwise.
    void UpdateTimerResolution();

    static TWin32Backend* GCurrent;
    TWin32Options FOptions;
    TApplicationInput* FInput = nullptr;
    HINSTANCE FInstance = nullptr;
    HWND FWakeWindow = nullptr;  // message-only: WM_TIMER and the backstop's message
    std::unique_ptr<TWakeBackstop> FBackstop;
    // The waitable timers of the program's own loop: one for each phase of a
    // whole number of milliseconds that spans as many intervals (FPhases of
    // them, each periodic and never armed again), or else the first alone,
    // armed anew for each wake-up (FPhases 0).
    static constexpr int MaxPhases = 4;
    HANDLE FTimers[MaxPhases] = {};
    int FPhases = 0;
    bool FHighResolution = false;
    bool FPeriodRaised = false;  // timeBeginPeriod(1) in force
    std::int64_t FInterval = 0;  // the wake-ups' interval, 0 for none
    std::int64_t FNextWake = 0;  // the clock at the next wake-up
    UINT_PTR FModalTimer = 0;
    int FLoopDepth = 0;
    int FModalDepth = 0;
    bool FQuit = false;
    std::int64_t FFrequency = 1;
};

class TWin32Button;

// The native window of a form: its client area shows the form's canvas, each
// canvas pixel a square of device pixels at the window's DPI.
class TWin32Window final : public TNativeWindow {
public:
    TWin32Window(TWin32Backend& Backend, const TWindowDesc& Desc, const TCanvas& Canvas,
                 TWindowInput& Input);
    ~TWin32Window() override;

    std::unique_ptr<TNativeButton> CreateButton(TButtonInput& Input) override;
    void Show() override;
    void Raise() override;
    void Hide() override;
    TPoint Position() const override;
    void Move(int Left, int Top) override;
    void ResizeClient(int ClientWidth, int ClientHeight) override;
    void SetCaption(const std::string& Utf8) override;
    void SetFont(const TFont& Font) override;
    bool WorkArea(TRect& Area) const override;
    bool FrameExtents(TFrameExtents& Frame) const override;
    void ShowFocusCues() override;
    void SetBackground(std::uint32_t Pixel) override { FBackground = Pixel; }
    void Present(const TDamage& Damage) override;

    // The window class of every form window.
    static ATOM ClassAtom();

    HWND Handle() const { return FHandle; }
    TWindowInput& Input() const { return FInput; }
    double Scale() const { return FScale; }
    HFONT Font() const { return FFont; }
    // Device pixels for client pixels, and back.
    int ToDevice(int Client) const;
    int FromDevice(int Device) const;
    // A key message for this window or one of its buttons: reported to the
    // layer, and taken (true), unless it is one of the system's keys.
    bool TakeKey(const MSG& Message);
    void ButtonGone(TWin32Button* Button);

private:
    static LRESULT CALLBACK WindowProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam);
    LRESULT Receive(UINT Message, WPARAM WParam, LPARAM LParam);
    void Paint();
    // Draws the client area into Dc for the system (a themed button drawing
    // its parent's background under its transparent corners).
    void PrintClient(HDC Dc);
    // Paints the part of device rectangle Area beyond the canvas in the
    // background.
    void PaintBeyondCanvas(HDC Dc, const RECT& Area) const;
    void Resized(UINT Kind, int DeviceWidth, int DeviceHeight);
    void DpiChanged(UINT Dpi, const RECT* Suggested);
    void FitClient(int ClientWidth, int ClientHeight);
    void UpdateFont();
    // The program's icons at the window's DPI, as the window's own.
    void UpdateIcons();
    // Reports the display frame of the monitor the window is on when that
    // monitor changed, or always when Anew.
    void CheckMonitor(bool Anew);
    RECT OuterForClient(int ClientWidth, int ClientHeight) const;

    TWin32Backend& FBackend;
    const TCanvas& FCanvas;
    TWindowInput& FInput;
    HWND FHandle = nullptr;
    TFont FFontDesc;
    HFONT FFont = nullptr;
    std::uint32_t FBackground;
    UINT FDpi = 96;
    double FScale = 1;
    bool FMinimised = false;
    bool FShown = false;
    bool FDpiChanging = false;
    HWND FFocusWhenInactive = nullptr;
    HICON FIcon = nullptr, FSmallIcon = nullptr;
    HMONITOR FMonitor = nullptr;
    std::vector<TWin32Button*> FButtons;
    TWin32Surface FSurface;  // the frames presented, blitted from
};

// One display frame of the display device named Device (the primary display
// for nullptr), from its refresh rate; 60 Hz when the system does not say.
std::int64_t DisplayFrameInterval(const wchar_t* Device);

// A BUTTON control, a push button and tab stop of its window.
class TWin32Button final : public TNativeButton {
public:
    TWin32Button(TWin32Window& Window, TButtonInput& Input);
    ~TWin32Button() override;

    void SetBounds(const TRect& Bounds) override;
    void SetCaption(const std::string& Utf8) override;
    void SetFocus() override;
    void SetDown(bool Down) override;

    HWND Handle() const { return FHandle; }
    TButtonInput& Input() const { return FInput; }
    // Places the control at its bounds for the window's present DPI.
    void Place();

private:
    static LRESULT CALLBACK ButtonProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam);

    TWin32Window& FWindow;
    TButtonInput& FInput;
    HWND FHandle = nullptr;
    WNDPROC FClassProc = nullptr;
    TRect FBounds{};
};

}  // namespace win32
