// The application side of the Win32 backend: the program's own message loop,
// the frame clock's wake-ups (a high-resolution waitable timer waited on with
// MsgWaitForMultipleObjectsEx, or SetTimer), message boxes, the clock, the
// system colours and the command line's output.
#include "platform/win32/Win32Backend.h"

#include <commctrl.h>
#include <mmsystem.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "platform/win32/Win32Api.h"

namespace win32 {

namespace {

constexpr UINT_PTR WakeTimerId = 1;
// Wake-ups closer together than this need the system's timer resolution
// raised where SetTimer paces them.
constexpr std::int64_t FineTimerBelow = 100'000'000;
// What the backstop sends the wake window.
constexpr UINT BackstopMessage = WM_APP + 1;
constexpr wchar_t WakeClassName[] = L"quadfill.wake";

// Whole milliseconds for SetTimer, at least 1 (the system makes it at least
// 10).
UINT TimerMilliseconds(std::int64_t Interval) {
    return static_cast<UINT>(
        std::clamp<std::int64_t>((Interval + 500'000) / 1'000'000, 1, 1 << 30));
}

}  // namespace

std::wstring Widen(const std::string& Utf8) {
    if (Utf8.empty()) return {};
    const int Size = static_cast<int>(Utf8.size());
    const int Length = MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), Size, nullptr, 0);
    std::wstring Wide(static_cast<std::size_t>(std::max(Length, 0)), L'\0');
    if (Length > 0) MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), Size, Wide.data(), Length);
    return Wide;
}

std::string Narrow(const std::wstring& Wide) {
    if (Wide.empty()) return {};
    const int Size = static_cast<int>(Wide.size());
    const int Length =
        WideCharToMultiByte(CP_UTF8, 0, Wide.data(), Size, nullptr, 0, nullptr, nullptr);
    std::string Utf8(static_cast<std::size_t>(std::max(Length, 0)), '\0');
    if (Length > 0)
        WideCharToMultiByte(CP_UTF8, 0, Wide.data(), Size, Utf8.data(), Length, nullptr, nullptr);
    return Utf8;
}

TWin32Backend* TWin32Backend::GCurrent = nullptr;

TWin32Backend::TWin32Backend(TWin32Options Options) : FOptions(Options) {
    LARGE_INTEGER Frequency;
    QueryPerformanceFrequency(&Frequency);
    FFrequency = std::max<std::int64_t>(1, Frequency.QuadPart);
}

TWin32Backend::~TWin32Backend() {
    StopWakeups();
    FBackstop.reset();
    for (HANDLE Timer : FTimers)
        if (Timer) CloseHandle(Timer);
    if (FWakeWindow) DestroyWindow(FWakeWindow);
    if (GCurrent == this) GCurrent = nullptr;
}

void TWin32Backend::Open(int& /*Argc*/, char** /*Argv*/, TApplicationInput& Input) {
    FInput = &Input;
    GCurrent = this;
    FInstance = GetModuleHandleW(nullptr);
    // The push buttons of the current common controls, with visual styles
    // (the manifest asks for version 6).
    INITCOMMONCONTROLSEX Controls{sizeof(Controls), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&Controls);

    WNDCLASSEXW Class{};
    Class.cbSize = sizeof(Class);
    Class.lpfnWndProc = WakeProc;
    Class.hInstance = FInstance;
    Class.lpszClassName = WakeClassName;
    RegisterClassExW(&Class);
    FWakeWindow = CreateWindowExW(0, WakeClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  FInstance, nullptr);
    if (!FWakeWindow)
        Input.InputDisplayLost("cannot create a window (error " + std::to_string(GetLastError()) +
                               "): no window can be shown");
    FBackstop = std::make_unique<TWakeBackstop>(FWakeWindow, BackstopMessage);
    ReportSystemColors();
}

