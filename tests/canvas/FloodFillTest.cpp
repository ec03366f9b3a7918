// Flood fills: 4-connected spread bounded by the border colour, by one-pixel
// lines, by the client edges and by excluded rectangles; seeds that paint
// nothing; brushes equal to the pixels they paint over.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/Canvas.h"
#include "tests/canvas/CanvasText.h"

namespace {

// A plain breadth-first fill over a copy of the surface, to compare with.
std::vector<std::uint32_t> ReferenceFill(const TCanvas& Canvas, const std::vector<TRect>& Excluded,
                                         TPoint Seed, TColor Border, TColor Brush) {
    const int W = Canvas.ClientWidth();
    const int H = Canvas.ClientHeight();
    std::vector<std::uint32_t> Pixels = Snapshot(Canvas);
    std::vector<bool> Blocked(Pixels.size(), false);
    for (int Y = 0; Y < H; ++Y) {
        for (int X = 0; X < W; ++X) {
            bool Under = false;
            for (const TRect& R : Excluded) {
                Under = Under || (X >= R.Left && X < R.Right && Y >= R.Top && Y < R.Bottom);
            }
            const std::size_t I = static_cast<std::size_t>(Y * W + X);
            Blocked[I] = Under || Pixels[I] == ColorToPixel(Border);
        }
    }
    std::deque<TPoint> Queue;
    const auto Visit = [&](int X, int Y) {
        if (X < 0 || X >= W || Y < 0 || Y >= H) return;
        const std::size_t I = static_cast<std::size_t>(Y * W + X);
        if (Blocked[I]) return;
        Blocked[I] = true;
        Pixels[I] = ColorToPixel(Brush);
        Queue.push_back(TPoint{X, Y});
    };
    Visit(Seed.X, Seed.Y);
    while (!Queue.empty()) {
        const TPoint P = Queue.front();
        Queue.pop_front();
        Visit(P.X - 1, P.Y);
        Visit(P.X + 1, P.Y);
        Visit(P.X, P.Y - 1);
        Visit(P.X, P.Y + 1);
    }
    return Pixels;
}

TEST(FloodFillTest, StopsAtADiagonalLineWithoutLeakingThroughItsCorners) {
    TCanvas Canvas(6, 6, clWhite);
    Canvas.MoveTo(-1, 6);
    Canvas.LineTo(6, -1);
    Canvas.Brush.Color = clRed;
    Canvas.FloodFill(0, 0, clBlack, fsBorder);
    EXPECT_EQ(Render(Canvas),
              Picture({"rrrrr#", "rrrr#w", "rrr#ww", "rr#www", "r#wwww", "#wwwww"}));
}

TEST(FloodFillTest, BoundedByLinesOfEveryKindOfSlope) {
    struct Case {
        TPoint From, To;
        TPoint FarSide;  // a pixel on the other side of the line from (0, 0)
    };
    const int W = 24;
    const int H = 16;
    const std::vector<Case> Cases = {
        {{-3, 5}, {W + 3, 9}, {W - 1, H - 1}},     // shallow, falling
        {{W + 3, 2}, {-3, 12}, {W - 1, H - 1}},    // shallow, reversed
        {{-1, 14}, {W, 1}, {W - 1, H - 1}},        // shallow, rising
        {{3, -2}, {9, H + 2}, {W - 1, 0}},         // steep
        {{12, H + 4}, {5, -3}, {W - 1, H - 1}},    // steep, reversed
        {{-1, H}, {H, -1}, {W - 1, H - 1}},        // diagonal, rising
        {{-2, 3}, {14, 19}, {0, H - 1}},           // diagonal, falling: (0, 0) is above it
        {{W + 2, 1}, {8, H + 2}, {W - 1, H - 1}},  // steep, leaving at the bottom
        {{-5, 7}, {W + 5, 8}, {0, H - 1}},         // nearly flat, one step
    };
    for (const Case& C : Cases) {
        TCanvas Canvas(W, H, clWhite);
        Canvas.MoveTo(C.From.X, C.From.Y);
        Canvas.LineTo(C.To.X, C.To.Y);
        ASSERT_EQ(Canvas.GetPixel(0, 0), clWhite);
        const std::vector<std::uint32_t> Expected =
            ReferenceFill(Canvas, {}, {0, 0}, clBlack, clRed);
        Canvas.Brush.Color = clRed;
        Canvas.FloodFill(0, 0, clBlack, fsBorder);
        EXPECT_EQ(Canvas.GetPixel(C.FarSide.X, C.FarSide.Y), clWhite) << Render(Canvas);
        EXPECT_EQ(Snapshot(Canvas), Expected) << Render(Canvas);
    }
}

TEST(FloodFillTest, AnExcludedRectangleBlocksTheFillAndStaysUntouched) {
    // The wall in column 6 stops at row 3; the excluded rectangle closes the gap.
    const std::vector<TRect> Child = {TRect{5, 3, 8, 6}};
    for (const bool WithChild : {true, false}) {
        TCanvas Canvas(12, 6, clWhite);
        Canvas.MoveTo(6, 0);
        Canvas.LineTo(6, 3);
        if (WithChild) Canvas.SetExcludedRects(Child);
        Canvas.Brush.Color = clRed;
        Canvas.FloodFill(0, 0, clBlack, fsBorder);
        if (WithChild) {
            EXPECT_EQ(Render(Canvas), Picture({"rrrrrr#wwwww", "rrrrrr#wwwww", "rrrrrr#wwwww",
                                               "rrrrrxxxwwww", "rrrrrxxxwwww", "rrrrrxxxwwww"}));
            for (int Y = 3; Y < 6; ++Y) {
                for (int X = 5; X < 8; ++X)
                    EXPECT_EQ(RawPixel(Canvas, X, Y), 0xFFFFFFFFu) << X << "," << Y;
            }
        } else {
            // Without the child the fill goes round the end of the wall.
            EXPECT_EQ(Render(Canvas), Picture({"rrrrrr#rrrrr", "rrrrrr#rrrrr", "rrrrrr#rrrrr",
                                               "rrrrrrrrrrrr", "rrrrrrrrrrrr", "rrrrrrrrrrrr"}));
        }
    }
}

TEST(FloodFillTest, SeedsThatPaintNothing) {
    struct Case {
        const char* Name;
        TPoint Seed;
        TBrushStyle Style;
    };
    const std::vector<Case> Cases = {
        {"on the border colour", {2, 2}, bsSolid},
        {"left of the client area", {-1, 1}, bsSolid},
        {"right of the client area", {8, 1}, bsSolid},
        {"below the client area", {1, 5}, bsSolid},
        {"far outside", {INT_MIN, INT_MAX}, bsSolid},
        {"inside an excluded rectangle", {6, 3}, bsSolid},
        {"clear brush", {0, 0}, bsClear},
    };
    for (const Case& C : Cases) {
        TCanvas Canvas(8, 5, clWhite);
        Canvas.Brush.Color = clBlack;
        Canvas.Rectangle(1, 1, 4, 4);  // a black square around (2, 2)
        Canvas.SetExcludedRects({TRect{5, 2, 8, 5}});
        Canvas.TakeDirtyRects();
        const std::vector<std::uint32_t> Before = Snapshot(Canvas);
        Canvas.Brush.Color = clRed;
        Canvas.Brush.Style = C.Style;
        Canvas.FloodFill(C.Seed.X, C.Seed.Y, clBlack, fsBorder);
        EXPECT_EQ(Snapshot(Canvas), Before) << C.Name << "\n" << Render(Canvas);
        EXPECT_TRUE(Canvas.TakeDirtyRects().empty()) << C.Name;
    }
}

TEST(FloodFillTest, BrushEqualToThePixelsItPaintsOver) {
    // A brush of the area's own colour changes nothing and still ends.
    TCanvas Canvas(6, 5, clWhite);
    Canvas.Brush.Style = bsClear;
    Canvas.Rectangle(0, 0, 6, 5);
    Canvas.Brush.Style = bsSolid;
    Canvas.Brush.Color = clWhite;
    Canvas.FloodFill(2, 2, clBlack, fsBorder);
    EXPECT_EQ(Render(Canvas), Picture({"######", "#wwww#", "#wwww#", "#wwww#", "######"}));

    // A brush of the border colour fills the area and stops at the old border.
    Canvas.SetPixel(3, 2, clBlue);
    Canvas.Brush.Color = clBlack;
    Canvas.FloodFill(1, 1, clBlack, fsBorder);
    EXPECT_EQ(Render(Canvas), Picture({"######", "######", "######", "######", "######"}));
}

TEST(FloodFillTest, SurfaceModeFillsTheConnectedPixelsOfTheGivenColour) {
    TCanvas Canvas(7, 4, clWhite);
    Canvas.Pen.Color = clRed;
    Canvas.Brush.Color = clRed;
    Canvas.Rectangle(0, 0, 3, 3);
    Canvas.SetPixel(3, 1, clRed);  // joined to the square by a side
    Canvas.SetPixel(4, 2, clRed);  // only by a corner: not reached
    Canvas.SetPixel(6, 3, clRed);
    Canvas.Brush.Color = clBlue;
    Canvas.FloodFill(1, 1, clRed, fsSurface);
    EXPECT_EQ(Render(Canvas), Picture({"bbbwwww", "bbbbwww", "bbbwrww", "wwwwwwr"}));
    // A seed not of the given colour paints nothing.
    Canvas.FloodFill(5, 0, clRed, fsSurface);
    EXPECT_EQ(Canvas.GetPixel(5, 0), clWhite);
}

TEST(FloodFillTest, MatchesAPlainFillOnScatteredObstacles) {
    const int W = 40;
    const int H = 30;
    const std::vector<TRect> Children = {TRect{10, 4, 17, 9}, TRect{30, 20, 50, 26}};
    std::uint32_t State = 12345;
    for (int Round = 0; Round < 6; ++Round) {
        TCanvas Canvas(W, H, clWhite);
        // About a third of the pixels black, in a pattern that makes many
        // pockets and overhangs for the scanlines to come back to.
        for (int Y = 0; Y < H; ++Y) {
            for (int X = 0; X < W; ++X) {
                State = State * 1103515245u + 12345u;
                if ((State >> 16) % 100 < 30 + static_cast<std::uint32_t>(Round))
                    Canvas.SetPixel(X, Y, clBlack);
            }
        }
        if (Round % 2 == 1) Canvas.SetExcludedRects(Children);
        const std::vector<TRect> Excluded = Round % 2 == 1 ? Children : std::vector<TRect>{};
        for (const TPoint Seed : {TPoint{0, 0}, TPoint{20, 15}, TPoint{39, 29}, TPoint{5, 25}}) {
            const TColor Brush = (Seed.X % 2 == 0) ? clGreen : clBlue;
            const std::vector<std::uint32_t> Expected =
                ReferenceFill(Canvas, Excluded, Seed, clBlack, Brush);
            Canvas.Brush.Color = Brush;
            Canvas.FloodFill(Seed.X, Seed.Y, clBlack, fsBorder);
            EXPECT_EQ(Snapshot(Canvas), Expected)
                << "round " << Round << " seed " << Seed.X << "," << Seed.Y << "\n"
                << Render(Canvas);
        }
    }
}

TEST(FloodFillTest, FillsAFullSizeSerpentine) {
    // Walls every 8 columns with the gap alternately at the bottom and at the
    // top: the whole free area is one winding corridor.
    const int W = 3840;
    const int H = 2160;
    TCanvas Canvas(W, H, clWhite);
    int Walls = 0;
    for (int X = 7; X < W; X += 8, ++Walls) {
        if (Walls % 2 == 0) {
            Canvas.MoveTo(X, 0);
            Canvas.LineTo(X, H - 1);
        } else {
            Canvas.MoveTo(X, H);
            Canvas.LineTo(X, 0);
        }
    }
    Canvas.Brush.Color = clYellow;
    Canvas.FloodFill(0, 0, clBlack, fsBorder);
    const std::uint32_t Black = ColorToPixel(clBlack);
    const std::uint32_t Yellow = ColorToPixel(clYellow);
    std::size_t Other = 0;
    std::size_t Filled = 0;
    for (const std::uint32_t P : Snapshot(Canvas)) {
        Filled += P == Yellow ? 1 : 0;
        Other += P != Yellow && P != Black ? 1 : 0;
    }
    EXPECT_EQ(Other, 0u);
    EXPECT_EQ(Filled, static_cast<std::size_t>(W) * H - static_cast<std::size_t>(Walls) * (H - 1));
}

}  // namespace
