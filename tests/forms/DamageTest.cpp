// What each frame presents: the changes of the canvas since the last frame,
// in banded rectangles around the changed pixels alone, at most
// MaxRepaintRects of them unless the window keeps what was presented, once a
// frame however many handlers and ticks drew; the pixels under the buttons
// only when something other than drawing may have changed them. And the
// buttons' cut-outs from the canvas.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Fixtures.h"

namespace {

using TPixel = std::pair<int, int>;

std::int64_t AreaOf(const TDamage& D) {
    std::int64_t Area = 0;
    for (const TRect& R : D.Rects)
        Area += static_cast<std::int64_t>(R.Right - R.Left) * (R.Bottom - R.Top);
    return Area;
}

bool Covers(const TDamage& D, int X, int Y) {
    if (D.Whole) return true;
    for (const TRect& R : D.Rects)
        if (X >= R.Left && X < R.Right && Y >= R.Top && Y < R.Bottom) return true;
    return false;
}

// The rectangles are disjoint, non-empty, within the client area, sorted in
// bands (by top, then by left, those of one band sharing top and bottom),
// and Bounds is their union.
::testing::AssertionResult Banded(const TDamage& D, int Width, int Height) {
    TRect Union{};
    bool First = true;
    for (std::size_t I = 0; I < D.Rects.size(); ++I) {
        const TRect& R = D.Rects[I];
        if (R.Left >= R.Right || R.Top >= R.Bottom)
            return ::testing::AssertionFailure() << "rectangle " << I << " is empty";
        if (R.Left < 0 || R.Top < 0 || R.Right > Width || R.Bottom > Height)
            return ::testing::AssertionFailure() << "rectangle " << I << " leaves the client area";
        if (I > 0) {
            const TRect& P = D.Rects[I - 1];
            if (P.Top == R.Top ? (P.Bottom != R.Bottom || P.Right > R.Left) : P.Bottom > R.Top)
                return ::testing::AssertionFailure()
                       << "rectangles " << I - 1 << " and " << I << " are not banded";
        }
        if (First) {
            Union = R;
            First = false;
        } else {
            Union = TRect{std::min(Union.Left, R.Left), std::min(Union.Top, R.Top),
                          std::max(Union.Right, R.Right), std::max(Union.Bottom, R.Bottom)};
        }
    }
    if (!First && (Union.Left != D.Bounds.Left || Union.Top != D.Bounds.Top ||
                   Union.Right != D.Bounds.Right || Union.Bottom != D.Bounds.Bottom))
        return ::testing::AssertionFailure() << "Bounds is not the rectangles' union";
    return ::testing::AssertionSuccess();
}

class DamageTest : public RulesTest {
protected:
    void SetUp() override {
        RulesTest::SetUp();
        if (HasFatalFailure()) return;
        Form->Timer1->SetEnabled(false);
    }

