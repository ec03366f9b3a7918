// The wake-ups' backstop thread. It waits on a waitable timer that the
// program's own loop pushes out at each of its wake-ups; when the timer falls
// due the own loop has missed one, and the backstop sends its message, then
// again every interval until the own loop wakes by itself. A high-resolution
// timer where the system has one (Windows 10 1803 and later), else a plain
// one, whose resolution follows the system's timer resolution (raised to
// 1 ms by the backend while wake-ups last there).
#include "platform/win32/Win32Wakeups.h"

#include "platform/win32/Win32Api.h"

namespace win32 {

TWakeBackstop::TWakeBackstop(HWND Target, UINT Message) : FTarget(Target), FMessage(Message) {
    FTimer = CreateWaitableTimerExW(nullptr, nullptr, CreateWaitableTimerHighResolution,
                                    TIMER_ALL_ACCESS);
    if (!FTimer) FTimer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    FStop = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (FTimer && FStop) FThread = CreateThread(nullptr, 0, ThreadMain, this, 0, nullptr);
}

TWakeBackstop::~TWakeBackstop() {
    if (FThread) {
        FQuit.store(true);
        SetEvent(FStop);
        WaitForSingleObject(FThread, INFINITE);
        CloseHandle(FThread);
    }
    if (FStop) CloseHandle(FStop);
    if (FTimer) CloseHandle(FTimer);
}

void TWakeBackstop::Arm(std::int64_t Nanoseconds) {
    if (!FTimer) return;
    // A relative due time, in 100 ns units, negative.
    LARGE_INTEGER Due;
    Due.QuadPart = -(Nanoseconds / 100 > 0 ? Nanoseconds / 100 : 1);
    SetWaitableTimer(FTimer, &Due, 0, nullptr, nullptr, FALSE);
}

void TWakeBackstop::SetInterval(std::int64_t Interval) {
    FInterval.store(Interval > 0 ? Interval : 0);
    FDue = 0;
    if (Interval > 0)
        Arm(Interval + Interval / 2);
    else if (FTimer)
        CancelWaitableTimer(FTimer);
}

// Armed three and a half intervals ahead, and again only once less than one
// is left: one arming every third frame (each a call into the system, under
// wine a round trip to its server), whichever way a wake-up strays by less
// than half an interval, and a missed wake-up found at most three and a half
// intervals after the own loop last woke. The loops the window knows of hand
// over at once (TakeOver).
void TWakeBackstop::LoopWoke(std::int64_t Now) {
    const std::int64_t Interval = FInterval.load(std::memory_order_relaxed);
    if (Interval <= 0 || (FDue != 0 && FDue - Now >= Interval)) return;
    FDue = Now + 3 * Interval + Interval / 2;
    Arm(3 * Interval + Interval / 2);
}

void TWakeBackstop::TakeOver() {
    FDue = 0;
    if (FInterval.load() > 0) Arm(1);
}

DWORD WINAPI TWakeBackstop::ThreadMain(void* Self) {
    static_cast<TWakeBackstop*>(Self)->Watch();
    return 0;
}

void TWakeBackstop::Watch() {
    const HANDLE Handles[2] = {FStop, FTimer};
    while (!FQuit.load()) {
        const DWORD Result = WaitForMultipleObjects(2, Handles, FALSE, INFINITE);
        if (Result != WAIT_OBJECT_0 + 1) continue;
        const std::int64_t Interval = FInterval.load();
        if (Interval <= 0) continue;
        // One message waits at most: a window thread that is busy gets one
        // wake-up when it is free again, not a backlog.
        if (!FPending.exchange(true, std::memory_order_acq_rel))
            if (!SendNotifyMessageW(FTarget, FMessage, 0, 0)) FPending.store(false);
        Arm(Interval);
    }
}

}  // namespace win32
