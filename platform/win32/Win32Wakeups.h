// The backstop of the frame clock's wake-ups: a thread of its own that keeps
// them coming while the program's own loop does not run, whichever loop of
// the system's holds the thread meanwhile (a message box, moving, sizing, a
// menu, a press held on a caption button, ...). It never calls the layer: at
// each missed wake-up it sends the wake window a message with
// SendNotifyMessage, which every loop of the window's thread dispatches as
// it waits for messages, even one that reads only mouse messages.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

namespace win32 {

class TWakeBackstop {
public:
    // Message goes to Target, a window of the calling thread.
    TWakeBackstop(HWND Target, UINT Message);
    ~TWakeBackstop();
    TWakeBackstop(const TWakeBackstop&) = delete;
    TWakeBackstop& operator=(const TWakeBackstop&) = delete;

    // Whether its thread runs (false where the system refused one: then the
    // wake-ups come only from the loops that deliver them).
    bool Running() const { return FThread != nullptr; }
    // The wake-ups' interval in nanoseconds, 0 for none.
    void SetInterval(std::int64_t Interval);
    // The program's own loop woke at Now (nanoseconds, the backend's clock):
    // the backstop stays quiet for at least one interval more (armed three
    // and a half ahead, again once less than one is left).
    // Called from the window's thread only.
    void LoopWoke(std::int64_t Now);
    // A loop of the system's has begun: the backstop takes over at once.
    void TakeOver();
    // Its message was taken: the next one may be sent.
    void Handled() { FPending.store(false, std::memory_order_release); }

private:
    static DWORD WINAPI ThreadMain(void* Self);
    void Watch();
    void Arm(std::int64_t Nanoseconds);

    HWND FTarget;
    UINT FMessage;
    HANDLE FTimer = nullptr;  // due when the own loop missed a wake-up
    HANDLE FStop = nullptr;
    HANDLE FThread = nullptr;
    std::atomic<std::int64_t> FInterval{0};
    // When the timer is due, as the window's thread last armed it (0: not
    // known); the backstop's own arming only ever puts it later.
    std::int64_t FDue = 0;
    std::atomic<bool> FPending{false};
    std::atomic<bool> FQuit{false};
};

}  // namespace win32
