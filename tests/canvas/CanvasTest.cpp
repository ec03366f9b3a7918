// Colours, rectangles, single pixels, clipping and the surface's erase rules.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Canvas.h"
#include "tests/canvas/CanvasText.h"

namespace {

// Each pair is checked in both directions, so the two conversions have to be exact inverses for
// plain colours.
TEST(ColorTest, PlainColoursBecomeOpaqueRgbPixelsAndBack) {
    struct Case {
        TColor Color;
        std::uint32_t Pixel;
    };
    // A TColor keeps red in its lowest byte while a pixel keeps blue there, so the outer bytes
    // swap and the alpha byte becomes FF: 0x00123456 has red 56, green 34 and blue 12, which gives
    // 0xFF563412.
    const std::vector<Case> Cases = {
        {clBlack, 0xFF000000u},     {clRed, 0xFFFF0000u},    {clGreen, 0xFF008000u},
        {clBlue, 0xFF0000FFu},      {clYellow, 0xFFFFFF00u}, {clWhite, 0xFFFFFFFFu},
        {0x00123456u, 0xFF563412u},
    };
    for (const Case& C : Cases) {
        EXPECT_EQ(ColorToPixel(C.Color), C.Pixel) << std::hex << C.Color;
        EXPECT_EQ(PixelToColor(C.Pixel), C.Color) << std::hex << C.Pixel;
    }
    // A top byte other than the system marker is ignored.
    EXPECT_EQ(ColorToPixel(0x02123456u), 0xFF563412u);
}

// The system colour table is shared by all canvases in the process, so a changed entry would leak
// into later tests that expect 0xFFF0F0F0 for the button face. The fixture saves the entry and
// puts it back, even when an assertion fails.
class SystemColorTest : public ::testing::Test {
protected:
    void SetUp() override { Saved = ColorToPixel(clBtnFace); }
    // The low byte of a system colour is its index in the table.
    void TearDown() override { SetSystemColor(clBtnFace & 0xFF, Saved); }
    std::uint32_t Saved = 0;
};

TEST_F(SystemColorTest, DefaultsAndResolutionAtDrawTime) {
    EXPECT_EQ(ColorToPixel(clBtnFace), 0xFFF0F0F0u);
    EXPECT_EQ(ColorToPixel(clWindowText), 0xFF000000u);

    TCanvas Canvas(4, 2, clWhite);
    // Pen and brush hold the symbolic colour, not its current value, so the second rectangle below
    // picks up the new table entry without being assigned again.
    Canvas.Brush.Color = clBtnFace;
    Canvas.Pen.Color = clBtnFace;
    // A 2 by 2 rectangle is all outline, so the pixels checked below come from the pen.
    Canvas.Rectangle(0, 0, 2, 2);
    SetSystemColor(clBtnFace & 0xFF, 0x00123456u);  // the canvas makes it opaque
    EXPECT_EQ(ColorToPixel(clBtnFace), 0xFF123456u);
    Canvas.Rectangle(2, 0, 4, 2);
    // Pixels drawn earlier keep the colour they were drawn with.
    EXPECT_EQ(RawPixel(Canvas, 0, 0), 0xFFF0F0F0u);
    EXPECT_EQ(RawPixel(Canvas, 3, 1), 0xFF123456u);
    // Indices outside the table are ignored.
    SetSystemColor(-1, 0);
    // 256 is the first index past the end, as -1 is the last before the start; neither may disturb
    // the existing entry.
    SetSystemColor(256, 0);
    EXPECT_EQ(ColorToPixel(clBtnFace), 0xFF123456u);
}

TEST(CanvasTest, StartsErasedWithABlackPenAndASolidWhiteBrush) {
    TCanvas Canvas(5, 3, clBtnFace);
    EXPECT_EQ(Canvas.ClientWidth(), 5);
    EXPECT_EQ(Canvas.ClientHeight(), 3);
    // Rows may be padded, so raw access has to step by Stride() and not by the width.
    EXPECT_GE(Canvas.Stride(), 5);
    EXPECT_EQ(Render(Canvas), Picture({".....", ".....", "....."}));
    EXPECT_EQ(RawPixel(Canvas, 4, 2), 0xFFF0F0F0u);
    EXPECT_EQ(Canvas.Pen.Color, clBlack);
    EXPECT_EQ(Canvas.Pen.Width, 1);
    EXPECT_EQ(Canvas.Pen.Style, psSolid);
    EXPECT_EQ(Canvas.Brush.Style, bsSolid);
    EXPECT_EQ(Canvas.PenPos(), (TPoint{0, 0}));

    // With no size at all, even (0, 0) lies outside, and GetPixel answers with 0xFFFFFFFF, a value
    // distinct from clWhite.
    const TCanvas Empty;
    EXPECT_EQ(Empty.ClientWidth(), 0);
    EXPECT_EQ(Empty.GetPixel(0, 0), 0xFFFFFFFFu);
}

TEST(RectangleTest, EdgesInclusiveLeftTopExclusiveRightBottomAndClipped) {
    struct Case {
        const char* Name;
        // Only a carrier for the four arguments: the corners may be swapped or empty, and
        // Rectangle has to sort that out.
        TRect R;  // the arguments X1, Y1, X2, Y2
        std::vector<std::string> Expected;
    };
    // clang-format off
    const std::vector<Case> Cases = {
        {"ordinary", {1, 1, 6, 5},
         {"........", ".#####..", ".#www#..", ".#www#..", ".#####..", "........"}},
        {"swapped ends", {6, 5, 1, 1},
         {"........", ".#####..", ".#www#..", ".#www#..", ".#####..", "........"}},
        {"width 2", {2, 1, 4, 5},
         {"........", "..##....", "..##....", "..##....", "..##....", "........"}},
        {"width 1", {3, 1, 4, 4},
         {"........", "...#....", "...#....", "...#....", "........", "........"}},
        {"height 1", {1, 2, 5, 3},
         {"........", "........", ".####...", "........", "........", "........"}},
        {"width 0", {3, 1, 3, 5},
         {"........", "........", "........", "........", "........", "........"}},
        {"height 0", {1, 2, 6, 2},
         {"........", "........", "........", "........", "........", "........"}},
        {"3 by 3", {0, 0, 3, 3},
         {"###.....", "#w#.....", "###.....", "........", "........", "........"}},
        {"past the left and top", {-3, -2, 3, 3},
         {"ww#.....", "ww#.....", "###.....", "........", "........", "........"}},
        {"past the right and bottom", {5, 3, 20, 20},
         {"........", "........", "........", ".....###", ".....#ww", ".....#ww"}},
        {"larger than the surface", {0, 0, 24, 45},
         {"########", "#wwwwwww", "#wwwwwww", "#wwwwwww", "#wwwwwww", "#wwwwwww"}},
        {"entirely outside", {8, 0, 12, 6},
         {"........", "........", "........", "........", "........", "........"}},
        {"extreme coordinates", {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
         {"wwwwwwww", "wwwwwwww", "wwwwwwww", "wwwwwwww", "wwwwwwww", "wwwwwwww"}},
    };
    // clang-format on
    for (const Case& C : Cases) {
        // A fresh canvas for each case keeps earlier drawing out of the picture; its default pen
        // and brush give '#' and 'w'.
        TCanvas Canvas(8, 6, clBtnFace);
        // {1, 1, 6, 5} covers columns 1 to 5 and rows 1 to 4, leaving columns 2 to 4 of rows 2 and
        // 3 for the brush. With the extreme coordinates the width does not fit in an int and the
        // outline lies off the surface, so only the fill shows.
        Canvas.Rectangle(C.R.Left, C.R.Top, C.R.Right, C.R.Bottom);
        EXPECT_EQ(Render(Canvas), Picture(C.Expected)) << C.Name;
    }
}

TEST(RectangleTest, ClearBrushDrawsOnlyTheOutlineAndColoursComeFromPenAndBrush) {
    TCanvas Canvas(6, 5, clBtnFace);
    Canvas.Pen.Color = clRed;
    Canvas.Brush.Color = clYellow;
    Canvas.Rectangle(0, 0, 6, 5);
    Canvas.Pen.Color = clBlue;
    Canvas.Brush.Style = bsClear;
    // This outline covers columns 1 to 4 and rows 1 to 4, so it overwrites part of the red bottom
    // edge, while the yellow inside it survives because a clear brush fills nothing.
    Canvas.Rectangle(1, 1, 5, 5);
    EXPECT_EQ(Render(Canvas), Picture({"rrrrrr", "rbbbbr", "rbyybr", "rbyybr", "rbbbbr"}));
}

TEST(PixelTest, SetAndGetInsideAndOutsideTheVisibleArea) {
    TCanvas Canvas(6, 4, clBtnFace);
    Canvas.SetExcludedRects({TRect{3, 1, 5, 3}});
    // Three visible points, one just past each side, two opposite corners of the excluded
    // rectangle, and one extreme point.
    const std::vector<TPoint> Points = {{0, 0}, {5, 3}, {2, 2}, {-1, 0}, {0, -1},
                                        {6, 0}, {0, 4}, {3, 1}, {4, 2},  {INT_MIN, INT_MAX}};
    for (const TPoint P : Points) Canvas.SetPixel(P.X, P.Y, clRed);
    EXPECT_EQ(Render(Canvas), Picture({"r.....", "...xx.", "..rxx.", ".....r"}));
    EXPECT_EQ(Canvas.GetPixel(0, 0), clRed);
    EXPECT_EQ(Canvas.GetPixel(-1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(Canvas.GetPixel(6, 0), 0xFFFFFFFFu);
    EXPECT_EQ(Canvas.GetPixel(0, 4), 0xFFFFFFFFu);
    EXPECT_EQ(Canvas.GetPixel(INT_MAX, INT_MIN), 0xFFFFFFFFu);
    // Under the excluded rectangle the surface was not written.
    EXPECT_EQ(RawPixel(Canvas, 3, 1), 0xFFF0F0F0u);
    EXPECT_EQ(RawPixel(Canvas, 4, 2), 0xFFF0F0F0u);
}

TEST(ExcludedRectTest, NothingIsDrawnUnderChildRectangles) {
    TCanvas Canvas(10, 6, clBtnFace);
    // One rectangle partly off the surface, one empty and one given backwards
    // (both ignored).
    Canvas.SetExcludedRects(
        {TRect{2, 1, 5, 3}, TRect{8, -2, 12, 2}, TRect{0, 0, 0, 5}, TRect{6, 5, 4, 3}});
    // Unlike Rectangle, the exclusion list does not swap backwards corners: {6, 5, 4, 3} would
    // otherwise hide columns 4 and 5 of rows 3 and 4.
    Canvas.Rectangle(0, 0, 10, 6);
    Canvas.MoveTo(0, 4);
    Canvas.LineTo(10, 4);
    EXPECT_EQ(Render(Canvas), Picture({"########xx", "#wxxxwwwxx", "#wxxxwwww#", "#wwwwwwww#",
                                       "##########", "##########"}));
    const std::vector<std::uint32_t> Pixels = Snapshot(Canvas);
    for (int Y = 0; Y < 6; ++Y) {
        for (int X = 0; X < 10; ++X) {
            const bool Under = (X >= 2 && X < 5 && Y >= 1 && Y < 3) || (X >= 8 && Y < 2);
            if (!Under) continue;
            // Snapshot drops the row padding, so the index uses the width 10 and not the stride.
            EXPECT_EQ(Pixels[static_cast<std::size_t>(Y * 10 + X)], 0xFFF0F0F0u) << X << "," << Y;
        }
    }
    // Clearing the list makes the whole surface drawable again.
    Canvas.SetExcludedRects({});
    Canvas.SetPixel(3, 1, clRed);
    EXPECT_EQ(Canvas.GetPixel(3, 1), clRed);
    // Lifting the exclusion repaints nothing, so this pixel still has its first erase colour.
    EXPECT_EQ(Canvas.GetPixel(2, 1), PixelToColor(0xFFF0F0F0u));
}

TEST(SurfaceTest, EnlargingErasesOnlyTheNewStripsAndShrinkingLosesPixels) {
    TCanvas Canvas(4, 3, clBtnFace);
    Canvas.Brush.Color = clRed;
    Canvas.Pen.Color = clRed;
    Canvas.Rectangle(0, 0, 4, 3);
    // Setting the erase colour leaves existing pixels alone; it applies to the strips added next,
    // columns 4 and 5 and row 3.
    Canvas.SetEraseColor(clWhite);

    Canvas.SetClientSize(6, 4);
    EXPECT_EQ(Render(Canvas), Picture({"rrrrww", "rrrrww", "rrrrww", "wwwwww"}));

    Canvas.SetEraseColor(clBtnFace);
    Canvas.SetClientSize(2, 2);  // shrinking erases nothing that stays
    EXPECT_EQ(Render(Canvas), Picture({"rr", "rr"}));
    Canvas.SetClientSize(3, 3);  // what fell outside comes back erased
    EXPECT_EQ(Render(Canvas), Picture({"rr.", "rr.", "..."}));

    Canvas.SetClientSize(3, 1);  // one side shrinks, the other grows
    // Row 1 was cut off by the previous call, so it returns erased although its first pixel was
    // once red.
    Canvas.SetClientSize(1, 2);
    EXPECT_EQ(Render(Canvas), Picture({"r", "."}));
    EXPECT_GE(Canvas.Stride(), Canvas.ClientWidth());

    Canvas.SetClientSize(-5, 7);  // a negative side counts as 0
    EXPECT_EQ(Canvas.ClientWidth(), 0);
    EXPECT_EQ(Canvas.ClientHeight(), 7);
    // With width 0 no column exists, so this write has to be dropped despite the height of 7.
    Canvas.SetPixel(0, 0, clRed);
    EXPECT_EQ(Canvas.GetPixel(0, 0), 0xFFFFFFFFu);
}

TEST(SurfaceTest, EraseAllUsesTheCurrentEraseColourEverywhere) {
    TCanvas Canvas(3, 2, clBtnFace);
    Canvas.SetExcludedRects({TRect{1, 0, 2, 1}});
    // The excluded pixel (1, 0) keeps the old erase colour here, so the last check can only pass
    // if EraseAll ignores the exclusion.
    Canvas.Rectangle(0, 0, 3, 2);
    Canvas.SetEraseColor(clYellow);
    Canvas.EraseAll();
    EXPECT_EQ(Render(Canvas), Picture({"yxy", "yyy"}));
    // The erase reaches under child rectangles too.
    EXPECT_EQ(RawPixel(Canvas, 1, 0), ColorToPixel(clYellow));
}

}  // namespace
