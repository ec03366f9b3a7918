// The system timer behind TTimer: a timerfd on the monotonic clock, whose
// deadlines are fixed multiples of the interval from the moment it is armed,
// watched by the event loop. Expirations missed while the program was busy
// are counted by the kernel and delivered as one tick.
#include <QCoreApplication>
#include <QSocketNotifier>

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

#include "platform/Testing.h"
#include "platform/qt/QtBackend.h"

namespace {

bool GFailNextTimer = false;

int CreateTimerFd() {
    if (TakeTimerFailure()) {
        errno = EMFILE;
        return -1;
    }
    return ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
}

timespec Duration(unsigned Milliseconds) {
    timespec T{};
    T.tv_sec = static_cast<time_t>(Milliseconds / 1000u);
    T.tv_nsec = static_cast<long>(Milliseconds % 1000u) * 1000000L;
    return T;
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

TTimerSource::TTimerSource(TTimer* Owner) : Timer(Owner), Fd(CreateTimerFd()) {
    if (Fd < 0) throw EOutOfResources("Not enough timers available");
}

TTimerSource::~TTimerSource() {
    if (AliveWhileTicking) *AliveWhileTicking = false;
    if (Notifier) {
        Notifier->setEnabled(false);
        // The notifier may be the one whose signal is running this very tick.
        if (AliveWhileTicking)
            Notifier->deleteLater();
        else
            delete Notifier.data();
    }
    ::close(Fd);
}

void TTimerSource::Arm(unsigned Milliseconds) {
    itimerspec Spec{};
    Spec.it_interval = Duration(Milliseconds);
    Spec.it_value = Spec.it_interval;
    ::timerfd_settime(Fd, 0, &Spec, nullptr);
    Armed = true;
    EnsureNotifier();
    // While the handler runs, the notifier stays off; the tick re-enables it.
    if (Notifier && !AliveWhileTicking) Notifier->setEnabled(true);
}

void TTimerSource::Disarm() {
    const itimerspec Off{};
    ::timerfd_settime(Fd, 0, &Off, nullptr);
    Armed = false;
    if (Notifier) Notifier->setEnabled(false);
}

void TTimerSource::EnsureNotifier() {
    if (Notifier || !QCoreApplication::instance()) return;
    // Parented to the application so that a notifier left to deleteLater
    // still goes when the application does.
    Notifier = new QSocketNotifier(Fd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(Notifier, &QSocketNotifier::activated, Notifier, [this] { Expired(); });
}

void TTimerSource::Expired() {
    std::uint64_t Expirations = 0;
    if (::read(Fd, &Expirations, sizeof Expirations) != static_cast<ssize_t>(sizeof Expirations))
        return;
    bool Alive = true;
    AliveWhileTicking = &Alive;
    // No second tick while this one runs, even if the handler runs a nested
    // event loop (a message box, say).
    Notifier->setEnabled(false);
    Timer->Tick();
    if (!Alive) return;
    AliveWhileTicking = nullptr;
    if (Armed && Notifier) Notifier->setEnabled(true);
}
