/*
 * An in-memory window system: windows copy canvas pixels into a plain vector, requests are
 * recorded for later inspection, and system events are simulated by direct calls. Methods such as
 * Press or Resize wrap a call on the window's input interface in a lambda and hand it to Deliver,
 * which announces the event's kind, runs it and stores what it throws in Escaped. Posted events
 * wait in Queue until ProcessEvents, Run or RunFor drains it, and RunFor also moves Clock and
 * fires wake-ups. Windows and buttons enter raw pointers in their parent's list and remove them on
 * destruction, so a parent must outlive its children.
 */
#include "FakeBackend.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <utility>

TFakeBackend* FakeBackend = nullptr;

// ---------------------------------------------------------------------------
// TFakeButton

TFakeButton::~TFakeButton() {
    std::vector<TFakeButton*>& Buttons = FWindow.Buttons;
    Buttons.erase(std::remove(Buttons.begin(), Buttons.end(), this), Buttons.end());
    if (FWindow.Focus == this) FWindow.Focus = nullptr;
}

void TFakeButton::SetFocus() {
    // The hook runs before the change, so it still sees the old focus, and if it throws the focus
    // stays where it was.
    if (FWindow.OnRequest) FWindow.OnRequest("SetFocus");
    FWindow.Focus = this;
}

void TFakeButton::SetDown(bool NowDown) {
    if (FWindow.OnRequest) FWindow.OnRequest("SetDown");
    Down = NowDown;
}

void TFakeButton::Click() {
    FWindow.FBackend.Deliver(TEventKind::Input, [this] {
        // Focus is reported only when it moves: a first click gives InputFocused then InputClick,
        // a second one InputClick alone. Both share one delivery, so an exception from
        // InputFocused also drops the click.
        if (FWindow.Focus != this) {
            FWindow.Focus = this;
            FInput.InputFocused();
        }
        FInput.InputClick();
    });
}

// ---------------------------------------------------------------------------
// TFakeWindow

TFakeWindow::TFakeWindow(TFakeBackend& Backend, const TWindowDesc& Desc, const TCanvas& ShownCanvas,
                         TWindowInput& WindowInput)
    : Caption(Desc.Caption),
      Font(Desc.Font),
      Left(Desc.Left),
      Top(Desc.Top),
      ClientWidth(Desc.ClientWidth),
      ClientHeight(Desc.ClientHeight),
      Background(Desc.Background),
      Canvas(ShownCanvas),
      Input(WindowInput),
      FBackend(Backend) {
    FBackend.Windows.push_back(this);
}

TFakeWindow::~TFakeWindow() {
    std::vector<TFakeWindow*>& Windows = FBackend.Windows;
    Windows.erase(std::remove(Windows.begin(), Windows.end(), this), Windows.end());
}

std::unique_ptr<TNativeButton> TFakeWindow::CreateButton(TButtonInput& ButtonInput) {
    auto Button = std::make_unique<TFakeButton>(*this, ButtonInput);
    // The list only observes; the caller owns the button, whose destructor takes it out again.
    Buttons.push_back(Button.get());
    return Button;
}

// Shown, the window is exposed at once, as a window manager that maps it
// straight away would have it.
void TFakeWindow::Show() {
    Shown = true;
    // Show and Hide call the input directly instead of through Deliver, so no event kind is
    // announced and an exception reaches the caller. The scale is sent on every Show, exposure
    // only when it changes.
    Input.InputScale(1);
    if (!Exposed) {
        Exposed = true;
        Input.InputExposed(true);
    }
}

void TFakeWindow::Hide() {
    Shown = false;
    if (Exposed) {
        Exposed = false;
        Input.InputExposed(false);
    }
}

void TFakeWindow::Move(int NewLeft, int NewTop) {
    // The first member tells a move (true) from a resize (false); the last keeps whether the
    // window was shown at the time of the request.
    Placed.push_back(TPlaced{true, NewLeft, NewTop, Shown});
    Left = NewLeft;
    Top = NewTop;
}

bool TFakeWindow::WorkArea(TRect& Area) const {
    if (HasWorkArea) Area = Work;
    return HasWorkArea;
}

bool TFakeWindow::FrameExtents(TFrameExtents& Extents) const {
    if (HasFrame) Extents = Frame;
    return HasFrame;
}

void TFakeWindow::ResizeClient(int NewWidth, int NewHeight) {
    Placed.push_back(TPlaced{false, NewWidth, NewHeight, Shown});
    ClientWidth = NewWidth;
    ClientHeight = NewHeight;
    ResizeScreen(NewWidth, NewHeight);
    Input.InputClientSize(NewWidth, NewHeight);
}

