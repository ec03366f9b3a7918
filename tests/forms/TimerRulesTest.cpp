// TTimer on the fake window system's clock: when it is armed, one tick per
// interval of clock time, the due ticks before every event that may run a
// handler, never outside the event loop or inside a handler, one tick for the
// deadlines passed while a handler ran, ticks during a message box, the
// wake-ups the timers ask for, and the ticks of a minimised form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Fixtures.h"
#include "platform/forms/FrameClock.h"

namespace {

using TimerRulesTest = FakeTest;

struct TArmCase {
    bool Enabled;
    unsigned Interval;
    bool Handler;
    bool Armed;
};

TEST_F(TimerRulesTest, ArmedOnlyWhenEnabledWithAnIntervalAndAHandler) {
    const TArmCase Cases[] = {
        {true, 1, true, true},  {true, 1000, true, true}, {false, 1, true, false},
        {true, 0, true, false}, {true, 1, false, false},  {false, 0, false, false},
    };
    for (const TArmCase& C : Cases) {
        TTimer Timer(nullptr);
        Timer.SetEnabled(C.Enabled);
        Timer.SetInterval(C.Interval);
        if (C.Handler) Timer.SetOnTimer([](TObject*) {});
        EXPECT_EQ(Timer.Armed(), C.Armed)
            << "enabled " << C.Enabled << ", interval " << C.Interval << ", handler " << C.Handler;
    }
}

struct TClockCase {
    unsigned Interval;
    std::vector<int> Steps;  // clock advances, each followed by a pass of the loop
    int Ticks;
};

TEST_F(TimerRulesTest, EveryIntervalOfClockTimeGivesOneTick) {
    const TClockCase Cases[] = {
        {1, {0}, 0},       {1, {1}, 1},      {1, {17}, 17},        {1, {1000}, 1000},
        {1, {3, 0, 3}, 6}, {2, {5}, 2},      {2, {1, 1, 1, 1}, 2}, {7, {6, 1}, 1},
        {7, {13, 1}, 2},   {1000, {999}, 0}, {1000, {999, 1}, 1},
    };
    for (const TClockCase& C : Cases) {
        int Ticks = 0;
        TTimer Timer(nullptr);
        Timer.SetInterval(C.Interval);
        Timer.SetOnTimer([&](TObject*) { ++Ticks; });
        for (const int Step : C.Steps) {
            Advance(Step);
            Application->ProcessMessages();
        }
        EXPECT_EQ(Ticks, C.Ticks) << "interval " << C.Interval << ", " << C.Steps.size()
                                  << " steps";
    }
}

// A 1 ms timer wakes the loop once a frame, and each wake-up runs the ticks
// that fell due since the last one, together.
TEST_F(TimerRulesTest, EachWakeUpRunsTheTicksDueSinceTheLastTogether) {
    std::vector<std::int64_t> At;
    const std::int64_t Start = Fake->Clock;
    TTimer Timer(nullptr);
    Timer.SetInterval(1);
    Timer.SetOnTimer([&](TObject* Sender) {
        EXPECT_EQ(Sender, &Timer);
        At.push_back(Fake->Clock - Start);
    });
    ASSERT_EQ(Fake->WakeInterval, Fake->Frame);
    Fake->RunFor(4 * Fake->Frame);
    const std::int64_t PerFrame = Fake->Frame / Ms;
    ASSERT_EQ(At.size(), static_cast<std::size_t>(4 * PerFrame));
    for (std::size_t I = 0; I < At.size(); ++I)
        EXPECT_EQ(At[I], (static_cast<std::int64_t>(I) / PerFrame + 1) * Fake->Frame) << I;
}

TEST_F(TimerRulesTest, TicksRunOnlyInsideTheEventLoop) {
    int Ticks = 0;
    TTimer Timer(nullptr);
    Timer.SetInterval(1);
    Timer.SetOnTimer([&](TObject*) { ++Ticks; });
    Advance(40);
    EXPECT_EQ(Ticks, 0);
    // Events sent outside any event loop (as while the forms are made) and
    // handlers run there run none.
    Fake->Input->InputEvent(TEventKind::Input);
    Fake->Input->InputEvent(TEventKind::Window);
    Fake->Input->InputEvent(TEventKind::Call);
    Handler([] {});
    EXPECT_EQ(Ticks, 0);
    // One pass of the loop delivers them all.
    Application->ProcessMessages();
    EXPECT_EQ(Ticks, 40);
}

// A handler that runs the event loop itself, with its wake-ups: no tick runs
// inside it, and the deadlines passed meanwhile come as one tick after it.
TEST_F(TimerRulesTest, NoTickRunsInsideAHandlerEvenOneThatRunsTheLoop) {
    int Ticks = 0;
    TTimer Timer(nullptr);
    Timer.SetInterval(1);
    Timer.SetOnTimer([&](TObject*) { ++Ticks; });
    Advance(5);
    const int Wakes = Fake->Wakes;
    Handler([&] {
        Advance(3);
        Application->ProcessMessages();
        Fake->RunFor(50 * Ms);
        EXPECT_EQ(Ticks, 0);
    });
    EXPECT_GT(Fake->Wakes, Wakes);
    EXPECT_EQ(Ticks, 0);
    Application->ProcessMessages();
    EXPECT_EQ(Ticks, 6);  // the five due before it, one for the 53 ms during it
    Advance(3);
    Application->ProcessMessages();
    EXPECT_EQ(Ticks, 9);
}

// A handler that runs the loop, which delivers an event that runs another
// handler: the deadlines of the whole outer handler come as one tick.
TEST_F(TimerRulesTest, DeadlinesPassedWhileNestedHandlersRunComeAsOneTick) {
    int Ticks = 0, Inner = 0;
    TTimer Timer(nullptr);
    Timer.SetInterval(1);
    Timer.SetOnTimer([&](TObject*) { ++Ticks; });
    Handler([&] {
        Advance(10);
        Fake->Post(TEventKind::Input, [&] {
            Handler([&] {
                ++Inner;
                Advance(5);
            });
        });
        Application->ProcessMessages();
        Advance(5);
    });
    EXPECT_EQ(Inner, 1);
    EXPECT_EQ(Ticks, 0);
    Application->ProcessMessages();
    EXPECT_EQ(Ticks, 1);
}

TEST_F(TimerRulesTest, ATickIsNeverDeliveredInsideAnother) {
    int Ticks = 0, Depth = 0, MaxDepth = 0;
    TTimer Timer(nullptr);
    Timer.SetInterval(1);
    Timer.SetOnTimer([&](TObject*) {
        ++Ticks;
        MaxDepth = std::max(MaxDepth, ++Depth);
        // The tick outlasts several intervals and runs the loop itself.
        Advance(3);
        Application->ProcessMessages();
        Fake->RunFor(20 * Ms);
        --Depth;
    });
    Advance(10);
    Application->ProcessMessages();
    EXPECT_EQ(Ticks, 10);  // the ten due when the pass began
    EXPECT_EQ(MaxDepth, 1);
    Fake->RunFor(100 * Ms);
    EXPECT_GT(Ticks, 10);
    EXPECT_EQ(MaxDepth, 1);
}

// Deadlines that pass while a handler runs come as one tick after it; those
// that had passed before it are not merged with them.
TEST_F(TimerRulesTest, DeadlinesPassedWhileAHandlerRunsComeAsOneTick) {
    struct TCase {
        int Before, During, Ticks;
    };
    const TCase Cases[] = {{0, 0, 0}, {0, 1, 1}, {0, 2, 1}, {0, 50, 1}, {4, 10, 5}, {3, 1, 4}};
    for (const TCase& C : Cases) {
        int Ticks = 0;
        TTimer Timer(nullptr);
        Timer.SetInterval(1);
        Timer.SetOnTimer([&](TObject*) { ++Ticks; });
        Advance(C.Before);
        Handler([&] {
            Advance(C.During);
            // The loop run inside a handler delivers no tick.
            Application->ProcessMessages();
            EXPECT_EQ(Ticks, 0);
        });
        Application->ProcessMessages();
        EXPECT_EQ(Ticks, C.Ticks) << C.Before << " ms before, " << C.During << " ms during";
        // The ticks after it come one per millisecond again.
        Advance(3);
        Application->ProcessMessages();
        EXPECT_EQ(Ticks, C.Ticks + 3);
    }
}

// A tick that outlasts its interval: the deadlines during it come as one.
TEST_F(TimerRulesTest, ALongTickIsFollowedByOneTickNotByTheBacklog) {
    int Ticks = 0;
    TTimer Timer(nullptr);
    Timer.SetInterval(1);
    Timer.SetOnTimer([&](TObject*) {
        if (++Ticks == 2) Advance(30);
    });
    Advance(5);
    Application->ProcessMessages();
    // The five due at the start run; one stands for the thirty during the second.
    EXPECT_EQ(Ticks, 5);
    Application->ProcessMessages();
    EXPECT_EQ(Ticks, 6);
    Application->ProcessMessages();
    EXPECT_EQ(Ticks, 6);
}

TEST_F(TimerRulesTest, ATickThatRaisesIsReportedAndTheOthersRun) {
    int Ticks = 0;
    bool Raised = false;
    TTimer Timer(nullptr);
    Timer.SetInterval(1);
    Timer.SetOnTimer([&](TObject*) {
        if (!std::exchange(Raised, true)) throw Exception("tick failed");
        ++Ticks;
    });
    Advance(10);
    Application->ProcessMessages();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"quadfill: tick failed"});
    EXPECT_EQ(Ticks, 9);
    Advance(3);
    Application->ProcessMessages();
    EXPECT_EQ(Ticks, 12);
    EXPECT_EQ(Fake->Boxes.size(), 1u);
}

