// The application and the windows of the browser backend. Everything here
// runs inside the module; the page's side of each call is in WebLibrary.js.
#include "platform/web/WebBackend.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

extern "C" {
// The page's side (WebLibrary.js).
void qf_open();
double qf_frame_interval();
void qf_wait_frame(double TimeoutMs);
int qf_take_event(std::int32_t* Event);
double qf_ratio();
std::uint32_t qf_system_color(int Index);
void qf_window_create(int Id, const char* Caption, int ClientWidth, int ClientHeight,
                      const char* FontName, int FontPixels, std::uint32_t Background);
void qf_window_destroy(int Id);
void qf_window_show(int Id, int Shown);
void qf_window_caption(int Id, const char* Caption);
void qf_window_font(int Id, const char* FontName, int FontPixels);
void qf_window_background(int Id, std::uint32_t Pixel);
int qf_has_focus();
void qf_window_cues(int Id);
void qf_window_size(int Id, int ClientWidth, int ClientHeight);
int qf_window_hidden(int Id);
void qf_window_backing(int Id, int DeviceWidth, int DeviceHeight, double Ratio);
void qf_window_put(int Id, const std::uint32_t* Pixels, int DeviceWidth, int DeviceHeight,
                   const std::int32_t* Rects, int Count);
void qf_button_create(int Window, int Id);
void qf_button_destroy(int Id);
void qf_button_bounds(int Id, double Left, double Top, double Width, double Height);
void qf_button_caption(int Id, const char* Caption);
void qf_button_focus(int Id);
void qf_button_down(int Id, int Down);
int qf_box_show(const char* Caption, const char* Text);
}

namespace {

// The events the page queues: the first number says which, the rest are its
// details.
enum : std::int32_t {
    EventPress = 1,      // window, button (0 left, 1 middle, 2 right), x, y, shift state
    EventKey = 2,        // window, key, down, repeat, shift state
    EventClick = 3,      // button
    EventFocus = 4,      // button
    EventSize = 5,       // window, client width, client height
    EventHidden = 6,     // window, hidden
    EventRatio = 7,      // window
    EventBoxClosed = 8,  // box
    EventColors = 9,     // the system's colours changed
    EventActive = 10,    // window, active (the page has the keyboard focus)
};

constexpr int EventSize_ = 8;

int NextWindowId = 1;
int NextButtonId = 1;

// The system colour indices the forms' colours refer to, each with the page's
// own system colour that stands for it.
constexpr int ReportedColors[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9, 13,
                                  14, 15, 16, 17, 18, 20, 21, 22, 23, 24};

TEventKind KindOf(std::int32_t Type) {
    switch (Type) {
        case EventPress:
        case EventKey:
        case EventClick:
        case EventFocus:
            return TEventKind::Input;
        case EventSize:
        case EventHidden:
        case EventRatio:
        case EventActive:
            return TEventKind::Window;
        default:
            return TEventKind::Other;
    }
}

// The page's key codes (WebLibrary.js, QF.key).
TKey KeyOf(std::int32_t Code) {
    switch (Code) {
        case 1:
            return TKey::Tab;
        case 2:
            return TKey::Space;
        case 3:
            return TKey::Return;
        case 4:
            return TKey::Enter;
        default:
            return TKey::Other;
    }
}

// A canvas pixel 0xFFRRGGBB as the RGBA bytes of an ImageData, read as one
// little-endian word.
std::uint32_t Rgba(std::uint32_t Pixel) {
    return 0xFF000000u | ((Pixel & 0xFFu) << 16) | (Pixel & 0xFF00u) | ((Pixel >> 16) & 0xFFu);
}

// The most rectangles a frame's bands are cut into (each band covers the span
// of its changes).
constexpr std::size_t MaxPuts = 256;

// What a call of putImageData costs the page, as device pixels put: about
// 1.1 us a call against 0.55 to 0.85 ns a pixel in headless Chromium here.
constexpr std::int64_t PixelsAPut = 2048;

// The client column (or row) device pixel Device shows: the one under its
// centre, floor((D + 1/2) / Ratio), so that the last client pixel is shown
// whichever way the device size was rounded.
double ClientPixelShown(double Device, double Ratio) {
    return std::floor((Device + 0.5) / Ratio);
}

// The first device pixel that shows client column (or row) Client, or that
// would beyond the canvas.
int FirstDevicePixel(int Client, double Ratio) {
    double Device = std::ceil(Client * Ratio - 0.5);
    while (ClientPixelShown(Device - 1, Ratio) >= Client) --Device;
    while (ClientPixelShown(Device, Ratio) < Client) ++Device;
    return static_cast<int>(Device);
}

}  // namespace

