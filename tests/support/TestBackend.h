// A real window system's backend with the controls its tests need: a clock
// that may stand still and move only when the test moves it, and wake-up
// requests that may be refused as when the system has no timers left.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "BackendWrapper.h"

class TTestBackend final : public TBackendWrapper {
public:
    using TBackendWrapper::TBackendWrapper;

    // The clock starts where the real clock stands and then stands still,
    // except when Advance moves it. UseSystemClock puts the real clock back;
    // timers armed meanwhile keep their deadlines, on the real clock's scale.
    void UseTestClock() {
        if (!FTestClock) FTestNow = Inner().Now();
        FTestClock = true;
    }
    void Advance(std::chrono::microseconds By) {
        FTestNow += std::chrono::duration_cast<std::chrono::nanoseconds>(By).count();
    }
    void UseSystemClock() { FTestClock = false; }

    // The next this many wake-up requests are refused.
    int RefuseWakeups = 0;

    std::int64_t Now() const override { return FTestClock ? FTestNow : Inner().Now(); }
    bool StartWakeups(std::int64_t Interval) override {
        if (RefuseWakeups > 0) {
            --RefuseWakeups;
            Inner().StopWakeups();
            return false;
        }
        return Inner().StartWakeups(Interval);
    }

private:
    bool FTestClock = false;
    std::int64_t FTestNow = 0;
};

// The backend of the test main that makes one (OffscreenMain.cpp).
inline TTestBackend* TestBackend = nullptr;
