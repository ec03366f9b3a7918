#include "platform/forms/FrameClock.h"

#include <algorithm>
#include <utility>

#include "platform/forms/Backend.h"
#include "platform/forms/FormTypes.h"

TFrameClock::TTimerState* TFrameClock::Find(const void* Key) const {
    for (const TState& Timer : FTimers)
        if (Timer->Key == Key) return Timer.get();
    return nullptr;
}

std::int64_t TFrameClock::DeadlinesBy(const TTimerState& Timer, std::int64_t Time) {
    if (Timer.Period <= 0 || Time <= Timer.Start) return 0;
    return (Time - Timer.Start) / Timer.Period;
}

void TFrameClock::MergeDeadlines(TTimerState& Timer, std::int64_t From, std::int64_t To) {
    const std::int64_t Passed = DeadlinesBy(Timer, To) - DeadlinesBy(Timer, From);
    if (Passed > 1) Timer.Consumed += static_cast<std::uint64_t>(Passed - 1);
}

std::int64_t TFrameClock::Now() const {
    const TBackend* Backend = FHost.ClockBackend();
    return Backend ? Backend->Now() : 0;
}

void TFrameClock::Add(const void* Key, THooks Hooks) {
    if (Known(Key)) return;
    auto Timer = std::make_shared<TTimerState>();
    Timer->Key = Key;
    Timer->Hooks = std::move(Hooks);
    FTimers.push_back(std::move(Timer));
}

void TFrameClock::Remove(const void* Key) {
    const auto At = std::find_if(FTimers.begin(), FTimers.end(),
                                 [Key](const TState& Timer) { return Timer->Key == Key; });
    if (At == FTimers.end()) return;
    const TState Timer = *At;
    FTimers.erase(At);
    Timer->Gone = true;
    if (Timer->Armed) {
        Timer->Armed = false;
        Replan();
    }
}

bool TFrameClock::Armed(const void* Key) const {
    const TTimerState* Timer = Find(Key);
    return Timer && Timer->Armed;
}

void TFrameClock::Arm(const void* Key, unsigned Milliseconds) {
    TTimerState* Timer = Find(Key);
    if (!Timer) return;
    Timer->Armed = false;
    Timer->Start = Now();
    Timer->Period = static_cast<std::int64_t>(Milliseconds) * 1'000'000;
    Timer->Consumed = 0;
    ++Timer->Arming;
    Timer->Armed = true;
    // The wake-ups are asked for anew at every arming, so that a refusal
    // shows here.
    if (!Replan(/*Anew=*/true)) {
        Timer->Armed = false;
        Replan();
        throw EOutOfResources("Not enough timers available");
    }
}

void TFrameClock::Disarm(const void* Key) {
    TTimerState* Timer = Find(Key);
    if (!Timer || !Timer->Armed) return;
    Timer->Armed = false;
    Replan();
}

bool TFrameClock::Minimised(const TTimerState& Timer) {
    return Timer.Hooks.Minimised && Timer.Hooks.Minimised();
}

// A display frame: the shortest that a window reported (a frame waiting may
// be any window's), else the backend's.
std::int64_t TFrameClock::DisplayFrame(const TBackend& Backend) const {
    const std::int64_t Frame = FHost.ClockFrame();
    return std::max<std::int64_t>(1, Frame > 0 ? Frame : Backend.FrameInterval());
}

// A timer's ticks come with the frames of the monitor its form is on.
std::int64_t TFrameClock::FrameOf(const TTimerState& Timer, std::int64_t Display) {
    const std::int64_t Frame = Timer.Hooks.FrameInterval ? Timer.Hooks.FrameInterval() : 0;
    return Frame > 0 ? Frame : Display;
}

// A refusal outside an arming leaves the timers without wake-ups: their
// ticks still run before events and in ProcessMessages, and the next arming
// reports it.
bool TFrameClock::Replan(bool Anew) {
    TBackend* Backend = FHost.ClockBackend();
    if (!Backend) return true;
    const std::int64_t Frame = DisplayFrame(*Backend);
    std::int64_t Want = 0;
    for (const TState& Timer : FTimers) {
        if (!Timer->Armed) continue;
        const std::int64_t Each =
            std::max(Timer->Period, Minimised(*Timer) ? MinimisedWake : FrameOf(*Timer, Frame));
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
    if (!FHost.TicksMayRun() || FTimers.empty()) return false;
    bool Ran = false;
    // A tick may make or destroy timers: walk a copy, and skip the gone.
    const std::vector<TState> Timers = FTimers;
    for (const TState& Timer : Timers) {
        if (Timer->Gone) continue;
        Ran = RunDue(Timer) || Ran;
    }
    return Ran;
}

// The ticks due when called, not those falling due meanwhile: those wait for
// the next frame or event, so that other events are not held up.
bool TFrameClock::RunDue(const TState& Timer) {
    if (!Timer->Armed || Timer->Ticking) return false;
    const std::uint64_t Due = static_cast<std::uint64_t>(DeadlinesBy(*Timer, Now()));
    std::uint64_t Remaining = Due > Timer->Consumed ? Due - Timer->Consumed : 0;
    if (Remaining == 0) return false;
    const std::uint64_t Arms = Timer->Arming;
    while (Remaining > 0) {
        if (Minimised(*Timer) && Timer->Hooks.TakesUnseen && Timer->Hooks.TakesUnseen()) {
            Timer->Consumed += Remaining;
            RunUnseen(Timer, Remaining);
            return true;
        }
        if (!RunOne(Timer)) return true;
        --Remaining;
        if (!Timer->Armed || Timer->Arming != Arms) break;
    }
    return true;
}

bool TFrameClock::RunOne(const TState& Timer) {
    const std::int64_t From = Now();
    ++Timer->Consumed;
    Timer->Ticking = true;
    const std::uint64_t Arms = Timer->Arming;
    // The hooks are the timer's: it may go while its tick runs.
    const THooks& Hooks = Timer->Hooks;
    FHost.RunTick([&Hooks] {
        if (Hooks.Tick) Hooks.Tick();
    });
    if (Timer->Gone) return false;
    Timer->Ticking = false;
    // The tick's own run, with its error report if it raised: deadlines that
    // passed meanwhile come as one more tick.
    if (Timer->Armed && Timer->Arming == Arms) MergeDeadlines(*Timer, From, Now());
    return true;
}

void TFrameClock::RunUnseen(const TState& Timer, std::uint64_t Ticks) {
    Timer->Ticking = true;
    const THooks& Hooks = Timer->Hooks;
    FHost.RunTick([&Hooks, Ticks] {
        if (Hooks.Unseen) Hooks.Unseen(Ticks);
    });
    if (!Timer->Gone) Timer->Ticking = false;
}

// A running tick merges over its own run, error report included.
void TFrameClock::HandlerRan(std::int64_t From, std::int64_t To) {
    for (const TState& Timer : FTimers)
        if (Timer->Armed && !Timer->Ticking) MergeDeadlines(*Timer, From, To);
}
