// TTimer over the Qt backend: its clock is the real monotonic one, a 1 ms
// interval means about 1 ms, its wake-ups are restarted from inside a tick,
// a refused Qt timer reaches the layer, and Qt's events (posted presses,
// queued calls, a click on a button widget) are reported before they are
// handled, so that each sees exactly the ticks due before it. The frame
// clock's rules themselves are tested over the fake window system
// (tests/forms).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <thread>

#include "QtWidgets.h"
#include "RunLoop.h"
#include "TestBackend.h"
#include "tests/support/TestForm.h"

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

// On the real clock: nothing ticks before the loop runs, and one pass
// delivers about as many ticks as milliseconds passed, no more.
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

// The wake-ups are restarted, or stopped, from inside their own Qt timer
// event.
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
    TestBackend->RefuseWakeups = 1;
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
// Qt's events, each reported to the layer before it is handled, on a test
// clock that moves only when told

class TestClockTest : public TimerTest {
protected:
    void SetUp() override {
        TimerTest::SetUp();
        TestBackend->UseTestClock();
    }
    void TearDown() override {
        TestBackend->UseSystemClock();
        TimerTest::TearDown();
    }
    static void Advance(int Milliseconds) {
        TestBackend->Advance(std::chrono::milliseconds(Milliseconds));
    }
};

class TestClockFormTest : public TestClockTest {
protected:
    void SetUp() override {
        TestClockTest::SetUp();
        Application->CreateForm(TestForm);
        Window = FormWidget(*TestForm);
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
    QPushButton* Button = ButtonWidget(*TestForm->Button1);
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
