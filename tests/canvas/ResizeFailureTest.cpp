// A canvas that cannot take a new size keeps the old one, whole: whichever of
// its allocations fails (the program's operator new made to fail at each in
// turn), or when the size is beyond what it can address. Its own binary: the
// operator new here stands in for the program's in every test it holds.
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <vector>

#include "platform/Canvas.h"

namespace {

// The allocations from now on until one fails: 0 for none. Only this thread
// allocates while a test arms it.
long GFailIn = 0;

}  // namespace

// This operator new allocates with malloc, and its operator delete frees with
// free, the match GCC cannot see through the inlining.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t Size) {
    if (GFailIn > 0 && --GFailIn == 0) throw std::bad_alloc();
    if (void* Block = std::malloc(Size == 0 ? 1 : Size)) return Block;
    throw std::bad_alloc();
}

void operator delete(void* Block) noexcept {
    std::free(Block);
}

void operator delete(void* Block, std::size_t /*Size*/) noexcept {
    std::free(Block);
}

#pragma GCC diagnostic pop

namespace {

// Everything a canvas shows of itself: size, pixels and what it would hand
// to the next frame (taken from a copy, so the canvas keeps it).
struct TState {
    int Width, Height, Stride;
    std::vector<std::uint32_t> Pixels;
    std::vector<TRect> Dirty;
    bool ExcludedChanged;

    explicit TState(const TCanvas& Canvas)
        : Width(Canvas.ClientWidth()),
          Height(Canvas.ClientHeight()),
          Stride(Canvas.Stride()),
          Pixels(Canvas.Bits(),
                 Canvas.Bits() + static_cast<std::size_t>(Canvas.Stride()) *
                                     static_cast<std::size_t>(Canvas.ClientHeight())),
          ExcludedChanged(Canvas.ExcludedChanged()) {
        TCanvas Copy = Canvas;
        Dirty = Copy.TakeDirtyRects();
    }
    bool operator==(const TState& Other) const {
        return Width == Other.Width && Height == Other.Height && Stride == Other.Stride &&
               Pixels == Other.Pixels && Dirty == Other.Dirty &&
               ExcludedChanged == Other.ExcludedChanged;
    }
};

// A canvas with something drawn and taken, then more drawn since: changes
// still to be presented.
TCanvas Drawn() {
    TCanvas Canvas(100, 60, clBtnFace);
    Canvas.Brush.Color = clRed;
    Canvas.Rectangle(10, 10, 50, 30);
    Canvas.TakeDirtyRects();
    static_cast<void>(Canvas.TakeExcludedChanged());
    Canvas.SetPixel(70, 40, clBlue);
    Canvas.SetPixel(99, 59, clGreen);
    return Canvas;
}

struct TSize {
    int Width, Height;
    int Allocations = 3;  // the pixels, the tiles' flags and their list
};

class ResizeFailure : public ::testing::TestWithParam<TSize> {};

TEST_P(ResizeFailure, AtEachAllocationLeavesTheCanvasAsItWas) {
    const TSize New = GetParam();
    const TCanvas Original = Drawn();
    const TState Before(Original);
    int Failures = 0;
    for (long At = 1;; ++At) {
        TCanvas Canvas = Original;
        GFailIn = At;
        bool Failed = false;
        try {
            Canvas.SetClientSize(New.Width, New.Height);
        } catch (const std::bad_alloc&) {
            Failed = true;
        }
        const bool Reached = GFailIn == 0;
        GFailIn = 0;
        if (!Failed) {
            // Every allocation it makes went through: the new size, in full.
            EXPECT_FALSE(Reached);
            EXPECT_EQ(Canvas.ClientWidth(), New.Width);
            EXPECT_EQ(Canvas.ClientHeight(), New.Height);
            break;
        }
        ++Failures;
        EXPECT_TRUE(TState(Canvas) == Before) << "allocation " << At << " failed";
        ASSERT_LT(At, 100) << "no end to the allocations";
    }
    EXPECT_EQ(Failures, New.Allocations);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ResizeFailure,
                         ::testing::Values(TSize{130, 80}, TSize{40, 20}, TSize{100, 61},
                                           TSize{0, 0, 0}));

// A size beyond what the canvas can address: refused before any allocation,
// the canvas as it was.
TEST(ResizeBeyondAddress, IsRefusedAndLeavesTheCanvasAsItWas) {
    for (const TSize New : {TSize{INT_MAX, INT_MAX}, TSize{INT_MAX, 1 << 30}}) {
        TCanvas Canvas = Drawn();
        const TState Before(Canvas);
        EXPECT_THROW(Canvas.SetClientSize(New.Width, New.Height), std::length_error);
        EXPECT_TRUE(TState(Canvas) == Before);
        Canvas.SetClientSize(120, 70);
        EXPECT_EQ(Canvas.ClientWidth(), 120);
    }
}

}  // namespace