TEST_F(TimerRulesTest, AnExceptionInATickIsReportedAndTheTicksGoOn) {
    int Ticks = 0;
    TTimer Timer(nullptr);
    Timer.SetInterval(1);
    Timer.SetOnTimer([&](TObject*) {
        if (++Ticks == 1) throw Exception("tick failed");
    });
    Advance(10);
    Application->ProcessMessages();
    EXPECT_EQ(Ticks, 10);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"quadfill: tick failed"});
    Fake->RunFor(5 * Fake->Frame);
    Application->ProcessMessages();
    EXPECT_EQ(Ticks, 10 + 5 * Fake->Frame / Ms);
    EXPECT_EQ(Fake->Boxes.size(), 1u);
}

TEST_F(TimerRulesTest, DisablingStopsTheTicksAndEnablingRearms) {
    int Ticks = 0;
    TTimer Timer(nullptr);
    Timer.SetInterval(1);
    Timer.SetOnTimer([&](TObject* Sender) {
        EXPECT_EQ(Sender, &Timer);
        ++Ticks;
    });
    Advance(3);
    Application->ProcessMessages();
    ASSERT_EQ(Ticks, 3);

    Timer.SetEnabled(false);
    EXPECT_FALSE(Timer.Armed());
    Fake->RunFor(100 * Ms);
    Application->ProcessMessages();
    EXPECT_EQ(Ticks, 3);

    // Enabled again, it counts from then, not from its first arming.
    Timer.SetEnabled(true);
    EXPECT_TRUE(Timer.Armed());
    Advance(3);
    Application->ProcessMessages();
    EXPECT_EQ(Ticks, 6);

    // A new interval counts from when it is set.
    Advance(1);
    Timer.SetInterval(2);
    Advance(1);
    Application->ProcessMessages();
    EXPECT_EQ(Ticks, 6);
    Advance(1);
    Application->ProcessMessages();
    EXPECT_EQ(Ticks, 7);

    // A new handler takes over at once.
    int Others = 0;
    Timer.SetOnTimer([&](TObject*) { ++Others; });
    Advance(6);
    Application->ProcessMessages();
    EXPECT_EQ(Others, 3);
    EXPECT_EQ(Ticks, 7);
}