std::unique_ptr<TBackend> CreateWindowSystemBackend() {
    return std::make_unique<TWebBackend>();
}

// ---------------------------------------------------------------------------
// TWebBackend

TWebBackend::TWebBackend() = default;

TWebBackend::~TWebBackend() = default;

void TWebBackend::Open(int& /*Argc*/, char** /*Argv*/, TApplicationInput& Input) {
    FInput = &Input;
    qf_open();
    ReportSystemColors();
}

void TWebBackend::ReportSystemColors() {
    for (const int Index : ReportedColors) FInput->InputSystemColor(Index, qf_system_color(Index));
}

std::unique_ptr<TNativeWindow> TWebBackend::CreateWindow(const TWindowDesc& Desc,
                                                         const TCanvas& Canvas,
                                                         TWindowInput& Input) {
    auto Window = std::make_unique<TWebWindow>(*this, NextWindowId++, Desc, Canvas, Input);
    FWindows.push_back(Window.get());
    return Window;
}

void TWebBackend::Forget(TWebWindow* Window) {
    FWindows.erase(std::remove(FWindows.begin(), FWindows.end(), Window), FWindows.end());
}

TWebWindow* TWebBackend::WindowOf(int Id) const {
    for (TWebWindow* W : FWindows)
        if (W->Id() == Id) return W;
    return nullptr;
}

// The page's monotonic clock, performance.now(), in nanoseconds.
std::int64_t TWebBackend::Now() const {
    return static_cast<std::int64_t>(std::llround(emscripten_get_now() * 1e6));
}

std::int64_t TWebBackend::FrameInterval() const {
    return static_cast<std::int64_t>(std::llround(qf_frame_interval() * 1e6));
}

// The wake-ups come with the display frames: one is due once its interval
// has passed, less half a frame, so that a frame interval wakes every frame
// whatever the jitter of the frames.
bool TWebBackend::StartWakeups(std::int64_t Interval) {
    FWakeInterval = std::max<std::int64_t>(Interval, 1);
    FNextWake = Now() + FWakeInterval;
    return true;
}

void TWebBackend::StopWakeups() {
    FWakeInterval = 0;
}

void TWebBackend::Frame() {
    // In a hidden tab no frames come: the wait ends at the next wake-up, or
    // when an event arrives.
    double Timeout = 1000;
    if (FWakeInterval > 0)
        Timeout = std::max<double>(0, static_cast<double>(FNextWake - Now()) / 1e6);
    qf_wait_frame(Timeout);
    Guarded([this] { FrameWork(); });
}

// The backend's own work in a loop is the one thing here that runs outside a
// call of the layer's: what it raises is reported by the layer, and never
// unwinds out of the loop (and so into the page's callbacks).
template <typename F>
void TWebBackend::Guarded(F&& Work) {
    try {
        Work();
    } catch (...) {
        FInput->InputFailure(std::current_exception());
    }
}

void TWebBackend::FrameWork() {
    Drain();
    if (FWakeInterval <= 0) return;
    // The frame the page measures, told to each window when it settles on
    // another value.
    const std::int64_t Interval = FrameInterval();
    for (TWebWindow* W : FWindows) W->FrameMeasured(Interval);
    const std::int64_t Time = Now();
    if (Time < FNextWake - Interval / 2) return;
    FNextWake += FWakeInterval;
    if (FNextWake <= Time) FNextWake = Time + FWakeInterval;
    ++FLoopDepth;
    FInput->InputWake();
    --FLoopDepth;
}

void TWebBackend::Drain() {
    std::int32_t Event[EventSize_];
    while (qf_take_event(Event)) Dispatch(Event);
}

