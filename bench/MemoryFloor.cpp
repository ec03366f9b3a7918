// quadfill_memoryfloor: what this machine charges for the tick's memory,
// without the program. An array of the canvas's size takes the tick's work as
// the running program does it: frames of 16 ticks of 101 random samples, a
// sleep of 16 ms between frames, each sample a read of its pixel, a compare
// with a colour and a write when they differ. Two orders are timed, frame
// after frame in turn:
//
//   one at a time: each sample's position waits for the previous sample's
//     pixel, as when the tick tests, reads and writes sample after sample
//     and the processor cannot look ahead past the compare;
//   together:      the positions first, every pixel asked for, then the
//     compares and writes, as the tick does now.
//
// It prints the time a tick and a sample in each order.
//
//   quadfill_memoryfloor [--frames N] [--size WxH]
#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int TicksPerFrame = 16;
constexpr int SamplesPerTick = 101;

std::uint32_t Seed = 0;

// The program's generator: a draw in [0, Range).
int Draw(int Range) {
    Seed = Seed * 134775813u + 1u;
    return static_cast<int>(
        (static_cast<std::uint64_t>(Seed) * static_cast<std::uint64_t>(Range)) >> 32);
}

double ThreadSeconds() {
    timespec T{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
    return static_cast<double>(T.tv_sec) + static_cast<double>(T.tv_nsec) * 1e-9;
}

struct TSurface {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint32_t> Pixels;

    // The colour a sample takes: one of four by quarter, or none outside.
    std::uint32_t* Slot(int X, int Y, std::uint32_t& Colour) {
        if (X >= Width || Y >= Height) return nullptr;
        static const std::uint32_t Colours[4] = {0xFFFF0000u, 0xFF008000u, 0xFF000000u,
                                                 0xFF0000FFu};
        Colour = Colours[(X * 2 / Width) + 2 * (Y * 2 / Height)];
        return &Pixels[static_cast<std::size_t>(Y) * static_cast<std::size_t>(Width) +
                       static_cast<std::size_t>(X)];
    }
};

// One tick, each sample's position depending on the previous one's pixel
// (by a term that is always zero, which the processor cannot know).
void TickOneAtATime(TSurface& S) {
    std::uint32_t Last = 0;
    for (int n = 0; n < SamplesPerTick; ++n) {
        std::uint32_t Zero = Last;
#if defined(__x86_64__) || defined(__i386__)
        asm("andl $0, %0" : "+r"(Zero));
#elif defined(__aarch64__)
        asm("and %w0, %w0, wzr" : "+r"(Zero));
#else
        Zero = 0;
#endif
        const int X = Draw(S.Width + 16) + static_cast<int>(Zero);
        const int Y = Draw(S.Height + 39);
        std::uint32_t Colour = 0;
        std::uint32_t* P = S.Slot(X, Y, Colour);
        if (!P) continue;
        Last = *P;
        if (*P != Colour) *P = Colour;
    }
}

// One tick, the positions first and every pixel asked for before any is read.
void TickTogether(TSurface& S) {
    std::uint32_t* Slots[SamplesPerTick];
    std::uint32_t Colours[SamplesPerTick];
    int Count = 0;
    for (int n = 0; n < SamplesPerTick; ++n) {
        const int X = Draw(S.Width + 16);
        const int Y = Draw(S.Height + 39);
        std::uint32_t* P = S.Slot(X, Y, Colours[Count]);
        if (!P) continue;
        __builtin_prefetch(P, 1);
        Slots[Count++] = P;
    }
    for (int i = 0; i < Count; ++i)
        if (*Slots[i] != Colours[i]) *Slots[i] = Colours[i];
}

}  // namespace

int main(int argc, char** argv) {
    int Frames = 300;
    TSurface S;
    S.Width = 854;
    S.Height = 601;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) {
            Frames = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--size") && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &S.Width, &S.Height) != 2) return 2;
        } else {
            std::fprintf(stderr, "usage: %s [--frames N] [--size WxH]\n", argv[0]);
            return 2;
        }
    }
    if (Frames <= 0 || S.Width <= 0 || S.Height <= 0) return 2;
    S.Pixels.assign(static_cast<std::size_t>(S.Width) * static_cast<std::size_t>(S.Height),
                    0xFFF0F0F0u);

    double Seconds[2] = {0, 0};
    for (int f = 0; f < 2 * Frames; ++f) {
        const int Order = f % 2;
        const double From = ThreadSeconds();
        for (int t = 0; t < TicksPerFrame; ++t) Order == 0 ? TickOneAtATime(S) : TickTogether(S);
        Seconds[Order] += ThreadSeconds() - From;
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    const double Ticks = static_cast<double>(Frames) * TicksPerFrame;
    std::printf("quadfill_memoryfloor: %d by %d, %d frames of %d ticks in each order\n", S.Width,
                S.Height, Frames, TicksPerFrame);
    const char* Names[2] = {"one at a time", "together"};
    for (int Order = 0; Order < 2; ++Order)
        std::printf("  %-14s %6.2f us a tick, %5.1f ns a sample\n", Names[Order],
                    Seconds[Order] / Ticks * 1e6, Seconds[Order] / Ticks / SamplesPerTick * 1e9);
    return 0;
}
