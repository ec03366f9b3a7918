// TTimer over the system timer: when it is armed, that ticks come only from
// the event loop and never overlap, and that a 1 ms interval means about 1 ms.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <chrono>
#include <thread>

#include "TestForm.h"
#include "platform/Testing.h"

namespace {

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application->OnException = [this](const std::string& Message) {
            Reported.push_back(Message);
        };
    }
    void TearDown() override { Application->OnException = nullptr; }

    std::vector<std::string> Reported;
};

struct TArmCase {
    bool Enabled;
    unsigned Interval;
    bool Handler;
    bool Armed;
};

TEST_F(TimerTest, ArmedOnlyWhenEnabledWithAnIntervalAndAHandler) {
    const TArmCase Cases[] = {
        {true, 1, true, true},  {true, 1000, true, true}, {false, 1, true, false},
        {true, 0, true, false}, {true, 1, false, false},  {false, 0, false, false},
    };
    for (const TArmCase& C : Cases) {
        TTimer Timer(nullptr);
        Timer.SetEnabled(C.Enabled);
        Timer.SetInterval(C.Interval);
        if (C.Handler) Timer.SetOnTimer([](TObject*) {});
        EXPECT_EQ(Testing::TimerArmed(Timer), C.Armed)
            << "enabled " << C.Enabled << ", interval " << C.Interval << ", handler " << C.Handler;
    }
}

TEST_F(TimerTest, DisablingStopsTheTicksAndEnablingRearms) {
    int Ticks = 0;
    TTimer Timer(nullptr);
    Timer.SetInterval(1);
    Timer.SetOnTimer([&](TObject* Sender) {
        EXPECT_EQ(Sender, &Timer);
        ++Ticks;
    });
    ASSERT_TRUE(RunLoopUntil([&] { return Ticks >= 3; }));

    Timer.SetEnabled(false);
    EXPECT_FALSE(Testing::TimerArmed(Timer));
    const int Stopped = Ticks;
    RunLoopFor(30);
    EXPECT_EQ(Ticks, Stopped);

    Timer.SetEnabled(true);
    EXPECT_TRUE(Testing::TimerArmed(Timer));
    ASSERT_TRUE(RunLoopUntil([&] { return Ticks >= Stopped + 3; }));

    // A new handler takes over at once.
    int Others = 0;
    Timer.SetOnTimer([&](TObject*) { ++Others; });
    const int Before = Ticks;
    ASSERT_TRUE(RunLoopUntil([&] { return Others >= 3; }));
    EXPECT_EQ(Ticks, Before);
}

TEST_F(TimerTest, TicksComeOnlyFromTheEventLoopAndMissedOnesComeOnce) {
    int Ticks = 0;
    TTimer Timer(nullptr);
    Timer.SetInterval(1);
    Timer.SetOnTimer([&](TObject*) { ++Ticks; });
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(Ticks, 0);
    // Some forty expirations have passed; one pass of the loop delivers them
    // as one tick.
    Application->ProcessMessages();
    EXPECT_GE(Ticks, 1);
    EXPECT_LE(Ticks, 3);
}

TEST_F(TimerTest, AOneMillisecondTimerTicksHundredsOfTimesASecond) {
    int Ticks = 0;
    TTimer Timer(nullptr);
    Timer.SetInterval(1);
    Timer.SetOnTimer([&](TObject*) { ++Ticks; });
    QElapsedTimer Clock;
    Clock.start();
    RunLoopFor(1000);
    const qint64 Elapsed = Clock.elapsed();
    // A 10 or 16 ms system timer would give at most about 100 ticks.
    EXPECT_GE(Ticks, 200) << "in " << Elapsed << " ms";
}

TEST_F(TimerTest, ATickIsNeverDeliveredInsideAnother) {
    int Ticks = 0, Depth = 0, MaxDepth = 0;
    TTimer Timer(nullptr);
    Timer.SetInterval(1);
    Timer.SetOnTimer([&](TObject*) {
        ++Ticks;
        MaxDepth = std::max(MaxDepth, ++Depth);
        // The handler outlasts several intervals and runs the loop itself.
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        Application->ProcessMessages();
        --Depth;
    });
    ASSERT_TRUE(RunLoopUntil([&] { return Ticks >= 20; }));
    EXPECT_EQ(MaxDepth, 1);
}

TEST_F(TimerTest, AnExceptionInATickIsReportedAndTheTicksGoOn) {
    int Ticks = 0;
    TTimer Timer(nullptr);
    Timer.SetInterval(1);
    Timer.SetOnTimer([&](TObject*) {
        if (++Ticks == 1) throw Exception("tick failed");
    });
    ASSERT_TRUE(RunLoopUntil([&] { return Ticks >= 10; }));
    EXPECT_EQ(Reported, std::vector<std::string>{"tick failed"});
}

TEST_F(TimerTest, AHandlerMayRearmOrDestroyItsOwnTimer) {
    int Ticks = 0;
    TTimer Rearmed(nullptr);
    Rearmed.SetInterval(1);
    Rearmed.SetOnTimer([&](TObject*) {
        ++Ticks;
        Rearmed.SetInterval(Rearmed.Interval() == 1 ? 2 : 1);
    });
    ASSERT_TRUE(RunLoopUntil([&] { return Ticks >= 6; }));

    int Fired = 0;
    auto* Doomed = new TTimer(nullptr);
    Doomed->SetInterval(1);
    Doomed->SetOnTimer([&](TObject* Sender) {
        ++Fired;
        delete Sender;
    });
    RunLoopFor(30);
    EXPECT_EQ(Fired, 1);
}

TEST_F(TimerTest, ARefusedTimerRaisesNotEnoughTimersAvailable) {
    TTimer Timer(nullptr);
    Timer.SetInterval(1);
    Testing::FailNextTimerCreation();
    try {
        Timer.SetOnTimer([](TObject*) {});
        ADD_FAILURE() << "no exception";
    } catch (const EOutOfResources& E) {
        EXPECT_STREQ(E.what(), "Not enough timers available");
    }
    EXPECT_FALSE(Testing::TimerArmed(Timer));
    // The next creation is a real one again.
    int Ticks = 0;
    Timer.SetOnTimer([&](TObject*) { ++Ticks; });
    EXPECT_TRUE(Testing::TimerArmed(Timer));
    EXPECT_TRUE(RunLoopUntil([&] { return Ticks >= 1; }));
}

}  // namespace
