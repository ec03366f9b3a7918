// TTimer over the system timer: when it is armed, that ticks come only from
// the event loop and never overlap, and that a 1 ms interval means about 1 ms.
// The frame clock's rules are checked on a test clock: one tick per interval
// of clock time, the due ones before every event, one for all the deadlines
// passed while a handler ran.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <thread>

#include "TestForm.h"
#include "platform/qt/QtTesting.h"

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
        EXPECT_EQ(Timer.Armed(), C.Armed)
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
    EXPECT_FALSE(Timer.Armed());
    const int Stopped = Ticks;
    RunLoopFor(30);
    EXPECT_EQ(Ticks, Stopped);

    Timer.SetEnabled(true);
    EXPECT_TRUE(Timer.Armed());
    ASSERT_TRUE(RunLoopUntil([&] { return Ticks >= Stopped + 3; }));

    // A new handler takes over at once.
    int Others = 0;
    Timer.SetOnTimer([&](TObject*) { ++Others; });
    const int Before = Ticks;
    ASSERT_TRUE(RunLoopUntil([&] { return Others >= 3; }));
    EXPECT_EQ(Ticks, Before);
}

TEST_F(TimerTest, TicksComeOnlyFromTheEventLoopOnePerInterval) {
    int Ticks = 0;
    TTimer Timer(nullptr);
    Timer.SetInterval(1);
    Timer.SetOnTimer([&](TObject*) { ++Ticks; });
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(Ticks, 0);
    // Some forty intervals have passed; one pass of the loop delivers them
    // all, together.
    Application->ProcessMessages();
    EXPECT_GE(Ticks, 40);
    EXPECT_LE(Ticks, 200);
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
    EXPECT_FALSE(Timer.Armed());
    // The next creation is a real one again.
    int Ticks = 0;
    Timer.SetOnTimer([&](TObject*) { ++Ticks; });
    EXPECT_TRUE(Timer.Armed());
    EXPECT_TRUE(RunLoopUntil([&] { return Ticks >= 1; }));
}

// ---------------------------------------------------------------------------
// The frame clock, on a test clock that moves only when told

class TestClockTest : public TimerTest {
protected:
    void SetUp() override {
        TimerTest::SetUp();
        Testing::UseTestClock();
    }
    void TearDown() override {
        Testing::UseSystemClock();
        TimerTest::TearDown();
    }
    static void Advance(int Milliseconds) {
        Testing::AdvanceTestClock(std::chrono::milliseconds(Milliseconds));
    }
};

struct TClockCase {
    unsigned Interval;
    std::vector<int> Steps;  // clock advances, each followed by a pass of the loop
    int Ticks;
};

TEST_F(TestClockTest, EveryIntervalOfClockTimeGivesOneTick) {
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

// Deadlines that pass while a handler runs come as one tick after it; those
// that had passed before it are not merged with them.
TEST_F(TestClockTest, DeadlinesPassedWhileAHandlerRunsComeAsOneTick) {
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
        Application->Dispatch([&] {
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

TEST_F(TestClockTest, ATickThatRaisesIsReportedAndTheOthersRun) {
    int Ticks = 0;
    TTimer Timer(nullptr);
    Timer.SetInterval(1);
    Timer.SetOnTimer([&](TObject*) { ++Ticks; });
    Testing::ThrowInNextHandler("tick failed");
    Advance(10);
    Application->ProcessMessages();
    EXPECT_EQ(Reported, std::vector<std::string>{"tick failed"});
    EXPECT_EQ(Ticks, 9);
    Advance(3);
    Application->ProcessMessages();
    EXPECT_EQ(Ticks, 12);
}

// A tick that outlasts its interval: the deadlines during it come as one.
TEST_F(TestClockTest, ALongTickIsFollowedByOneTickNotByTheBacklog) {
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

class TestClockFormTest : public TestClockTest {
protected:
    void SetUp() override {
        TestClockTest::SetUp();
        Application->CreateForm(TestForm);
        Window = Testing::FormWidget(*TestForm);
        ASSERT_NE(Window, nullptr);
        TestForm->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window));
    }
    void TearDown() override {
        delete TestForm;
        TestForm = nullptr;
        TestClockTest::TearDown();
    }

    // Posts a press and release of the left button at a point of the client
    // area, for the event loop to deliver.
    void PostClick(int X, int Y) {
        const QPointF At(X, Y);
        const QPointF Global = Window->mapToGlobal(At);
        QCoreApplication::postEvent(
            Window, new QMouseEvent(QEvent::MouseButtonPress, At, Global, Qt::LeftButton,
                                    Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(
            Window, new QMouseEvent(QEvent::MouseButtonRelease, At, Global, Qt::LeftButton,
                                    Qt::NoButton, Qt::NoModifier));
    }
    // Posts a call for the event loop to make.
    static void PostCall(std::function<void()> Call) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(Call),
                                  Qt::QueuedConnection);
    }

    QWidget* Window = nullptr;
};

// Each press, delivered by the event loop, sees every tick due before it and
// no later one, whatever happened in between.
TEST_F(TestClockFormTest, APressSeesExactlyTheTicksDueBeforeIt) {
    std::vector<int> TicksAtPress;
    TestForm->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) {
        TicksAtPress.push_back(TestForm->Ticks);
    };
    const int Start = TestForm->Ticks;
    QEventLoop Loop;
    for (const int Step : {3, 0, 12, 1, 250}) {
        PostCall([Step] { Advance(Step); });
        PostClick(100, 100);
    }
    PostCall([&] { Loop.quit(); });
    Loop.exec();
    EXPECT_EQ(TicksAtPress,
              (std::vector<int>{Start + 3, Start + 3, Start + 15, Start + 16, Start + 266}));
}

// A click on a button runs a long handler: the ticks due before it run
// before it, the deadlines during it come as one tick after it.
TEST_F(TestClockFormTest, AClickSeesTheEarlierTicksAndALongOneMergesTheLaterOnes) {
    int TicksAtClick = -1;
    TestForm->Button1->OnClick = [&](TObject*) {
        TicksAtClick = TestForm->Ticks;
        Advance(40);
    };
    const int Start = TestForm->Ticks;
    QPushButton* Button = Testing::ButtonWidget(*TestForm->Button1);
    ASSERT_NE(Button, nullptr);
    QEventLoop Loop;
    PostCall([] { Advance(9); });
    PostCall([&] { QTest::mouseClick(Button, Qt::LeftButton); });
    PostCall([&] { Loop.quit(); });
    Loop.exec();
    Application->ProcessMessages();
    EXPECT_EQ(TicksAtClick, Start + 9);
    EXPECT_EQ(TestForm->Ticks, Start + 10);
}

}  // namespace
