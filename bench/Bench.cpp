// Benchmarks of the sample classification, the timer's handler, the two
// buttons and the flood fill. The window benchmarks use a real TForm1 on Qt's
// offscreen platform, created but never shown, and call its handlers
// directly: no event loop runs, so nothing but the handler is measured.
#include <benchmark/benchmark.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Unit1.h"
#include "bench/Platform.h"
#include "geometry/Geometry.h"
#include "platform/Canvas.h"
#include "platform/Runtime.h"
#include "regions/Regions.h"
#include "regions/SamplePainter.h"

namespace {

constexpr int DesignWidth = 870;
constexpr int DesignHeight = 640;

// A power of two, so that cycling through the samples costs a mask.
constexpr std::size_t SampleCount = 4096;

// Samples as the timer draws them over the 870 by 640 sampling range, from
// the generator's start, with the regions of that size.
const std::vector<TPoint>& DesignSamples() {
    static const std::vector<TPoint> Samples = [] {
        const std::uint32_t Saved = RandSeed;
        RandSeed = 0;
        std::vector<TPoint> Points;
        for (std::size_t i = 0; i < SampleCount; ++i) {
            const int X = Random(DesignWidth);
            const int Y = Random(DesignHeight);
            Points.push_back(TPoint{X, Y});
        }
        RandSeed = Saved;
        return Points;
    }();
    return Samples;
}

// One sample of the 870 by 640 sampling range against the four regions, each
// region asked through InRegion(i, Quad, P).
template <class TInRegion>
void ClassifySamples(benchmark::State& State, TInRegion InRegion) {
    BuildRegions(DesignWidth, DesignHeight);
    const std::vector<TPoint>& Samples = DesignSamples();
    std::size_t Next = 0;
    for (auto _ : State) {
        const TPoint P = Samples[Next];
        Next = (Next + 1) & (SampleCount - 1);
        int Hits = 0;
        for (std::int32_t i = 0; i < QuadCount; ++i)
            Hits += InRegion(i, Quads[static_cast<std::size_t>(i)], P) ? 1 : 0;
        benchmark::DoNotOptimize(Hits);
    }
    State.SetItemsProcessed(State.iterations());
}

// The literal test.
void BM_ClassifyLiteral(benchmark::State& State) {
    ClassifySamples(State, [](std::int32_t, const TQuad& Q, TPoint P) {
        return PointInQuad(Q.P0, Q.P1, Q.P2, Q.P3, P);
    });
}
BENCHMARK(BM_ClassifyLiteral);

// The same samples through the sample painter.
void BM_ClassifyPainter(benchmark::State& State) {
    ClassifySamples(State, [](std::int32_t i, const TQuad& Q, TPoint P) {
        return SampleInQuad(SamplePainter, i, Q, P);
    });
}
BENCHMARK(BM_ClassifyPainter);

// The main window at a given outer size, made once and kept.
TForm1* FormOfSize(int Width, int Height) {
    if (!Form1) {
        Application->CreateForm(Form1);
    }
    if (Form1->Width() != Width || Form1->Height() != Height)
        Form1->SetBounds(Form1->Left(), Form1->Top(), Width, Height);
    return Form1;
}

// One tick of the real handler: 101 samples onto the form's canvas. The
// canvas's changes are collected after each tick, as the window does.
void BM_Timer1Timer(benchmark::State& State) {
    TForm1* Form = FormOfSize(DesignWidth, DesignHeight);
    Form->FormCreate(nullptr);
    for (auto _ : State) {
        Form->Timer1Timer(nullptr);
        benchmark::DoNotOptimize(Form->Canvas()->TakeDirtyRects());
    }
    State.SetItemsProcessed(State.iterations() * 101);
}
BENCHMARK(BM_Timer1Timer);

// The same tick after "Новый вариант" at a window of the given outer size:
// the design size, and the small client areas of 100 by 50 and 10 by 10,
// whose layouts fold or collapse the regions.
void BM_Timer1TimerAt(benchmark::State& State) {
    TForm1* Form = FormOfSize(static_cast<int>(State.range(0)), static_cast<int>(State.range(1)));
    Form->Button2Click(nullptr);
    for (auto _ : State) {
        Form->Timer1Timer(nullptr);
        benchmark::DoNotOptimize(Form->Canvas()->TakeDirtyRects());
    }
    State.SetItemsProcessed(State.iterations() * 101);
}
BENCHMARK(BM_Timer1TimerAt)
    ->ArgNames({"W", "H"})
    ->Args({DesignWidth, DesignHeight})
    ->Args({100 + TForm::FrameLeft + TForm::FrameRight, 50 + TForm::FrameTop + TForm::FrameBottom})
    ->Args({10 + TForm::FrameLeft + TForm::FrameRight, 10 + TForm::FrameTop + TForm::FrameBottom})
    ->Unit(benchmark::kMicrosecond);

// The lines of the canvas's memory, from every cache level: on x86 each
// line is flushed; elsewhere a buffer larger than the caches is walked.
class TCanvasEvictor {
public:
    // Every line of the surface.
    void All(const TCanvas& Canvas) {
        const std::uint32_t* Bits = Canvas.Bits();
        const std::size_t Count = static_cast<std::size_t>(Canvas.Stride()) *
                                  static_cast<std::size_t>(Canvas.ClientHeight());
        for (std::size_t I = 0; I < Count; I += LinePixels) Line(Bits + I);
        Walk();
    }
    // The lines of the pixels that the ticks from generator state Seed
    // sample: Ticks ticks of 101 samples over the form's outer size.
    void Sampled(const TForm1& Form, std::uint32_t Seed, int Ticks) {
        const TCanvas& Canvas = *const_cast<TForm1&>(Form).Canvas();
        const std::uint32_t Saved = RandSeed;
        RandSeed = Seed;
        for (int n = 0; n < Ticks * 101; ++n) {
            const int X = Random(Form.Width());
            const int Y = Random(Form.Height());
            if (X < Canvas.ClientWidth() && Y < Canvas.ClientHeight())
                Line(Canvas.Bits() + static_cast<std::ptrdiff_t>(Y) * Canvas.Stride() + X);
        }
        RandSeed = Saved;
        Walk();
    }

private:
    static constexpr std::size_t LinePixels = 64 / sizeof(std::uint32_t);
#if defined(__x86_64__) || defined(__i386__)
    static void Line(const std::uint32_t* P) {
        _mm_clflush(P);
    }
    void Walk() {
        _mm_mfence();
    }
#else
    static void Line(const std::uint32_t*) {}
    void Walk() {
        if (FBuffer.empty()) FBuffer.assign(std::size_t{64} << 20, 1);
        for (std::size_t I = 0; I < FBuffer.size(); I += 64) FBuffer[I] = FBuffer[I] + 1;
        benchmark::ClobberMemory();
    }
    std::vector<std::uint8_t> FBuffer;
#endif
};

// The tick as the running program pays it. The program runs the ticks that
// fell due together, 16 of them at 1,000 ticks a second and 60 frames a
// second, then presents and sleeps until the next frame; meanwhile the
// machine's other work takes the canvas's lines from the caches, so every
// sample's pixel comes from memory. Here each iteration is one such frame:
// its ticks and the collection of their changes, after the lines that the
// previous frame touched were taken from the caches. The canvas fills as in
// the program's first seconds after "Новый вариант": that press, a second of
// ticks, and again every six seconds of ticks. Reported: the time a tick.
void BM_Timer1TimerInFrames(benchmark::State& State) {
    constexpr int TicksPerFrame = 16;
    constexpr int FramesPerPress = 360;
    TForm1* Form = FormOfSize(static_cast<int>(State.range(0)), static_cast<int>(State.range(1)));
    TCanvasEvictor Evict;
    int Frames = FramesPerPress;
    std::uint32_t Seed = RandSeed;
    for (auto _ : State) {
        State.PauseTiming();
        if (Frames == FramesPerPress) {
            Form->Button2Click(nullptr);
            for (int t = 0; t < 60 * TicksPerFrame; ++t) Form->Timer1Timer(nullptr);
            benchmark::DoNotOptimize(Form->Canvas()->TakeDirtyRects());
            Evict.All(*Form->Canvas());
            Frames = 0;
        } else {
            Evict.Sampled(*Form, Seed, TicksPerFrame);
        }
        Seed = RandSeed;
        ++Frames;
        State.ResumeTiming();
        for (int t = 0; t < TicksPerFrame; ++t) Form->Timer1Timer(nullptr);
        benchmark::DoNotOptimize(Form->Canvas()->TakeDirtyRects());
    }
    State.SetItemsProcessed(State.iterations() * TicksPerFrame * 101);
    State.counters["tick"] = benchmark::Counter(
        TicksPerFrame, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Timer1TimerInFrames)
    ->ArgNames({"W", "H"})
    ->Args({DesignWidth, DesignHeight})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMicrosecond);

// The same tick with the literal test, on a bare canvas of the form's client
// size and with the form's two buttons excluded.
void BM_TickLiteral(benchmark::State& State) {
    BuildRegions(DesignWidth, DesignHeight);
    TCanvas Canvas(DesignWidth - TForm::FrameLeft - TForm::FrameRight,
                   DesignHeight - TForm::FrameTop - TForm::FrameBottom, clBtnFace);
    Canvas.SetExcludedRects({TRect{520, 48, 657, 73}, TRect{520, 80, 657, 105}});
    for (auto _ : State) {
        for (int n = 0; n < 101; ++n) {
            const int X = Random(DesignWidth);
            const int Y = Random(DesignHeight);
            const TPoint P{X, Y};
            for (std::int32_t i = 0; i < QuadCount; ++i) {
                const TQuad& Q = Quads[static_cast<std::size_t>(i)];
                if (PointInQuad(Q.P0, Q.P1, Q.P2, Q.P3, P)) Canvas.SetPixel(X, Y, Q.Color);
            }
        }
        benchmark::DoNotOptimize(Canvas.TakeDirtyRects());
    }
    State.SetItemsProcessed(State.iterations() * 101);
}
BENCHMARK(BM_TickLiteral);

void WindowSizes(benchmark::internal::Benchmark* B) {
    B->ArgNames({"W", "H"});
    B->Args({DesignWidth, DesignHeight});
    B->Args({3840, 2160});
    B->Unit(benchmark::kMillisecond);
}

// The old variant: the frame and four flood fills between the dividers.
void BM_Button1Click(benchmark::State& State) {
    TForm1* Form = FormOfSize(static_cast<int>(State.range(0)), static_cast<int>(State.range(1)));
    Form->Canvas()->Pen.Color = clBlack;
    for (auto _ : State) {
        Form->Button1Click(nullptr);
        benchmark::DoNotOptimize(Form->Canvas()->TakeDirtyRects());
    }
}
BENCHMARK(BM_Button1Click)->Apply(WindowSizes);

// The new variant: the region table rebuilt, the frame and four outlines.
void BM_Button2Click(benchmark::State& State) {
    TForm1* Form = FormOfSize(static_cast<int>(State.range(0)), static_cast<int>(State.range(1)));
    for (auto _ : State) {
        Form->Button2Click(nullptr);
        benchmark::DoNotOptimize(Form->Canvas()->TakeDirtyRects());
    }
}
BENCHMARK(BM_Button2Click)->Apply(WindowSizes);

// The old variant after the new one: the pen is left blue, the frame has no
// black border, and each of the four fills covers the whole client area.
void BM_Button1ClickBluePen(benchmark::State& State) {
    TForm1* Form = FormOfSize(static_cast<int>(State.range(0)), static_cast<int>(State.range(1)));
    Form->Button2Click(nullptr);
    if (Form->Canvas()->Pen.Color != clBlue) State.SkipWithError("the pen is not blue");
    for (auto _ : State) {
        Form->Button1Click(nullptr);
        benchmark::DoNotOptimize(Form->Canvas()->TakeDirtyRects());
    }
}
BENCHMARK(BM_Button1ClickBluePen)->Apply(WindowSizes);

// One flood fill over a whole client area with no border in it.
void BM_FloodFillClientArea(benchmark::State& State) {
    TCanvas Canvas(static_cast<int>(State.range(0)) - TForm::FrameLeft - TForm::FrameRight,
                   static_cast<int>(State.range(1)) - TForm::FrameTop - TForm::FrameBottom,
                   clWhite);
    Canvas.Brush.Style = bsSolid;
    Canvas.Brush.Color = clRed;
    for (auto _ : State) {
        Canvas.FloodFill(1, 1, clBlack, fsBorder);
        benchmark::DoNotOptimize(Canvas.TakeDirtyRects());
    }
}
BENCHMARK(BM_FloodFillClientArea)->Apply(WindowSizes);

}  // namespace

// The window benchmarks need the application object: Qt's offscreen platform
// unless another is asked for.
int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", /*overwrite=*/0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    return RunBenchProgram(argc, argv, "", [] {
        Application->Initialize();
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    });
}
