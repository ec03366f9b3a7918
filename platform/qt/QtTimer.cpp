// The system side of TTimer: deadlines fixed on a monotonic clock, one every
// interval from the moment the timer is armed, and a frame clock that runs
// the ticks which have fallen due together instead of waking for each one.
//
// Ticks run, in order, at three points: when the timer's Qt timer wakes the
// event loop (about once a display frame, just before the frame is
// presented), before the event loop hands on any event that may run a
// handler or change what a tick does (input, resize, close, state changes,
// other timers and queued calls), and in ProcessMessages. They never run
// while a handler runs, and a timer's ticks never nest. Deadlines that pass
// while a handler runs are delivered as one tick after it returns.
//
// While the timer's form is minimised the Qt timer wakes only a few times a
// second, and when the timer has OnTicksUnseen, its due ticks are handed to
// that as a count instead of being run.
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QThread>
#include <QTimerEvent>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/Testing.h"
#include "platform/qt/QtBackend.h"

// Wakes the event loop for the timers; its events run the frame.
class TTimerWake : public QObject {
public:
    using QObject::QObject;

protected:
    void timerEvent(QTimerEvent* /*Event*/) override { TTimerSource::Frame(); }
};

namespace {

// How often a minimised form's timer wakes, at most.
constexpr int MinimisedWakeMs = 500;

bool GFailNextTimer = false;
bool GTestClock = false;
std::int64_t GTestNow = 0;

std::vector<TTimerSource*> GSources;  // every timer source, armed or not
int GHandlerDepth = 0;
std::int64_t GHandlerFrom = 0;
int GProcessingMessages = 0;

// The monotonic clock, in nanoseconds.
std::int64_t Now() {
    if (GTestClock) return GTestNow;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool InMessageLoop() {
    return GProcessingMessages > 0 || QThread::currentThread()->loopLevel() > 0;
}

// The events before which due ticks run: those that may run a handler or
// change what a tick does.
bool CatchesUp(const QEvent& Event) {
    if (Event.isInputEvent()) return true;
    switch (Event.type()) {
        case QEvent::Resize:
        case QEvent::Close:
        case QEvent::WindowStateChange:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Timer:
        case QEvent::MetaCall:
            return true;
        default:
            return false;
    }
}

void Replan(const std::vector<TTimerSource*>& Sources);

// Watches the application's events: runs the due ticks before those that
// need them, and follows the form windows into and out of minimised.
class TFrameFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (CatchesUp(*Event) && !dynamic_cast<TTimerWake*>(Watched)) {
            if (TTimerSource::RunDueTicks()) TTimerSource::ScheduleFrame();
        }
        if (Event->type() == QEvent::WindowStateChange) {
            if (auto* Window = dynamic_cast<TFormWindow*>(Watched)) {
                const bool Minimised = (Window->windowState() & Qt::WindowMinimized) != 0;
                if (Minimised != Window->SeenMinimised) {
                    Window->SeenMinimised = Minimised;
                    Replan(GSources);
                }
            }
        }
        return false;
    }
};

QPointer<TFrameFilter> GFilter;

void EnsureFilter() {
    QCoreApplication* App = QCoreApplication::instance();
    if (GFilter || !App) return;
    GFilter = new TFrameFilter(App);
    App->installEventFilter(GFilter);
}

}  // namespace

bool TakeTimerFailure() {
    const bool Fail = GFailNextTimer;
    GFailNextTimer = false;
    return Fail;
}

void Testing::FailNextTimerCreation() {
    GFailNextTimer = true;
}

void Testing::UseTestClock() {
    if (!GTestClock) GTestNow = Now();
    GTestClock = true;
}

void Testing::AdvanceTestClock(std::chrono::microseconds By) {
    GTestNow += std::chrono::duration_cast<std::chrono::nanoseconds>(By).count();
}

void Testing::UseSystemClock() {
    GTestClock = false;
}

TTimerSource::TTimerSource(TTimer* Owner) : Timer(Owner) {
    GSources.push_back(this);
}

TTimerSource::~TTimerSource() {
    GSources.erase(std::remove(GSources.begin(), GSources.end(), this), GSources.end());
    if (AliveWhileTicking) *AliveWhileTicking = false;
    if (Wake) {
        if (WakeId != 0) Wake->killTimer(WakeId);
        // The wake may be the object whose event is running this very tick.
        if (AliveWhileTicking)
            Wake->deleteLater();
        else
            delete Wake.data();
    }
}

void TTimerSource::Arm(unsigned Milliseconds) {
    Armed = false;
    if (!Wake && QCoreApplication::instance()) {
        // Parented to the application so that a wake left to deleteLater
        // still goes when the application does.
        Wake = new TTimerWake(QCoreApplication::instance());
        EnsureFilter();
    }
    Start = Now();
    Period = static_cast<std::int64_t>(Milliseconds) * 1000000;
    Consumed = 0;
    ++Arming;
    // A Qt timer of its own for every arming, so that a refusal shows here.
    if (Wake && WakeId != 0) {
        Wake->killTimer(WakeId);
        WakeId = 0;
        WakeMs = 0;
    }
    Armed = true;
    if (!Replan()) {
        Armed = false;
        throw EOutOfResources("Not enough timers available");
    }
}

