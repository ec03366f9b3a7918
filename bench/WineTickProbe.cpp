// quadfill_wine_tickprobe.exe: the Windows program's main window, with its
// real timer and presentation, run for a fixed time under wine by tools/bench,
// which reads the process's CPU time and its main thread's wake-ups from
// outside (/proc), beside wineserver's and the X server's.
//
//   quadfill_wine_tickprobe [--seconds N] [--warmup N]
//
// It starts as quadfill does; once the loop runs "Новый вариант" is pressed,
// as the Linux probe does. After --warmup seconds (default 1) it prints
// "measuring" and a line later, after --seconds (default 10), one JSON line
// with the ticks and samples of the measured time; a second later it closes
// the window. Ticks are counted by a wrapper around the timer's handler that
// calls TForm1::Timer1Timer unchanged; samples from how far the random
// generator advanced (two draws a sample). Only the forms layer is used: the
// same source would run over any backend.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Unit1.h"
#include "platform/Runtime.h"

namespace {

std::uint64_t GTicks = 0;

std::uint64_t DrawsBetween(std::uint32_t From, std::uint32_t To) {
    std::uint64_t Steps = 0;
    std::uint32_t State = From;
    while (State != To && Steps < (std::uint64_t{1} << 33)) {
        State = State * 134775813u + 1u;
        ++Steps;
    }
    return Steps;
}

}  // namespace

int main(int argc, char** argv) {
    double Seconds = 10, Warmup = 1;
    for (int I = 1; I + 1 < argc; ++I) {
        const std::string A = argv[I];
        if (A == "--seconds")
            Seconds = std::atof(argv[++I]);
        else if (A == "--warmup")
            Warmup = std::atof(argv[++I]);
    }
    if (!(Seconds > 0) || !(Warmup >= 0)) {
        std::fprintf(stderr, "usage: quadfill_wine_tickprobe [--seconds N] [--warmup N]\n");
        return 2;
    }

    return RunProgram(argc, argv, CreateWindowSystemBackend, [&] {
        Application->Initialize();
        Application->CreateForm(Form1);
        Form1->Timer1->SetOnTimer([](TObject* Sender) {
            ++GTicks;
            Form1->Timer1Timer(Sender);
        });

        // One timer of the probe's own, every 100 ms: the press, the start
        // and end of the measurement, and the worst whole second between.
        std::int64_t Start = 0, SecondFrom = 0;
        std::uint64_t StartTicks = 0, SecondTicks = 0, Worst = ~std::uint64_t{0};
        std::uint32_t StartSeed = 0;
        bool Pressed = false, Measuring = false, Reported = false;
        std::int64_t ReportedAt = 0;
        TTimer Probe(Form1);
        Probe.SetInterval(100);
        const std::int64_t Begun = Application->Backend()->Now();
        Probe.SetOnTimer([&](TObject*) {
            const std::int64_t Now = Application->Backend()->Now();
            if (!Pressed) {
                Pressed = true;
                Form1->Button2->Click();
            }
            if (!Measuring && Now - Begun >= static_cast<std::int64_t>(Warmup * 1e9)) {
                Measuring = true;
                Start = SecondFrom = Now;
                StartTicks = SecondTicks = GTicks;
                StartSeed = RandSeed;
                std::printf("measuring\n");
                std::fflush(stdout);
                return;
            }
            if (Reported) {
                // A second more, so that the process's figures can still be read.
                if (Now - ReportedAt >= 1'000'000'000) Form1->Close();
                return;
            }
            if (!Measuring) return;
            if (Now - SecondFrom >= 1'000'000'000) {
                Worst = std::min(Worst, GTicks - SecondTicks);
                SecondFrom = Now;
                SecondTicks = GTicks;
            }
            if (Now - Start < static_cast<std::int64_t>(Seconds * 1e9)) return;
            const double Wall = static_cast<double>(Now - Start) / 1e9;
            std::printf(
                "{\"client_width\": %d, \"client_height\": %d, \"seconds\": %.3f, "
                "\"ticks_per_second\": %.1f, \"worst_second_ticks\": %.0f, "
                "\"samples_per_second\": %.0f}\n",
                Form1->ClientWidth(), Form1->ClientHeight(), Wall,
                static_cast<double>(GTicks - StartTicks) / Wall, static_cast<double>(Worst),
                static_cast<double>(DrawsBetween(StartSeed, RandSeed)) / 2 / Wall);
            std::fflush(stdout);
            Reported = true;
            ReportedAt = Now;
        });
        Application->Run();
    });
}
