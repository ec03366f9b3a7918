// Forms, buttons, a timer and the application object. This header is plain
// C++; the Qt window backend behind it lives in platform/qt/.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Canvas.h"
#include "platform/Types.h"

class TObject {
public:
    virtual ~TObject() = default;
};

// Errors the platform raises; reported by the application in a message box.
class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class EOutOfResources : public Exception {
public:
    using Exception::Exception;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

enum TMouseButton { mbLeft, mbRight, mbMiddle };
using TShiftState = unsigned;
inline constexpr TShiftState ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16,
                             ssMiddle = 32, ssDouble = 64;
using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;

// Binds a method of Self as an event handler.
template <class T, class... Args>
std::function<void(Args...)> Bind(T* Self, void (T::*Method)(Args...)) {
    return [Self, Method](Args... A) { (Self->*Method)(A...); };
}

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

struct TFont {
    std::string Name = "Sans Serif";
    int Height = -11;  // negative: character height in pixels
    TColor Color = clWindowText;
};

class TForm;
struct TFormWindow;          // backend: the native top-level window
struct TButtonWidget;        // backend: the native button
struct TTimerSource;         // backend: the system timer
struct TApplicationBackend;  // backend: the GUI application object
struct TTestAccess;          // test seams (platform/Testing.h)

class TButton : public TComponent {
public:
    explicit TButton(TComponent* Owner);
    ~TButton() override;

    void SetParent(TForm* Parent);
    void SetBounds(int Left, int Top, int Width, int Height);
    void SetCaption(const std::string& Caption);
    void SetTabOrder(int TabOrder);
    TRect BoundsRect() const;
    const std::string& Caption() const { return FCaption; }
    int TabOrder() const { return FTabOrder; }

    TNotifyEvent OnClick;

    // Simulates a click, as pressing and releasing the button does.
    void Click();

private:
    friend class TForm;
    friend struct TFormWindow;
    friend struct TTestAccess;
    void CreateWidget();
    TForm* FParent = nullptr;
    TRect FBounds{};
    std::string FCaption;
    int FTabOrder = 0;
    std::unique_ptr<TButtonWidget> FWidget;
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

    // Optional. While the form that owns the timer is minimised nothing drawn
    // on its canvas can be seen, and restoring it erases the canvas whole.
    // Ticks that fall due then are handed here as a count instead of being
    // run one by one; it must leave everything but that form's canvas as that
    // many runs of OnTimer would.
    std::function<void(std::uint64_t Ticks)> OnTicksUnseen;

private:
    friend struct TTimerSource;
    friend struct TTestAccess;
    void UpdateTimer();
    void Tick();
    unsigned FInterval = 1000;
    bool FEnabled = true;
    TNotifyEvent FOnTimer;
    std::unique_ptr<TTimerSource> FSource;
};

// A top-level window. Width and Height are the outer size: the client area
// plus a fixed frame of FrameLeft + FrameRight by FrameTop + FrameBottom.
class TForm : public TComponent {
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
    bool HandleAllocated() const { return FWindow != nullptr; }
    void HandleNeeded();  // creates the native window, hidden
    void Show();
    void Close();
    bool Visible() const;

private:
    friend class TButton;
    friend class TApplication;
    friend struct TFormWindow;
    friend struct TTimerSource;
    friend struct TTestAccess;
    void ClientResized(int ClientWidth, int ClientHeight);
    void UpdateExcludedRects();
    // The buttons in tab order (by TabOrder, then in the order they were made).
    std::vector<TButton*> ButtonsInTabOrder() const;

    int FLeft = 0, FTop = 0, FWidth = 320, FHeight = 240;
    std::string FCaption;
    TColor FColor = clBtnFace;
    TFont FFont;
    TCanvas FCanvas;
    std::vector<TButton*> FButtons;
    std::unique_ptr<TFormWindow> FWindow;
};

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    // Starts the window system. When none can be opened, prints one line on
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
    TForm* MainForm() const { return FMainForm; }

    // Runs one event handler; an exception escaping it is reported and
    // swallowed, so that the event loop goes on.
    void Dispatch(const std::function<void()>& Handler);
    void HandleException(const std::exception& E);
    // Replaces the message box that reports exceptions (for tests).
    std::function<void(const std::string& Message)> OnException;

private:
    friend class TForm;
    friend struct TFormWindow;
    friend struct TTimerSource;
    friend int RunProgram(int argc, char** argv, const std::function<void()>& Body);
    void ReportError(const std::string& Message);

    TForm* FMainForm = nullptr;
    int FArgc = 0;  // the GUI application object keeps a reference to it
    char** FArgv = nullptr;
    std::unique_ptr<TApplicationBackend> FBackend;
};

extern TApplication* Application;

// Runs a program's body: sets up the application object, runs Body, and turns
// what escapes it into the exit code. An exception is reported in a message box
// and gives exit code 1; a missing display prints one line and gives 1.
int RunProgram(int argc, char** argv, const std::function<void()>& Body);
