// A soak run: the real quadfill program on a private X server with a small
// window manager, fed a long, bounded stream of random real input through the
// server (button clicks, presses inside and outside the regions, double
// clicks, resizes from tiny to large, minimise and restore). The run fails if
// the program ever dies, if its resident memory keeps growing after warm-up,
// or if it does not exit with code 0 when its window is closed.
//
//   quadfill_soak [--seconds N] [--seed N] [--max-growth-kb N] [--no-memory-limit]
//                 [--binary PATH]
//
// PATH is the program to soak, the one built beside the driver by default.
//
// The input stream is drawn from a generator with a fixed seed (printed): the
// same seed gives the same sequence of random inputs, however far a run of a
// given length gets through it. Memory is read from /proc/PID/status (VmRSS) at
// checkpoints where the window is back at its design size and shown: the
// first quarter of the run is warm-up, and from the checkpoints right after it
// to the last ones, resident memory must not grow by the limit (1 MB unless
// told otherwise) or more.
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "XHarness.h"

namespace {

using Clock = std::chrono::steady_clock;
using xh::Millis;

// The window's client size at its design outer size of 870 by 640.
constexpr int DesignClientWidth = 854, DesignClientHeight = 601;
// The two buttons' centres, in client coordinates, and the smallest client
// area that shows both whole.
constexpr int Button1X = 588, Button1Y = 60, Button2X = 588, Button2Y = 92;
constexpr int ButtonsRight = 657, ButtonsBottom = 105;
// The window's client size is drawn from 1 to this, in both directions.
constexpr int LargestClient = 2000;

struct TOptions {
    std::string Binary = QUADFILL_BINARY;
    int Seconds = 300;
    std::uint32_t Seed = 20240611;
    long MaxGrowthKb = 1024;
    bool MemoryLimit = true;
};

[[noreturn]] void Usage() {
    std::fprintf(stderr,
                 "usage: quadfill_soak [--seconds N] [--seed N] [--max-growth-kb N] "
                 "[--no-memory-limit] [--binary PATH]\n");
    std::exit(2);
}

TOptions ParseOptions(int Argc, char** Argv) {
    TOptions O;
    for (int I = 1; I < Argc; ++I) {
        const std::string Arg = Argv[I];
        const auto Value = [&]() -> long {
            if (I + 1 >= Argc) Usage();
            char* End = nullptr;
            const long V = std::strtol(Argv[++I], &End, 10);
            if (!End || *End != '\0' || V < 0) Usage();
            return V;
        };
        if (Arg == "--binary") {
            if (I + 1 >= Argc) Usage();
            O.Binary = Argv[++I];
        } else if (Arg == "--seconds") {
            O.Seconds = static_cast<int>(Value());
        } else if (Arg == "--seed") {
            O.Seed = static_cast<std::uint32_t>(Value());
        } else if (Arg == "--max-growth-kb") {
            O.MaxGrowthKb = Value();
        } else if (Arg == "--no-memory-limit") {
            O.MemoryLimit = false;
        } else {
            Usage();
        }
    }
    if (O.Seconds < 4) Usage();
    return O;
}

// The process's resident set in kB, or nothing when it cannot be read.
std::optional<long> ResidentKb(pid_t Pid) {
    std::ifstream StatusFile("/proc/" + std::to_string(Pid) + "/status");
    std::string Line;
    while (std::getline(StatusFile, Line)) {
        if (Line.rfind("VmRSS:", 0) == 0) return std::strtol(Line.c_str() + 6, nullptr, 10);
    }
    return std::nullopt;
}

// LeakSanitizer's options for the program (used only by the sanitizer build):
// what is set already, and the suppressions for system libraries.
std::string LeakSuppressions() {
    const char* Lsan = std::getenv("LSAN_OPTIONS");
    return std::string("LSAN_OPTIONS=") + (Lsan ? std::string(Lsan) + ":" : "") +
           "suppressions=" QUADFILL_LSAN_SUPPRESSIONS ":print_suppressions=0";
}

class TSoak {
public:
    explicit TSoak(const TOptions& Options) : FOptions(Options), FRandom(Options.Seed) {}