void TTimerSource::Disarm() {
    Armed = false;
    Replan();
}

bool TTimerSource::Minimised() const {
    const auto* Form = dynamic_cast<const TForm*>(Timer->Owner());
    return Form && Form->FWindow && Form->FWindow->SeenMinimised;
}

bool TTimerSource::Replan() {
    int Want = 0;
    if (Armed && Wake) {
        const int IntervalMs = static_cast<int>(std::min<std::int64_t>(Period / 1000000, 1 << 30));
        Want =
            std::max(IntervalMs, Minimised() ? MinimisedWakeMs
                                             : FrameIntervalMs(QGuiApplication::primaryScreen()));
    }
    if (Want == WakeMs) return true;
    if (WakeId != 0 && Wake) Wake->killTimer(WakeId);
    WakeId = 0;
    WakeMs = 0;
    if (Want == 0) return true;
    if (TakeTimerFailure()) return false;
    WakeId = Wake->startTimer(Want, Qt::PreciseTimer);
    if (WakeId == 0) return false;
    WakeMs = Want;
    return true;
}

namespace {

void Replan(const std::vector<TTimerSource*>& Sources) {
    // A refusal here leaves the timer without a wake: its ticks still run
    // before events and in ProcessMessages, and the next arming reports it.
    for (TTimerSource* Source : Sources) Source->Replan();
}

}  // namespace

std::int64_t TTimerSource::DeadlinesBy(std::int64_t Time) const {
    if (Period <= 0 || Time <= Start) return 0;
    return (Time - Start) / Period;
}

std::uint64_t TTimerSource::PendingAt(std::int64_t Time) const {
    const std::uint64_t Due = static_cast<std::uint64_t>(DeadlinesBy(Time));
    return Due > Consumed ? Due - Consumed : 0;
}

void TTimerSource::MergeDeadlines(std::int64_t From, std::int64_t To) {
    const std::int64_t Passed = DeadlinesBy(To) - DeadlinesBy(From);
    if (Passed > 1) Consumed += static_cast<std::uint64_t>(Passed - 1);
}

bool TTimerSource::RunDueTicks() {
    if (GHandlerDepth > 0 || GSources.empty() || !InMessageLoop()) return false;
    bool Ran = false;
    // A tick may make or destroy timers: walk a copy, and skip the gone.
    const std::vector<TTimerSource*> Sources = GSources;
    for (TTimerSource* Source : Sources) {
        if (std::find(GSources.begin(), GSources.end(), Source) == GSources.end()) continue;
        Ran = Source->RunDue() || Ran;
    }
    return Ran;
}

// The ticks due when called, not those falling due meanwhile: those wait for
// the next frame or event, so that other events are not held up.
bool TTimerSource::RunDue() {
    if (!Armed || Ticking) return false;
    std::uint64_t Remaining = PendingAt(Now());
    if (Remaining == 0) return false;
    const std::uint64_t Arms = Arming;
    while (Remaining > 0) {
        if (Minimised() && Timer->OnTicksUnseen && !NextHandlerThrows()) {
            Consumed += Remaining;
            RunUnseen(Remaining);
            return true;
        }
        if (!RunOne()) return true;
        --Remaining;
        if (!Armed || Arming != Arms) break;
    }
    return true;
}

bool TTimerSource::RunOne() {
    const std::int64_t From = Now();
    ++Consumed;
    bool Alive = true;
    AliveWhileTicking = &Alive;
    Ticking = true;
    const std::uint64_t Arms = Arming;
    Timer->Tick();
    if (!Alive) return false;
    AliveWhileTicking = nullptr;
    Ticking = false;
    // The tick's own run, with its error report if it raised.
    if (Armed && Arming == Arms) MergeDeadlines(From, Now());
    return true;
}

bool TTimerSource::RunUnseen(std::uint64_t Ticks) {
    bool Alive = true;
    AliveWhileTicking = &Alive;
    Ticking = true;
    TTimer* Owner = Timer;
    RunHandler([Owner, Ticks] {
        if (!Owner->OnTicksUnseen) return;
        const std::function<void(std::uint64_t)> Hook = Owner->OnTicksUnseen;
        Hook(Ticks);
    });
    if (!Alive) return false;
    AliveWhileTicking = nullptr;
    Ticking = false;
    return true;
}

void TTimerSource::HandlerBegins() {
    if (GHandlerDepth++ == 0) GHandlerFrom = Now();
}

void TTimerSource::HandlerEnds() {
    if (GHandlerDepth == 0 || --GHandlerDepth != 0) return;
    const std::int64_t To = Now();
    // A running tick merges over its own run, error report included.
    for (TTimerSource* Source : GSources)
        if (Source->Armed && !Source->Ticking) Source->MergeDeadlines(GHandlerFrom, To);
}

void TTimerSource::MessagesBegin() {
    ++GProcessingMessages;
}

void TTimerSource::MessagesEnd() {
    --GProcessingMessages;
}

void TTimerSource::ScheduleFrame() {
    if (Application && Application->FBackend) Application->FBackend->PresentChanges();
}

void TTimerSource::Frame() {
    RunDueTicks();
    if (GHandlerDepth == 0 && Application && Application->FBackend)
        Application->FBackend->PresentChanges(true);
}
