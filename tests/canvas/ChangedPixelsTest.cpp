// The changed pixels listed one by one for presentation: every pixel whose
// value a write changed, in order, nothing for writes that change nothing,
// and no list after an erase, a new size or more changes than are worth
// listing, where the rectangles stand alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <set>
#include <utility>
#include <vector>

#include "platform/Canvas.h"
#include "tests/canvas/CanvasText.h"

void PrintTo(const TPoint& P, std::ostream* Os) {
    *Os << "(" << P.X << ", " << P.Y << ")";
}

namespace {

using TPixels = std::vector<TPoint>;

// The pixels that differ between two snapshots of a canvas Width wide.
std::set<std::pair<int, int>> Differing(const std::vector<std::uint32_t>& Before,
                                        const std::vector<std::uint32_t>& After, int Width) {
    std::set<std::pair<int, int>> Changed;
    for (std::size_t I = 0; I < After.size(); ++I)
        if (Before[I] != After[I])
            Changed.insert({static_cast<int>(I) % Width, static_cast<int>(I) / Width});
    return Changed;
}

TEST(ChangedPixelsTest, WritesListThePixelsTheyChangeInOrder) {
    struct Case {
        const char* Name;
        std::function<void(TCanvas&)> Draw;
        TPixels Expected;
    };
    const std::vector<Case> Cases = {
        {"single pixels",
         [](TCanvas& C) {
             C.SetPixel(5, 5, clRed);
             C.SetPixel(39, 19, clBlue);
             C.SetPixel(0, 0, clGreen);
         },
         {{5, 5}, {39, 19}, {0, 0}}},
        {"a pixel changed twice, listed twice",
         [](TCanvas& C) {
             C.SetPixel(3, 4, clRed);
             C.SetPixel(3, 4, clBlue);
         },
         {{3, 4}, {3, 4}}},
        {"the colour it has, outside, under the excluded rectangle",
         [](TCanvas& C) {
             C.SetPixel(30, 10, clBtnFace);
             C.SetPixel(-1, 3, clRed);
             C.SetPixel(40, 3, clRed);
             C.SetPixel(3, 20, clRed);
             C.SetPixel(12, 12, clRed);
         },
         {}},
        {"a line, its end left out",
         [](TCanvas& C) {
             C.MoveTo(20, 2);
             C.LineTo(24, 2);
         },
         {{20, 2}, {21, 2}, {22, 2}, {23, 2}}},
        {"a line over a pixel of its colour",
         [](TCanvas& C) {
             C.SetPixel(21, 3, clBlack);
             C.MoveTo(20, 3);
             C.LineTo(23, 3);
         },
         {{21, 3}, {20, 3}, {22, 3}}},
        {"a small rectangle, row by row",
         [](TCanvas& C) {
             C.Brush.Color = clWhite;
             C.Rectangle(30, 2, 33, 5);
         },
         {{30, 2}, {31, 2}, {32, 2}, {30, 3}, {31, 3}, {32, 3}, {30, 4}, {31, 4}, {32, 4}}},
        {"a rectangle cut by the excluded one",
         [](TCanvas& C) {
             C.Pen.Color = clRed;
             C.Brush.Color = clRed;
             C.Rectangle(8, 9, 12, 11);
         },
         {{8, 9}, {9, 9}, {10, 9}, {11, 9}, {8, 10}, {9, 10}}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TCanvas Canvas(40, 20, clBtnFace);
        Canvas.SetExcludedRects({TRect{10, 10, 15, 15}});
        Canvas.TakeDirtyRects();
        C.Draw(Canvas);
        ASSERT_NE(Canvas.ListedChanges(), nullptr);
        EXPECT_EQ(*Canvas.ListedChanges(), C.Expected);
        EXPECT_EQ(Canvas.TakeDirtyRects().empty(), C.Expected.empty());
        // Taken: the next look starts empty, listed.
        ASSERT_NE(Canvas.ListedChanges(), nullptr);
        EXPECT_TRUE(Canvas.ListedChanges()->empty());
        EXPECT_TRUE(Canvas.TakeDirtyRects().empty());
    }
}

// A mix of the program's operations, small enough to list: the list holds
// exactly the pixels that differ afterwards.
TEST(ChangedPixelsTest, TheListHoldsEveryChangedPixelOfAMixOfOperations) {
    TCanvas Canvas(100, 70, clBtnFace);
    Canvas.SetExcludedRects({TRect{40, 10, 57, 25}});
    Canvas.TakeDirtyRects();
    const std::vector<std::uint32_t> Before = Snapshot(Canvas);
    Canvas.Rectangle(5, 5, 95, 65);
    Canvas.MoveTo(30, 65);
    Canvas.LineTo(60, 5);
    Canvas.Brush.Color = clGreen;
    Canvas.FloodFill(10, 60, clBlack, fsBorder);
    Canvas.SetPixel(99, 69, clRed);
    ASSERT_NE(Canvas.ListedChanges(), nullptr);
    std::set<std::pair<int, int>> Listed;
    for (const TPoint P : *Canvas.ListedChanges()) Listed.insert({P.X, P.Y});
    EXPECT_EQ(Listed, Differing(Before, Snapshot(Canvas), 100));
}

TEST(ChangedPixelsTest, NoListAfterAnEraseANewSizeOrTooManyChanges) {
    struct Case {
        const char* Name;
        std::function<void(TCanvas&)> Draw;
        bool Fresh = false;  // a canvas whose first changes are not taken yet
    };
    const std::vector<Case> Cases = {
        {"a new canvas", [](TCanvas&) {}, true},
        {"an erase", [](TCanvas& C) { C.EraseAll(); }},
        {"a larger size", [](TCanvas& C) { C.SetClientSize(400, 300); }},
        {"a smaller size after a pixel",
         [](TCanvas& C) {
             C.SetPixel(1, 1, clRed);
             C.SetClientSize(100, 100);
         }},
        {"a fill of more pixels than are listed",
         [](TCanvas& C) {
             C.Brush.Color = clRed;
             C.FloodFill(5, 5, clBlack, fsBorder);
         }},
        {"single pixels beyond the most listed",
         [](TCanvas& C) {
             for (int I = 0; I <= static_cast<int>(TCanvas::MaxListedPixels); ++I)
                 C.SetPixel(I % 300, I / 300, (I / 300) % 2 ? clRed : clBlue);
         }},
        {"a pixel after the list was given up",
         [](TCanvas& C) {
             C.EraseAll();
             C.SetPixel(3, 3, clRed);
         }},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TCanvas Canvas(300, 250, clBtnFace);
        if (!C.Fresh) Canvas.TakeDirtyRects();
        C.Draw(Canvas);
        EXPECT_EQ(Canvas.ListedChanges(), nullptr);
        EXPECT_FALSE(Canvas.TakeDirtyRects().empty()) << "the rectangles still cover the changes";
        // The next look lists again.
        Canvas.SetPixel(7, 8, clGreen);
        ASSERT_NE(Canvas.ListedChanges(), nullptr);
        EXPECT_EQ(*Canvas.ListedChanges(), (TPixels{{7, 8}}));
    }
}

// SetPixels is SetPixel for each write in turn: the same pixels, the same
// listed changes in the same order, the same dirty rectangles, whatever the
// writes repeat, skip or leave unchanged.
TEST(ChangedPixelsTest, SetPixelsSetsEachPixelInTurn) {
    using TWrites = std::vector<TPixelWrite>;
    TWrites Scattered;  // over the surface and a little beyond, some repeated
    std::uint32_t State = 7;
    const TColor Colours[] = {clRed, clGreen, clBlue, clBlack, clBtnFace};
    for (int I = 0; I < 5000; ++I) {
        State = State * 134775813u + 1u;
        Scattered.push_back(TPixelWrite{static_cast<int>(State % 130) - 10,
                                        static_cast<int>((State >> 8) % 90) - 10,
                                        Colours[(State >> 20) % 5]});
    }
    TWrites Beyond;  // more changes than are listed, in one call
    for (int I = 0; I <= static_cast<int>(TCanvas::MaxListedPixels); ++I)
        Beyond.push_back(TPixelWrite{I % 300, I / 300, (I / 300) % 2 ? clRed : clBlue});
    const struct {
        const char* Name;
        int Width, Height;
        TWrites Writes;
    } Cases[] = {
        {"none", 40, 20, {}},
        {"one pixel, changed and changed back",
         40,
         20,
         {{3, 4, clRed}, {3, 4, clBtnFace}, {3, 4, clBtnFace}}},
        {"the colour it has, outside, under the excluded rectangle",
         40,
         20,
         {{30, 10, clBtnFace}, {-1, 3, clRed}, {40, 3, clRed}, {3, 20, clRed}, {12, 12, clRed}}},
        {"one pixel in several colours in a row",
         40,
         20,
         {{5, 5, clRed}, {5, 5, clGreen}, {6, 5, clRed}, {5, 5, clGreen}, {5, 5, clBlue}}},
        {"scattered", 110, 70, Scattered},
        {"beyond the most listed", 300, 250, Beyond},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TCanvas Batched(C.Width, C.Height, clBtnFace);
        Batched.SetExcludedRects({TRect{10, 10, 15, 15}, TRect{60, 30, 90, 45}});
        Batched.SetPixel(2, 2, clRed);  // a change of an earlier look
        Batched.TakeDirtyRects();
        Batched.SetPixel(1, 1, clGreen);  // and one of this look
        TCanvas Single = Batched;

        Batched.SetPixels(C.Writes);
        for (const TPixelWrite& W : C.Writes) Single.SetPixel(W.X, W.Y, W.Color);

        EXPECT_EQ(Snapshot(Batched), Snapshot(Single));
        ASSERT_EQ(Batched.ListedChanges() == nullptr, Single.ListedChanges() == nullptr);
        if (Single.ListedChanges()) {
            EXPECT_EQ(*Batched.ListedChanges(), *Single.ListedChanges());
        }
        EXPECT_EQ(Batched.TakeDirtyRects(), Single.TakeDirtyRects());
    }
}

// Presented pixel by pixel, the changes are forgotten without being taken:
// neither the list nor the tiles come back.
TEST(ChangedPixelsTest, ForgettingTheChangesStartsTheNextLookAfresh) {
    TCanvas Canvas(64, 8, clBtnFace);
    Canvas.TakeDirtyRects();
    Canvas.SetPixel(1, 1, clRed);
    Canvas.SetPixel(40, 6, clRed);
    ASSERT_NE(Canvas.ListedChanges(), nullptr);
    EXPECT_EQ(Canvas.ListedChanges()->size(), 2u);
    EXPECT_TRUE(Canvas.HasDirtyRects());
    Canvas.ForgetChanges();
    EXPECT_FALSE(Canvas.HasDirtyRects());
    ASSERT_NE(Canvas.ListedChanges(), nullptr);
    EXPECT_TRUE(Canvas.ListedChanges()->empty());
    EXPECT_TRUE(Canvas.TakeDirtyRects().empty());

    // The tiles are free to be marked again.
    Canvas.SetPixel(2, 1, clBlue);
    EXPECT_EQ(Canvas.TakeDirtyRects(), (std::vector<TRect>{{0, 1, 32, 2}}));
    // TakeDirtyRects starts the next look too.
    Canvas.SetPixel(3, 3, clBlue);
    Canvas.TakeDirtyRects();
    ASSERT_NE(Canvas.ListedChanges(), nullptr);
    EXPECT_TRUE(Canvas.ListedChanges()->empty());
}

}  // namespace