    int Run() {
        std::printf("soak: %d s, seed %u\n", FOptions.Seconds, FOptions.Seed);
        std::fflush(stdout);
        if (!Start()) return 1;

        const Clock::time_point Begin = Clock::now();
        const Clock::time_point End = Begin + std::chrono::seconds(FOptions.Seconds);
        // About 30 checkpoints a run, at least 2 s apart.
        const auto CheckpointEvery = std::chrono::milliseconds(
            std::max<long>(2000, static_cast<long>(FOptions.Seconds) * 1000 / 30));
        Clock::time_point NextCheckpoint = Begin;
        while (Clock::now() < End) {
            if (Clock::now() >= NextCheckpoint) {
                if (!Checkpoint(Begin)) return Fail("a checkpoint failed");
                NextCheckpoint = Clock::now() + CheckpointEvery;
            }
            if (!RandomAction()) return Fail("an input could not be sent");
            if (!FApp->Running()) return Fail("quadfill died");
            if (!xh::WindowManagerRunning(Dpy())) return Fail("the window manager died");
        }
        if (!Checkpoint(Begin)) return Fail("the last checkpoint failed");
        return Finish();
    }

private:
    Display* Dpy() const { return FServer->Connection(); }
    std::string Win() const { return std::to_string(FForm); }

    int Uniform(int Low, int High) {
        return std::uniform_int_distribution<int>(Low, High)(FRandom);
    }

    // A client length from 1 to LargestClient, spread evenly on a log scale so
    // that tiny, middle and large windows all come up.
    int RandomLength() {
        const double L = std::uniform_real_distribution<double>(
            0.0, std::log(static_cast<double>(LargestClient)))(FRandom);
        return std::clamp(static_cast<int>(std::lround(std::exp(L))), 1, LargestClient);
    }

    bool Start() {
        FServer = std::make_unique<xh::TXServer>();
        const std::filesystem::path Scratch = FServer->ScratchDir();

        try {
            FWm = FServer->StartWindowManager();
        } catch (const std::exception& Error) {
            std::fprintf(stderr, "soak: %s\n", Error.what());
            return false;
        }

        const std::filesystem::path Runtime = Scratch / "runtime";
        std::filesystem::create_directory(Runtime);
        std::filesystem::permissions(Runtime, std::filesystem::perms::owner_all);
        // The C library's allocator raises its threshold for serving large
        // blocks from fresh mappings each time such a block is freed, and
        // then keeps freed window-sized buffers in its heap: the resident size
        // would follow the largest window seen so far. A fixed threshold keeps
        // every large buffer a mapping of its own, returned when freed, so
        // that what stays resident is what the program holds.
        FApp = FServer->Spawn({FOptions.Binary},
                              {"QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=" + Runtime.string(),
                               "MALLOC_MMAP_THRESHOLD_=131072", LeakSuppressions()},
                              "quadfill.log");
        FForm = xh::FindWindowByName(Dpy(), "Form1", Millis(20000));
        if (FForm == None) {
            std::fprintf(stderr, "soak: no window titled Form1 appeared:\n%s\n",
                         FApp->Output().c_str());
            return false;
        }
        FClientWidth = DesignClientWidth;
        FClientHeight = DesignClientHeight;
        std::this_thread::sleep_for(Millis(1000));
        FStartKb = ResidentKb(FApp->Pid()).value_or(-1);
        std::printf("soak: quadfill pid %d on %s, resident %ld kB after start-up\n",
                    static_cast<int>(FApp->Pid()), FServer->DisplayName().c_str(), FStartKb);
        return true;
    }

    bool Xdotool(const std::vector<std::string>& Args) { return FServer->Xdotool(Args); }

    // A burst of one to six presses and releases of random mouse buttons, each
    // once or as a double click, at points of the client area that Where
    // picks, sent in one xdotool call.
    template <class TWhere>
    bool Presses(const char* Kind, TWhere Where) {
        std::vector<std::string> Args;
        const int Count = Uniform(1, 6);
        for (int I = 0; I < Count; ++I) {
            const auto [X, Y] = Where();
            const bool Double = Uniform(0, 9) == 0;
            const std::string Button = std::to_string(Uniform(1, 3));
            Args.insert(Args.end(),
                        {"mousemove", "--window", Win(), std::to_string(X), std::to_string(Y)});
            for (int Click = 0; Click < (Double ? 2 : 1); ++Click) {
                Args.insert(Args.end(), {"mousedown", Button, "mouseup", Button});
            }
            FInputs[Kind] += Double ? 2 : 1;
        }
        return Xdotool(Args);
    }

