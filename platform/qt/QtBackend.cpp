// The application side of the Qt backend: the GUI application object, the
// wake-ups of the layer's frame clock on a Qt timer, every event reported to
// the layer before Qt hands it on, message boxes and the event loop.
#include "platform/qt/QtBackend.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QThread>
#include <QTimerEvent>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

std::int64_t SteadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString FromUtf8(const std::string& Text) {
    return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size()));
}

// What an event may do, as the layer sorts events.
TEventKind KindOf(const QEvent& Event) {
    if (Event.isInputEvent()) return TEventKind::Input;
    switch (Event.type()) {
        case QEvent::Resize:
        case QEvent::Close:
        case QEvent::WindowStateChange:
        case QEvent::Show:
        case QEvent::Hide:
            return TEventKind::Window;
        case QEvent::Timer:
        case QEvent::MetaCall:
            return TEventKind::Call;
        default:
            return TEventKind::Other;
    }
}

// Reports every event of the application to the layer before it is handled;
// the wake-ups' own timer events are reported as wake-ups instead.
class TEventReporter : public QObject {
public:
    explicit TEventReporter(TQtBackend& Backend) : FBackend(Backend) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (!FBackend.IsWake(Watched)) FBackend.Input()->InputEvent(KindOf(*Event));
        return false;
    }

private:
    TQtBackend& FBackend;
};

}  // namespace

// Wakes the event loop for the frame clock.
class TQtWake : public QObject {
public:
    explicit TQtWake(TApplicationInput& Input) : FInput(Input) {}

protected:
    void timerEvent(QTimerEvent* /*Event*/) override { FInput.InputWake(); }

private:
    TApplicationInput& FInput;
};

std::unique_ptr<TBackend> CreateWindowSystemBackend() {
    return std::make_unique<TQtBackend>();
}

TQtBackend::TQtBackend(TQtOptions Options) : FOptions(Options) {}

TQtBackend::~TQtBackend() {
    StopWakeups();
    if (FFilter && FApp) FApp->removeEventFilter(FFilter.get());
    FFilter.reset();
    FWake.reset();
    FApp.reset();
}

void TQtBackend::Open(int& Argc, char** Argv, TApplicationInput& Input) {
    FInput = &Input;
    FApp = StartGui(Argc, Argv, Input);
    FWake = std::make_unique<TQtWake>(Input);
    FFilter = std::make_unique<TEventReporter>(*this);
    FApp->installEventFilter(FFilter.get());
}

bool TQtBackend::IsWake(const QObject* Object) const {
    return Object == FWake.get();
}

std::unique_ptr<TNativeWindow> TQtBackend::CreateWindow(const TWindowDesc& Desc,
                                                        const TCanvas& Canvas,
                                                        TWindowInput& Input) {
    return std::make_unique<TQtWindow>(Desc, Canvas, Input, FOptions.Present);
}

std::int64_t TQtBackend::Now() const {
    return SteadyNow();
}

int FrameIntervalMs(const QScreen* Screen) {
    qreal Rate = Screen ? Screen->refreshRate() : 0;
    if (!(Rate >= 1)) Rate = 60;
    return std::max(1, static_cast<int>(std::lround(1000.0 / Rate)));
}

std::int64_t TQtBackend::FrameInterval() const {
    return static_cast<std::int64_t>(FrameIntervalMs(QGuiApplication::primaryScreen())) * 1'000'000;
}

// A Qt timer of its own for every request, so that a refusal shows there.
bool TQtBackend::StartWakeups(std::int64_t Interval) {
    StopWakeups();
    if (!FWake) return false;
    const std::int64_t Ms = std::clamp<std::int64_t>((Interval + 500'000) / 1'000'000, 1, 1 << 30);
    FWakeId = FWake->startTimer(static_cast<int>(Ms), Qt::PreciseTimer);
    return FWakeId != 0;
}

void TQtBackend::StopWakeups() {
    if (FWake && FWakeId != 0) FWake->killTimer(FWakeId);
    FWakeId = 0;
}

void TQtBackend::MessageBox(const std::string& Caption, const std::string& Text,
                            TNativeWindow* Owner) {
    QWidget* Parent = dynamic_cast<TQtWindow*>(Owner);
    QMessageBox::critical(Parent, FromUtf8(Caption), FromUtf8(Text));
}

bool TQtBackend::InEventLoop() const {
    return QThread::currentThread()->loopLevel() > 0;
}

void TQtBackend::Run() {
    QCoreApplication::exec();
}

void TQtBackend::ProcessEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TQtBackend::Quit() {
    QCoreApplication::quit();
}

// Qt 6.4's Wayland platform can hang while the GUI application object is
// destroyed: its display waits for its event thread, which waits for a read
// the main thread had begun. There the process ends now, its windows gone,
// with the program's exit code.
void TQtBackend::Ending(int ExitCode) {
    if (!FApp || QGuiApplication::platformName() != QLatin1String("wayland")) return;
    std::fflush(nullptr);
    std::_Exit(ExitCode);
}
