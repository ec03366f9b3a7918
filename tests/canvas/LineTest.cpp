// Lines: the end pixel left out, the pen position, 8-connected steps that stay
// nearest to the ideal line, the tie rule, and clipping that keeps exactly the
// pixels of the unclipped line.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Canvas.h"
#include "tests/canvas/CanvasText.h"

namespace {

struct LineCase {
    const char* Name;
    TPoint From, To;
    std::vector<std::string> Expected;
};

void ExpectLinePictures(int Width, int Height, const std::vector<LineCase>& Cases) {
    for (const LineCase& C : Cases) {
        TCanvas Canvas(Width, Height, clBtnFace);
        Canvas.MoveTo(C.From.X, C.From.Y);
        Canvas.LineTo(C.To.X, C.To.Y);
        EXPECT_EQ(Render(Canvas), Picture(C.Expected)) << C.Name;
        EXPECT_EQ(Canvas.PenPos(), C.To) << C.Name;
    }
}

TEST(LineTest, SmallLinesPixelByPixel) {
    ExpectLinePictures(
        6, 4,
        {
            {"shallow, the tie at the half goes towards the start",
             {0, 0},
             {4, 1},
             {"###...", "...#..", "......", "......"}},
            {"the same line reversed", {4, 1}, {0, 0}, {".#....", "..###.", "......", "......"}},
            {"steep", {1, 0}, {2, 4}, {".#....", ".#....", ".#....", "..#..."}},
            {"steep reversed", {2, 4}, {1, 0}, {"......", ".#....", "..#...", "..#..."}},
            {"rising", {0, 3}, {5, 0}, {"......", "...##.", ".##...", "#....."}},
            {"diagonal", {0, 0}, {3, 3}, {"#.....", ".#....", "..#...", "......"}},
            {"diagonal reversed", {5, 3}, {2, 0}, {"......", "...#..", "....#.", ".....#"}},
            {"horizontal reversed", {5, 2}, {1, 2}, {"......", "......", "..####", "......"}},
            {"vertical", {2, 0}, {2, 3}, {"..#...", "..#...", "..#...", "......"}},
            {"one pixel", {3, 1}, {4, 1}, {"......", "...#..", "......", "......"}},
            {"zero length draws nothing", {3, 1}, {3, 1}, {"......", "......", "......", "......"}},
        });
}

TEST(LineTest, HugeCoordinatesAreClippedWithoutWalkingTheWholeLine) {
    const int Big = 2000000000;
    ExpectLinePictures(
        8, 4,
        {
            {"shallow across",
             {-Big, 1},
             {Big, 3},
             {"........", "........", "########", "........"}},
            {"widest range",
             {INT_MIN, 0},
             {INT_MAX, 1},
             {"........", "########", "........", "........"}},
            {"widest range reversed",
             {INT_MAX, 3},
             {INT_MIN, 2},
             {"........", "........", "........", "########"}},
            {"widest diagonal",
             {INT_MIN, INT_MIN},
             {INT_MAX, INT_MAX},
             {"#.......", ".#......", "..#.....", "...#...."}},
            // At row 0 the ideal column is exactly 3.5: the tie goes towards the start.
            {"steep with a tie",
             {2, -Big},
             {5, Big},
             {"...#....", "....#...", "....#...", "....#..."}},
            {"passing above",
             {-Big, -5},
             {Big, -3},
             {"........", "........", "........", "........"}},
            {"to the far right",
             {0, 0},
             {INT_MAX, 0},
             {"########", "........", "........", "........"}},
            {"from the far left, end left out",
             {INT_MIN, 3},
             {5, 3},
             {"........", "........", "........", "#####..."}},
        });
}

// The drawn pixels of a line on a fresh canvas, checked against what any line
// from From to To must be: one pixel per step of the major axis, N =
// max(|dx|, |dy|) in all, the start drawn and the end not, each pixel touching
// the one before at a side or a corner, and each the nearest to the ideal line
// (an exact half towards the start).
void CheckLine(TPoint From, TPoint To) {
    const int Size = 61;
    TCanvas Canvas(Size, Size, clWhite);
    Canvas.MoveTo(From.X, From.Y);
    Canvas.LineTo(To.X, To.Y);

    std::ostringstream Name;
    Name << "line (" << From.X << ", " << From.Y << ") -> (" << To.X << ", " << To.Y << ")";
    SCOPED_TRACE(Name.str());

    const int Dx = To.X - From.X;
    const int Dy = To.Y - From.Y;
    const bool XMajor = std::abs(Dx) >= std::abs(Dy);
    const int N = XMajor ? std::abs(Dx) : std::abs(Dy);
    const int M = XMajor ? std::abs(Dy) : std::abs(Dx);
    const int MajorStep = (XMajor ? Dx : Dy) < 0 ? -1 : 1;
    const int MinorStep = (XMajor ? Dy : Dx) < 0 ? -1 : 1;

    int Drawn = 0;
    for (int Y = 0; Y < Size; ++Y) {
        for (int X = 0; X < Size; ++X) Drawn += Canvas.GetPixel(X, Y) == clBlack ? 1 : 0;
    }
    EXPECT_EQ(Drawn, N);
    if (N == 0) return;
    EXPECT_EQ(Canvas.GetPixel(From.X, From.Y), clBlack);
    EXPECT_EQ(Canvas.GetPixel(To.X, To.Y), clWhite);

    int PreviousOffset = 0;
    for (int i = 0; i < N; ++i) {
        // The one drawn pixel in this column (x-major) or row (y-major).
        const int Major = (XMajor ? From.X : From.Y) + MajorStep * i;
        int Count = 0;
        int Offset = 0;
        for (int Minor = 0; Minor < Size; ++Minor) {
            const int X = XMajor ? Major : Minor;
            const int Y = XMajor ? Minor : Major;
            if (Canvas.GetPixel(X, Y) != clBlack) continue;
            ++Count;
            Offset = (Minor - (XMajor ? From.Y : From.X)) * MinorStep;
        }
        ASSERT_EQ(Count, 1) << "step " << i;
        // Offset is the rounding of i * M / N: 2 * (i * M - N * Offset) lies in
        // (-N, N], the upper end being the tie kept towards the start.
        const int Twice = 2 * (i * M - N * Offset);
        EXPECT_GT(Twice, -N) << "step " << i;
        EXPECT_LE(Twice, N) << "step " << i;
        if (i > 0) {
            EXPECT_GE(Offset - PreviousOffset, 0) << "step " << i;
            EXPECT_LE(Offset - PreviousOffset, 1) << "step " << i;
        }
        PreviousOffset = Offset;
    }
}

TEST(LineTest, AFanOfDirectionsFromTheCentreAndBack) {
    const TPoint Centre{30, 30};
    for (const int R : {25, 6, 1}) {
        for (int t = -R; t <= R; ++t) {
            for (const TPoint End :
                 {TPoint{Centre.X + R, Centre.Y + t}, TPoint{Centre.X - R, Centre.Y + t},
                  TPoint{Centre.X + t, Centre.Y + R}, TPoint{Centre.X + t, Centre.Y - R}}) {
                CheckLine(Centre, End);
                CheckLine(End, Centre);
            }
        }
    }
    CheckLine(Centre, Centre);
}

TEST(LineTest, ClippingKeepsExactlyThePixelsOfTheUnclippedLine) {
    // Each line is drawn on a small surface and, shifted, on a large one that
    // holds all of it; the small surface must match the window of the large.
    const int Small = 20;
    const int Shift = 40;
    const std::vector<int> Coordinates = {-35, -7, -1, 0, 3, 19, 20, 26, 55};
    for (const int X1 : Coordinates) {
        for (const int Y1 : {-13, 0, 8, 33}) {
            for (const int X2 : Coordinates) {
                for (const int Y2 : {-29, -1, 11, 20, 52}) {
                    TCanvas Clipped(Small, Small, clWhite);
                    Clipped.MoveTo(X1, Y1);
                    Clipped.LineTo(X2, Y2);
                    TCanvas Whole(Small + 2 * Shift, Small + 2 * Shift, clWhite);
                    Whole.MoveTo(X1 + Shift, Y1 + Shift);
                    Whole.LineTo(X2 + Shift, Y2 + Shift);
                    int Mismatches = 0;
                    for (int Y = 0; Y < Small; ++Y) {
                        for (int X = 0; X < Small; ++X) {
                            if (Clipped.GetPixel(X, Y) != Whole.GetPixel(X + Shift, Y + Shift))
                                ++Mismatches;
                        }
                    }
                    EXPECT_EQ(Mismatches, 0)
                        << "(" << X1 << ", " << Y1 << ") -> (" << X2 << ", " << Y2 << ")\n"
                        << Render(Clipped);
                }
            }
        }
    }
}

TEST(LineTest, PolylineClosesWithEveryCornerAndUsesThePenColour) {
    TCanvas Canvas(7, 6, clBtnFace);
    Canvas.Pen.Color = clBlue;
    Canvas.MoveTo(1, 1);
    EXPECT_EQ(Render(Canvas),
              Picture({".......", ".......", ".......", ".......", ".......", "......."}));
    EXPECT_EQ(Canvas.PenPos(), (TPoint{1, 1}));
    Canvas.LineTo(5, 1);
    Canvas.LineTo(5, 4);
    Canvas.Pen.Color = clRed;
    Canvas.LineTo(1, 4);
    Canvas.LineTo(1, 1);
    EXPECT_EQ(Canvas.PenPos(), (TPoint{1, 1}));
    EXPECT_EQ(Render(Canvas),
              Picture({".......", ".bbbbb.", ".r...b.", ".r...b.", ".rrrrr.", "......."}));
}

}  // namespace
