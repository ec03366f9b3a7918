// What each frame asks of the main window over the fake window system: a
// frame of single changed pixels goes first to a window that draws single
// pixels; otherwise, and whenever more is due (the whole client area, the
// pixels under the buttons, changes too many to list), the frame is
// presented as rectangles that cover them.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

#include "FakeBackend.h"
#include "Unit1.h"
#include "platform/Runtime.h"

void PrintTo(const TPoint& P, std::ostream* Os) {
    *Os << "(" << P.X << ", " << P.Y << ")";
}

namespace {

class PresentTest : public ::testing::Test {
protected:
    void SetUp() override {
        RandSeed = 0;
        Application->CreateForm(Form1);
        Form1->Timer1->SetEnabled(false);
        Window = FakeBackend->LastWindow();
        ASSERT_NE(Window, nullptr);
        Form1->Show();
        ASSERT_TRUE(Window->Exposed);
        FakeBackend->RunForMs(50);  // the first frame, the whole client area
        ASSERT_FALSE(Window->Presents.empty());
        Window->Presents.clear();
    }
    void TearDown() override {
        delete Form1;
        Form1 = nullptr;
    }

    // Draws in a handler, then runs a frame.
    void DrawAndPresent(const std::function<void(TCanvas&)>& Draw) {
        Application->Dispatch([&] { Draw(*Form1->Canvas()); });
        FakeBackend->RunForMs(20);
    }
    static void ThreePixels(TCanvas& C) {
        C.SetPixel(5, 5, clRed);
        C.SetPixel(800, 500, clBlue);
        C.SetPixel(400, 20, clGreen);
    }
    static std::vector<TPoint> ThreePixelsListed() { return {{5, 5}, {800, 500}, {400, 20}}; }

    // Every client pixel outside the buttons is on the screen as on the canvas.
    void ExpectScreenShowsTheCanvas() const {
        const TCanvas& C = *Form1->Canvas();
        ASSERT_EQ(Window->Screen.size(),
                  static_cast<std::size_t>(C.ClientWidth()) * C.ClientHeight());
        int Wrong = 0;
        for (int Y = 0; Y < C.ClientHeight(); ++Y)
            for (int X = 0; X < C.ClientWidth(); ++X) {
                if (C.GetPixel(X, Y) == 0xFFFFFFFFu) continue;  // under a button
                Wrong += Window->Screen[static_cast<std::size_t>(Y) * C.ClientWidth() + X] !=
                                 C.Bits()[static_cast<std::size_t>(Y) * C.Stride() + X]
                             ? 1
                             : 0;
            }
        EXPECT_EQ(Wrong, 0);
    }

    TFakeWindow* Window = nullptr;
};

TEST_F(PresentTest, AWindowThatDrawsPixelsGetsEachFramesChangedPixelsAlone) {
    Window->DrawsPixels = true;
    const TForm::TPresentCounts Before = Form1->PresentCounts();
    DrawAndPresent(ThreePixels);
    ASSERT_EQ(Window->PixelPresents.size(), 1u);
    EXPECT_EQ(Window->PixelPresents[0], ThreePixelsListed());
    EXPECT_TRUE(Window->Presents.empty());
    ExpectScreenShowsTheCanvas();
    const TForm::TPresentCounts& After = Form1->PresentCounts();
    EXPECT_EQ(After.Frames - Before.Frames, 1u);
    EXPECT_EQ(After.PixelFrames - Before.PixelFrames, 1u);
    EXPECT_EQ(After.ListedFrames - Before.ListedFrames, 1u);
    EXPECT_EQ(After.ListedPixels - Before.ListedPixels, 3u);

    // Presented, the changes are gone: nothing changed, nothing offered.
    FakeBackend->RunForMs(50);
    EXPECT_EQ(Window->PixelPresents.size(), 1u);
    EXPECT_TRUE(Window->Presents.empty());
    EXPECT_FALSE(Form1->ChangesPending());
}

// Refused pixel by pixel, the frame goes as rectangles that cover the listed
// pixels; it still counts as a listed frame.
TEST_F(PresentTest, AWindowThatDrawsNoPixelsGetsRectanglesThatCoverThem) {
    const TForm::TPresentCounts Before = Form1->PresentCounts();
    DrawAndPresent(ThreePixels);
    ASSERT_EQ(Window->Presents.size(), 1u);
    const TDamage& D = Window->Presents[0];
    EXPECT_FALSE(D.Whole);
    EXPECT_FALSE(D.UnderButtons);
    for (const TPoint P : ThreePixelsListed()) {
        bool Covered = false;
        for (const TRect& R : D.Rects)
            Covered = Covered || (P.X >= R.Left && P.X < R.Right && P.Y >= R.Top && P.Y < R.Bottom);
        EXPECT_TRUE(Covered) << P.X << "," << P.Y;
    }
    EXPECT_TRUE(Window->PixelPresents.empty());
    ExpectScreenShowsTheCanvas();
    const TForm::TPresentCounts& After = Form1->PresentCounts();
    EXPECT_EQ(After.Frames - Before.Frames, 1u);
    EXPECT_EQ(After.PixelFrames - Before.PixelFrames, 0u);
    EXPECT_EQ(After.ListedFrames - Before.ListedFrames, 1u);
    EXPECT_EQ(After.ListedPixels - Before.ListedPixels, 3u);
}

// Whatever else is due goes as rectangles, the frame's pixels with it; the
// next frame of single pixels is offered again.
TEST_F(PresentTest, NoPixelsAloneWhenMoreIsDue) {
    struct Case {
        const char* Name;
        std::function<void(TFakeWindow&)> Before;
        bool Whole;
        // The fake screen starts afresh at a new size, with only the new
        // strips and the changes presented on it.
        bool ScreenKept = true;
    };
    const std::vector<Case> Cases = {
        {"restored",
         [](TFakeWindow& W) {
             W.Minimise(true);
             W.Minimise(false);
         },
         true},
        {"a new scale", [](TFakeWindow& W) { W.Scale(2); }, true},
        {"a new size", [](TFakeWindow& W) { W.Resize(900, 650); }, false, false},
        {"the old variant's fills", [](TFakeWindow&) { Form1->Button1->Click(); }, false},
        {"an erase to a new colour", [](TFakeWindow&) { Form1->SetColor(clWhite); }, true},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Window->DrawsPixels = true;
        Window->Presents.clear();
        Window->PixelPresents.clear();
        C.Before(*Window);
        DrawAndPresent(ThreePixels);
        EXPECT_TRUE(Window->PixelPresents.empty());
        ASSERT_FALSE(Window->Presents.empty());
        EXPECT_EQ(Window->Presents.back().Whole, C.Whole);
        if (C.ScreenKept) ExpectScreenShowsTheCanvas();

        DrawAndPresent([](TCanvas& Canvas) { Canvas.SetPixel(7, 300, clBlack); });
        ASSERT_EQ(Window->PixelPresents.size(), 1u);
        EXPECT_EQ(Window->PixelPresents[0], (std::vector<TPoint>{{7, 300}}));
        if (C.ScreenKept) ExpectScreenShowsTheCanvas();
        Application->Dispatch([] { Form1->Canvas()->SetPixel(7, 300, clRed); });
        FakeBackend->RunForMs(20);
    }
}

}  // namespace