std::unique_ptr<TNativeWindow> TWin32Backend::CreateWindow(const TWindowDesc& Desc,
                                                           const TCanvas& Canvas,
                                                           TWindowInput& Input) {
    return std::make_unique<TWin32Window>(*this, Desc, Canvas, Input);
}

std::int64_t TWin32Backend::Now() const {
    LARGE_INTEGER Counter;
    QueryPerformanceCounter(&Counter);
    const std::int64_t C = Counter.QuadPart;
    return C / FFrequency * 1'000'000'000 + C % FFrequency * 1'000'000'000 / FFrequency;
}

std::int64_t DisplayFrameInterval(const wchar_t* Device) {
    DEVMODEW Mode{};
    Mode.dmSize = sizeof(Mode);
    DWORD Rate = 0;
    if (EnumDisplaySettingsW(Device, ENUM_CURRENT_SETTINGS, &Mode)) Rate = Mode.dmDisplayFrequency;
    if (Rate <= 1) Rate = 60;  // 0 and 1 mean the hardware's default
    return 1'000'000'000 / static_cast<std::int64_t>(Rate);
}

// One frame of the primary display; each window reports that of its own
// monitor.
std::int64_t TWin32Backend::FrameInterval() const {
    return DisplayFrameInterval(nullptr);
}

// The program's own loop waits on high-resolution waitable timers where the
// system has them; elsewhere a SetTimer of the same interval wakes it, with
// the system's timer resolution raised to 1 ms (timeBeginPeriod) while the
// wake-ups come at a frame's pace. While any other loop holds the thread, the
// backstop's messages bring them (Win32Wakeups.cpp).
bool TWin32Backend::StartWakeups(std::int64_t Interval) {
    StopWakeups();
    if (!FTimers[0] && !FOptions.SetTimerWakeups) {
        FTimers[0] = CreateWaitableTimerExW(nullptr, nullptr, CreateWaitableTimerHighResolution,
                                            TIMER_ALL_ACCESS);
        FHighResolution = FTimers[0] != nullptr;
    }
    FInterval = std::max<std::int64_t>(Interval, 1);
    UpdateTimerResolution();
    FNextWake = Now() + FInterval;
    UpdateModalTimer();
    if (!FHighResolution && FModalTimer == 0) {
        FInterval = 0;
        UpdateTimerResolution();
        return false;
    }
    ArmTimers();
    if (FBackstop) {
        FBackstop->SetInterval(FInterval);
        if (FModalDepth > 0) FBackstop->TakeOver();
    }
    return true;
}

void TWin32Backend::StopWakeups() {
    FInterval = 0;
    if (FBackstop) FBackstop->SetInterval(0);
    UpdateModalTimer();
    CancelTimers();
    UpdateTimerResolution();
}

void TWin32Backend::CancelTimers() {
    for (HANDLE Timer : FTimers)
        if (Timer) CancelWaitableTimer(Timer);
    FPhases = 0;
}

DWORD TWin32Backend::WaitCount() const {
    if (!FHighResolution || FInterval <= 0 || FModalTimer != 0) return 0;
    return static_cast<DWORD>(std::max(FPhases, 1));
}

// At the system's default resolution (about 15.6 ms) SetTimer fires only on
// its ticks: a frame's interval would come at half the rate, while wake-ups a
// tenth of a second or more apart (a minimised window's) keep their pace
// within a few percent. A raised resolution costs the whole system power, so
// it is held only while it is needed.
void TWin32Backend::UpdateTimerResolution() {
    const bool Wanted = !FHighResolution && FInterval > 0 && FInterval < FineTimerBelow;
    if (Wanted && !FPeriodRaised) {
        FPeriodRaised = timeBeginPeriod(1) == TIMERR_NOERROR;
    } else if (!Wanted && FPeriodRaised) {
        timeEndPeriod(1);
        FPeriodRaised = false;
    }
}