    std::pair<int, int> Fixed(int X, int Y) { return {X, Y}; }

    bool Resize(int Width, int Height) {
        ++FInputs["resizes"];
        FClientWidth = Width;
        FClientHeight = Height;
        return Xdotool({"windowsize", Win(), std::to_string(Width), std::to_string(Height)});
    }

    bool Minimise() {
        FMinimised = true;
        ++FInputs["minimises"];
        return Xdotool({"windowminimize", Win()});
    }

    bool Restore() {
        if (!FMinimised) return true;
        FMinimised = false;
        ++FInputs["restores"];
        return Xdotool({"windowmap", Win()});
    }

    bool RandomAction() {
        const int Pick = Uniform(0, 99);
        bool Sent = true;
        if (FMinimised && Pick < 60) {
            // While minimised: wait a little, then mostly restore.
            std::this_thread::sleep_for(Millis(Uniform(20, 300)));
            Sent = Restore();
        } else if (Pick < 24) {
            // The buttons sit at a fixed place: a window too small to show
            // them first gets a random size that does.
            if (FClientWidth < ButtonsRight || FClientHeight < ButtonsBottom) {
                Sent = Resize(Uniform(ButtonsRight, LargestClient),
                              Uniform(ButtonsBottom, LargestClient));
            }
            if (Pick < 12) {
                Sent =
                    Sent && Presses("button 1 clicks", [&] { return Fixed(Button1X, Button1Y); });
            } else {
                Sent =
                    Sent && Presses("button 2 clicks", [&] { return Fixed(Button2X, Button2Y); });
            }
        } else if (Pick < 54) {
            // Inside the inner rectangle, where the regions are.
            Sent = Presses("presses inside", [&] {
                const int X = Uniform(25, std::max(25, FClientWidth - 26));
                const int Y = Uniform(25, std::max(25, FClientHeight - 26));
                return Fixed(std::min(X, FClientWidth - 1), std::min(Y, FClientHeight - 1));
            });
        } else if (Pick < 74) {
            // In the margins, outside every region.
            Sent = Presses("presses outside", [&] {
                const int Right = FClientWidth - 1, Bottom = FClientHeight - 1;
                if (Uniform(0, 1) == 0)
                    return Fixed(Uniform(0, Right), Uniform(0, std::min(24, Bottom)));
                return Fixed(Uniform(0, std::min(24, Right)), Uniform(0, Bottom));
            });
        } else if (Pick < 92) {
            Sent = Resize(RandomLength(), RandomLength());
        } else if (Pick < 96) {
            Sent = Resize(DesignClientWidth, DesignClientHeight);
        } else if (!FMinimised) {
            Sent = Minimise();
        }
        // The program gets a moment between inputs now and then; most come
        // back to back.
        if (Uniform(0, 3) == 0) std::this_thread::sleep_for(Millis(Uniform(1, 40)));
        return Sent;
    }

    // Back to the design size and shown, then a moment to settle, then the
    // resident memory; then back to the size and state from before, so that
    // the random stream goes on exactly as it would have without the
    // checkpoint.
    bool Checkpoint(Clock::time_point Begin) {
        const int Width = FClientWidth, Height = FClientHeight;
        const bool Minimised = FMinimised;
        if (!Restore()) return false;
        if (!Resize(DesignClientWidth, DesignClientHeight)) return false;
        std::this_thread::sleep_for(Millis(500));
        const std::optional<long> Kb = ResidentKb(FApp->Pid());
        if (!Kb) return false;
        const double At = std::chrono::duration<double>(Clock::now() - Begin).count();
        FCheckpoints.push_back({At, *Kb});
        if (!Resize(Width, Height)) return false;
        return !Minimised || Minimise();
    }

    long TotalInputs() const {
        long Total = 0;
        for (const auto& [Kind, Count] : FInputs) Total += Count;
        return Total;
    }