void TWebBackend::Dispatch(const std::int32_t* Event) {
    ++FLoopDepth;
    struct TLeave {
        int& Depth;
        ~TLeave() { --Depth; }
    } Leave{FLoopDepth};
    const std::int32_t Type = Event[0];
    if (Type == EventBoxClosed) {
        FClosedBoxes.push_back(Event[1]);
        return;
    }
    FInput->InputEvent(KindOf(Type));
    switch (Type) {
        case EventPress:
            if (TWebWindow* W = WindowOf(Event[1])) {
                const TMouseButton Button = Event[2] == 0   ? mbLeft
                                            : Event[2] == 1 ? mbMiddle
                                                            : mbRight;
                W->Input().InputMouseDown(Button, static_cast<TShiftState>(Event[5]), Event[3],
                                          Event[4]);
            }
            break;
        case EventKey:
            if (TWebWindow* W = WindowOf(Event[1]))
                W->Input().InputKey(KeyOf(Event[2]), static_cast<TShiftState>(Event[5]),
                                    Event[3] != 0, Event[4] != 0);
            break;
        case EventActive:
            if (TWebWindow* W = WindowOf(Event[1])) W->Activated(Event[2] != 0);
            break;
        case EventClick:
        case EventFocus:
            for (TWebWindow* W : FWindows)
                if (TWebButton* B = W->ButtonOf(Event[1])) {
                    if (Type == EventClick)
                        B->Input().InputClick();
                    else
                        B->Input().InputFocused();
                    break;
                }
            break;
        case EventSize:
            if (TWebWindow* W = WindowOf(Event[1])) W->Resized(Event[2], Event[3]);
            break;
        case EventHidden:
            if (TWebWindow* W = WindowOf(Event[1])) W->Hidden(Event[2] != 0);
            break;
        case EventRatio:
            if (TWebWindow* W = WindowOf(Event[1])) W->RatioChanged();
            break;
        case EventColors:
            ReportSystemColors();
            break;
        default:
            break;
    }
}

void TWebBackend::Run() {
    FQuit = false;
    ++FLoopDepth;
    while (!FQuit) Frame();
    --FLoopDepth;
}

void TWebBackend::ProcessEvents() {
    Guarded([this] { Drain(); });
}

// A dialog inside the page, modal: the rest of the page takes no input while
// it is open, and this loop keeps the frames and wake-ups going until its OK
// is pressed.
void TWebBackend::MessageBox(const std::string& Caption, const std::string& Text,
                             TNativeWindow* /*Owner*/) {
    const int Box = qf_box_show(Caption.c_str(), Text.c_str());
    ++FLoopDepth;
    const auto Closed = [this, Box] {
        return std::find(FClosedBoxes.begin(), FClosedBoxes.end(), Box) != FClosedBoxes.end();
    };
    while (!Closed()) Frame();
    FClosedBoxes.erase(std::remove(FClosedBoxes.begin(), FClosedBoxes.end(), Box),
                       FClosedBoxes.end());
    --FLoopDepth;
}

// ---------------------------------------------------------------------------
// TWebWindow

TWebWindow::TWebWindow(TWebBackend& Backend, int Id, const TWindowDesc& Desc, const TCanvas& Canvas,
                       TWindowInput& Input)
    : FBackend(Backend), FId(Id), FCanvas(Canvas), FInput(Input), FPosition{Desc.Left, Desc.Top} {
    qf_window_create(FId, Desc.Caption.c_str(), Desc.ClientWidth, Desc.ClientHeight,
                     Desc.Font.Name.c_str(), std::abs(Desc.Font.Height), Desc.Background);
}

TWebWindow::~TWebWindow() {
    qf_window_destroy(FId);
    FBackend.Forget(this);
}

std::unique_ptr<TNativeButton> TWebWindow::CreateButton(TButtonInput& Input) {
    auto Button = std::make_unique<TWebButton>(*this, NextButtonId++, Input);
    FButtons.push_back(Button.get());
    return Button;
}

TWebButton* TWebWindow::ButtonOf(int Id) const {
    for (TWebButton* B : FButtons)
        if (B->Id() == Id) return B;
    return nullptr;
}

void TWebWindow::Forget(TWebButton* Button) {
    FButtons.erase(std::remove(FButtons.begin(), FButtons.end(), Button), FButtons.end());
}

// Shown, the client element reports its size (the page may have been given
// another in its address) and ratio; a tab that is hidden already shows the
// window minimised.
void TWebWindow::Show() {
    FShown = true;
    qf_window_show(FId, 1);
    FRatio = qf_ratio();
    PlaceButtons();
    FInput.InputScale(FRatio);
    FInput.InputRetained(true);
    if (qf_window_hidden(FId) != 0) Hidden(true);
    FInput.InputExposed(true);
    // The page that has the keyboard focus shows its window active.
    if (qf_has_focus() != 0) Activated(true);
}

void TWebWindow::Hide() {
    Activated(false);
    FShown = false;
    qf_window_show(FId, 0);
    FInput.InputExposed(false);
}

void TWebWindow::ResizeClient(int ClientWidth, int ClientHeight) {
    qf_window_size(FId, ClientWidth, ClientHeight);
}