void TFakeWindow::ResizeScreen(int Width, int Height) {
    const int NewW = std::max(0, Width), NewH = std::max(0, Height);
    if (NewW == ScreenWidth && NewH == ScreenHeight) return;
    std::vector<std::uint32_t> Kept(static_cast<std::size_t>(NewW) * static_cast<std::size_t>(NewH),
                                    0);
    // Rows are copied one by one because their offsets depend on the width. Going from 4x3 to 6x2,
    // row 1 moves from offset 4 to 6, columns 4 and 5 stay zero and row 2 is dropped.
    const int KeptW = std::min(NewW, ScreenWidth);
    for (int Y = 0; Y < std::min(NewH, ScreenHeight); ++Y)
        std::copy_n(Screen.begin() + static_cast<std::ptrdiff_t>(Y) * ScreenWidth, KeptW,
                    Kept.begin() + static_cast<std::ptrdiff_t>(Y) * NewW);
    Screen = std::move(Kept);
    ScreenWidth = NewW;
    ScreenHeight = NewH;
}

void TFakeWindow::Copy(const TRect& R) {
    // Matching the screen to the canvas first lets the clipping below bound both the reads and the
    // writes. Right and Bottom are exclusive: Left -2 and Right 3 on a screen 10 wide copy columns
    // 0 to 2.
    ResizeScreen(Canvas.ClientWidth(), Canvas.ClientHeight());
    const std::size_t W = static_cast<std::size_t>(ScreenWidth);
    const std::size_t H = static_cast<std::size_t>(ScreenHeight);
    for (int Y = std::max(0, R.Top); Y < std::min<int>(R.Bottom, static_cast<int>(H)); ++Y)
        for (int X = std::max(0, R.Left); X < std::min<int>(R.Right, static_cast<int>(W)); ++X)
            Screen[static_cast<std::size_t>(Y) * W + static_cast<std::size_t>(X)] =
                Canvas.Bits()[static_cast<std::size_t>(Y) *
                                  static_cast<std::size_t>(Canvas.Stride()) +
                              static_cast<std::size_t>(X)];
}

void TFakeWindow::SetBackground(std::uint32_t Pixel) {
    if (OnRequest) OnRequest("SetBackground");
    Background = Pixel;
}

void TFakeWindow::Present(const TDamage& Damage) {
    if (OnRequest) OnRequest("Present");
    Presents.push_back(Damage);
    if (Damage.Whole) {
        Copy(TRect{0, 0, Canvas.ClientWidth(), Canvas.ClientHeight()});
        return;
    }
    for (const TRect& R : Damage.Rects) Copy(R);
}

bool TFakeWindow::PresentPixels(const std::vector<TPoint>& Pixels) {
    // A refusal records nothing and leaves the screen untouched.
    if (!DrawsPixels) return false;
    PixelPresents.push_back(Pixels);
    for (const TPoint P : Pixels) Copy(TRect{P.X, P.Y, P.X + 1, P.Y + 1});
    return true;
}

void TFakeWindow::Press(TMouseButton Button, int X, int Y, TShiftState Shift) {
    FBackend.Deliver(TEventKind::Input,
                     [this, Button, X, Y, Shift] { Input.InputMouseDown(Button, Shift, X, Y); });
}

void TFakeWindow::Key(TKey Key, bool Down, bool Repeat, TShiftState Shift) {
    FBackend.Deliver(TEventKind::Input, [this, Key, Down, Repeat, Shift] {
        Input.InputKey(Key, Shift, Down, Repeat);
    });
}

void TFakeWindow::Type(TKey K, TShiftState Shift) {
    Key(K, true, false, Shift);
    Key(K, false, false, Shift);
}

void TFakeWindow::Activate(bool Active) {
    FBackend.Deliver(TEventKind::Window, [this, Active] {
        // Cleared before the handler runs, so that a focus set by the handler stands. Deactivation
        // leaves Focus alone.
        if (Active) Focus = nullptr;
        Input.InputActivated(Active);
    });
}

void TFakeWindow::Resize(int NewWidth, int NewHeight) {
    // Unlike ResizeClient, this adds nothing to Placed, which keeps sizes the program asked for
    // apart from those imposed on it.
    FBackend.Deliver(TEventKind::Window, [this, NewWidth, NewHeight] {
        ClientWidth = NewWidth;
        ClientHeight = NewHeight;
        ResizeScreen(NewWidth, NewHeight);
        Input.InputClientSize(NewWidth, NewHeight);
    });
}

void TFakeWindow::Minimise(bool NowMinimised) {
    FBackend.Deliver(TEventKind::Window, [this, NowMinimised] {
        Minimised = NowMinimised;
        Input.InputMinimised(NowMinimised);
        // A minimised window is not shown; restored, it is shown again.
        Exposed = !NowMinimised;
        Input.InputExposed(Exposed);
    });
}

void TFakeWindow::Expose(bool NowExposed) {
    FBackend.Deliver(TEventKind::Other, [this, NowExposed] {
        Exposed = NowExposed;
        Input.InputExposed(NowExposed);
    });
}

void TFakeWindow::Scale(double Ratio) {
    FBackend.Deliver(TEventKind::Window, [this, Ratio] { Input.InputScale(Ratio); });
}

void TFakeWindow::Retain(bool Retained) {
    FBackend.Deliver(TEventKind::Other, [this, Retained] { Input.InputRetained(Retained); });
}

