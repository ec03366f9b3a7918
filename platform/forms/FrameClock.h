// The frame clock behind TTimer, which keeps every timer's account:
// deadlines fixed on the backend's monotonic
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
// second, and when the timer takes unseen ticks its due ticks are handed to
// it as a count instead of being run.
//
// The clock knows timers only by their hooks and the application only as its
// host: it includes nothing of the forms.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TBackend;

class TFrameClock {
public:
    // How often wake-ups come while every armed timer's form is minimised.
    static constexpr std::int64_t MinimisedWake = 500'000'000;

    // What the clock needs of the application.
    class THost {
    public:
        // The window system, nullptr until it is open.
        virtual TBackend* ClockBackend() const = 0;
        // Whether ticks may run now: inside the event loop and no handler
        // running.
        virtual bool TicksMayRun() const = 0;
        // Runs a tick as an event handler, its error reported.
        virtual void RunTick(const std::function<void()>& Tick) = 0;
        // The shortest display frame a window reported, in nanoseconds; 0
        // while none has.
        virtual std::int64_t ClockFrame() const = 0;

    protected:
        ~THost() = default;
    };

    // What the clock calls of a timer. Tick runs one tick. While Minimised
    // holds and TakesUnseen does, the due ticks go to Unseen as a count.
    // FrameInterval is the display frame of the monitor the timer's form is
    // on, 0 while unknown.
    struct THooks {
        std::function<void()> Tick;
        std::function<bool()> Minimised;
        std::function<std::int64_t()> FrameInterval;
        std::function<bool()> TakesUnseen;
        std::function<void(std::uint64_t Ticks)> Unseen;
    };

    explicit TFrameClock(THost& Host) : FHost(Host) {}
    TFrameClock(const TFrameClock&) = delete;
    TFrameClock& operator=(const TFrameClock&) = delete;

    // A timer, known by Key (its address), from Add until Remove, which may
    // come while its tick runs.
    void Add(const void* Key, THooks Hooks);
    void Remove(const void* Key);
    bool Known(const void* Key) const { return Find(Key) != nullptr; }
    // Fixes new deadlines from now and asks the system for the wake-ups
    // anew. Throws EOutOfResources, leaving the timer disarmed, when the
    // system refuses them.
    void Arm(const void* Key, unsigned Milliseconds);
    void Disarm(const void* Key);
    // Whether the timer is armed: its ticks are being counted.
    bool Armed(const void* Key) const;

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
    // One timer's account.
    struct TTimerState {
        const void* Key = nullptr;
        THooks Hooks;
        bool Armed = false;
        std::int64_t Start = 0;      // the clock when armed, in nanoseconds
        std::int64_t Period = 0;     // the interval, in nanoseconds
        std::uint64_t Consumed = 0;  // deadlines delivered or merged since armed
        std::uint64_t Arming = 0;    // counts armings, to notice a handler re-arming
        bool Ticking = false;        // its tick, or its error report, is running
        bool Gone = false;           // removed, while its tick ran
    };
    using TState = std::shared_ptr<TTimerState>;

    TTimerState* Find(const void* Key) const;
    std::int64_t Now() const;
    static std::int64_t DeadlinesBy(const TTimerState& Timer, std::int64_t Time);
    // Counts the deadlines in (From, To] beyond the first as delivered.
    static void MergeDeadlines(TTimerState& Timer, std::int64_t From, std::int64_t To);
    bool RunDue(const TState& Timer);
    // False when the timer went while its handler ran.
    bool RunOne(const TState& Timer);
    void RunUnseen(const TState& Timer, std::uint64_t Ticks);
    static bool Minimised(const TTimerState& Timer);
    std::int64_t DisplayFrame(const TBackend& Backend) const;
    static std::int64_t FrameOf(const TTimerState& Timer, std::int64_t Display);

    THost& FHost;
    std::vector<TState> FTimers;  // every timer, armed or not
    std::int64_t FWake = 0;       // the wake-up interval asked for, 0 for none
    bool FFrameWanted = false;
};
