#include "platform/forms/FrameClock.h"

#include <algorithm>

#include "platform/forms/Forms.h"

std::int64_t TFrameClock::DeadlinesBy(const TTimer& Timer, std::int64_t Time) {
    if (Timer.FPeriod <= 0 || Time <= Timer.FStart) return 0;
    return (Time - Timer.FStart) / Timer.FPeriod;
}

void TFrameClock::MergeDeadlines(TTimer& Timer, std::int64_t From, std::int64_t To) {
    const std::int64_t Passed = DeadlinesBy(Timer, To) - DeadlinesBy(Timer, From);
    if (Passed > 1) Timer.FConsumed += static_cast<std::uint64_t>(Passed - 1);
}

std::int64_t TFrameClock::Now() const {
    const TBackend* Backend = FApplication.Backend();
    return Backend ? Backend->Now() : 0;
}

void TFrameClock::Add(TTimer& Timer) {
    FTimers.push_back(&Timer);
}

void TFrameClock::Remove(TTimer& Timer) {
    FTimers.erase(std::remove(FTimers.begin(), FTimers.end(), &Timer), FTimers.end());
    if (Timer.FArmed) {
        Timer.FArmed = false;
        Replan();
    }
}

bool TFrameClock::Known(const TTimer* Timer) const {
    return std::find(FTimers.begin(), FTimers.end(), Timer) != FTimers.end();
}

void TFrameClock::Arm(TTimer& Timer, unsigned Milliseconds) {
    if (!Known(&Timer)) Add(Timer);
    Timer.FArmed = false;
    Timer.FStart = Now();
    Timer.FPeriod = static_cast<std::int64_t>(Milliseconds) * 1'000'000;
    Timer.FConsumed = 0;
    ++Timer.FArming;
    Timer.FArmed = true;
    // The wake-ups are asked for anew at every arming, so that a refusal
    // shows here.
    if (!Replan(/*Anew=*/true)) {
        Timer.FArmed = false;
        Replan();
        throw EOutOfResources("Not enough timers available");
    }
}

void TFrameClock::Disarm(TTimer& Timer) {
    if (!Timer.FArmed) return;
    Timer.FArmed = false;
    Replan();
}

// A display frame: the shortest that a window reported (a frame waiting may
// be any window's), else the backend's.
std::int64_t TFrameClock::DisplayFrame(const TBackend& Backend) const {
    std::int64_t Frame = 0;
    for (const TForm* Form : FApplication.FForms)
        if (Form->FrameInterval() > 0)
            Frame = Frame == 0 ? Form->FrameInterval() : std::min(Frame, Form->FrameInterval());
    return std::max<std::int64_t>(1, Frame > 0 ? Frame : Backend.FrameInterval());
}

// A timer's ticks come with the frames of the monitor its form is on.
std::int64_t TFrameClock::FrameOf(const TTimer& Timer, std::int64_t Display) {
    const auto* Form = dynamic_cast<const TForm*>(Timer.Owner());
    return Form && Form->FrameInterval() > 0 ? Form->FrameInterval() : Display;
}

bool TFrameClock::Minimised(const TTimer& Timer) const {
    const auto* Form = dynamic_cast<const TForm*>(Timer.Owner());
    return Form && Form->Minimised();
}

// A refusal outside an arming leaves the timers without wake-ups: their
// ticks still run before events and in ProcessMessages, and the next arming
// reports it.
bool TFrameClock::Replan(bool Anew) {
    TBackend* Backend = FApplication.Backend();
    if (!Backend) return true;
    const std::int64_t Frame = DisplayFrame(*Backend);
    std::int64_t Want = 0;
    for (const TTimer* Timer : FTimers) {
        if (!Timer->FArmed) continue;
        const std::int64_t Each =
            std::max(Timer->FPeriod, Minimised(*Timer) ? MinimisedWake : FrameOf(*Timer, Frame));
        Want = Want == 0 ? Each : std::min(Want, Each);
    }
    if (FFrameWanted) Want = Want == 0 ? Frame : std::min(Want, Frame);
    if (Want == FWake && !Anew) return true;
    if (Want == 0) {
        Backend->StopWakeups();
        FWake = 0;
        return true;
    }
    if (!Backend->StartWakeups(Want)) {
        FWake = 0;
        return false;
    }
    FWake = Want;
    return true;
}