void TWebWindow::SetCaption(const std::string& Utf8) {
    qf_window_caption(FId, Utf8.c_str());
}

void TWebWindow::SetFont(const TFont& Font) {
    qf_window_font(FId, Font.Name.c_str(), std::abs(Font.Height));
}

void TWebWindow::ShowFocusCues() {
    qf_window_cues(FId);
}

// The client element's own background shows wherever it reaches beyond the
// canvas.
void TWebWindow::SetBackground(std::uint32_t Pixel) {
    qf_window_background(FId, Pixel);
}

void TWebWindow::Activated(bool Active) {
    if (!FShown || Active == FActive) return;
    FActive = Active;
    FInput.InputActivated(Active);
}

// A change of a tenth or more: the measurement's own jitter is not reported.
void TWebWindow::FrameMeasured(std::int64_t Interval) {
    if (!FShown || Interval <= 0) return;
    if (FFrameInterval > 0 && std::abs(Interval - FFrameInterval) * 10 < FFrameInterval) return;
    FFrameInterval = Interval;
    FInput.InputFrameInterval(Interval);
}

// The device picture for a new size is made before the size is reported: a
// size whose picture the module cannot hold fails here, in the backend's own
// work, which the layer reports, and the window keeps the old size as when
// the canvas itself cannot take one. A size the canvas refused leaves no
// picture made for it.
void TWebWindow::Resized(int ClientWidth, int ClientHeight) {
    if (ClientWidth <= 0 || ClientHeight <= 0) return;
    ReserveDevice(ClientWidth, ClientHeight);
    FInput.InputClientSize(ClientWidth, ClientHeight);
    if (FCanvas.ClientWidth() != ClientWidth || FCanvas.ClientHeight() != ClientHeight)
        std::vector<std::uint32_t>().swap(FSpare);
}

void TWebWindow::ReserveDevice(int Width, int Height) {
    const double Ratio = FRatio > 0 ? FRatio : 1;
    const std::uint64_t Count =
        static_cast<std::uint64_t>(std::max<long long>(1, std::llround(Width * Ratio))) *
        static_cast<std::uint64_t>(std::max<long long>(1, std::llround(Height * Ratio)));
    if (Count <= FDevice.size() || Count <= FSpare.capacity()) return;
    if (Count > FSpare.max_size()) throw std::length_error("the canvas cannot be that large");
    std::vector<std::uint32_t>().swap(FSpare);
    FSpare.reserve(static_cast<std::size_t>(Count));
}

void TWebWindow::Hidden(bool Hidden) {
    if (Hidden == FHidden) return;
    FHidden = Hidden;
    FInput.InputMinimised(Hidden);
}

void TWebWindow::RatioChanged() {
    const double Ratio = qf_ratio();
    if (Ratio == FRatio) return;
    FRatio = Ratio;
    PlaceButtons();
    FInput.InputScale(Ratio);
}

void TWebWindow::PlaceButtons() {
    for (TWebButton* B : FButtons) B->Place();
}