TEST_F(TimerRulesTest, AHandlerMayRearmOrStopItsOwnTimer) {
    // Re-armed by its own tick, the timer counts from the re-arming: the rest
    // of the backlog is dropped.
    int Ticks = 0;
    TTimer Rearmed(nullptr);
    Rearmed.SetInterval(1);
    Rearmed.SetOnTimer([&](TObject*) {
        ++Ticks;
        Rearmed.SetInterval(Rearmed.Interval() == 1 ? 2 : 1);
    });
    struct TStep {
        int Advance, Ticks;
    };
    for (const TStep& S : {TStep{10, 1}, {1, 1}, {1, 2}, {3, 3}, {2, 4}}) {
        Advance(S.Advance);
        Application->ProcessMessages();
        EXPECT_EQ(Ticks, S.Ticks) << "after " << S.Advance << " ms";
    }
    Rearmed.SetEnabled(false);

    // Disabled by its third tick, the rest of the due ticks do not run.
    int Stopped = 0;
    TTimer Stopping(nullptr);
    Stopping.SetInterval(1);
    Stopping.SetOnTimer([&](TObject*) {
        if (++Stopped == 3) Stopping.SetEnabled(false);
    });
    Advance(10);
    Application->ProcessMessages();
    EXPECT_EQ(Stopped, 3);
    Advance(10);
    Application->ProcessMessages();
    EXPECT_EQ(Stopped, 3);
}

