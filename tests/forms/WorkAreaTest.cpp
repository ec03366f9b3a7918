// The window on screen: shown the first time, a window that would reach
// beyond the work area of its monitor is moved onto it as little as it takes
// and made smaller only where it is larger; one that fits keeps its place and
// size; and once shown it stays where the user puts it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Fixtures.h"

namespace {

class WorkAreaTest : public RulesTest {
protected:
    // The window's frame rectangle as the layer has it: its place, and its
    // client area plus the form's frame.
    TRect Outer() const {
        return TRect{Form->Left(), Form->Top(), Form->Left() + Form->Width(),
                     Form->Top() + Form->Height()};
    }
};

std::string Describe(const TRect& R) {
    return "(" + std::to_string(R.Left) + ", " + std::to_string(R.Top) + ") to (" +
           std::to_string(R.Right) + ", " + std::to_string(R.Bottom) + ")";
}

// A place and an outer size (the client area plus 16 by 39).
struct TPlace {
    int Left, Top, Width, Height;
};

struct TCase {
    TRect Work;
    std::optional<TFrameExtents> Frame;  // as the window system tells it
    TPlace Shown;
    const char* What;
};

// The form asks for (192, 124), 870 by 640: a client area of 854 by 601 in
// its frame of 8, 31, 8 and 8.
const TCase Cases[] = {
    {{0, 0, 1920, 1040}, {}, {192, 124, 870, 640}, "a large screen: kept"},
    {{0, 0, 1062, 764}, {}, {192, 124, 870, 640}, "up to the work area's edges: kept"},
    {{0, 0, 1366, 728}, {}, {192, 88, 870, 640}, "1366 by 768, a taskbar of 40 below: moved up"},
    {{0, 0, 1280, 680}, {}, {192, 40, 870, 640}, "1920 by 1080 at 150%: moved up"},
    {{0, 140, 1366, 900}, {}, {192, 140, 870, 640}, "a taskbar above: moved below it"},
    {{0, 0, 1024, 600}, {}, {154, 0, 870, 600}, "1024 by 600: moved left and up, and shorter"},
    {{100, 0, 900, 600}, {}, {100, 0, 800, 600}, "narrower and lower, a taskbar on the left"},
    {{-1280, 0, 0, 1024}, {}, {-870, 124, 870, 640}, "a monitor left of the primary one"},
    {{0, 0, 1024, 600}, TFrameExtents{4, 23, 4, 4}, {162, 0, 870, 612}, "wine's frame, 4/23/4/4"},
    {{0, 0, 1366, 725}, TFrameExtents{}, {192, 124, 870, 640}, "no frame: fits where 8/31/8/8 not"},
};

TEST_F(WorkAreaTest, ShownTheFirstTimeTheWindowIsBroughtOntoTheWorkArea) {
    // One form per case: the fixture's, then new ones.
    bool First = true;
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        const TPlace& S = C.Shown;
        if (!First) {
            delete TestForm;
            TestForm = nullptr;
            Application->CreateForm(TestForm);
            Form = TestForm;
            Window = Fake->LastWindow();
        }
        First = false;
        ASSERT_EQ(Form->Width(), 870);
        ASSERT_EQ(Form->Height(), 640);
        Window->HasWorkArea = true;
        Window->Work = C.Work;
        Window->HasFrame = C.Frame.has_value();
        Window->Frame = C.Frame.value_or(TFrameExtents{});
        Form->Show();
        ASSERT_TRUE(Window->Shown);
        EXPECT_EQ(Outer(), (TRect{S.Left, S.Top, S.Left + S.Width, S.Top + S.Height}))
            << Describe(Outer());
        EXPECT_EQ(Window->Left, S.Left);
        EXPECT_EQ(Window->Top, S.Top);
        EXPECT_EQ(Window->ClientWidth, S.Width - 16);
        EXPECT_EQ(Window->ClientHeight, S.Height - 39);
        EXPECT_EQ(Form->Canvas()->ClientWidth(), S.Width - 16);
        EXPECT_EQ(Form->Canvas()->ClientHeight(), S.Height - 39);
        // Placed before it is shown, in one step each, or not at all.
        const bool Fits = S.Left == 192 && S.Top == 124 && S.Width == 870 && S.Height == 640;
        EXPECT_EQ(Window->Placed.size(), Fits ? 0u : 2u);
        for (const TFakeWindow::TPlaced& P : Window->Placed) EXPECT_FALSE(P.WhileShown);
        // The frame the window system really draws fits in the work area.
        const TFrameExtents Frame = C.Frame.value_or(TFrameExtents{8, 31, 8, 8});
        EXPECT_GE(Window->Left, C.Work.Left);
        EXPECT_GE(Window->Top, C.Work.Top);
        EXPECT_LE(Window->Left + Frame.Left + Window->ClientWidth + Frame.Right, C.Work.Right);
        EXPECT_LE(Window->Top + Frame.Top + Window->ClientHeight + Frame.Bottom, C.Work.Bottom);
    }
}

// Made smaller, the window is as if the user had made it so: Width and Height
// follow. OnCreate ran before there was a window, with the stored size.
TEST_F(WorkAreaTest, AShrunkWindowKeepsWhatOnCreateSaw) {
    EXPECT_EQ(Form->WidthAtCreate, 870);
    EXPECT_EQ(Form->HeightAtCreate, 640);
    Window->HasWorkArea = true;
    Window->Work = TRect{0, 0, 800, 480};
    Form->Show();
    EXPECT_EQ(Form->Width(), 800);
    EXPECT_EQ(Form->Height(), 480);
    EXPECT_EQ(Form->ClientWidth(), 784);
    EXPECT_EQ(Form->ClientHeight(), 441);
    EXPECT_EQ(Form->CreateCount, 1);
    EXPECT_EQ(Form->WidthAtCreate, 870);
    // The first frame presents the smaller canvas whole.
    Fake->RunFor(Fake->Frame);
    ASSERT_FALSE(Window->Presents.empty());
    EXPECT_TRUE(Window->Presents.back().Whole);
    EXPECT_TRUE(ScreenShowsCanvas());
}

// Where the window system tells no work area, the window is shown where the
// form asks.
TEST_F(WorkAreaTest, WithoutAWorkAreaTheWindowIsShownAsAsked) {
    Window->HasWorkArea = false;
    Window->Work = TRect{0, 0, 640, 480};
    Form->Show();
    EXPECT_EQ(Outer(), (TRect{192, 124, 192 + 870, 124 + 640}));
    EXPECT_TRUE(Window->Placed.empty());
}

// After the first showing the window is the user's: moved off the work area,
// hidden and shown again, or shown again after the work area shrank, it stays
// where it is, at its size.
TEST_F(WorkAreaTest, OnceShownTheWindowIsNeverMovedOrShrunkAgain) {
    Window->HasWorkArea = true;
    Window->Work = TRect{0, 0, 1366, 728};
    Form->Show();
    ASSERT_EQ(Outer(), (TRect{192, 88, 192 + 870, 88 + 640}));
    const std::size_t Placed = Window->Placed.size();
    Window->MoveTo(900, 500);
    Window->Work = TRect{0, 0, 800, 600};
    Form->Show();  // raises it
    EXPECT_EQ(Window->Raises, 1);
    Form->Close();
    ASSERT_FALSE(Window->Shown);
    Form->Show();
    ASSERT_TRUE(Window->Shown);
    EXPECT_EQ(Window->Placed.size(), Placed);
    EXPECT_EQ(Outer(), (TRect{900, 500, 900 + 870, 500 + 640}));
}

}  // namespace
