// The program's platform as the bench programs reach it. tools/bench builds
// these sources into older revisions of the program too, so every layout of
// the platform is accepted: the forms layer whose Qt backend takes options
// at construction, the forms layer whose Qt backend had test seams, and the
// earlier single Qt platform.
#pragma once

#include <QPushButton>
#include <QWidget>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#if __has_include("platform/qt/QtOptions.h")
#include "platform/forms/Forms.h"
#include "platform/qt/QtBackend.h"
#include "platform/qt/QtOptions.h"
#define QUADFILL_BENCH_PRESENT_METHODS 1
#define QUADFILL_BENCH_QT_OPTIONS 1
#elif __has_include("platform/forms/Forms.h")
#include "platform/forms/Forms.h"
#include "platform/qt/QtTesting.h"
#else
#include "platform/Forms.h"
#include "platform/Testing.h"
#endif

// Where the window can be told how to present its frames (the ways measured
// side by side), QUADFILL_BENCH_PRESENT_METHODS is defined.
#if !defined(QUADFILL_BENCH_PRESENT_METHODS) && __has_include("platform/qt/QtPresentPixels.h")
#define QUADFILL_BENCH_PRESENT_METHODS 1
#endif

// The ways of presenting by their names on the command line.
inline const char* const BenchPresentMethods[] = {"auto",   "bounds",     "rects",
                                                  "points", "rectangles", "images"};

#ifdef QUADFILL_BENCH_PRESENT_METHODS
#ifdef QUADFILL_BENCH_QT_OPTIONS
using TBenchPresentMethod = TQtPresentMethod;
#else
using TBenchPresentMethod = Testing::TPresentMethod;
#endif

// The method named Name (one of BenchPresentMethods); throws for another.
inline TBenchPresentMethod BenchPresentMethod(const std::string& Name) {
    const TBenchPresentMethod Methods[] = {
        TBenchPresentMethod::Auto,   TBenchPresentMethod::Bounds,     TBenchPresentMethod::Rects,
        TBenchPresentMethod::Points, TBenchPresentMethod::Rectangles, TBenchPresentMethod::Images};
    for (int I = 0; I < 6; ++I)
        if (Name == BenchPresentMethods[I]) return Methods[I];
    throw std::runtime_error("unknown --present method: " + Name);
}
#endif

// Runs Body as the program runs its own, over the window system's backend;
// its windows present their frames the way Present names ("" or "auto" for
// the program's own choice), where the revision can be told.
template <class TBody>
int RunBenchProgramAs(int argc, char** argv, const std::string& Present, TBody Body) {
#if defined(QUADFILL_BENCH_QT_OPTIONS)
    TQtOptions Options;
    if (!Present.empty()) Options.Present = BenchPresentMethod(Present);
    return RunProgram(
        argc, argv,
        [Options] { return std::unique_ptr<TBackend>(std::make_unique<TQtBackend>(Options)); },
        Body);
#else
#if defined(QUADFILL_BENCH_PRESENT_METHODS)
    if (!Present.empty()) Testing::PresentBy(BenchPresentMethod(Present));
#else
    if (!Present.empty() && Present != "auto")
        throw std::runtime_error("this revision presents its frames one way only");
#endif
#if __has_include("platform/forms/Forms.h")
    return RunProgram(argc, argv, CreateWindowSystemBackend, Body);
#else
    return RunProgram(argc, argv, Body);
#endif
#endif
}

template <class TBody>
int RunBenchProgram(int argc, char** argv, const std::string& Present, TBody Body) {
    try {
        return RunBenchProgramAs(argc, argv, Present, Body);
    } catch (const std::exception& E) {
        std::fprintf(stderr, "%s: %s\n", argv[0], E.what());
        return 2;
    }
}

// The Qt widgets of a form and of a button.
template <class TFormType>
QWidget* BenchFormWidget(TFormType& Form) {
#if __has_include("platform/forms/Forms.h")
    return dynamic_cast<QWidget*>(Form.NativeWindow());
#else
    return Testing::FormWidget(Form);
#endif
}

template <class TButtonType>
QWidget* BenchButtonWidget(TButtonType& Button) {
#if __has_include("platform/forms/Forms.h")
    return dynamic_cast<QPushButton*>(Button.NativeButton());
#else
    return Testing::ButtonWidget(Button);
#endif
}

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
