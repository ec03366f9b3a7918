// The interface between the forms layer and a window system. A backend only
// translates: it reports what the window system did through the T...Input
// interfaces, which the layer implements, and carries out what the layer asks
// through TBackend, TNativeWindow and TNativeButton. Every rule (which handler
// runs when, focus and keys, ticks, erasing, what a frame presents and what a
// window paints, what an error does) is the layer's. No call of the layer's
// (the Input... entries) lets an exception out: what fails inside is reported
// by the layer, so nothing unwinds through a window system's loop or a window
// procedure. docs/architecture.md has the contract on one page.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/Canvas.h"
#include "platform/Types.h"
#include "platform/forms/Damage.h"
#include "platform/forms/FormTypes.h"

// A key as the backend reports it: the keys the layer has rules for by name,
// every other key as Other. Enter is the keypad's, Return the main one.
enum class TKey { Other, Tab, Space, Return, Enter };

// What an event the backend is about to handle may do.
enum class TEventKind {
    Input,   // pointer or keyboard
    Window,  // resize, show, hide, close, minimise or restore
    Call,    // a timer of the window system's or a queued call
    Other,   // paint and everything else
};

// Reported by a backend for one window.
class TWindowInput {
public:
    // A press of a mouse button at a client point, not over a button.
    virtual void InputMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) = 0;
    // A key pressed or released while the window or one of its buttons has
    // the keyboard focus, with the modifiers held (ssShift, ssCtrl, ssAlt) and
    // Repeat for the system's repeats of a held key. Every key is reported
    // but those the window system keeps for itself (on Windows the system
    // keys: Alt and its combinations, F10), and the window system does
    // nothing else with it: what a key does (moving the focus, pressing a
    // button, nothing) is the layer's.
    virtual void InputKey(TKey Key, TShiftState Shift, bool Down, bool Repeat) = 0;
    // The window became the active window, or stopped being it. Reported
    // again when the window system gave the keyboard focus to the active
    // window itself: the layer then puts it on the button that had it.
    virtual void InputActivated(bool Active) = 0;
    // The client area's new size (never that of a minimised window).
    virtual void InputClientSize(int ClientWidth, int ClientHeight) = 0;
    virtual void InputMinimised(bool Minimised) = 0;
    // Whether the window system shows the window, so that it can be presented.
    virtual void InputExposed(bool Exposed) = 0;
    // Device pixels per client pixel, at creation and whenever it changes.
    virtual void InputScale(double DevicePixelRatio) = 0;
    // Whether what is presented stays in the window's buffer until presented
    // again (so that a frame may copy only the changed pixels).
    virtual void InputRetained(bool Retained) = 0;
    // One display frame of the monitor the window is on, in nanoseconds: once
    // the backend knows it, and again whenever it changes (the window went to
    // another monitor, or the display's mode changed).
    virtual void InputFrameInterval(std::int64_t Interval) = 0;
    // The user asked to close the window. The backend leaves it open.
    virtual void InputClose() = 0;

protected:
    ~TWindowInput() = default;
};

// Reported by a backend for one button.
class TButtonInput {
public:
    // Pressed and released over the button with the pointer.
    virtual void InputClick() = 0;
    // The button took the focus by the pointer.
    virtual void InputFocused() = 0;

protected:
    ~TButtonInput() = default;
};

// Reported by a backend for the whole application.
class TApplicationInput {
public:
    // A wake-up asked for with StartWakeups.
    virtual void InputWake() = 0;
    // An event is about to be handled; reported for events sent from inside
    // a modal loop too.
    virtual void InputEvent(TEventKind Kind) = 0;
    // A system colour (an index of the canvas's system colour table), at
    // start-up and whenever the system's colours change.
    virtual void InputSystemColor(int Index, std::uint32_t Pixel) = 0;
    // No display can be opened, or the one in use is gone. Does not return.
    [[noreturn]] virtual void InputDisplayLost(const std::string& What) = 0;
    // The backend's own work for the window system (not a call of the
    // layer's) raised Error, caught before it reached the window system's
    // loop or a window procedure. The layer reports it as its own.
    virtual void InputFailure(std::exception_ptr Error) = 0;

protected:
    ~TApplicationInput() = default;
};

// A native push button, a child of its window.
class TNativeButton {
public:
    virtual ~TNativeButton() = default;
    virtual void SetBounds(const TRect& Bounds) = 0;
    virtual void SetCaption(const std::string& Utf8) = 0;
    virtual void SetFocus() = 0;
    // Shown pressed down (while Space is held), or not.
    virtual void SetDown(bool Down) = 0;
};

// The width of each side of the frame the window system draws around a
// window's client area, in client pixels.
struct TFrameExtents {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;