    int Finish() {
        // The first quarter of the run is warm-up. A checkpoint can catch a
        // buffer that is about to be freed, so each end of the comparison is
        // the lowest of three checkpoints: a leak raises all of them.
        const double WarmUp = FOptions.Seconds / 4.0;
        std::size_t First = 0;
        while (First + 1 < FCheckpoints.size() && FCheckpoints[First].Seconds < WarmUp) ++First;
        const auto Lowest = [this](std::size_t From, std::size_t To) {
            long Low = FCheckpoints[From].Kb;
            for (std::size_t I = From; I < To && I < FCheckpoints.size(); ++I) {
                Low = std::min(Low, FCheckpoints[I].Kb);
            }
            return Low;
        };
        const std::size_t Taken = FCheckpoints.size();
        const long Baseline = Lowest(First, First + 3);
        const long Last = Lowest(Taken >= First + 3 ? Taken - 3 : First, Taken);
        long Highest = Baseline;
        for (std::size_t I = First; I < Taken; ++I) Highest = std::max(Highest, FCheckpoints[I].Kb);
        const long Growth = Last - Baseline;

        std::printf("soak: inputs sent: %ld in total\n", TotalInputs());
        for (const auto& [Kind, Count] : FInputs)
            std::printf("soak:   %-16s %ld\n", Kind.c_str(), Count);
        std::printf("soak: resident kB at checkpoints (s:kB):");
        for (const TCheckpoint& C : FCheckpoints) std::printf(" %.0f:%ld", C.Seconds, C.Kb);
        std::printf("\n");
        std::printf(
            "soak: resident memory: %ld kB at start, %ld kB after warm-up (%.0f s), "
            "%ld kB at the end (highest checkpoint after warm-up %ld kB); "
            "growth after warm-up %ld kB\n",
            FStartKb, Baseline, FCheckpoints[First].Seconds, Last, Highest, Growth);

        bool Ok = true;
        if (FOptions.MemoryLimit && Growth >= FOptions.MaxGrowthKb) {
            std::fprintf(stderr, "soak: resident memory grew by %ld kB after warm-up (limit %ld)\n",
                         Growth, FOptions.MaxGrowthKb);
            Ok = false;
        }

        xh::SendDeleteWindow(Dpy(), FForm);
        const std::optional<int> WaitStatus = FApp->Wait(Millis(30000));
        const std::string Described = WaitStatus ? xh::DescribeStatus(*WaitStatus)
                                                 : std::string("still running 30 s after close");
        std::printf("soak: closed with WM_DELETE_WINDOW: %s\n", Described.c_str());
        if (Described != "exit code 0") {
            std::fprintf(stderr, "soak: quadfill's output:\n%s\n", FApp->Output().c_str());
            Ok = false;
        }
        std::printf("soak: %s\n", Ok ? "passed" : "FAILED");
        return Ok ? 0 : 1;
    }

    int Fail(const char* What) {
        std::fprintf(stderr, "soak: FAILED: %s after %ld inputs\n", What, TotalInputs());
        if (FApp) {
            if (const std::optional<int> WaitStatus = FApp->Wait(Millis(0))) {
                std::fprintf(stderr, "soak: quadfill ended with %s\n",
                             xh::DescribeStatus(*WaitStatus).c_str());
            }
            std::fprintf(stderr, "soak: quadfill's output:\n%s\n", FApp->Output().c_str());
        }
        return 1;
    }

    struct TCheckpoint {
        double Seconds;
        long Kb;
    };

    TOptions FOptions;
    std::mt19937 FRandom;
    std::unique_ptr<xh::TXServer> FServer;
    std::unique_ptr<xh::TProcess> FWm;
    std::unique_ptr<xh::TProcess> FApp;
    Window FForm = None;
    int FClientWidth = 0, FClientHeight = 0;
    bool FMinimised = false;
    long FStartKb = -1;
    std::map<std::string, long> FInputs;
    std::vector<TCheckpoint> FCheckpoints;
};

}  // namespace

int main(int Argc, char** Argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const TOptions Options = ParseOptions(Argc, Argv);
    try {
        TSoak Soak(Options);
        return Soak.Run();
    } catch (const std::exception& E) {
        std::fprintf(stderr, "soak: %s\n", E.what());
        return 1;
    }
}
