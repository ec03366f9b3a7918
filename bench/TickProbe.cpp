// quadfill_tickprobe: runs the real main window, with its real timer and
// presentation, for a fixed time and reports what it sustained.
//
//   quadfill_tickprobe [--seconds N] [--warmup N] [--size WxH] [--no-press] [--minimise]
//                      [--server-pid PID] [--present METHOD] [--json]
//
// The program starts as quadfill does (the application, TForm1 created
// through it, the message loop). --size sets the window's outer size before
// it is shown. Unless --no-press is given, "Новый вариант" is pressed once the
// loop runs, so that the regions follow the window's size. After --warmup
// seconds (default 1) the probe measures for --seconds (default 10), then
// closes the window. With --minimise the window is minimised half-way
// through the warm-up and measured minimised.
//
// Ticks are counted by a wrapper around the timer's handler that calls
// TForm1::Timer1Timer unchanged. Samples are counted independently, from how
// far the random generator advanced (two draws a sample). CPU time is the
// process's user and system time (getrusage) over the measured wall time;
// peak resident memory is ru_maxrss at the end. Presented frames and pixels
// are seen by an event filter on the window's native widget, and the
// buttons' paints by one on each button. Wake-ups are the GUI thread's
// voluntary context switches (from /proc/self/task/TID/status): each time
// it slept waiting for something and was woken. Where the forms layer counts
// its frames, those are the frames, and the changed pixels it listed give
// the changed pixels a frame. With --server-pid the display
// server's CPU time over the same wall time is read from /proc. --present
// makes the window present its frames one way (auto, bounds, rects, points,
// rectangles, images; see TQtPresentMethod), where it can be told.
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QPaintEvent>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Unit1.h"
#include "bench/Platform.h"
#include "bench/ProcessStats.h"
#include "platform/Runtime.h"

namespace {

struct TOptions {
    long ServerPid = 0;
    std::string Present;
    double Seconds = 10;
    double Warmup = 1;
    int Width = 0;  // 0: the form's own size
    int Height = 0;
    bool Press = true;
    bool Minimise = false;
    bool Json = false;
};

struct TSnapshot {
    std::chrono::steady_clock::time_point Wall;
    double UserSeconds = 0;
    double SystemSeconds = 0;
    std::uint64_t Ticks = 0;
    std::uint32_t Seed = 0;
    std::uint64_t Frames = 0;
    std::uint64_t PresentedPixels = 0;
    std::uint64_t ButtonPaints = 0;
    std::uint64_t Wakeups = 0;
    double ServerSeconds = 0;
    std::optional<TBenchPresentCounts> Counts;
};

std::uint64_t GTicks = 0;
std::uint64_t GFrames = 0;
std::uint64_t GPresentedPixels = 0;
std::uint64_t GButtonPaints = 0;

TSnapshot Take(long ServerPid) {
    TSnapshot S;
    if (ServerPid > 0) S.ServerSeconds = ProcessCpuSeconds(ServerPid);
    if (Form1) S.Counts = BenchPresentCounts(*Form1, 0);
    S.Wall = std::chrono::steady_clock::now();
    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    S.UserSeconds = Seconds(Usage.ru_utime);
    S.SystemSeconds = Seconds(Usage.ru_stime);
    S.Ticks = GTicks;
    S.Seed = RandSeed;
    S.Frames = GFrames;
    S.PresentedPixels = GPresentedPixels;
    S.ButtonPaints = GButtonPaints;
    S.Wakeups = VoluntarySwitches();
    return S;
}

// The number of generator steps from state From to state To.
std::uint64_t DrawsBetween(std::uint32_t From, std::uint32_t To) {
    std::uint64_t Steps = 0;
    std::uint32_t State = From;
    while (State != To && Steps < (std::uint64_t{1} << 33)) {
        State = State * 134775813u + 1u;
        ++Steps;
    }
    return Steps;
}

// Counts the paint events of the window and the pixels they cover.
class TPaintCounter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Paint) {
            ++GFrames;
            for (const QRect& R : static_cast<QPaintEvent*>(Event)->region())
                GPresentedPixels +=
                    static_cast<std::uint64_t>(R.width()) * static_cast<std::uint64_t>(R.height());
        }
        return QObject::eventFilter(Watched, Event);
    }
};

// Counts the paint events of a button.
class TButtonPaintCounter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Paint) ++GButtonPaints;
        return QObject::eventFilter(Watched, Event);
    }
};