void TFrameClock::FrameWanted() {
    if (FFrameWanted) return;
    FFrameWanted = true;
    Replan();
}

void TFrameClock::FramePresented() {
    if (!FFrameWanted) return;
    FFrameWanted = false;
    Replan();
}

bool TFrameClock::RunDueTicks() {
    if (FApplication.InHandler() || !FApplication.InEventLoop() || FTimers.empty()) return false;
    bool Ran = false;
    // A tick may make or destroy timers: walk a copy, and skip the gone.
    const std::vector<TTimer*> Timers = FTimers;
    for (TTimer* Timer : Timers) {
        if (!Known(Timer)) continue;
        Ran = RunDue(*Timer) || Ran;
    }
    return Ran;
}

// The ticks due when called, not those falling due meanwhile: those wait for
// the next frame or event, so that other events are not held up.
bool TFrameClock::RunDue(TTimer& Timer) {
    if (!Timer.FArmed || Timer.FTicking) return false;
    const std::uint64_t Due = static_cast<std::uint64_t>(DeadlinesBy(Timer, Now()));
    std::uint64_t Remaining = Due > Timer.FConsumed ? Due - Timer.FConsumed : 0;
    if (Remaining == 0) return false;
    const std::uint64_t Arms = Timer.FArming;
    while (Remaining > 0) {
        if (Minimised(Timer) && Timer.OnTicksUnseen) {
            Timer.FConsumed += Remaining;
            RunUnseen(Timer, Remaining);
            return true;
        }
        if (!RunOne(Timer)) return true;
        --Remaining;
        if (!Timer.FArmed || Timer.FArming != Arms) break;
    }
    return true;
}

bool TFrameClock::RunOne(TTimer& Timer) {
    const std::int64_t From = Now();
    ++Timer.FConsumed;
    bool Alive = true;
    Timer.FAliveWhileTicking = &Alive;
    Timer.FTicking = true;
    const std::uint64_t Arms = Timer.FArming;
    TTimer* Target = &Timer;
    FApplication.Dispatch([Target] {
        if (!Target->FOnTimer) return;
        const TNotifyEvent Handler = Target->FOnTimer;
        Handler(Target);
    });
    if (!Alive) return false;
    Timer.FAliveWhileTicking = nullptr;
    Timer.FTicking = false;
    // The tick's own run, with its error report if it raised: deadlines that
    // passed meanwhile come as one more tick.
    if (Timer.FArmed && Timer.FArming == Arms) MergeDeadlines(Timer, From, Now());
    return true;
}

bool TFrameClock::RunUnseen(TTimer& Timer, std::uint64_t Ticks) {
    bool Alive = true;
    Timer.FAliveWhileTicking = &Alive;
    Timer.FTicking = true;
    TTimer* Target = &Timer;
    FApplication.Dispatch([Target, Ticks] {
        if (!Target->OnTicksUnseen) return;
        const std::function<void(std::uint64_t)> Hook = Target->OnTicksUnseen;
        Hook(Ticks);
    });
    if (!Alive) return false;
    Timer.FAliveWhileTicking = nullptr;
    Timer.FTicking = false;
    return true;
}

// A running tick merges over its own run, error report included.
void TFrameClock::HandlerRan(std::int64_t From, std::int64_t To) {
    for (TTimer* Timer : FTimers)
        if (Timer->FArmed && !Timer->FTicking) MergeDeadlines(*Timer, From, To);
}