    std::vector<std::uint32_t> Snapshot() const {
        const TCanvas* C = Form->Canvas();
        std::vector<std::uint32_t> Pixels;
        for (int Y = 0; Y < C->ClientHeight(); ++Y)
            for (int X = 0; X < C->ClientWidth(); ++X) Pixels.push_back(Surface(X, Y));
        return Pixels;
    }
    std::vector<TPixel> ChangedSince(const std::vector<std::uint32_t>& Before) const {
        const TCanvas* C = Form->Canvas();
        std::vector<TPixel> Changed;
        std::size_t I = 0;
        for (int Y = 0; Y < C->ClientHeight(); ++Y)
            for (int X = 0; X < C->ClientWidth(); ++X)
                if (Surface(X, Y) != Before[I++]) Changed.push_back({X, Y});
        return Changed;
    }
    // Runs one frame; the damage it presented (asserting there was one).
    TDamage NextFrame() {
        const std::size_t Count = Window->Presents.size();
        Fake->RunFor(Fake->Frame);
        EXPECT_EQ(Window->Presents.size(), Count + 1);
        return Window->Presents.size() > Count ? Window->Presents.back() : TDamage{};
    }
    static std::vector<TPixel> ScatteredPoints() {
        std::vector<TPixel> Points;
        for (int I = 0; I < 3000; ++I) Points.push_back({(I * 7919) % 854, (I * 104729) % 601});
        return Points;
    }
    void Write(const std::vector<TPixel>& Points, TColor Color) {
        Handler([&] {
            for (const auto& [X, Y] : Points) Form->Canvas()->SetPixel(X, Y, Color);
        });
    }
};

// Scattered pixels far apart, as the timer's samples are: each is presented,
// in a rectangle of its own, not the bounds of them all.
TEST_F(DamageTest, ScatteredChangesArePresentedInRectanglesAroundThemAlone) {
    ShowAndPresent();
    const std::vector<TPixel> Points = {{5, 5}, {800, 500}, {400, 20}, {30, 590}};
    Write(Points, clBlue);
    const TDamage D = NextFrame();
    EXPECT_FALSE(D.Whole);
    EXPECT_FALSE(D.UnderButtons);
    EXPECT_TRUE(Banded(D, 854, 601));
    for (const auto& [X, Y] : Points) EXPECT_TRUE(Covers(D, X, Y)) << X << "," << Y;
    EXPECT_FALSE(Covers(D, 400, 300));
    EXPECT_EQ(D.Rects.size(), Points.size());
    EXPECT_LE(AreaOf(D), 4 * 32) << "more than the changed pixels' strips";
    EXPECT_TRUE(ScreenShowsCanvas());
}

// Two thousand writes in one handler: nothing is presented at once, the next
// frame presents them all, once, and with nothing changed nothing more is
// presented and nothing wakes the loop.
TEST_F(DamageTest, AHandlersChangesArePresentedOnceInTheNextFrame) {
    ShowAndPresent();
    const std::size_t Count = Window->Presents.size();
    Handler([&] {
        for (int I = 0; I < 2000; ++I)
            Form->Canvas()->SetPixel(I % 400, 100 + I / 400 * 50, clBlue);
    });
    EXPECT_EQ(Window->Presents.size(), Count);
    EXPECT_EQ(Fake->WakeInterval, Fake->Frame);
    const TDamage D = NextFrame();
    EXPECT_TRUE(Banded(D, 854, 601));
    for (int Row = 100; Row <= 300; Row += 50)
        for (int X = 0; X < 400; ++X) ASSERT_TRUE(Covers(D, X, Row)) << X << "," << Row;
    EXPECT_FALSE(Covers(D, 0, 101));
    EXPECT_TRUE(ScreenShowsCanvas());

    Fake->RunFor(100 * Ms);
    EXPECT_EQ(Window->Presents.size(), Count + 1);
    EXPECT_EQ(Fake->WakeInterval, 0);

    // A write that changes nothing is nothing to present.
    Handler([&] { Form->Canvas()->SetPixel(0, 100, clBlue); });
    Fake->RunFor(Fake->Frame);
    EXPECT_EQ(Window->Presents.size(), Count + 1);
}

// Thousands of scattered changes in one frame: where each rectangle becomes
// a repaint request, at most MaxRepaintRects of them, covering every change;
// where the window keeps what was presented, the changed strips themselves.
TEST_F(DamageTest, ThousandsOfChangesAskForFewRectanglesUnlessTheWindowIsRetained) {
    ShowAndPresent();
    const std::vector<TPixel> Points = ScatteredPoints();

    std::vector<std::uint32_t> Before = Snapshot();
    Write(Points, clGreen);
    std::vector<TPixel> Changed = ChangedSince(Before);
    ASSERT_GT(Changed.size(), 2500u);
    const TDamage Repaint = NextFrame();
    EXPECT_FALSE(Repaint.Whole);
    EXPECT_LE(Repaint.Rects.size(), TDamageTracker::MaxRepaintRects);
    EXPECT_TRUE(Banded(Repaint, 854, 601));
    for (const auto& [X, Y] : Changed) ASSERT_TRUE(Covers(Repaint, X, Y)) << X << "," << Y;
    EXPECT_TRUE(ScreenShowsCanvas());

    Window->Retain(true);
    Before = Snapshot();
    Write(Points, clBlue);
    Changed = ChangedSince(Before);
    const TDamage Retained = NextFrame();
    EXPECT_FALSE(Retained.Whole);
    EXPECT_GT(Retained.Rects.size(), TDamageTracker::MaxRepaintRects);
    EXPECT_LE(Retained.Rects.size(), TDamageTracker::MaxRetainedRects);
    EXPECT_TRUE(Banded(Retained, 854, 601));
    for (const auto& [X, Y] : Changed) ASSERT_TRUE(Covers(Retained, X, Y)) << X << "," << Y;
    EXPECT_LE(AreaOf(Retained), static_cast<std::int64_t>(Changed.size()) * 32);
    EXPECT_LT(AreaOf(Retained), AreaOf(Repaint));
    EXPECT_TRUE(ScreenShowsCanvas());

    // Not retained any more: the few rectangles again.
    Window->Retain(false);
    Write(Points, clRed);
    EXPECT_LE(NextFrame().Rects.size(), TDamageTracker::MaxRepaintRects);
    EXPECT_TRUE(ScreenShowsCanvas());
}

// A 1 ms timer drawing on every tick is presented once a frame, far less
// often than it ticks.
TEST_F(DamageTest, ATimerDrawingOnEveryTickIsPresentedOnceAFrame) {
    Form->Timer1->SetEnabled(true);
    Form->OnTick = [&] {
        Form->Canvas()->SetPixel(Form->Ticks % 800, 10 + Form->Ticks % 500, clGreen);
    };
    ShowAndPresent();
    const std::size_t Count = Window->Presents.size();
    const int Wakes = Fake->Wakes, Ticks = Form->Ticks;
    Fake->RunFor(500 * Ms);
    const int Frames = static_cast<int>(Window->Presents.size() - Count);
    EXPECT_EQ(Fake->Wakes - Wakes, static_cast<int>(500 * Ms / Fake->Frame));
    EXPECT_EQ(Frames, Fake->Wakes - Wakes);
    EXPECT_GE(Form->Ticks - Ticks, Frames * static_cast<int>(Fake->Frame / Ms));
    EXPECT_TRUE(ScreenShowsCanvas());
}

// Whether a frame presents the pixels under the buttons: drawing never
// changes them; an erase, a new size or new cut-outs may.
struct TUnderCase {
    const char* Name;
    std::function<void(TTestForm&, TFakeWindow&)> Action;
    bool Whole;
    bool UnderButtons;
};

class UnderButtons : public DamageTest, public ::testing::WithParamInterface<TUnderCase> {};

TEST_P(UnderButtons, OnlyAfterAnEraseANewSizeOrNewCutOuts) {
    ShowAndPresent();
    const TUnderCase& C = GetParam();
    C.Action(*Form, *Window);
    const TDamage D = NextFrame();
    EXPECT_EQ(D.Whole, C.Whole);
    EXPECT_EQ(D.UnderButtons, C.UnderButtons);
    EXPECT_TRUE(ScreenShowsCanvas());
    // Afterwards drawing alone does not.
    Handler([&] { Form->Canvas()->SetPixel(1, 1, clBlue); });
    const TDamage After = NextFrame();
    EXPECT_FALSE(After.Whole);
    EXPECT_FALSE(After.UnderButtons);
}

void Draw(const std::function<void(TCanvas&)>& Body) {
    Application->Dispatch([&] { Body(*TestForm->Canvas()); });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnderButtons,
    ::testing::Values(
        TUnderCase{
            "APixelBesideAButton",
            [](TTestForm&, TFakeWindow&) { Draw([](TCanvas& C) { C.SetPixel(519, 48, clRed); }); },
            false, false},
        TUnderCase{"ARectangleOverTheButtons",
                   [](TTestForm&, TFakeWindow&) {
                       Draw([](TCanvas& C) {
                           C.Brush.Color = clRed;
                           C.Rectangle(500, 40, 700, 120);
                       });
                   },
                   false, false},
        TUnderCase{"Enlarging", [](TTestForm&, TFakeWindow& W) { W.Resize(900, 650); }, false,
                   true},
        TUnderCase{"ShrinkingThenDrawing",
                   [](TTestForm&, TFakeWindow& W) {
                       W.Resize(800, 500);
                       Draw([](TCanvas& C) { C.SetPixel(10, 10, clRed); });
                   },
                   false, true},
        TUnderCase{"AButtonMoved",
                   [](TTestForm& F, TFakeWindow&) {
                       Application->Dispatch([&] {
                           F.Button2->SetBounds(300, 300, 137, 25);
                           F.Canvas()->SetPixel(10, 10, clRed);
                       });
                   },
                   false, true},
        TUnderCase{"AButtonAdded",
                   [](TTestForm& F, TFakeWindow&) {
                       Application->Dispatch([&] {
                           auto* B = new TButton(&F);
                           B->SetBounds(10, 300, 60, 20);
                           B->SetParent(&F);
                           F.Canvas()->SetPixel(10, 10, clRed);
                       });
                   },
                   false, true},
        TUnderCase{"AButtonRemoved",
                   [](TTestForm& F, TFakeWindow&) {
                       Application->Dispatch([&] {
                           delete F.Button2;
                           F.Button2 = nullptr;
                           F.Canvas()->SetPixel(10, 10, clRed);
                       });
                   },
                   false, true},
        TUnderCase{"AnotherColour", [](TTestForm& F, TFakeWindow&) { F.SetColor(clWhite); }, true,
                   true},
        TUnderCase{"Restored",
                   [](TTestForm&, TFakeWindow& W) {
                       W.Minimise(true);
                       W.Minimise(false);
                   },
                   true, true},
        TUnderCase{"DrawnWhileNotExposed",
                   [](TTestForm&, TFakeWindow& W) {
                       W.Expose(false);
                       Draw([](TCanvas& C) { C.SetPixel(10, 10, clRed); });
                       W.Expose(true);
                   },
                   false, false},
        TUnderCase{"ANewScale", [](TTestForm&, TFakeWindow& W) { W.Scale(2); }, true, true}),
    [](const ::testing::TestParamInfo<TUnderCase>& I) { return std::string(I.param.Name); });

// ---------------------------------------------------------------------------
// The buttons' cut-outs

TEST_F(DamageTest, ButtonsAreCutOutOfTheCanvas) {
    TCanvas* C = Form->Canvas();
    const std::uint32_t Under = Surface(530, 50);
    PaintClient(clRed);
    EXPECT_EQ(Surface(530, 50), Under);      // under Button1
    EXPECT_EQ(Surface(600, 90), Under);      // under Button2
    EXPECT_EQ(C->GetPixel(519, 50), clRed);  // just beside it
    EXPECT_EQ(C->GetPixel(530, 73), clRed);  // just below it

    // The cut-out follows the button, and so does its native button.
    Form->Button1->SetBounds(100, 100, 50, 20);
    const TRect Moved = Native(Form->Button1)->Bounds;
    EXPECT_EQ((std::vector<int>{Moved.Left, Moved.Top, Moved.Right, Moved.Bottom}),
              (std::vector<int>{100, 100, 150, 120}));
    PaintClient(clBlue);
    EXPECT_EQ(C->GetPixel(530, 50), clBlue);
    EXPECT_EQ(Surface(110, 110), ColorToPixel(clRed));

    // A button of negative width cuts out nothing and has an empty native one.
    Form->Button1->SetBounds(200, 200, -5, 20);
    const TRect Empty = Native(Form->Button1)->Bounds;
    EXPECT_EQ((std::vector<int>{Empty.Left, Empty.Top, Empty.Right, Empty.Bottom}),
              (std::vector<int>{200, 200, 200, 220}));
    PaintClient(clGreen);
    EXPECT_EQ(C->GetPixel(197, 205), clGreen);
    EXPECT_EQ(C->GetPixel(200, 205), clGreen);
    EXPECT_EQ(C->GetPixel(110, 110), clGreen);
}

TEST_F(DamageTest, AButtonMadeAfterTheWindowGetsItsNativeButtonAtOnce) {
    auto* B3 = new TButton(Form);
    EXPECT_EQ(B3->NativeButton(), nullptr);  // no parent yet
    B3->SetBounds(10, 10, 60, 20);
    B3->SetCaption("Third");
    B3->SetParent(Form);
    TFakeButton* Native3 = Native(B3);
    ASSERT_NE(Native3, nullptr);
    EXPECT_EQ((std::vector<int>{Native3->Bounds.Left, Native3->Bounds.Top, Native3->Bounds.Right,
                                Native3->Bounds.Bottom}),
              (std::vector<int>{10, 10, 70, 30}));
    EXPECT_EQ(Native3->Caption, "Third");
    EXPECT_EQ(Window->Buttons.size(), 3u);
    PaintClient(clRed);
    EXPECT_NE(Surface(20, 20), ColorToPixel(clRed));

    // Taken off the form, it loses its native button and its cut-out.
    B3->SetParent(nullptr);
    EXPECT_EQ(B3->NativeButton(), nullptr);
    EXPECT_EQ(Window->Buttons.size(), 2u);
    PaintClient(clRed);
    EXPECT_EQ(Form->Canvas()->GetPixel(20, 20), clRed);

    B3->SetParent(Form);
    ASSERT_NE(B3->NativeButton(), nullptr);
    PaintClient(clBlue);
    EXPECT_EQ(Surface(20, 20), ColorToPixel(clRed));
    delete B3;
    EXPECT_EQ(Window->Buttons.size(), 2u);
    PaintClient(clBlue);
    EXPECT_EQ(Form->Canvas()->GetPixel(20, 20), clBlue);
}

}  // namespace