TEST_F(TimerRulesTest, AHandlerMayDestroyItsOwnTimer) {
    int Fired = 0;
    auto* Doomed = new TTimer(nullptr);
    Doomed->SetInterval(1);
    Doomed->SetOnTimer([&](TObject* Sender) {
        ++Fired;
        delete Sender;
    });
    Advance(30);
    Application->ProcessMessages();
    EXPECT_EQ(Fired, 1);
    Fake->RunFor(100 * Ms);
    EXPECT_EQ(Fired, 1);
    EXPECT_EQ(Fake->WakeInterval, 0);  // nothing is left to wake for
}

// A tick destroys a timer whose ticks are due too, and makes a new one.
TEST_F(TimerRulesTest, ATickMayDestroyOrMakeOtherTimers) {
    int First = 0, Other = 0, Made = 0;
    std::unique_ptr<TTimer> New;
    TTimer FirstTimer(nullptr);
    FirstTimer.SetInterval(1);
    auto* OtherTimer = new TTimer(nullptr);
    OtherTimer->SetInterval(1);
    OtherTimer->SetOnTimer([&](TObject*) { ++Other; });
    FirstTimer.SetOnTimer([&](TObject*) {
        if (++First != 1) return;
        delete OtherTimer;
        OtherTimer = nullptr;
        New = std::make_unique<TTimer>(nullptr);
        New->SetInterval(1);
        New->SetOnTimer([&](TObject*) { ++Made; });
    });
    Advance(5);
    Application->ProcessMessages();
    EXPECT_EQ(First, 5);
    EXPECT_EQ(Other, 0);  // gone before its turn
    EXPECT_EQ(Made, 0);   // its deadlines start at its arming
    Advance(2);
    Application->ProcessMessages();
    EXPECT_EQ(First, 7);
    EXPECT_EQ(Made, 2);
}

TEST_F(TimerRulesTest, ARefusedTimerRaisesNotEnoughTimersAvailable) {
    int Ticks = 0, Others = 0;
    TTimer Running(nullptr);
    Running.SetInterval(1);
    Running.SetOnTimer([&](TObject*) { ++Others; });
    TTimer Timer(nullptr);
    Timer.SetInterval(1);
    Fake->RefuseWakeups = 1;
    try {
        Timer.SetOnTimer([&](TObject*) { ++Ticks; });
        ADD_FAILURE() << "no exception";
    } catch (const EOutOfResources& E) {
        EXPECT_STREQ(E.what(), "Not enough timers available");
    }
    EXPECT_FALSE(Timer.Armed());
    // The timers already armed keep their wake-ups.
    EXPECT_TRUE(Running.Armed());
    EXPECT_EQ(Fake->WakeInterval, Fake->Frame);
    Advance(5);
    Application->ProcessMessages();
    EXPECT_EQ(Ticks, 0);
    EXPECT_EQ(Others, 5);

    // The next arming is a real one again.
    Timer.SetOnTimer([&](TObject*) { ++Ticks; });
    EXPECT_TRUE(Timer.Armed());
    Advance(3);
    Application->ProcessMessages();
    EXPECT_EQ(Ticks, 3);

    // Every way of arming reports a refusal.
    Timer.SetEnabled(false);
    Fake->RefuseWakeups = 1;
    EXPECT_THROW(Timer.SetEnabled(true), EOutOfResources);
    EXPECT_FALSE(Timer.Armed());
    Fake->RefuseWakeups = 1;
    EXPECT_THROW(Timer.SetInterval(5), EOutOfResources);
    EXPECT_FALSE(Timer.Armed());
    EXPECT_EQ(Fake->RefuseWakeups, 0);
    Timer.SetInterval(1);
    EXPECT_TRUE(Timer.Armed());
}