// A waitable timer's period is whole milliseconds, and a display frame is not
// (16.67 ms at 60 Hz): one timer armed once would drift off the frames, and
// one armed anew at every wake-up costs a call into the system each frame,
// which under wine is a round trip to its server. So where a few intervals
// together make a whole number of milliseconds (three frames of 60, 75 or
// 120 Hz: 50, 40 or 25 ms), as many periodic timers, one an interval after
// the other, wake the loop at every interval without being armed again.
// Other intervals take one timer armed for each wake-up.
void TWin32Backend::ArmTimers() {
    CancelTimers();
    if (!FHighResolution || FInterval <= 0) return;
    constexpr std::int64_t Millisecond = 1'000'000;
    // Within a microsecond a period: the drift that leaves is well under a
    // millisecond in an hour.
    constexpr std::int64_t Close = 1'000;
    int Phases = 0;
    std::int64_t Period = 0;
    for (int K = 1; K <= MaxPhases && Phases == 0; ++K) {
        const std::int64_t Span = K * FInterval;
        const std::int64_t Whole = (Span + Millisecond / 2) / Millisecond;
        if (Whole > 0 && Whole <= 0x7FFFFFFF && std::abs(Span - Whole * Millisecond) <= Close) {
            Phases = K;
            Period = Whole;
        }
    }
    for (int K = 1; K < Phases; ++K) {
        if (!FTimers[K])
            FTimers[K] = CreateWaitableTimerExW(nullptr, nullptr, CreateWaitableTimerHighResolution,
                                                TIMER_ALL_ACCESS);
        if (!FTimers[K]) Phases = 0;
    }
    if (Phases == 0) {
        ArmNextWake();
        return;
    }
    const std::int64_t Time = Now();
    FNextWake = Time + FInterval;
    for (int K = 0; K < Phases; ++K) {
        // A relative due time, in 100 ns units, negative.
        LARGE_INTEGER Due;
        Due.QuadPart = -std::max<std::int64_t>(1, (K + 1) * FInterval / 100);
        SetWaitableTimer(FTimers[K], &Due, static_cast<LONG>(Period), nullptr, nullptr, FALSE);
    }
    FPhases = Phases;
}

void TWin32Backend::ArmNextWake() {
    if (!FHighResolution || FInterval <= 0) return;
    const std::int64_t Time = Now();
    if (FNextWake <= Time) FNextWake = Time + FInterval;
    // A relative due time, in 100 ns units, negative.
    LARGE_INTEGER Due;
    Due.QuadPart = -std::max<std::int64_t>(1, (FNextWake - Time) / 100);
    SetWaitableTimer(FTimers[0], &Due, 0, nullptr, nullptr, FALSE);
}

void TWin32Backend::UpdateModalTimer() {
    const bool Wanted = FInterval > 0 && FWakeWindow && !FHighResolution;
    if (Wanted && FModalTimer == 0) {
        FModalTimer = SetTimer(FWakeWindow, WakeTimerId, TimerMilliseconds(FInterval), nullptr);
    } else if (!Wanted && FModalTimer != 0) {
        KillTimer(FWakeWindow, WakeTimerId);
        FModalTimer = 0;
        // Back in the program's own loop: the waitable timers take over.
        if (FInterval > 0) ArmTimers();
    }
}

void TWin32Backend::ModalLoopBegins() {
    if (FModalDepth++ == 0 && FBackstop) FBackstop->TakeOver();
}

void TWin32Backend::ModalLoopEnds() {
    if (FModalDepth > 0) --FModalDepth;
}

void TWin32Backend::Wake() {
    if (FInterval <= 0) return;
    if (FBackstop) FBackstop->LoopWoke(Now());
    if (FModalTimer == 0 && FPhases == 0) {
        FNextWake += FInterval;
        ArmNextWake();
    }
    FInput->InputWake();
}

void TWin32Backend::BackstopWake() {
    if (FBackstop) FBackstop->Handled();
    if (FInterval > 0) FInput->InputWake();
}

