// The frame clock behind TTimer: deadlines fixed on the backend's monotonic
// clock, one every interval from the moment a timer is armed, and wake-ups
// about once a display frame (of the monitor the timer's form is on, as its
// window reports it) that run the ticks which have fallen due together
// instead of waking for each one. A new frame interval asks for the wake-ups
// anew.
//
// Ticks run, in order, at three points: at a wake-up, just before the frame
// is presented; before the backend handles any event that may run a handler
// or change what a tick does (input, window changes, other timers and queued
// calls); and in ProcessMessages. They never run while a handler runs or
// outside the event loop, and a timer's ticks never nest. Deadlines that pass
// while a handler runs are delivered as one tick after it returns.
//
// While a timer's form is minimised the wake-ups come only a few times a
// second, and when the timer has OnTicksUnseen its due ticks are handed to
// that as a count instead of being run.
#pragma once

#include <cstdint>
#include <vector>

class TApplication;
class TBackend;
class TTimer;

class TFrameClock {
public:
    // How often wake-ups come while every armed timer's form is minimised.
    static constexpr std::int64_t MinimisedWake = 500'000'000;

    explicit TFrameClock(TApplication& Owner) : FApplication(Owner) {}
    TFrameClock(const TFrameClock&) = delete;
    TFrameClock& operator=(const TFrameClock&) = delete;

    void Add(TTimer& Timer);
    void Remove(TTimer& Timer);
    // Fixes new deadlines from now and asks the system for the wake-ups
    // anew. Throws EOutOfResources, leaving the timer disarmed, when the
    // system refuses them.
    void Arm(TTimer& Timer, unsigned Milliseconds);
    void Disarm(TTimer& Timer);

    // Runs every armed timer's due ticks, in order, unless a handler is
    // running or no event loop is. True if any tick ran.
    bool RunDueTicks();
    // Every handler the application runs is bracketed by these: ticks that
    // fall due while a handler runs are delivered as one.
    void HandlerRan(std::int64_t From, std::int64_t To);
    // Asks for the wake-ups that the armed timers and the frames to present
    // need now. False when the system refused them.
    bool Replan(bool Anew = false);
    // A frame is waiting to be presented: wake-ups come until it is.
    void FrameWanted();
    void FramePresented();
    std::int64_t WakeInterval() const { return FWake; }

private:
    std::int64_t Now() const;
    static std::int64_t DeadlinesBy(const TTimer& Timer, std::int64_t Time);
    // Counts the deadlines in (From, To] beyond the first as delivered.
    static void MergeDeadlines(TTimer& Timer, std::int64_t From, std::int64_t To);
    bool RunDue(TTimer& Timer);
    // False when the timer went while its handler ran.
    bool RunOne(TTimer& Timer);
    bool RunUnseen(TTimer& Timer, std::uint64_t Ticks);
    bool Minimised(const TTimer& Timer) const;
    std::int64_t DisplayFrame(const TBackend& Backend) const;
    static std::int64_t FrameOf(const TTimer& Timer, std::int64_t Display);
    bool Known(const TTimer* Timer) const;

    TApplication& FApplication;
    std::vector<TTimer*> FTimers;  // every timer, armed or not
    std::int64_t FWake = 0;        // the wake-up interval asked for, 0 for none
    bool FFrameWanted = false;
};