    friend constexpr bool operator==(TFrameExtents, TFrameExtents) = default;
};

struct TWindowDesc {
    std::string Caption;  // UTF-8
    int Left = 0, Top = 0;
    int ClientWidth = 0, ClientHeight = 0;
    TFont Font;
    // The pixel (0xFFRRGGBB) the window shows wherever its client area
    // reaches beyond the canvas: a new size the canvas has not taken (yet).
    // The window paints nothing else of its own; everything else is the
    // canvas's.
    std::uint32_t Background = 0xFF000000;
};

// A native top-level window showing a canvas. Destroying it destroys the
// window.
class TNativeWindow {
public:
    virtual ~TNativeWindow() = default;
    virtual std::unique_ptr<TNativeButton> CreateButton(TButtonInput& Input) = 0;
    // Shows the window in the state the system asks for at start (normal,
    // minimised or maximised), or raises it when it is shown.
    virtual void Show() = 0;
    virtual void Raise() = 0;
    virtual void Hide() = 0;
    virtual TPoint Position() const = 0;
    virtual void Move(int Left, int Top) = 0;
    virtual void ResizeClient(int ClientWidth, int ClientHeight) = 0;
    virtual void SetCaption(const std::string& Utf8) = 0;
    virtual void SetFont(const TFont& Font) = 0;
    // The work area of the monitor the window is on, or will be shown on: the
    // part of that screen the taskbars, docks and panels leave to windows, in
    // the coordinates of Position and Move. False where the window system does
    // not tell.
    virtual bool WorkArea(TRect& /*Area*/) const { return false; }
    // The frame the window system draws around the client area. False where
    // it is not known yet (before a window manager framed the window).
    virtual bool FrameExtents(TFrameExtents& /*Frame*/) const { return false; }
    // The keyboard moved the focus between the window's buttons: from now on
    // the window shows which button has it (its focus rectangle), as the
    // system's dialogs do once the keyboard is used. Nothing to do where the
    // window system always shows it.
    virtual void ShowFocusCues() {}
    // A new background (TWindowDesc::Background).
    virtual void SetBackground(std::uint32_t Pixel) = 0;
    // Brings this damage of the canvas to the screen. Called only while the
    // window is exposed and not minimised.
    virtual void Present(const TDamage& Damage) = 0;
    // Offered first when a frame's changes are single pixels, all listed
    // (Pixels, the canvas's own list of them, in the order of the changes),
    // and nothing else is due: brings them to
    // the screen where the window system draws single pixels more cheaply
    // than Present would present the rectangles around them. False, with
    // nothing done, otherwise; the frame then goes to Present.
    virtual bool PresentPixels(const std::vector<TPoint>& /*Pixels*/) { return false; }
};

// A window system.
class TBackend {
public:
    virtual ~TBackend() = default;
    // Connects to the window system. When none can be opened, reports
    // InputDisplayLost instead of returning.
    virtual void Open(int& Argc, char** Argv, TApplicationInput& Input) = 0;
    // A new window, hidden, showing Canvas; its events go to Input.
    virtual std::unique_ptr<TNativeWindow> CreateWindow(const TWindowDesc& Desc,
                                                        const TCanvas& Canvas,
                                                        TWindowInput& Input) = 0;
    // A monotonic clock, in nanoseconds.
    virtual std::int64_t Now() const = 0;
    // About one display frame of the primary display, in nanoseconds: the
    // frame of a window until it reports its own (InputFrameInterval).
    virtual std::int64_t FrameInterval() const = 0;
    // Calls InputWake every Interval nanoseconds from now on, replacing
    // earlier wake-ups. False, with no wake-ups, when the system refuses.
    virtual bool StartWakeups(std::int64_t Interval) = 0;
    virtual void StopWakeups() = 0;
    // A modal message box; events, wake-ups included, go on meanwhile.
    virtual void MessageBox(const std::string& Caption, const std::string& Text,
                            TNativeWindow* Owner) = 0;
    // Whether an event loop of the window system runs now (Run's, a modal
    // one's, or one the program started itself).
    virtual bool InEventLoop() const = 0;
    // Handles events until Quit.
    virtual void Run() = 0;
    // Handles the events that are waiting, then returns.
    virtual void ProcessEvents() = 0;
    virtual void Quit() = 0;
    // The program ends with ExitCode: every window is gone, and the backend
    // is destroyed next. A window system that cannot be shut down cleanly may
    // end the process here instead, with that code.
    virtual void Ending(int /*ExitCode*/) {}
};

// The backend of the window system this program is built for; defined by
// the backend that is linked in.
std::unique_ptr<TBackend> CreateWindowSystemBackend();
