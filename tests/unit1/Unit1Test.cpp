// The main window's handlers on the real TForm1, checked through the pixels
// of its canvas. No event loop runs here, so no timer tick interferes: every
// sample is painted by calling Timer1Timer directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Unit1.h"
#include "geometry/Geometry.h"
#include "platform/Runtime.h"
#include "regions/Regions.h"

namespace {

using Pixel = std::pair<int, int>;

class Form1Test : public ::testing::Test {
protected:
    void SetUp() override {
        RandSeed = 0;
        Application->CreateForm(Form1);
        Canvas = Form1->Canvas();
    }
    void TearDown() override {
        delete Form1;
        Form1 = nullptr;
    }

    // The surface itself, under the buttons too, where the canvas reads nothing.
    TColor At(int X, int Y) const {
        if (X < 0 || Y < 0 || X >= Canvas->ClientWidth() || Y >= Canvas->ClientHeight())
            return 0xFFFFFFFF;
        return PixelToColor(Canvas->Bits()[static_cast<std::size_t>(Y) * Canvas->Stride() + X]);
    }
    static TColor Face() { return PixelToColor(ColorToPixel(clBtnFace)); }

    std::vector<TColor> Snapshot() const {
        std::vector<TColor> Pixels;
        for (int Y = 0; Y < Canvas->ClientHeight(); ++Y)
            for (int X = 0; X < Canvas->ClientWidth(); ++X) Pixels.push_back(At(X, Y));
        return Pixels;
    }

    std::set<Pixel> ChangedSince(const std::vector<TColor>& Before) const {
        std::set<Pixel> Changed;
        const int W = Canvas->ClientWidth();
        for (int Y = 0; Y < Canvas->ClientHeight(); ++Y)
            for (int X = 0; X < W; ++X)
                if (At(X, Y) != Before[static_cast<std::size_t>(Y * W + X)]) Changed.insert({X, Y});
        return Changed;
    }

    // True when, in every column from X0 to X1, a pixel of the given colour
    // lies within one pixel of the straight line from (Ax, Ay) to (Bx, By).
    bool LineDrawnIn(TColor Color, double Ax, double Ay, double Bx, double By, int X0,
                     int X1) const {
        for (int X = X0; X <= X1; ++X) {
            const double Y = Ay + (X - Ax) * (By - Ay) / (Bx - Ax);
            bool Found = false;
            for (int Row = static_cast<int>(std::floor(Y)) - 1;
                 Row <= static_cast<int>(std::ceil(Y)) + 1; ++Row)
                Found = Found || At(X, Row) == Color;
            if (!Found) return false;
        }
        return true;
    }

    bool InsideButton(int X, int Y) const {
        for (const TButton* B : {Form1->Button1, Form1->Button2}) {
            const TRect R = B->BoundsRect();
            if (X >= R.Left && X < R.Right && Y >= R.Top && Y < R.Bottom) return true;
        }
        return false;
    }

