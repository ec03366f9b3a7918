// Dirty rectangles for presentation: every changed pixel covered, in tiles 32
// pixels wide and one row high, neighbouring tiles merged, nothing reported for writes that change
// nothing, and a cost that follows what changed rather than the surface size.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "platform/Canvas.h"
#include "tests/canvas/CanvasText.h"

void PrintTo(const TRect& R, std::ostream* Os) {
    *Os << "{" << R.Left << ", " << R.Top << ", " << R.Right << ", " << R.Bottom << "}";
}

namespace {

bool Covers(const std::vector<TRect>& Rects, int X, int Y) {
    for (const TRect& R : Rects) {
        if (X >= R.Left && X < R.Right && Y >= R.Top && Y < R.Bottom) return true;
    }
    return false;
}

// Every pixel that differs between the two snapshots lies in one of the
// rectangles, which stay on the surface and do not overlap.
void ExpectCoversChanges(const TCanvas& Canvas, const std::vector<std::uint32_t>& Before,
                         const std::vector<TRect>& Rects) {
    const int W = Canvas.ClientWidth();
    const std::vector<std::uint32_t> After = Snapshot(Canvas);
    ASSERT_EQ(Before.size(), After.size());
    for (std::size_t I = 0; I < After.size(); ++I) {
        if (Before[I] == After[I]) continue;
        const int X = static_cast<int>(I) % W;
        const int Y = static_cast<int>(I) / W;
        EXPECT_TRUE(Covers(Rects, X, Y)) << "changed pixel " << X << "," << Y << " not covered";
    }
    for (std::size_t I = 0; I < Rects.size(); ++I) {
        const TRect& R = Rects[I];
        EXPECT_TRUE(R.Left >= 0 && R.Top >= 0 && R.Left < R.Right && R.Top < R.Bottom &&
                    R.Right <= W && R.Bottom <= Canvas.ClientHeight());
        for (std::size_t J = I + 1; J < Rects.size(); ++J) {
            const TRect& S = Rects[J];
            const bool Overlap =
                R.Left < S.Right && S.Left < R.Right && R.Top < S.Bottom && S.Top < R.Bottom;
            EXPECT_FALSE(Overlap);
        }
    }
}

TEST(DirtyTest, ANewCanvasIsReportedOnceAsAWhole) {
    TCanvas Canvas(40, 20, clBtnFace);
    EXPECT_EQ(Canvas.TakeDirtyRects(), (std::vector<TRect>{{0, 0, 40, 20}}));
    EXPECT_TRUE(Canvas.TakeDirtyRects().empty());
    TCanvas Empty;
    EXPECT_TRUE(Empty.TakeDirtyRects().empty());
}

TEST(DirtyTest, PixelsMarkTheirTilesAndNeighboursMerge) {
    struct Case {
        const char* Name;
        std::vector<TPoint> Pixels;
        std::vector<TRect> Expected;
    };
    const std::vector<Case> Cases = {
        {"one pixel", {{5, 5}}, {{0, 5, 32, 6}}},
        {"last pixel of a tile", {{31, 5}}, {{0, 5, 32, 6}}},
        {"first pixel of the next tile", {{32, 0}}, {{32, 0, 64, 1}}},
        {"partial tile at the corner", {{99, 35}}, {{96, 35, 100, 36}}},
        {"same tile twice", {{1, 1}, {30, 1}}, {{0, 1, 32, 2}}},
        {"a row of tiles", {{33, 1}, {1, 1}, {70, 1}}, {{0, 1, 96, 2}}},
        {"a gap in the row", {{1, 1}, {65, 1}}, {{0, 1, 32, 2}, {64, 1, 96, 2}}},
        {"a column of tiles", {{1, 1}, {1, 2}, {2, 3}}, {{0, 1, 32, 4}}},
        {"columns that differ", {{1, 1}, {33, 2}}, {{0, 1, 32, 2}, {32, 2, 64, 3}}},
        {"the right edge does not wrap", {{99, 1}, {1, 2}}, {{96, 1, 100, 2}, {0, 2, 32, 3}}},
        {"a block", {{1, 1}, {33, 1}, {1, 2}, {33, 2}}, {{0, 1, 64, 3}}},
    };
    for (const Case& C : Cases) {
        TCanvas Canvas(100, 36, clBtnFace);
        Canvas.TakeDirtyRects();
        for (const TPoint P : C.Pixels) Canvas.SetPixel(P.X, P.Y, clRed);
        EXPECT_EQ(Canvas.TakeDirtyRects(), C.Expected) << C.Name;
        EXPECT_TRUE(Canvas.TakeDirtyRects().empty()) << C.Name;
    }
}

TEST(DirtyTest, WritesThatChangeNothingVisibleReportNothing) {
    TCanvas Canvas(40, 40, clWhite);
    Canvas.SetExcludedRects({TRect{0, 0, 20, 20}});
    Canvas.TakeDirtyRects();
    Canvas.SetPixel(30, 30, clWhite);  // the colour it already has
    Canvas.SetPixel(-1, 5, clRed);     // outside
    Canvas.SetPixel(40, 5, clRed);
    Canvas.SetPixel(5, 5, clRed);  // under the excluded rectangle
    Canvas.Rectangle(2, 2, 18, 18);
    Canvas.MoveTo(0, 0);
    Canvas.LineTo(19, 19);
    Canvas.Rectangle(-10, -10, -1, 50);
    Canvas.SetExcludedRects({});  // changing the clip draws nothing itself
    EXPECT_TRUE(Canvas.TakeDirtyRects().empty());
}

TEST(DirtyTest, PrimitivesReportTheTilesTheyCover) {
    TCanvas Canvas(100, 100, clBtnFace);
    Canvas.TakeDirtyRects();
    Canvas.Rectangle(20, 20, 60, 50);
    EXPECT_EQ(Canvas.TakeDirtyRects(), (std::vector<TRect>{{0, 20, 64, 50}}));

    Canvas.MoveTo(0, 40);
    Canvas.LineTo(40, 40);
    EXPECT_EQ(Canvas.TakeDirtyRects(), (std::vector<TRect>{{0, 40, 64, 41}}));

    Canvas.Brush.Color = clRed;
    // The inside of the rectangle; on row 40 the line keeps the fill out of
    // the first tile.
    Canvas.FloodFill(30, 30, clBlack, fsBorder);
    EXPECT_EQ(Canvas.TakeDirtyRects(),
              (std::vector<TRect>{{0, 21, 64, 40}, {32, 40, 64, 41}, {0, 41, 64, 49}}));
}

TEST(DirtyTest, ScatteredPixelsOnALargeSurfaceReportOnlyTheirTiles) {
    TCanvas Canvas(3840, 2160, clBtnFace);
    Canvas.TakeDirtyRects();
    const std::vector<std::uint32_t> Before = Snapshot(Canvas);
    std::uint32_t State = 7;
    const int Count = 60;
    for (int i = 0; i < Count; ++i) {
        State = State * 1664525u + 1013904223u;
        const int X = static_cast<int>((State >> 8) % 3840u);
        State = State * 1664525u + 1013904223u;
        const int Y = static_cast<int>((State >> 8) % 2160u);
        Canvas.SetPixel(X, Y, clBlue);
    }
    const std::vector<TRect> Rects = Canvas.TakeDirtyRects();
    EXPECT_LE(Rects.size(), static_cast<std::size_t>(Count));
    long long Area = 0;
    for (const TRect& R : Rects) {
        Area += static_cast<long long>(R.Right - R.Left) * (R.Bottom - R.Top);
    }
    EXPECT_LE(Area, Count * 32LL);
    ExpectCoversChanges(Canvas, Before, Rects);
}

TEST(DirtyTest, CoversEveryChangeOfAMixOfOperations) {
    TCanvas Canvas(100, 70, clBtnFace);
    Canvas.SetExcludedRects({TRect{40, 10, 57, 25}});
    Canvas.TakeDirtyRects();
    std::vector<std::uint32_t> Before = Snapshot(Canvas);

    Canvas.Rectangle(5, 5, 95, 65);
    Canvas.MoveTo(30, 65);
    Canvas.LineTo(60, 5);
    Canvas.MoveTo(5, 30);
    Canvas.LineTo(70, 40);
    Canvas.Brush.Color = clGreen;
    Canvas.FloodFill(10, 60, clBlack, fsBorder);
    Canvas.SetPixel(99, 69, clRed);
    Canvas.SetPixel(0, 35, clRed);
    ExpectCoversChanges(Canvas, Before, Canvas.TakeDirtyRects());

    Before = Snapshot(Canvas);
    Canvas.SetEraseColor(clWhite);
    Canvas.EraseAll();
    ExpectCoversChanges(Canvas, Before, Canvas.TakeDirtyRects());
}

TEST(DirtyTest, ResizingReportsTheNewStripsAndKeepsPendingTiles) {
    TCanvas Canvas(40, 20, clBtnFace);
    Canvas.TakeDirtyRects();

    Canvas.SetClientSize(50, 40);
    const std::vector<TRect> Grown = Canvas.TakeDirtyRects();
    for (int Y = 0; Y < 40; ++Y) {
        for (int X = 0; X < 50; ++X) {
            if (X < 40 && Y < 20) continue;
            EXPECT_TRUE(Covers(Grown, X, Y)) << X << "," << Y;
        }
    }
    EXPECT_FALSE(Covers(Grown, 0, 0));

    // A pixel still pending when the surface shrinks stays reported; one that
    // falls outside is not; shrinking itself reports nothing.
    Canvas.SetPixel(3, 3, clRed);
    Canvas.SetPixel(45, 35, clRed);
    Canvas.SetClientSize(30, 10);
    EXPECT_EQ(Canvas.TakeDirtyRects(), (std::vector<TRect>{{0, 3, 30, 4}}));
    Canvas.SetClientSize(30, 10);
    EXPECT_TRUE(Canvas.TakeDirtyRects().empty());
}

}  // namespace