// The backing store has whole device pixels: the client size times the
// ratio, rounded. Device column D shows the client column under its centre,
// so at a ratio that is not whole every client pixel is a block of one or
// two device pixels each way, in the same pattern on every row and column.
//
// Everything of the new size is made before the old one is given up, so that
// a picture the module cannot hold leaves the old one as it was.
bool TWebWindow::FitBackingStore() {
    const int Width = FCanvas.ClientWidth(), Height = FCanvas.ClientHeight();
    const double Ratio = FRatio > 0 ? FRatio : 1;
    const int DeviceWidth = std::max(1, static_cast<int>(std::lround(Width * Ratio)));
    const int DeviceHeight = std::max(1, static_cast<int>(std::lround(Height * Ratio)));
    if (DeviceWidth == FDeviceWidth && DeviceHeight == FDeviceHeight && Width == FClientWidth &&
        Height == FClientHeight) {
        if (FFitted) return false;
        // Back at the size of the picture it has, after one that could not be
        // made: nothing was presented meanwhile, so all of it is now.
        FFitted = true;
        std::fill(FUnfit, FUnfit + 4, 0);
        return true;
    }
    const int Fit[4] = {Width, Height, DeviceWidth, DeviceHeight};
    if (std::equal(Fit, Fit + 4, FUnfit)) return false;
    FFitted = false;
    std::copy(Fit, Fit + 4, FUnfit);
    const std::size_t Count = static_cast<std::size_t>(DeviceWidth) * DeviceHeight;
    std::vector<std::uint32_t> Device;
    if (FSpare.capacity() >= Count) Device.swap(FSpare);
    Device.assign(Count, 0xFF000000u);
    std::vector<int> ColumnOf, RowOf, FirstColumn, FirstRow;
    const auto Map = [Ratio](int Device, int Client, std::vector<int>& Of,
                             std::vector<int>& First) {
        Of.resize(static_cast<std::size_t>(Device));
        First.assign(static_cast<std::size_t>(Client) + 1, Device);
        for (int D = Device - 1; D >= 0; --D) {
            const int C = std::min(Client - 1, static_cast<int>(ClientPixelShown(D, Ratio)));
            Of[static_cast<std::size_t>(D)] = C;
            First[static_cast<std::size_t>(C)] = D;
        }
        // A client pixel no device pixel shows starts where the next one does.
        for (int C = Client - 1; C >= 0; --C)
            First[static_cast<std::size_t>(C)] = std::min(First[static_cast<std::size_t>(C)],
                                                          First[static_cast<std::size_t>(C) + 1]);
    };
    Map(DeviceWidth, Width, ColumnOf, FirstColumn);
    Map(DeviceHeight, Height, RowOf, FirstRow);
    // From here on nothing can fail.
    FDevice.swap(Device);
    FColumnOf.swap(ColumnOf);
    FRowOf.swap(RowOf);
    FFirstColumn.swap(FirstColumn);
    FFirstRow.swap(FirstRow);
    std::vector<std::uint32_t>().swap(FSpare);
    FDeviceWidth = DeviceWidth;
    FDeviceHeight = DeviceHeight;
    FClientWidth = Width;
    FClientHeight = Height;
    FFitted = true;
    std::fill(FUnfit, FUnfit + 4, 0);
    qf_window_backing(FId, DeviceWidth, DeviceHeight, Ratio);
    return true;
}

TRect TWebWindow::DeviceRect(const TRect& R) const {
    const int Left = std::clamp(R.Left, 0, FClientWidth),
              Right = std::clamp(R.Right, 0, FClientWidth);
    const int Top = std::clamp(R.Top, 0, FClientHeight),
              Bottom = std::clamp(R.Bottom, 0, FClientHeight);
    return TRect{
        FFirstColumn[static_cast<std::size_t>(Left)], FFirstRow[static_cast<std::size_t>(Top)],
        FFirstColumn[static_cast<std::size_t>(Right)], FFirstRow[static_cast<std::size_t>(Bottom)]};
}

TRect TWebWindow::CopyToDevice(const TRect& R) {
    const TRect Device = DeviceRect(R);
    const std::uint32_t* Bits = FCanvas.Bits();
    const std::size_t Stride = static_cast<std::size_t>(FCanvas.Stride());
    for (int Y = Device.Top; Y < Device.Bottom; ++Y) {
        const std::uint32_t* From =
            Bits + static_cast<std::size_t>(FRowOf[static_cast<std::size_t>(Y)]) * Stride;
        std::uint32_t* To = FDevice.data() + static_cast<std::size_t>(Y) * FDeviceWidth;
        for (int X = Device.Left; X < Device.Right; ++X)
            To[X] = Rgba(From[FColumnOf[static_cast<std::size_t>(X)]]);
    }
    return Device;
}

// The changed rectangles are copied into the device picture, and the page's
// canvas gets whichever costs it least: those device rectangles as they are,
// banded (a band puts the span of its changes, the unchanged pixels in it as
// the device picture already holds them), or the whole picture in one put.
// Samples scattered over a small canvas leave a changed tile on every few
// rows: one put of it all then costs the page less than hundreds of bands.
void TWebWindow::Present(const TDamage& Damage) {
    const bool Replaced = FitBackingStore();
    if (!FFitted) return;
    const TRect Whole{0, 0, FClientWidth, FClientHeight};
    if (Damage.Whole || Replaced) {
        Put({Whole});
        return;
    }
    std::int64_t Changed = 0;
    const std::int64_t RectsCost = PutCost(Damage.Rects, &Changed);
    const std::int64_t WholeCost = PutCost({Whole});
    std::int64_t Least = std::min(RectsCost, WholeCost);
    // The bands put every changed pixel at least once (the damage's
    // rectangles do not overlap), so they are weighed only where that alone
    // would cost less.
    std::vector<TRect> Banded;
    if (Damage.Rects.size() > MaxPuts && PixelsAPut + Changed < Least) {
        Banded = BandedRects(Damage.Rects, Whole, MaxPuts);
        const std::int64_t BandedCost = PutCost(Banded);
        if (BandedCost < Least)
            Least = BandedCost;
        else
            Banded.clear();
    }
    if (Banded.empty() && RectsCost == Least) {
        Put(Damage.Rects);
        return;
    }
    for (const TRect& R : Damage.Rects) CopyToDevice(R);
    if (!Banded.empty())
        Put(Banded, false);
    else
        Put({Whole}, false);
}