void TFakeWindow::NewFrameInterval(std::int64_t Interval) {
    FBackend.Deliver(TEventKind::Window, [this, Interval] { Input.InputFrameInterval(Interval); });
}

void TFakeWindow::MoveTo(int NewLeft, int NewTop) {
    FBackend.Deliver(TEventKind::Window, [this, NewLeft, NewTop] {
        Left = NewLeft;
        Top = NewTop;
    });
}

void TFakeWindow::AskToClose() {
    FBackend.Deliver(TEventKind::Window, [this] { Input.InputClose(); });
}

// ---------------------------------------------------------------------------
// TFakeBackend

TFakeBackend::~TFakeBackend() {
    // Another backend may have taken the global pointer since, and must keep it.
    if (FakeBackend == this) FakeBackend = nullptr;
}

void TFakeBackend::Open(int& /*Argc*/, char** /*Argv*/, TApplicationInput& ApplicationInput) {
    Input = &ApplicationInput;
    Opened = true;
}

std::unique_ptr<TNativeWindow> TFakeBackend::CreateWindow(const TWindowDesc& Desc,
                                                          const TCanvas& Canvas,
                                                          TWindowInput& WindowInput) {
    return std::make_unique<TFakeWindow>(*this, Desc, Canvas, WindowInput);
}

bool TFakeBackend::StartWakeups(std::int64_t Interval) {
    ++WakeRequests;
    // Counts the refusals still to come: at 2, two calls fail and the third succeeds. A refusal
    // also ends wake-ups already running.
    if (RefuseWakeups > 0) {
        --RefuseWakeups;
        WakeInterval = 0;
        return false;
    }
    WakeInterval = Interval;
    NextWake = Clock + Interval;
    return true;
}

void TFakeBackend::StopWakeups() {
    WakeInterval = 0;
}

void TFakeBackend::MessageBox(const std::string& Caption, const std::string& Text,
                              TNativeWindow* Owner) {
    Boxes.push_back(TBox{Caption, Text, Owner != nullptr});
    ++FLoopDepth;
    if (WhileBoxWaits) {
        // The hook is emptied before it runs, so a box opened from inside it does not run it
        // again.
        const std::function<void()> During = std::exchange(WhileBoxWaits, nullptr);
        During();
    }
    --FLoopDepth;
}

void TFakeBackend::Post(TEventKind Kind, std::function<void()> Event) {
    Queue.emplace_back(Kind, std::move(Event));
}

void TFakeBackend::Deliver(TEventKind Kind, const std::function<void()>& Event) {
    ++FLoopDepth;
    try {
        // Announced inside the try block: if this throws, the event itself is skipped and the
        // exception is recorded like one of its own.
        if (Input) Input->InputEvent(Kind);
        Event();
    } catch (const std::exception& E) {
        Escaped.push_back(E.what());
    } catch (...) {
        Escaped.push_back("(not a std::exception)");
    }
    --FLoopDepth;
}

void TFakeBackend::ProcessEvents() {
    ++FLoopDepth;
    while (!Queue.empty()) {
        // The event leaves the queue before it runs, because its handler may post more or drain
        // the queue itself. Events posted meanwhile are handled in this same loop.
        auto [Kind, Event] = std::move(Queue.front());
        Queue.pop_front();
        Deliver(Kind, Event);
    }
    --FLoopDepth;
}

// The posted events, then the clock running on without end would hang a
// test: Run returns once nothing is left to do.
void TFakeBackend::Run() {
    // A request to quit made before Run does not count; one made during it leaves the remaining
    // events queued.
    QuitAsked = false;
    ++FLoopDepth;
    while (!QuitAsked && !Queue.empty()) {
        auto [Kind, Event] = std::move(Queue.front());
        Queue.pop_front();
        Deliver(Kind, Event);
    }
    --FLoopDepth;
}

// The clock never goes back: a wake-up that fell due while a handler moved
// the clock on comes at once, and the next one an interval later, as a late
// system timer does.
void TFakeBackend::RunFor(std::int64_t Nanoseconds) {
    // Fixed before any event runs, so time that handlers add to Clock counts towards the period.
    const std::int64_t End = Clock + Nanoseconds;
    ++FLoopDepth;
    ProcessEvents();
    while (WakeInterval > 0 && NextWake <= End) {
        Clock = std::max(Clock, NextWake);
        // The next due time is set before InputWake, so a handler that restarts the wake-ups has
        // the final say. With interval 10 and End 50, a handler that moves the clock from 10 to 35
        // gets its next wake-ups at 35 and 45, not one for each interval missed.
        NextWake += WakeInterval;
        if (NextWake <= Clock) NextWake = Clock + WakeInterval;
        ++Wakes;
        try {
            if (Input) Input->InputWake();
        } catch (const std::exception& E) {
            Escaped.push_back(E.what());
        }
        ProcessEvents();
    }
    Clock = std::max(Clock, End);
    --FLoopDepth;
}

void TFakeBackend::SystemColor(int Index, std::uint32_t Pixel) {
    Deliver(TEventKind::Other, [this, Index, Pixel] { Input->InputSystemColor(Index, Pixel); });
}