LRESULT CALLBACK TWin32Backend::WakeProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
    TWin32Backend* Backend = GCurrent;
    if (Message == WM_TIMER && WParam == WakeTimerId && Backend) {
        Backend->Wake();
        return 0;
    }
    if (Message == BackstopMessage && Backend) {
        Backend->BackstopWake();
        return 0;
    }
    return DefWindowProcW(Window, Message, WParam, LParam);
}

void TWin32Backend::MessageBox(const std::string& Caption, const std::string& Text,
                               TNativeWindow* Owner) {
    const auto* Window = dynamic_cast<TWin32Window*>(Owner);
    ModalLoopBegins();
    MessageBoxW(Window ? Window->Handle() : nullptr, Widen(Text).c_str(), Widen(Caption).c_str(),
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    ModalLoopEnds();
}

// The messages waiting, the layer's keys taken before the system sees them.
bool TWin32Backend::PumpMessages() {
    MSG Message;
    while (!FQuit && PeekMessageW(&Message, nullptr, 0, 0, PM_REMOVE)) {
        if (Message.message == WM_QUIT) {
            FQuit = true;
            return false;
        }
        const HWND Root = Message.hwnd ? GetAncestor(Message.hwnd, GA_ROOT) : nullptr;
        TWin32Window* Window = nullptr;
        if (Root && GetClassLongPtrW(Root, GCW_ATOM) == TWin32Window::ClassAtom())
            Window = reinterpret_cast<TWin32Window*>(GetWindowLongPtrW(Root, GWLP_USERDATA));
        if (!Window || !Window->TakeKey(Message)) {
            TranslateMessage(&Message);
            DispatchMessageW(&Message);
        }
    }
    return !FQuit;
}

void TWin32Backend::Run() {
    ++FLoopDepth;
    struct TLeave {
        int& Depth;
        ~TLeave() { --Depth; }
    } Leave{FLoopDepth};
    FQuit = false;
    // A wake of the timer alone is a frame and nothing else: the queue is read
    // only when the wait says that something is in it (MWMO_INPUTAVAILABLE
    // also counts what an earlier look left there), so a frame costs one
    // wait and no look into an empty queue.
    bool Look = true;
    while (!FQuit && (!Look || PumpMessages())) {
        const DWORD Count = WaitCount();
        const DWORD Result =
            MsgWaitForMultipleObjectsEx(Count, FTimers, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        Look = !(Result >= WAIT_OBJECT_0 && Result < WAIT_OBJECT_0 + Count);
        if (!Look) Wake();
    }
}

void TWin32Backend::ProcessEvents() {
    ++FLoopDepth;
    struct TLeave {
        int& Depth;
        ~TLeave() { --Depth; }
    } Leave{FLoopDepth};
    const bool Quit = FQuit;
    PumpMessages();
    FQuit = FQuit || Quit;
    const DWORD Count = WaitCount();
    if (Count > 0) {
        const DWORD Result = WaitForMultipleObjects(Count, FTimers, FALSE, 0);
        if (Result >= WAIT_OBJECT_0 && Result < WAIT_OBJECT_0 + Count) Wake();
    }
}

// Ends Run's loop; a modal loop running now goes on until it ends by itself.
void TWin32Backend::Quit() {
    FQuit = true;
    if (FWakeWindow) PostMessageW(FWakeWindow, WM_NULL, 0, 0);
}

// The canvas's system colour table holds the system's colours by index.
void TWin32Backend::ReportSystemColors() {
    for (int Index = COLOR_SCROLLBAR; Index <= COLOR_MENUBAR; ++Index) {
        const COLORREF Color = GetSysColor(Index);
        FInput->InputSystemColor(Index, 0xFF000000u |
                                            static_cast<std::uint32_t>(GetRValue(Color)) << 16 |
                                            static_cast<std::uint32_t>(GetGValue(Color)) << 8 |
                                            static_cast<std::uint32_t>(GetBValue(Color)));
    }
}

}  // namespace win32
