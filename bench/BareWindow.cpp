// quadfill_barewindow: the reference the tick probe is read against. A bare
// Qt 6 window that does nothing but wake on a 1 kHz timerfd, as the timer did
// before the frame clock, and repaint a small square at 60 Hz. It measures
// itself as the probe does and prints the same figures.
//
//   quadfill_barewindow [--seconds N] [--warmup N] [--size WxH] [--minimise] [--json]
#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "bench/ProcessStats.h"

namespace {

double CpuSeconds() {
    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    return Seconds(Usage.ru_utime) + Seconds(Usage.ru_stime);
}

class TBareWindow : public QWidget {
public:
    std::uint64_t Frames = 0;
    int Hue = 0;

protected:
    void paintEvent(QPaintEvent* /*Event*/) override {
        ++Frames;
        QPainter Painter(this);
        Painter.fillRect(QRect(10, 10, 32, 32), QColor::fromHsv(Hue, 255, 255));
    }
};

}  // namespace

int main(int argc, char** argv) {
    double Seconds = 10, Warmup = 1;
    int Width = 870, Height = 640;
    bool Json = false, Minimise = false;
    for (int i = 1; i < argc; ++i) {
        const std::string A = argv[i];
        if (A == "--seconds" && i + 1 < argc) {
            Seconds = std::atof(argv[++i]);
        } else if (A == "--warmup" && i + 1 < argc) {
            Warmup = std::atof(argv[++i]);
        } else if (A == "--size" && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &Width, &Height) != 2) return 2;
        } else if (A == "--json") {
            Json = true;
        } else if (A == "--minimise") {
            Minimise = true;
        }
    }
    QApplication App(argc, argv);
    TBareWindow Window;
    // The same client area as the program's window of that outer size.
    Window.resize(Width - 16, Height - 39);
    Window.show();

    const int Fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (Fd < 0) return 1;
    itimerspec Spec{};
    Spec.it_interval.tv_nsec = 1000000;
    Spec.it_value.tv_nsec = 1000000;
    ::timerfd_settime(Fd, 0, &Spec, nullptr);
    std::uint64_t Ticks = 0;
    QSocketNotifier Notifier(Fd, QSocketNotifier::Read);
    QObject::connect(&Notifier, &QSocketNotifier::activated, [&] {
        std::uint64_t Expirations = 0;
        if (::read(Fd, &Expirations, sizeof Expirations) == sizeof Expirations) ++Ticks;
    });
    QTimer Frame;
    Frame.setTimerType(Qt::PreciseTimer);
    QObject::connect(&Frame, &QTimer::timeout, [&] {
        Window.Hue = (Window.Hue + 1) % 360;
        Window.update(10, 10, 32, 32);
    });
    Frame.start(16);

    struct TSnap {
        std::chrono::steady_clock::time_point Wall;
        double Cpu;
        std::uint64_t Ticks, Frames, Wakeups;
    };
    const auto Take = [&] {
        return TSnap{std::chrono::steady_clock::now(), CpuSeconds(), Ticks, Window.Frames,
                     VoluntarySwitches()};
    };
    TSnap Start{}, End{};
    if (Minimise)
        QTimer::singleShot(static_cast<int>(Warmup * 500), [&] { Window.showMinimized(); });
    QTimer::singleShot(static_cast<int>(Warmup * 1000), Qt::PreciseTimer, [&] { Start = Take(); });
    QTimer::singleShot(static_cast<int>((Warmup + Seconds) * 1000), Qt::PreciseTimer, [&] {
        End = Take();
        App.quit();
    });
    App.exec();
    ::close(Fd);

    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    const double Wall = std::chrono::duration<double>(End.Wall - Start.Wall).count();
    const double Cpu = (End.Cpu - Start.Cpu) / Wall * 100;
    const double TickRate = static_cast<double>(End.Ticks - Start.Ticks) / Wall;
    const double FrameRate = static_cast<double>(End.Frames - Start.Frames) / Wall;
    const double Wakeups = static_cast<double>(End.Wakeups - Start.Wakeups) / Wall;
    const bool Minimised = (Window.windowState() & Qt::WindowMinimized) != 0;
    const std::string Platform = QGuiApplication::platformName().toStdString();
    if (Json)
        std::printf(
            "{\"platform\": \"%s\", \"client_width\": %d, "
            "\"client_height\": %d, \"seconds\": %.3f, \"ticks_per_second\": %.1f, "
            "\"cpu_percent\": %.2f, \"frames_per_second\": %.1f, \"wakeups_per_second\": %.1f, "
            "\"minimised\": %s, \"peak_rss_mb\": %.1f}\n",
            Platform.c_str(), Window.width(), Window.height(), Wall, TickRate, Cpu, FrameRate,
            Wakeups, Minimised ? "true" : "false", static_cast<double>(Usage.ru_maxrss) / 1024.0);
    else
        std::printf(
            "bare window: %s %dx%d, %.1f wakes of the timerfd/s, %.2f %% CPU, %.1f frames/s, "
            "%.1f wake-ups/s, %.1f MB\n",
            Platform.c_str(), Window.width(), Window.height(), TickRate, Cpu, FrameRate, Wakeups,
            static_cast<double>(Usage.ru_maxrss) / 1024.0);
    return 0;
}
