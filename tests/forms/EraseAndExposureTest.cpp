// What erases the canvas and what brings it to the screen again: enlarging
// erases only the new strips, shrinking nothing, restoring from minimised and
// a new form colour the whole client area; a window that is not shown
// presents nothing and, once shown again, the changes made meanwhile; a new
// scale or system colour presents everything and erases nothing; beyond the
// canvas the window shows the form's colour.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <utility>

#include "Fixtures.h"

namespace {

TColor Face() {
    return PixelToColor(ColorToPixel(clBtnFace));
}

class ErasureTest : public RulesTest {
protected:
    void SetUp() override {
        RulesTest::SetUp();
        if (HasFatalFailure()) return;
        Form->Timer1->SetEnabled(false);
    }

    // The damage of the frames presented since Count were.
    std::vector<TDamage> PresentedSince(std::size_t Count) const {
        return std::vector<TDamage>(Window->Presents.begin() + static_cast<std::ptrdiff_t>(Count),
                                    Window->Presents.end());
    }
    static bool Covers(const TDamage& D, int X, int Y) {
        if (D.Whole) return true;
        for (const TRect& R : D.Rects)
            if (X >= R.Left && X < R.Right && Y >= R.Top && Y < R.Bottom) return true;
        return false;
    }
};

TEST_F(ErasureTest, EnlargingErasesOnlyTheNewStripsAndShrinkingErasesNothing) {
    ShowAndPresent();
    PaintClient(clRed);
    Fake->RunFor(Fake->Frame);
    ASSERT_TRUE(ScreenShowsCanvas());

    Window->Resize(1000, 700);
    TCanvas* C = Form->Canvas();
    EXPECT_EQ(C->GetPixel(853, 600), clRed);  // the old area is kept
    EXPECT_EQ(C->GetPixel(10, 10), clRed);
    EXPECT_EQ(C->GetPixel(854, 10), Face());  // the new strips are erased
    EXPECT_EQ(C->GetPixel(999, 699), Face());
    EXPECT_EQ(C->GetPixel(10, 601), Face());
    // The next frame presents the new strips, not the whole client area.
    std::size_t Count = Window->Presents.size();
    Fake->RunFor(Fake->Frame);
    std::vector<TDamage> Frames = PresentedSince(Count);
    ASSERT_EQ(Frames.size(), 1u);
    EXPECT_FALSE(Frames[0].Whole);
    EXPECT_TRUE(Frames[0].UnderButtons);
    for (const auto& [X, Y] : {std::pair{854, 0}, {999, 699}, {0, 601}, {853, 699}, {999, 0}})
        EXPECT_TRUE(Covers(Frames[0], X, Y)) << X << "," << Y;
    EXPECT_FALSE(Covers(Frames[0], 400, 300));
    EXPECT_TRUE(ScreenShowsCanvas());

    Window->Resize(600, 400);
    EXPECT_EQ(C->GetPixel(599, 399), clRed);  // nothing erased
    EXPECT_EQ(C->GetPixel(10, 10), clRed);
    Count = Window->Presents.size();
    Fake->RunFor(Fake->Frame);
    EXPECT_TRUE(PresentedSince(Count).empty());  // nothing to present
    EXPECT_TRUE(ScreenShowsCanvas());

    // What fell outside is lost: enlarging again shows the erase colour there.
    Window->Resize(854, 601);
    EXPECT_EQ(C->GetPixel(599, 399), clRed);
    EXPECT_EQ(C->GetPixel(600, 399), Face());
    EXPECT_EQ(C->GetPixel(599, 400), Face());
    EXPECT_EQ(C->GetPixel(853, 600), Face());
    Fake->RunFor(Fake->Frame);
    EXPECT_TRUE(ScreenShowsCanvas());
}

// A size set by the program follows the same rules, once its handler is done.
TEST_F(ErasureTest, ANewSizeFromAHandlerIsPresentedLikeOneFromTheUser) {
    ShowAndPresent();
    PaintClient(clRed);
    Fake->RunFor(Fake->Frame);
    Handler([&] { Form->SetClientSize(900, 650); });
    EXPECT_EQ(Window->ClientWidth, 900);
    EXPECT_EQ(Window->ClientHeight, 650);
    EXPECT_EQ(Form->Canvas()->GetPixel(853, 600), clRed);
    EXPECT_EQ(Form->Canvas()->GetPixel(899, 649), Face());
    Fake->RunFor(Fake->Frame);
    EXPECT_TRUE(ScreenShowsCanvas());
}

TEST_F(ErasureTest, RestoringFromMinimisedErasesTheWholeClientAreaAndPresentsItWhole) {
    ShowAndPresent();
    // Red under Button1 too: painted while it was out of the way.
    Form->Button1->SetBounds(0, 0, 0, 0);
    PaintClient(clRed);
    Form->Button1->SetBounds(520, 48, 137, 25);
    ASSERT_EQ(Surface(530, 50), ColorToPixel(clRed));
    Fake->RunFor(Fake->Frame);

    Window->Minimise(true);
    EXPECT_TRUE(Form->Minimised());
    EXPECT_FALSE(Form->CanPresent());
    EXPECT_EQ(Form->Canvas()->GetPixel(10, 10), clRed);  // minimising itself erases nothing
    // Nothing is presented while minimised.
    const std::size_t Count = Window->Presents.size();
    Handler([&] { Form->Canvas()->SetPixel(20, 20, clBlue); });
    Fake->RunFor(10 * Fake->Frame);
    EXPECT_EQ(Window->Presents.size(), Count);

    Window->Minimise(false);
    TCanvas* C = Form->Canvas();
    const std::uint32_t FacePixel = ColorToPixel(clBtnFace);
    int Other = 0;
    for (int Y = 0; Y < C->ClientHeight(); ++Y)
        for (int X = 0; X < C->ClientWidth(); ++X) Other += Surface(X, Y) != FacePixel ? 1 : 0;
    EXPECT_EQ(Other, 0) << "pixels not erased";
    Fake->RunFor(Fake->Frame);
    const std::vector<TDamage> Frames = PresentedSince(Count);
    ASSERT_EQ(Frames.size(), 1u);
    EXPECT_TRUE(Frames[0].Whole);
    EXPECT_TRUE(ScreenShowsCanvas());

    // Drawing goes on on the erased surface.
    Handler([&] { C->SetPixel(5, 5, clBlue); });
    EXPECT_EQ(C->GetPixel(5, 5), clBlue);
    Fake->RunFor(Fake->Frame);
    EXPECT_TRUE(ScreenShowsCanvas());
}

TEST_F(ErasureTest, AnotherFormColourErasesTheCanvasToIt) {
    PaintClient(clRed);
    Form->SetColor(clWhite);
    EXPECT_EQ(Form->Canvas()->GetPixel(10, 10), clWhite);
    EXPECT_EQ(Surface(530, 50), ColorToPixel(clWhite));  // under a button too
    ShowAndPresent();
    EXPECT_TRUE(ScreenShowsCanvas());
    Window->Resize(900, 601);
    EXPECT_EQ(Form->Canvas()->GetPixel(880, 10), clWhite);

    // Shown, the new colour is presented whole.
    const std::size_t Count = Window->Presents.size();
    Form->SetColor(clBlack);
    Fake->RunFor(Fake->Frame);
    ASSERT_EQ(Window->Presents.size(), Count + 1);
    EXPECT_TRUE(Window->Presents.back().Whole);
    EXPECT_TRUE(ScreenShowsCanvas());
    // The same colour again erases nothing.
    Handler([&] { Form->Canvas()->SetPixel(10, 10, clRed); });
    Form->SetColor(clBlack);
    EXPECT_EQ(Form->Canvas()->GetPixel(10, 10), clRed);
}

// What the window shows beyond the canvas is the form's colour, as the layer
// tells the backend: at creation and with every new colour.
TEST_F(ErasureTest, TheBackgroundBeyondTheCanvasIsTheFormColour) {
    EXPECT_EQ(Window->Background, ColorToPixel(clBtnFace));
    Form->SetColor(clWhite);
    EXPECT_EQ(Window->Background, ColorToPixel(clWhite));
    Form->SetColor(clBtnFace);
    EXPECT_EQ(Window->Background, ColorToPixel(clBtnFace));
}

// A system colour that changes has the window presented whole again, beyond
// the canvas in the new colour; what was drawn keeps its colours. The same
// colours reported again change nothing.
TEST_F(ErasureTest, ANewSystemColourPresentsEverythingAndErasesNothing) {
    ShowAndPresent();
    PaintClient(clRed);
    Fake->RunFor(Fake->Frame);
    const std::uint32_t FacePixel = ColorToPixel(clBtnFace);
    const std::uint32_t Other = FacePixel ^ 0x00102030u;
    const int FaceIndex = static_cast<int>(clBtnFace & 0xFF);

    std::size_t Count = Window->Presents.size();
    Fake->SystemColor(FaceIndex, FacePixel);
    Fake->SystemColor(8, ColorToPixel(clWindowText));
    Fake->RunFor(Fake->Frame);
    EXPECT_EQ(Window->Presents.size(), Count) << "the same colours again";

    Fake->SystemColor(FaceIndex, Other);
    Fake->RunFor(Fake->Frame);
    ASSERT_EQ(Window->Presents.size(), Count + 1);
    EXPECT_TRUE(Window->Presents.back().Whole);
    EXPECT_EQ(Window->Background, Other);
    EXPECT_EQ(Form->Canvas()->GetPixel(10, 10), clRed);

    // Another colour, not the form's: presented whole, the background kept.
    Count = Window->Presents.size();
    const std::uint32_t Text = ColorToPixel(clWindowText);
    Fake->SystemColor(8, Text ^ 0x00010101u);
    Fake->RunFor(Fake->Frame);
    EXPECT_EQ(Window->Presents.size(), Count + 1);
    EXPECT_EQ(Window->Background, Other);

    // Back as they were.
    Fake->SystemColor(8, Text);
    Fake->SystemColor(FaceIndex, FacePixel);
    Fake->RunFor(Fake->Frame);
    EXPECT_EQ(Window->Background, FacePixel);
    EXPECT_TRUE(Fake->Escaped.empty());
}

// Not shown by the window system, the window is presented nothing; what was
// drawn meanwhile is not lost: once shown again, exactly the changes are
// presented, over what the window system kept, in one frame and not as a
// whole repaint, and the screen shows every change.
TEST_F(ErasureTest, NothingIsPresentedWhileNotExposedAndTheChangesOnceExposedAgain) {
    ShowAndPresent();
    Window->Expose(false);
    EXPECT_FALSE(Form->CanPresent());
    const std::size_t Count = Window->Presents.size();
    Handler([&] {
        TCanvas* C = Form->Canvas();
        C->Brush.Color = clRed;
        C->Rectangle(10, 10, 200, 200);
        C->SetPixel(800, 500, clBlue);
    });
    Fake->RunFor(10 * Fake->Frame);
    Handler([&] { Form->Canvas()->SetPixel(801, 500, clGreen); });
    Fake->RunFor(10 * Fake->Frame);
    EXPECT_EQ(Window->Presents.size(), Count);
    EXPECT_FALSE(ScreenShowsCanvas());
    // Nothing drawn was erased.
    EXPECT_EQ(Form->Canvas()->GetPixel(100, 100), clRed);

    Window->Expose(true);
    Fake->RunFor(Fake->Frame);
    const std::vector<TDamage> Frames = PresentedSince(Count);
    ASSERT_EQ(Frames.size(), 1u);
    EXPECT_FALSE(Frames[0].Whole);
    EXPECT_FALSE(Frames[0].UnderButtons);
    // The rows of the changes, not the client area.
    EXPECT_EQ(Frames[0].Bounds.Top, 10);
    EXPECT_EQ(Frames[0].Bounds.Bottom, 501);
    EXPECT_TRUE(ScreenShowsCanvas());
    EXPECT_EQ(Form->Canvas()->GetPixel(100, 100), clRed);
}

// Hidden by the program and shown again: the same.
TEST_F(ErasureTest, ShownAgainAfterClosingTheChangesArePresented) {
    ShowAndPresent();
    Form->Close();
    EXPECT_FALSE(Window->Shown);
    EXPECT_FALSE(Form->Visible());
    const std::size_t Count = Window->Presents.size();
    Handler([&] { Form->Canvas()->SetPixel(300, 300, clRed); });
    Fake->RunFor(Fake->Frame);
    EXPECT_EQ(Window->Presents.size(), Count);
    Form->Show();
    EXPECT_TRUE(Window->Shown);
    Fake->RunFor(Fake->Frame);
    ASSERT_EQ(Window->Presents.size(), Count + 1);
    EXPECT_FALSE(Window->Presents.back().Whole);
    EXPECT_TRUE(ScreenShowsCanvas());
}

TEST_F(ErasureTest, ANewScalePresentsEverythingAndErasesNothing) {
    ShowAndPresent();
    PaintClient(clRed);
    Fake->RunFor(Fake->Frame);
    for (const double Ratio : {2.0, 1.5, 1.0}) {
        const std::size_t Count = Window->Presents.size();
        Window->Scale(Ratio);
        Fake->RunFor(Fake->Frame);
        ASSERT_EQ(Window->Presents.size(), Count + 1) << Ratio;
        EXPECT_TRUE(Window->Presents.back().Whole) << Ratio;
        EXPECT_EQ(Form->Canvas()->GetPixel(10, 10), clRed) << Ratio;
    }
    // The same scale again changes nothing.
    const std::size_t Count = Window->Presents.size();
    Window->Scale(1.0);
    Fake->RunFor(Fake->Frame);
    EXPECT_EQ(Window->Presents.size(), Count);
}

}  // namespace