// What putting these client rectangles costs the page, in device pixels put
// (PixelsAPut more for each call); Changed, if given, is told the device
// pixels alone.
std::int64_t TWebWindow::PutCost(const std::vector<TRect>& Rects, std::int64_t* Changed) const {
    std::int64_t Cost = 0, Pixels = 0;
    for (const TRect& R : Rects) {
        const TRect D = DeviceRect(R);
        if (D.Right <= D.Left || D.Bottom <= D.Top) continue;
        const std::int64_t Area = std::int64_t{D.Right - D.Left} * (D.Bottom - D.Top);
        Pixels += Area;
        Cost += PixelsAPut + Area;
    }
    if (Changed) *Changed = Pixels;
    return Cost;
}

// A frame of single pixels copies just their blocks into the device picture,
// and puts those blocks one by one or, where that costs the page more (many
// samples over a small canvas), the whole picture in one put.
bool TWebWindow::PresentPixels(const std::vector<TPoint>& Pixels) {
    const bool Replaced = FitBackingStore();
    if (!FFitted) return false;
    const TRect Whole{0, 0, FClientWidth, FClientHeight};
    if (Replaced) {
        Put({Whole});
        return true;
    }
    std::vector<TRect> Rects;
    Rects.reserve(Pixels.size());
    for (const TPoint& P : Pixels) Rects.push_back(TRect{P.X, P.Y, P.X + 1, P.Y + 1});
    if (PutCost(Rects) <= PutCost({Whole})) {
        Put(Rects);
        return true;
    }
    for (const TRect& R : Rects) CopyToDevice(R);
    Put({Whole}, false);
    return true;
}

void TWebWindow::Put(const std::vector<TRect>& Rects, bool Copy) {
    std::vector<std::int32_t> Device;
    Device.reserve(Rects.size() * 4);
    for (const TRect& R : Rects) {
        const TRect D = Copy ? CopyToDevice(R) : DeviceRect(R);
        if (D.Right <= D.Left || D.Bottom <= D.Top) continue;
        Device.insert(Device.end(), {D.Left, D.Top, D.Right - D.Left, D.Bottom - D.Top});
    }
    qf_window_put(FId, FDevice.data(), FDeviceWidth, FDeviceHeight, Device.data(),
                  static_cast<int>(Device.size() / 4));
}

// ---------------------------------------------------------------------------
// TWebButton

TWebButton::TWebButton(TWebWindow& Window, int Id, TButtonInput& Input)
    : FWindow(Window), FId(Id), FInput(Input) {
    qf_button_create(FWindow.Id(), FId);
}

TWebButton::~TWebButton() {
    qf_button_destroy(FId);
    FWindow.Forget(this);
}

void TWebButton::SetBounds(const TRect& Bounds) {
    FBounds = Bounds;
    Place();
}

// At a ratio that is not whole a client pixel's edge can fall inside a device
// pixel, and the browser would blend the button's border into the canvas
// pixel beside it: the element's edges are put on the device pixels where
// the canvas's blocks of its bounds begin and end, so that it covers exactly
// the device pixels of the client pixels under it.
void TWebButton::Place() {
    const double Ratio = FWindow.Ratio();
    const int Left = FirstDevicePixel(FBounds.Left, Ratio),
              Top = FirstDevicePixel(FBounds.Top, Ratio);
    const int Right = FirstDevicePixel(FBounds.Right, Ratio),
              Bottom = FirstDevicePixel(FBounds.Bottom, Ratio);
    qf_button_bounds(FId, Left / Ratio, Top / Ratio, std::max(0, Right - Left) / Ratio,
                     std::max(0, Bottom - Top) / Ratio);
}

void TWebButton::SetCaption(const std::string& Utf8) {
    qf_button_caption(FId, Utf8.c_str());
}

void TWebButton::SetFocus() {
    qf_button_focus(FId);
}

void TWebButton::SetDown(bool Down) {
    qf_button_down(FId, Down ? 1 : 0);
}