// Wake-ups come as often as the armed timers need them, never more often
// than once a frame, and not at all when nothing needs them.
TEST_F(TimerRulesTest, WakeUpsComeAsOftenAsTheArmedTimersNeed) {
    Fake->RunFor(Fake->Frame);
    EXPECT_EQ(Fake->WakeInterval, 0);
    {
        TTimer Fast(nullptr);
        Fast.SetInterval(1);
        Fast.SetOnTimer([](TObject*) {});
        EXPECT_EQ(Fake->WakeInterval, Fake->Frame);
        Fast.SetInterval(100);
        EXPECT_EQ(Fake->WakeInterval, 100 * Ms);
        TTimer Slow(nullptr);
        Slow.SetInterval(250);
        Slow.SetOnTimer([](TObject*) {});
        EXPECT_EQ(Fake->WakeInterval, 100 * Ms);
        Fast.SetEnabled(false);
        EXPECT_EQ(Fake->WakeInterval, 250 * Ms);
        Slow.SetOnTimer(nullptr);
        EXPECT_EQ(Fake->WakeInterval, 0);

        // A slow timer's wake-ups bring each tick at its deadline.
        std::vector<std::int64_t> At;
        const std::int64_t Start = Fake->Clock;
        Slow.SetOnTimer([&](TObject*) { At.push_back((Fake->Clock - Start) / Ms); });
        const int Wakes = Fake->Wakes;
        Fake->RunFor(1000 * Ms);
        EXPECT_EQ(At, (std::vector<std::int64_t>{250, 500, 750, 1000}));
        EXPECT_EQ(Fake->Wakes - Wakes, 4);
        Fast.SetEnabled(true);
        EXPECT_EQ(Fake->WakeInterval, 100 * Ms);
    }
    // Destroyed, they need none.
    EXPECT_EQ(Fake->WakeInterval, 0);
}

// ---------------------------------------------------------------------------
// The timer of a form

class TimerFormTest : public RulesTest {
protected:
    // The deadlines of the form's timer until now.
    int Deadlines() const { return static_cast<int>((Fake->Clock - ArmedAt) / Ms); }
};

// Each event that may run a handler sees every tick due before it and no
// later one, whatever happened in between.
TEST_F(TimerFormTest, AnInputEventSeesExactlyTheTicksDueBeforeIt) {
    ShowAndPresent();
    Application->ProcessMessages();
    const int Start = Form->Ticks;
    ASSERT_EQ(Start, Deadlines());
    std::vector<int> Seen;
    Form->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) {
        Seen.push_back(Form->Ticks - Start);
    };
    Form->Button1->OnClick = [&](TObject*) { Seen.push_back(Form->Ticks - Start); };
    Form->Button2->OnClick = Form->Button1->OnClick;

    Advance(3);
    Window->Press(mbLeft, 100, 100);
    Window->Press(mbRight, 100, 100);
    Advance(12);
    Window->Press(mbLeft, 100, 100);
    Advance(5);
    Window->Type(TKey::Return);  // Button1 has the focus
    Advance(7);
    TFakeButton* B2 = Native(Form->Button2);
    ASSERT_NE(B2, nullptr);
    B2->Click();
    Advance(2);
    Window->Key(TKey::Space, true);
    Advance(4);
    Window->Key(TKey::Space, false);  // clicks Button2, which the pointer focused
    Advance(250);
    Window->Press(mbMiddle, 100, 100);
    EXPECT_EQ(Seen, (std::vector<int>{3, 3, 15, 20, 27, 33, 283}));
}

// A handler that runs the loop itself, with its wake-ups: neither ticks nor
// frames come inside it; once it is done, one tick and one frame.
TEST_F(TimerFormTest, NothingIsPresentedInsideAHandlerThatRunsTheLoop) {
    ShowAndPresent();
    Application->ProcessMessages();
    const int Start = Form->Ticks;
    const std::size_t Presents = Window->Presents.size();
    std::size_t PresentsInside = 0;
    int TicksInside = -1;
    Form->Button1->OnClick = [&](TObject*) {
        Form->Canvas()->SetPixel(10, 10, clRed);
        Fake->RunFor(50 * Ms);
        PresentsInside = Window->Presents.size() - Presents;
        TicksInside = Form->Ticks - Start;
    };
    Native(Form->Button1)->Click();
    EXPECT_EQ(PresentsInside, 0u);
    EXPECT_EQ(TicksInside, 0);
    const int AfterIt = Deadlines();
    Fake->RunFor(Fake->Frame);
    EXPECT_EQ(Window->Presents.size(), Presents + 1);
    EXPECT_TRUE(ScreenShowsCanvas());
    Application->ProcessMessages();
    EXPECT_EQ(Form->Ticks, Start + 1 + (Deadlines() - AfterIt));
}