bool ParseOptions(int& Argc, char** Argv, TOptions& O) {
    std::vector<char*> Rest{Argv[0]};
    for (int i = 1; i < Argc; ++i) {
        const std::string A = Argv[i];
        const bool HasValue = i + 1 < Argc;
        if (A == "--seconds" && HasValue) {
            O.Seconds = std::atof(Argv[++i]);
        } else if (A == "--warmup" && HasValue) {
            O.Warmup = std::atof(Argv[++i]);
        } else if (A == "--size" && HasValue) {
            if (std::sscanf(Argv[++i], "%dx%d", &O.Width, &O.Height) != 2 || O.Width <= 0 ||
                O.Height <= 0)
                return false;
        } else if (A == "--no-press") {
            O.Press = false;
        } else if (A == "--minimise") {
            O.Minimise = true;
        } else if (A == "--json") {
            O.Json = true;
        } else if (A == "--server-pid" && HasValue) {
            O.ServerPid = std::atol(Argv[++i]);
        } else if (A == "--present" && HasValue) {
            O.Present = Argv[++i];
        } else if (A == "--help" || A == "-h") {
            return false;
        } else {
            Rest.push_back(Argv[i]);  // for Qt: -platform and the like
        }
    }
    if (!(O.Seconds > 0) || !(O.Warmup >= 0)) return false;
    Argc = static_cast<int>(Rest.size());
    for (int i = 0; i < Argc; ++i) Argv[i] = Rest[static_cast<std::size_t>(i)];
    Argv[Argc] = nullptr;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    TOptions O;
    if (!ParseOptions(argc, argv, O)) {
        std::fprintf(stderr,
                     "usage: %s [--seconds N] [--warmup N] [--size WxH] [--no-press] [--minimise] "
                     "[--server-pid PID] [--present METHOD] [--json]\n",
                     argv[0]);
        return 2;
    }

    TSnapshot Start;
    TSnapshot End;
    double WorstSecond = 0;
    bool Minimised = false;  // at the end of the measurement  // the fewest ticks in one whole
                             // second of the measurement
    std::string Platform;
    int ClientWidth = 0;
    int ClientHeight = 0;

    // The figures, printed before the program's run ends: on some platforms
    // the process ends there.
    const auto Report = [&] {
        rusage Usage{};
        getrusage(RUSAGE_SELF, &Usage);
        const double PeakMB = static_cast<double>(Usage.ru_maxrss) / 1024.0;
        const double Wall = std::chrono::duration<double>(End.Wall - Start.Wall).count();
        const double Ticks = static_cast<double>(End.Ticks - Start.Ticks) / Wall;
        const double Samples = static_cast<double>(DrawsBetween(Start.Seed, End.Seed)) / 2 / Wall;
        const double User = (End.UserSeconds - Start.UserSeconds) / Wall * 100;
        const double System = (End.SystemSeconds - Start.SystemSeconds) / Wall * 100;
        const double Frames = static_cast<double>(End.Frames - Start.Frames) / Wall;
        const double Pixels =
            static_cast<double>(End.PresentedPixels - Start.PresentedPixels) / Wall;
        const double ButtonPaints =
            static_cast<double>(End.ButtonPaints - Start.ButtonPaints) / Wall;
        const double Wakeups = static_cast<double>(End.Wakeups - Start.Wakeups) / Wall;
        const double Server = (End.ServerSeconds - Start.ServerSeconds) / Wall * 100;
        // Frames as the forms layer counts them where it does (a frame drawn
        // pixel by pixel has no paint event), else the paint events.
        double Presented = Frames;
        double PixelFrames = 0;
        double ChangedPerFrame = -1;  // not counted
        if (Start.Counts && End.Counts) {
            Presented = static_cast<double>(End.Counts->Frames - Start.Counts->Frames) / Wall;
            PixelFrames =
                static_cast<double>(End.Counts->PixelFrames - Start.Counts->PixelFrames) / Wall;
            const std::uint64_t Listed = End.Counts->ListedFrames - Start.Counts->ListedFrames;
            if (Listed > 0)
                ChangedPerFrame =
                    static_cast<double>(End.Counts->ListedPixels - Start.Counts->ListedPixels) /
                    static_cast<double>(Listed);
        }
        char ChangedField[64] = "";
        if (ChangedPerFrame >= 0)
            std::snprintf(ChangedField, sizeof ChangedField, ", \"changed_pixels_per_frame\": %.0f",
                          ChangedPerFrame);
        char ServerField[64] = "";
        if (O.ServerPid > 0)
            std::snprintf(ServerField, sizeof ServerField, ", \"server_cpu_percent\": %.3f",
                          Server);

        if (O.Json) {
            std::printf(
                "{\"platform\": \"%s\", \"client_width\": %d, \"client_height\": %d, "
                "\"seconds\": %.3f, \"ticks_per_second\": %.1f, \"worst_second_ticks\": %.0f, "
                "\"samples_per_second\": %.0f, \"cpu_percent\": %.2f, \"user_percent\": %.2f, "
                "\"system_percent\": %.2f, \"frames_per_second\": %.1f, "
                "\"paints_per_second\": %.1f, \"pixel_frames_per_second\": %.1f, "
                "\"presented_pixels_per_second\": %.0f, \"button_paints_per_second\": %.1f, "
                "\"wakeups_per_second\": %.1f, \"minimised\": %s, \"peak_rss_mb\": %.1f%s%s}\n",
                Platform.c_str(), ClientWidth, ClientHeight, Wall, Ticks, WorstSecond, Samples,
                User + System, User, System, Presented, Frames, PixelFrames, Pixels, ButtonPaints,
                Wakeups, Minimised ? "true" : "false", PeakMB, ServerField, ChangedField);
        } else {
            std::printf("quadfill_tickprobe: %s, client area %d by %d, %.2f s measured\n",
                        Platform.c_str(), ClientWidth, ClientHeight, Wall);
            std::printf("  ticks per second        %.1f (worst whole second %.0f)\n", Ticks,
                        WorstSecond);
            std::printf("  samples per second      %.0f\n", Samples);
            std::printf(
                "  CPU per wall second     %.2f %% of one core (user %.2f %%, system %.2f %%)\n",
                User + System, User, System);
            std::printf("  frames presented        %.1f per second, %.1f pixel by pixel\n",
                        Presented, PixelFrames);
            if (ChangedPerFrame >= 0)
                std::printf("  changed pixels          %.0f a frame\n", ChangedPerFrame);
            std::printf("  paint events            %.1f per second, %.0f pixels per second\n",
                        Frames, Pixels);
            std::printf("  buttons repainted       %.1f per second\n", ButtonPaints);
            std::printf("  GUI-thread wake-ups     %.1f per second%s\n", Wakeups,
                        Minimised ? " (minimised)" : "");
            std::printf("  peak resident memory    %.1f MB\n", PeakMB);
            if (O.ServerPid > 0)
                std::printf("  display server's CPU    %.2f %% of one core\n", Server);
        }
    };

    const int ExitCode = RunBenchProgram(argc, argv, O.Present, [&] {
        Application->Initialize();
        Application->CreateForm(Form1);
        if (O.Width > 0) Form1->SetBounds(Form1->Left(), Form1->Top(), O.Width, O.Height);
        ClientWidth = Form1->ClientWidth();
        ClientHeight = Form1->ClientHeight();
        Platform = QGuiApplication::platformName().toStdString();
        // The timer's own handler, counted.
        Form1->Timer1->SetOnTimer([](TObject* Sender) {
            ++GTicks;
            Form1->Timer1Timer(Sender);
        });

        TPaintCounter Counter;
        BenchFormWidget(*Form1)->installEventFilter(&Counter);
        TButtonPaintCounter ButtonCounter;
        for (TButton* B : {Form1->Button1, Form1->Button2})
            if (QWidget* W = BenchButtonWidget(*B)) W->installEventFilter(&ButtonCounter);

        if (O.Press)
            QTimer::singleShot(0, [] { Application->Dispatch([] { Form1->Button2->Click(); }); });

        std::uint64_t LastTicks = 0;
        bool Measuring = false;
        bool FirstSecond = true;
        QTimer PerSecond;
        PerSecond.setTimerType(Qt::PreciseTimer);
        QObject::connect(&PerSecond, &QTimer::timeout, [&] {
            if (!Measuring) return;
            const double Ticks = static_cast<double>(GTicks - LastTicks);
            WorstSecond = FirstSecond ? Ticks : std::min(WorstSecond, Ticks);
            FirstSecond = false;
            LastTicks = GTicks;
        });

        const int WarmupMs = static_cast<int>(O.Warmup * 1000);
        const int MeasureMs = static_cast<int>(O.Seconds * 1000);
        if (O.Minimise)
            QTimer::singleShot(WarmupMs / 2, [] { BenchFormWidget(*Form1)->showMinimized(); });
        QTimer::singleShot(WarmupMs, Qt::PreciseTimer, [&] {
            Start = Take(O.ServerPid);
            LastTicks = Start.Ticks;
            Measuring = true;
            PerSecond.start(1000);
        });
        QTimer::singleShot(WarmupMs + MeasureMs, Qt::PreciseTimer, [&] {
            End = Take(O.ServerPid);
            Minimised = (BenchFormWidget(*Form1)->windowState() & Qt::WindowMinimized) != 0;
            Measuring = false;
            PerSecond.stop();
            Form1->Close();
        });
        Application->Run();
        Report();
    });
    if (ExitCode != 0) return ExitCode;
    return 0;
}