    TCanvas* Canvas = nullptr;
};

// The colour the regions give a point: the highest-numbered region that
// contains it, or nothing.
bool ExpectedColor(const std::vector<TQuad>& Table, int X, int Y, TColor& Color) {
    bool Inside = false;
    for (const TQuad& Q : Table)
        if (PointInQuad(Q.P0, Q.P1, Q.P2, Q.P3, TPoint{X, Y})) {
            Color = Q.Color;
            Inside = true;
        }
    return Inside;
}

class FirstPress : public Form1Test, public ::testing::WithParamInterface<int> {};

// The frame's outline along the right and bottom of the inner rectangle and the
// dividers' stretches beyond the crossing points belong to no region outline,
// so they show the frame's pen colour in both variants.
TEST_P(FirstPress, DrawsTheFrameAndDividersInBlack) {
    (GetParam() == 1 ? Form1->Button1 : Form1->Button2)->Click();

    EXPECT_EQ(At(819, 100), clBlack);  // inner rectangle, right side (column w - 1)
    EXPECT_EQ(At(819, 450), clBlack);
    EXPECT_EQ(At(100, 564), clBlack);  // bottom side (row h - 1)
    EXPECT_EQ(At(600, 564), clBlack);
    EXPECT_TRUE(LineDrawnIn(clBlack, 25, 188, 410, 376, 380, 408));   // left divider beyond X1
    EXPECT_TRUE(LineDrawnIn(clBlack, 820, 376, 410, 188, 412, 450));  // right divider beyond X2
    EXPECT_EQ(At(30, 598), Face());                                   // the window-sized background
    EXPECT_EQ(At(840, 300), Face());
}

INSTANTIATE_TEST_SUITE_P(EitherButton, FirstPress, ::testing::Values(1, 2));

TEST_F(Form1Test, OldVariantFillsTheFourAreas) {
    const std::vector<TColor> Before = Snapshot();
    Form1->Button1->Click();

    EXPECT_EQ(At(26, 26), clRed);
    EXPECT_EQ(At(100, 100), clRed);
    EXPECT_EQ(At(26, 560), clGreen);
    EXPECT_EQ(At(100, 500), clGreen);
    EXPECT_EQ(At(795, 560), clBlue);
    EXPECT_EQ(At(700, 500), clBlue);
    EXPECT_EQ(At(795, 26), clYellow);
    EXPECT_EQ(At(700, 150), clYellow);
    EXPECT_EQ(At(25, 100), clBlack);  // the fills stop at the black outline
    EXPECT_EQ(At(819, 300), clBlack);
    EXPECT_TRUE(LineDrawnIn(clBlack, 273, 565, 546, 25, 280, 515));  // the long divider

    // The left divider's stretch beyond X1 runs through the blue area, the
    // right divider's stretch beyond X2 through the red one, still black.
    EXPECT_TRUE(LineDrawnIn(clBlack, 25, 188, 410, 376, 380, 408));
    EXPECT_EQ(At(395, 362), clBlue);
    EXPECT_EQ(At(395, 375), clBlue);
    EXPECT_TRUE(LineDrawnIn(clBlack, 820, 376, 410, 188, 412, 450));
    EXPECT_EQ(At(430, 191), clRed);
    EXPECT_EQ(At(430, 203), clRed);

    // Nothing drawn covers the buttons.
    for (int Y = 0; Y < 601; ++Y)
        for (int X = 0; X < 854; ++X)
            if (InsideButton(X, Y)) {
                ASSERT_EQ(At(X, Y), Before[static_cast<std::size_t>(Y * 854 + X)]);
            }
}

// At other window sizes the old variant fills the same four areas of that
// size's layout: the middle of each region of the table built for the size
// gets the area's colour (the top-right one yellow).
class OldVariantAtSize : public Form1Test,
                         public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(OldVariantAtSize, FillsTheFourAreasOfThatLayout) {
    const auto [W, H] = GetParam();
    Form1->SetBounds(Form1->Left(), Form1->Top(), W, H);
    Form1->Button1->Click();

    BuildRegions(W, H);
    const TColor Fill[4] = {clRed, clGreen, clYellow, clBlue};
    for (std::int32_t i = 0; i < QuadCount; ++i) {
        const TQuad& Q = Quads[static_cast<std::size_t>(i)];
        const int X = (Q.P0.X + Q.P1.X + Q.P2.X + Q.P3.X) / 4;
        const int Y = (Q.P0.Y + Q.P1.Y + Q.P2.Y + Q.P3.Y) / 4;
        ASSERT_FALSE(InsideButton(X, Y));
        EXPECT_EQ(At(X, Y), Fill[i]) << "region " << i << " at " << X << "," << Y;
    }
    const TLayout L = LayoutFor(W, H);
    EXPECT_EQ(At(L.w - 1, L.h / 2), clBlack);  // the inner rectangle's right side
    EXPECT_EQ(At(L.w, L.h / 2), Face());       // and the margin beyond it
    EXPECT_EQ(At(L.w / 2, L.h), Face());
}

INSTANTIATE_TEST_SUITE_P(Sizes, OldVariantAtSize,
                         ::testing::Values(std::pair{876, 640}, std::pair{1000, 700},
                                           std::pair{1200, 900}, std::pair{1920, 1080}));

TEST_F(Form1Test, NewVariantOutlinesEachRegionInItsColour) {
    Form1->Button2->Click();

    // Lattice points of the side shared by regions 0 and 1: the later, green.
    for (const Pixel& P : {Pixel{113, 231}, {201, 274}, {289, 317}})
        EXPECT_EQ(At(P.first, P.second), clGreen) << P.first << "," << P.second;
    // Of the side shared by regions 2 and 3: blue.
    for (const Pixel& P : {Pixel{515, 236}, {576, 264}, {637, 292}, {698, 320}, {759, 348}})
        EXPECT_EQ(At(P.first, P.second), clBlue) << P.first << "," << P.second;

    // Region outlines along the right and bottom run in column w and row h,
    // beside the frame's outline in column w - 1 and row h - 1.
    EXPECT_EQ(At(820, 100), clBlack);  // region 2
    EXPECT_EQ(At(820, 450), clBlue);   // region 3
    EXPECT_EQ(At(100, 565), clGreen);  // region 1
    EXPECT_EQ(At(600, 565), clBlue);   // region 3
    EXPECT_EQ(At(819, 450), clBlack);
    EXPECT_EQ(At(600, 564), clBlack);
    EXPECT_EQ(At(821, 450), Face());
    EXPECT_EQ(At(600, 566), Face());
    // Along the top and left they cover the frame's outline.
    EXPECT_EQ(At(100, 25), clRed);
    EXPECT_EQ(At(700, 25), clBlack);
    EXPECT_EQ(At(25, 100), clRed);
    EXPECT_EQ(At(25, 400), clGreen);
    // The inside stays white.
    EXPECT_EQ(At(100, 100), clWhite);
    EXPECT_EQ(At(700, 500), clWhite);
}

TEST_F(Form1Test, AfterTheNewVariantTheOldOneFillsEverythingYellow) {
    Form1->Button2->Click();
    Form1->Button1->Click();

    EXPECT_EQ(Form1->Canvas()->Pen.Color, clBlue);
    int NotYellow = 0;
    for (int Y = 0; Y < 601; ++Y)
        for (int X = 0; X < 854; ++X)
            if (!InsideButton(X, Y) && At(X, Y) != clYellow) ++NotYellow;
    EXPECT_EQ(NotYellow, 0);
    EXPECT_EQ(At(530, 60), Face());  // under Button1
}

TEST_F(Form1Test, NewVariantTwiceRedrawsTheFrameInBlue) {
    Form1->Button2->Click();
    const std::vector<TColor> First = Snapshot();
    Form1->Button2->Click();
    const std::vector<TColor> Second = Snapshot();

    EXPECT_EQ(At(819, 450), clBlue);
    EXPECT_EQ(At(600, 564), clBlue);
    EXPECT_TRUE(LineDrawnIn(clBlue, 25, 188, 410, 376, 380, 408));
    EXPECT_TRUE(LineDrawnIn(clBlue, 820, 376, 410, 188, 412, 450));
    // The outlines are the same; only what the black pen drew turned blue.
    int Changed = 0;
    for (std::size_t i = 0; i < First.size(); ++i)
        if (First[i] != Second[i]) {
            ++Changed;
            ASSERT_EQ(First[i], clBlack) << "pixel " << i % 854 << "," << i / 854;
            ASSERT_EQ(Second[i], clBlue) << "pixel " << i % 854 << "," << i / 854;
        }
    EXPECT_GT(Changed, 0);
    EXPECT_EQ(At(289, 317), clGreen);
    EXPECT_EQ(At(698, 320), clBlue);
}

TEST_F(Form1Test, FirstTickPaintsTheGeneratorsSamples) {
    const std::vector<TQuad> Table = Quads;
    const std::vector<TColor> Before = Snapshot();
    Form1->Timer1Timer(nullptr);

    EXPECT_EQ(At(0, 20), Face());  // in no region
    EXPECT_EQ(At(749, 129), clBlack);
    EXPECT_EQ(At(237, 429), clGreen);
    EXPECT_EQ(At(277, 103), clRed);
    EXPECT_EQ(At(323, 272), clRed);
    EXPECT_EQ(At(71, 303), clGreen);

    // Replaying the generator gives exactly the pixels that changed.
    RandSeed = 0;
    std::set<Pixel> Predicted;
    for (int i = 0; i < 101; ++i) {
        const int X = Random(870);
        const int Y = Random(640);
        TColor Color = 0;
        if (X < 854 && Y < 601 && !InsideButton(X, Y) && ExpectedColor(Table, X, Y, Color)) {
            Predicted.insert({X, Y});
            EXPECT_EQ(At(X, Y), Color) << X << "," << Y;
        }
    }
    EXPECT_EQ(ChangedSince(Before), Predicted);
}

TEST_F(Form1Test, PointsInSeveralRegionsEndInTheLastOnesColour) {
    const struct {
        int X, Y;
        TColor Color;
    } Cases[] = {
        {546, 25, clBlack},                       // corner shared by regions 0 and 2
        {289, 317, clGreen},                      // side shared by regions 0 and 1
        {308, 496, clBlue},                       // regions 1 and 3 overlap along the long divider
        {698, 320, clBlue},                       // side shared by regions 2 and 3
        {576, 264, clBlue},  {377, 360, clBlue},  // X1, in regions 0, 1 and 3
    };
    for (const auto& C : Cases) {
        Form1->FormMouseDown(Form1, mbLeft, 0, C.X, C.Y);
        EXPECT_EQ(At(C.X, C.Y), C.Color) << C.X << "," << C.Y;
    }
}

TEST_F(Form1Test, MousePressPaintsOnlyThePressedPointWhateverTheButton) {
    const struct {
        TMouseButton Button;
        TShiftState Shift;
    } Presses[] = {{mbLeft, ssLeft},
                   {mbRight, ssRight | ssShift},
                   {mbMiddle, ssMiddle | ssCtrl},
                   {mbLeft, ssLeft | ssDouble}};
    for (const auto& Press : Presses) {
        Form1->Button1->Click();  // a red area around (100, 100) would hide the press
        Form1->Button2->Click();
        const std::vector<TColor> Before = Snapshot();
        Form1->FormMouseDown(Form1, Press.Button, Press.Shift, 100, 100);
        EXPECT_EQ(At(100, 100), clRed);
        EXPECT_EQ(ChangedSince(Before), (std::set<Pixel>{{100, 100}}));

        const std::vector<TColor> Again = Snapshot();
        Form1->FormMouseDown(Form1, Press.Button, Press.Shift, 10, 10);  // in the margin
        EXPECT_TRUE(ChangedSince(Again).empty());
    }
}

TEST_F(Form1Test, AfterEnlargingSamplesUseTheNewSizeButTheOldRegions) {
    const std::vector<TQuad> Table = Quads;
    Form1->SetBounds(Form1->Left(), Form1->Top(), 1200, 900);
    ASSERT_EQ(Form1->Width(), 1200);
    ASSERT_EQ(Form1->Height(), 900);
    const std::vector<TColor> Before = Snapshot();
    for (int Tick = 0; Tick < 40; ++Tick) Form1->Timer1Timer(nullptr);

    RandSeed = 0;
    std::set<Pixel> Predicted;
    for (int i = 0; i < 40 * 101; ++i) {
        const int X = Random(1200);
        const int Y = Random(900);
        TColor Color = 0;
        if (!InsideButton(X, Y) && ExpectedColor(Table, X, Y, Color)) Predicted.insert({X, Y});
    }
    EXPECT_EQ(ChangedSince(Before), Predicted);
}

// The tick against a plain one, sample by sample: each sample's pixel set as
// soon as its regions are known, with the literal test. Both run from the same
// generator state on copies of one canvas, frame after frame of ticks, and
// must leave the same pixels (those under the buttons included), the same
// changed pixels in the same order, the same dirty rectangles and the same
// generator state.
struct TickCase {
    int Width, Height;
    bool Rebuild;  // the new variant pressed at this size first
};

void PrintTo(const TickCase& C, std::ostream* Os) {
    *Os << C.Width << " by " << C.Height << (C.Rebuild ? ", rebuilt" : "");
}

std::string TickCaseName(const ::testing::TestParamInfo<TickCase>& Info) {
    return std::to_string(Info.param.Width) + "x" + std::to_string(Info.param.Height) +
           (Info.param.Rebuild ? "Rebuilt" : "");
}

class TickAsPlainTicks : public Form1Test, public ::testing::WithParamInterface<TickCase> {};

TEST_P(TickAsPlainTicks, LeavesTheSameCanvasChangesAndGenerator) {
    const TickCase Case = GetParam();
    Form1->SetBounds(Form1->Left(), Form1->Top(), Case.Width, Case.Height);
    if (Case.Rebuild) Form1->Button2->Click();
    Canvas->TakeDirtyRects();
    TCanvas Plain = *Canvas;
    ASSERT_EQ(Plain.ClientWidth(), Form1->ClientWidth());

    int UnderButtons = 0;  // samples inside a region but under a button
    const auto PlainTick = [&] {
        for (int n = 0; n < 101; ++n) {
            const int X = Random(Form1->Width());
            const int Y = Random(Form1->Height());
            bool Matched = false;
            for (std::int32_t i = 0; i < QuadCount; ++i) {
                const TQuad& Q = Quads[static_cast<std::size_t>(i)];
                if (!PointInQuad(Q.P0, Q.P1, Q.P2, Q.P3, TPoint{X, Y})) continue;
                Plain.SetPixel(X, Y, Q.Color);
                Matched = true;
            }
            if (Matched && InsideButton(X, Y)) ++UnderButtons;
        }
    };

    RandSeed = 12345;
    for (int Frame = 0; Frame < 40; ++Frame) {
        // A frame's batch: the ticks that fell due, then the changes taken.
        const int Ticks = 1 + Frame % 16;
        for (int t = 0; t < Ticks; ++t) {
            const std::uint32_t Seed = RandSeed;
            Form1->Timer1Timer(nullptr);
            const std::uint32_t After = RandSeed;
            RandSeed = Seed;
            PlainTick();
            ASSERT_EQ(RandSeed, After) << "frame " << Frame << ", tick " << t;
        }
        ASSERT_NE(Canvas->ListedChanges(), nullptr);
        ASSERT_NE(Plain.ListedChanges(), nullptr);
        ASSERT_EQ(*Canvas->ListedChanges(), *Plain.ListedChanges()) << "frame " << Frame;
        ASSERT_EQ(Canvas->TakeDirtyRects(), Plain.TakeDirtyRects()) << "frame " << Frame;
    }
    const std::size_t Size = static_cast<std::size_t>(Canvas->Stride()) *
                             static_cast<std::size_t>(Canvas->ClientHeight());
    ASSERT_EQ(Canvas->Stride(), Plain.Stride());
    EXPECT_TRUE(std::equal(Canvas->Bits(), Canvas->Bits() + Size, Plain.Bits()));
    EXPECT_GT(UnderButtons, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TickAsPlainTicks,
                         ::testing::Values(TickCase{870, 640, false}, TickCase{870, 640, true},
                                           TickCase{1200, 900, false}, TickCase{1200, 900, true},
                                           TickCase{700, 420, true}, TickCase{1920, 1080, true}),
                         TickCaseName);

}  // namespace