// A new size changes what a tick does: the ticks due before it run at the
// old size. Painting and other window system events run none.
TEST_F(TimerFormTest, ATickDueBeforeAResizeRunsAtTheOldSize) {
    ShowAndPresent();
    Application->ProcessMessages();
    std::vector<int> Widths;
    Form->OnTick = [&] { Widths.push_back(Form->ClientWidth()); };
    Advance(3);
    Window->Resize(1000, 700);
    EXPECT_EQ(Widths, (std::vector<int>{854, 854, 854}));
    Advance(2);
    Window->Expose(false);
    Window->Retain(true);
    EXPECT_EQ(Widths.size(), 3u);
    Application->ProcessMessages();
    EXPECT_EQ(Widths, (std::vector<int>{854, 854, 854, 1000, 1000}));
}

// A click on a button runs a long handler: the ticks due before it run
// before it, the deadlines during it come as one tick after it, and what it
// drew is presented in the next frame, once.
TEST_F(TimerFormTest, AClickSeesTheEarlierTicksAndALongOneMergesTheLaterOnes) {
    ShowAndPresent();
    Application->ProcessMessages();
    const int Start = Form->Ticks;
    int AtClick = -1;
    Form->Button1->OnClick = [&](TObject*) {
        AtClick = Form->Ticks;
        Advance(40);
        Form->Canvas()->SetPixel(10, 10, clRed);
    };
    Advance(9);
    const std::size_t Presents = Window->Presents.size();
    Native(Form->Button1)->Click();
    EXPECT_EQ(AtClick, Start + 9);
    EXPECT_EQ(Window->Presents.size(), Presents);  // not at once
    Application->ProcessMessages();
    EXPECT_EQ(Form->Ticks, Start + 10);
    const int AfterIt = Deadlines();
    Fake->RunFor(Fake->Frame);
    ASSERT_EQ(Window->Presents.size(), Presents + 1);
    EXPECT_TRUE(ScreenShowsCanvas());
    // From there on, one per millisecond again.
    Application->ProcessMessages();
    EXPECT_EQ(Form->Ticks, Start + 10 + (Deadlines() - AfterIt));
}

// An exception in a click is reported in a message box; while it waits, the
// ticks run at every wake-up and the frames are presented, and none of its
// time is merged.
TEST_F(TimerFormTest, TicksGoOnWhileAMessageBoxWaits) {
    ShowAndPresent();
    Application->ProcessMessages();
    Form->OnTick = [&] { Form->Canvas()->SetPixel(Form->Ticks % 800, 10, clRed); };
    Form->Button1->OnClick = [](TObject*) { throw Exception("click failed"); };
    int InBox = -1;
    std::size_t PresentsInBox = 0;
    std::int64_t LastWake = 0;
    Fake->WhileBoxWaits = [&] {
        const int Before = Form->Ticks;
        const std::size_t Presents = Window->Presents.size();
        Fake->RunFor(100 * Ms);
        InBox = Form->Ticks - Before;
        PresentsInBox = Window->Presents.size() - Presents;
        LastWake = Fake->NextWake - Fake->WakeInterval;
    };
    Native(Form->Button1)->Click();
    ASSERT_EQ(Fake->Boxes.size(), 1u);
    EXPECT_EQ(Fake->Boxes[0].Caption, "quadfill");
    EXPECT_EQ(Fake->Boxes[0].Text, "click failed");
    EXPECT_TRUE(Fake->Boxes[0].Owned);
    EXPECT_GE(InBox, 100 - Fake->Frame / Ms);
    EXPECT_EQ(Form->Ticks, static_cast<int>((LastWake - ArmedAt) / Ms));
    EXPECT_GE(PresentsInBox, 5u);
    Application->ProcessMessages();
    EXPECT_EQ(Form->Ticks, Deadlines());
}

// A tick that raises: its own timer's ticks wait for its message box (a
// timer's ticks never nest) and then come as one; other timers tick on.
TEST_F(TimerFormTest, ATickThatRaisesHoldsItsOwnTimerUntilItsBoxIsGone) {
    ShowAndPresent();
    Application->ProcessMessages();
    const int Start = Form->Ticks;
    int Other = 0;
    TTimer Second(nullptr);
    Second.SetInterval(1);
    const std::int64_t SecondArmedAt = Fake->Clock;
    Second.SetOnTimer([&](TObject*) { ++Other; });
    bool Thrown = false;
    Form->OnTick = [&] {
        if (!Thrown) {
            Thrown = true;
            throw Exception("tick failed");
        }
    };
    int TicksInBox = -1, OtherInBox = -1;
    Fake->WhileBoxWaits = [&] {
        const int Ticks = Form->Ticks, Others = Other;
        Fake->RunFor(100 * Ms);
        TicksInBox = Form->Ticks - Ticks;
        OtherInBox = Other - Others;
    };
    Advance(5);
    Application->ProcessMessages();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"quadfill: tick failed"});
    EXPECT_EQ(TicksInBox, 0);
    EXPECT_GE(OtherInBox, 100 - Fake->Frame / Ms);
    EXPECT_EQ(Form->Ticks, Start + 5);  // the five due when the pass began
    Application->ProcessMessages();
    EXPECT_EQ(Form->Ticks, Start + 6);  // and one for the box's time
    EXPECT_EQ(Other, static_cast<int>((Fake->Clock - SecondArmedAt) / Ms));
    Advance(3);
    Application->ProcessMessages();
    EXPECT_EQ(Form->Ticks, Start + 9);
}

