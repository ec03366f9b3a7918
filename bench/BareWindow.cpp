// quadfill_barewindow: the reference the tick probe is read against. A bare
// Qt 6 window doing the same pixel work as the program the plain way: on a
// 1 kHz timerfd it takes the same 101 samples a tick (the same generator, the
// same regions for its size, the same sample painter) into a QImage of the
// client area, and every 16 ms it repaints the whole widget from that image.
// It measures itself as the probe does and prints the same figures.
//
//   quadfill_barewindow [--seconds N] [--warmup N] [--size WxH] [--minimise]
//                       [--server-pid PID] [--json]
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/ProcessStats.h"
#include "platform/Runtime.h"
#include "regions/Regions.h"
#include "regions/SamplePainter.h"

namespace {

double CpuSeconds() {
    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    return Seconds(Usage.ru_utime) + Seconds(Usage.ru_stime);
}

QRgb PixelOf(TColor Color) {
    return qRgb(static_cast<int>(Color & 0xFFu), static_cast<int>((Color >> 8) & 0xFFu),
                static_cast<int>((Color >> 16) & 0xFFu));
}

class TBareWindow : public QWidget {
public:
    QImage Image;
    std::uint64_t Frames = 0;
    std::uint64_t Changed = 0;  // pixels whose colour a sample changed

    // One tick: 101 samples of the outer size, each painted into the image
    // in the colour of the highest region it lies in.
    void Tick(int OuterWidth, int OuterHeight) {
        for (int I = 0; I < 101; ++I) {
            const int X = Random(OuterWidth);
            const int Y = Random(OuterHeight);
            if (X >= Image.width() || Y >= Image.height()) continue;
            const TPoint P{X, Y};
            for (std::int32_t Q = 0; Q < QuadCount; ++Q) {
                const TQuad& Quad = Quads[static_cast<std::size_t>(Q)];
                if (!SampleInQuad(SamplePainter, Q, Quad, P)) continue;
                auto* Row = reinterpret_cast<QRgb*>(Image.scanLine(Y));
                const QRgb Pixel = PixelOf(Quad.Color);
                Changed += Row[X] != Pixel ? 1 : 0;
                Row[X] = Pixel;
            }
        }
    }

protected:
    void paintEvent(QPaintEvent* /*Event*/) override {
        ++Frames;
        QPainter Painter(this);
        Painter.drawImage(0, 0, Image);
    }
};

}  // namespace

int main(int argc, char** argv) {
    double Seconds = 10, Warmup = 1;
    int Width = 870, Height = 640;
    bool Json = false, Minimise = false;
    long ServerPid = 0;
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
        } else if (A == "--server-pid" && i + 1 < argc) {
            ServerPid = std::atol(argv[++i]);
        }
    }
    QApplication App(argc, argv);
    TBareWindow Window;
    // The same client area as the program's window of that outer size, and
    // the regions the program lays out for it once «Новый вариант» is pressed.
    Window.setAttribute(Qt::WA_OpaquePaintEvent);
    Window.resize(Width - 16, Height - 39);
    Window.Image = QImage(Window.size(), QImage::Format_RGB32);
    Window.Image.fill(Window.palette().window().color());
    BuildRegions(Width, Height);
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
        if (::read(Fd, &Expirations, sizeof Expirations) != sizeof Expirations) return;
        ++Ticks;
        Window.Tick(Width, Height);
    });
    QTimer Frame;
    Frame.setTimerType(Qt::PreciseTimer);
    QObject::connect(&Frame, &QTimer::timeout, [&] { Window.update(); });
    Frame.start(16);

    struct TSnap {
        std::chrono::steady_clock::time_point Wall;
        double Cpu;
        std::uint64_t Ticks, Frames, Wakeups, Changed;
        double Server;
    };
    const auto Take = [&] {
        return TSnap{std::chrono::steady_clock::now(),
                     CpuSeconds(),
                     Ticks,
                     Window.Frames,
                     VoluntarySwitches(),
                     Window.Changed,
                     ServerPid > 0 ? ProcessCpuSeconds(ServerPid) : 0};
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
    const double ChangedPerFrame = End.Frames > Start.Frames
                                       ? static_cast<double>(End.Changed - Start.Changed) /
                                             static_cast<double>(End.Frames - Start.Frames)
                                       : 0;
    const double Server = (End.Server - Start.Server) / Wall * 100;
    char ServerField[64] = "";
    if (ServerPid > 0)
        std::snprintf(ServerField, sizeof ServerField, ", \"server_cpu_percent\": %.3f", Server);
    const bool Minimised = (Window.windowState() & Qt::WindowMinimized) != 0;
    const std::string Platform = QGuiApplication::platformName().toStdString();
    if (Json)
        std::printf(
            "{\"platform\": \"%s\", \"client_width\": %d, "
            "\"client_height\": %d, \"seconds\": %.3f, \"ticks_per_second\": %.1f, "
            "\"cpu_percent\": %.2f, \"frames_per_second\": %.1f, \"wakeups_per_second\": %.1f, "
            "\"changed_pixels_per_frame\": %.0f, \"minimised\": %s, \"peak_rss_mb\": %.1f%s}\n",
            Platform.c_str(), Window.width(), Window.height(), Wall, TickRate, Cpu, FrameRate,
            Wakeups, ChangedPerFrame, Minimised ? "true" : "false",
            static_cast<double>(Usage.ru_maxrss) / 1024.0, ServerField);
    else
        std::printf(
            "bare window: %s %dx%d, %.1f ticks/s, %.2f %% CPU, %.1f frames/s, %.1f wake-ups/s, "
            "%.0f changed pixels a frame, %.1f MB, display server %.2f %%\n",
            Platform.c_str(), Window.width(), Window.height(), TickRate, Cpu, FrameRate, Wakeups,
            ChangedPerFrame, static_cast<double>(Usage.ru_maxrss) / 1024.0, Server);
    return 0;
}
