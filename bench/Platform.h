// The program's platform as the bench programs reach it. tools/bench builds
// these sources into older revisions of the program too, so both layouts of
// the platform are accepted: the forms layer with its Qt backend, and the
// earlier single Qt platform.
#pragma once

#include <cstdint>
#include <optional>

#if __has_include("platform/forms/Forms.h")
#include "platform/forms/Forms.h"
#include "platform/qt/QtTesting.h"

template <class TBody>
int RunBenchProgram(int argc, char** argv, TBody Body) {
    return RunProgram(argc, argv, CreateWindowSystemBackend, Body);
}
#else
#include "platform/Forms.h"
#include "platform/Testing.h"

template <class TBody>
int RunBenchProgram(int argc, char** argv, TBody Body) {
    return RunProgram(argc, argv, Body);
}
#endif

// What a form presented, where the forms layer counts it: frames, and the
// changed pixels listed with the frames that listed them.
struct TBenchPresentCounts {
    std::uint64_t Frames = 0;
    std::uint64_t ListedFrames = 0;
    std::uint64_t ListedPixels = 0;
    std::uint64_t PixelFrames = 0;
};

template <class TFormType>
auto BenchPresentCounts(const TFormType& Form, int)
    -> decltype(Form.PresentCounts(), std::optional<TBenchPresentCounts>()) {
    const auto& C = Form.PresentCounts();
    return TBenchPresentCounts{C.Frames, C.ListedFrames, C.ListedPixels, C.PixelFrames};
}

template <class TFormType>
std::optional<TBenchPresentCounts> BenchPresentCounts(const TFormType& /*Form*/, long) {
    return std::nullopt;
}

// Where the window can be told how to present its frames (the ways measured
// side by side), QUADFILL_BENCH_PRESENT_METHODS is defined.
#if __has_include("platform/qt/QtPresentPixels.h")
#define QUADFILL_BENCH_PRESENT_METHODS 1
#endif