TEST_F(TimerFormTest, WakeUpsFollowTheTimersAndTheFormsState) {
    ShowAndPresent();
    EXPECT_EQ(Fake->WakeInterval, Fake->Frame);  // a 1 ms timer: every frame
    Form->Timer1->SetInterval(100);
    EXPECT_EQ(Fake->WakeInterval, 100 * Ms);
    // A frame to present comes within a frame, then the timer's pace again.
    Handler([&] { Form->Canvas()->SetPixel(5, 5, clRed); });
    EXPECT_EQ(Fake->WakeInterval, Fake->Frame);
    Fake->RunFor(Fake->Frame);
    EXPECT_EQ(Fake->WakeInterval, 100 * Ms);

    // Minimised, a few times a second, or the timer's pace when slower.
    Window->Minimise(true);
    EXPECT_EQ(Fake->WakeInterval, TFrameClock::MinimisedWake);
    Form->Timer1->SetInterval(1000);
    EXPECT_EQ(Fake->WakeInterval, 1000 * Ms);
    Form->Timer1->SetInterval(1);
    EXPECT_EQ(Fake->WakeInterval, TFrameClock::MinimisedWake);
    {
        // A timer that belongs to no minimised form keeps the frame's pace.
        TTimer Free(nullptr);
        Free.SetInterval(1);
        Free.SetOnTimer([](TObject*) {});
        EXPECT_EQ(Fake->WakeInterval, Fake->Frame);
    }
    EXPECT_EQ(Fake->WakeInterval, TFrameClock::MinimisedWake);

    // Restored: every frame again.
    Window->Minimise(false);
    EXPECT_EQ(Fake->WakeInterval, Fake->Frame);
    Fake->RunFor(Fake->Frame);
    EXPECT_EQ(Fake->WakeInterval, Fake->Frame);
    Form->Timer1->SetEnabled(false);
    EXPECT_EQ(Fake->WakeInterval, 0);
}

// A tick destroys the form that owns its timer, and with it the timer: the
// rest of the due ticks are dropped, other timers tick on, and nothing is
// presented for the form any more.
TEST_F(TimerFormTest, ATickMayDestroyItsOwnForm) {
    ShowAndPresent();
    Application->ProcessMessages();
    int Other = 0, Fired = 0;
    TTimer Second(nullptr);
    Second.SetInterval(1);
    Second.SetOnTimer([&](TObject*) { ++Other; });
    Form->Timer1->SetOnTimer([&](TObject*) {
        ++Fired;
        Form->Canvas()->SetPixel(10, 10, clRed);
        delete TestForm;
        TestForm = nullptr;
    });
    Advance(5);
    Application->ProcessMessages();
    EXPECT_EQ(Fired, 1);
    EXPECT_EQ(Other, 5);
    EXPECT_TRUE(Fake->Windows.empty());
    Fake->RunFor(5 * Fake->Frame);
    EXPECT_EQ(Fired, 1);
    EXPECT_GT(Other, 5);
}