// The pixels under the excluded rectangles: drawing never changes them, so
// only an erase, a new size or new rectangles report them as possibly
// changed, each once.
TEST(DirtyTest, OnlyEraseResizeAndNewExclusionsReportThePixelsUnderExcludedRects) {
    TCanvas Canvas(200, 100, clBtnFace);
    Canvas.SetExcludedRects({TRect{50, 20, 120, 45}});
    EXPECT_TRUE(Canvas.TakeExcludedChanged());
    EXPECT_FALSE(Canvas.TakeExcludedChanged());

    // Drawing all over them, up to their edges and through them.
    Canvas.Brush.Color = clRed;
    Canvas.Brush.Style = bsSolid;
    Canvas.Pen.Color = clBlue;
    Canvas.Rectangle(0, 0, 200, 100);
    Canvas.MoveTo(0, 0);
    Canvas.LineTo(199, 99);
    for (int X = 49; X <= 120; ++X) Canvas.SetPixel(X, 30, clGreen);
    Canvas.FloodFill(10, 10, clRed, fsSurface);
    EXPECT_FALSE(Canvas.TakeExcludedChanged());
    EXPECT_EQ(Canvas.Bits()[30 * Canvas.Stride() + 60], ColorToPixel(clBtnFace));

    Canvas.EraseAll();
    EXPECT_TRUE(Canvas.TakeExcludedChanged());
    EXPECT_FALSE(Canvas.TakeExcludedChanged());
    Canvas.SetClientSize(200, 100);  // the same size: nothing new
    EXPECT_FALSE(Canvas.TakeExcludedChanged());
    Canvas.SetClientSize(220, 90);
    EXPECT_TRUE(Canvas.TakeExcludedChanged());
    Canvas.SetExcludedRects({TRect{60, 20, 130, 45}});
    EXPECT_TRUE(Canvas.TakeExcludedChanged());
    EXPECT_FALSE(Canvas.TakeExcludedChanged());
}