// Minimised, the ticks are handed to OnTicksUnseen as a count, once a wake-up,
// and the wake-ups come at the minimised pace; restored, the canvas is erased
// and the ticks run one by one again.
TEST_F(TimerFormTest, MinimisedTheTicksComeAsACountToOnTicksUnseen) {
    std::uint64_t Unseen = 0;
    int Counts = 0;
    Form->Timer1->OnTicksUnseen = [&](std::uint64_t Ticks) {
        Unseen += Ticks;
        ++Counts;
    };
    ShowAndPresent();
    Application->ProcessMessages();
    Window->Minimise(true);
    const int Seen = Form->Ticks;
    EXPECT_EQ(Seen, Deadlines());
    const int Wakes = Fake->Wakes;
    Fake->RunFor(2000 * Ms);
    EXPECT_EQ(Form->Ticks, Seen);
    EXPECT_EQ(Fake->Wakes - Wakes, 4);
    EXPECT_EQ(Counts, 4);
    Application->ProcessMessages();
    EXPECT_EQ(Form->Ticks, Seen);
    EXPECT_EQ(static_cast<int>(Unseen), Deadlines() - Seen);

    Window->Minimise(false);
    Fake->RunFor(Fake->Frame);
    EXPECT_GT(Form->Ticks, Seen);
    Application->ProcessMessages();
    EXPECT_EQ(Form->Ticks + static_cast<int>(Unseen), Deadlines());
}

// Without OnTicksUnseen a minimised form's ticks run one by one, still only a
// few wake-ups a second, though they draw on a canvas nobody sees.
TEST_F(TimerFormTest, MinimisedWithoutOnTicksUnseenTheTicksRunAtTheMinimisedPace) {
    Form->OnTick = [&] { Form->Canvas()->SetPixel(Form->Ticks % 800, 10, clRed); };
    ShowAndPresent();
    Window->Minimise(true);
    Fake->RunFor(Fake->Frame);
    const int Wakes = Fake->Wakes;
    const std::size_t Presents = Window->Presents.size();
    Fake->RunFor(2000 * Ms);
    EXPECT_EQ(Fake->Wakes - Wakes, 4);
    EXPECT_EQ(Fake->WakeInterval, TFrameClock::MinimisedWake);
    EXPECT_EQ(Window->Presents.size(), Presents);
    Application->ProcessMessages();
    EXPECT_EQ(Form->Ticks, Deadlines());
}

}  // namespace

// The wake-ups come at the display frame of the monitor the form's window is
// on, as the window reports it: on a move to a faster monitor the due ticks
// run every one of its frames, and a minimised form keeps its slow pace until
// it is restored to the new rate. Timers of no form follow the shortest frame
// reported.
TEST_F(TimerFormTest, WakeUpsFollowTheFrameOfTheWindowsMonitor) {
    ShowAndPresent();
    ASSERT_EQ(Fake->WakeInterval, Fake->Frame);
    constexpr std::int64_t Fast = 7 * Ms;  // about 144 Hz
    Window->NewFrameInterval(Fast);
    EXPECT_EQ(Form->FrameInterval(), Fast);
    EXPECT_EQ(Fake->WakeInterval, Fast);
    const int WakesBefore = Fake->Wakes;
    Fake->RunFor(10 * Fast);
    EXPECT_EQ(Fake->Wakes - WakesBefore, 10);
    EXPECT_EQ(Form->Ticks, Deadlines());  // every due tick ran at the last frame

    // A slower timer keeps its own pace; one faster than a frame waits for it.
    Form->Timer1->SetInterval(20);
    EXPECT_EQ(Fake->WakeInterval, 20 * Ms);
    Form->Timer1->SetInterval(1);
    EXPECT_EQ(Fake->WakeInterval, Fast);

    Window->Minimise(true);
    EXPECT_EQ(Fake->WakeInterval, TFrameClock::MinimisedWake);
    Window->NewFrameInterval(10 * Ms);
    EXPECT_EQ(Fake->WakeInterval, TFrameClock::MinimisedWake);
    {
        TTimer Free(nullptr);
        Free.SetInterval(1);
        Free.SetOnTimer([](TObject*) {});
        EXPECT_EQ(Fake->WakeInterval, 10 * Ms);
    }
    Window->Minimise(false);
    EXPECT_EQ(Fake->WakeInterval, 10 * Ms);

    // No frame at all is not one.
    Window->NewFrameInterval(0);
    EXPECT_EQ(Form->FrameInterval(), 10 * Ms);
    EXPECT_EQ(Fake->WakeInterval, 10 * Ms);
}

// A report of the frame the window already has asks nothing of the system.
TEST_F(TimerFormTest, TheSameFrameIntervalAgainChangesNothing) {
    ShowAndPresent();
    Window->NewFrameInterval(Fake->Frame);
    const int Requests = Fake->WakeRequests;
    Window->NewFrameInterval(Fake->Frame);
    Window->NewFrameInterval(Fake->Frame);
    EXPECT_EQ(Fake->WakeRequests, Requests);
    EXPECT_EQ(Fake->WakeInterval, Fake->Frame);
}
