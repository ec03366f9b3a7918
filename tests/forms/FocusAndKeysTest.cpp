// Buttons, focus and keys, and the mouse: the focus starts on the first
// button in tab order, Tab and Shift+Tab go round the buttons by TabOrder,
// Space clicks when it comes up and Return or Enter at once, the pointer
// focuses what it clicks, and a press on the client area reaches OnMouseDown
// unless a button lies under it.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "Fixtures.h"

namespace {

// Three buttons made in another order than their TabOrder: by TabOrder they
// come Buttons[1] (0), Buttons[2] (1), Buttons[0] (2).
class TTabForm : public TForm {
public:
    explicit TTabForm(TComponent* Owner) : TForm(Owner) {
        SetBounds(0, 0, 400, 300);
        for (int I = 0; I < 3; ++I) {
            Buttons[I] = new TButton(this);
            Buttons[I]->SetParent(this);
            Buttons[I]->SetBounds(10, 10 + 30 * I, 80, 25);
            Buttons[I]->SetTabOrder((I + 2) % 3);
            Buttons[I]->OnClick = [this](TObject* Sender) { Clicks.push_back(Sender); };
        }
    }
    TButton* Buttons[3] = {};
    std::vector<TObject*> Clicks;
};

class FocusTest : public FakeTest {
protected:
    void SetUp() override {
        FakeTest::SetUp();
        if (HasFatalFailure()) return;
        Application->CreateForm(Form);
        Window = Fake->LastWindow();
        ASSERT_NE(Window, nullptr);
    }
    void TearDown() override {
        delete Form;
        FakeTest::TearDown();
    }

    TFakeButton* Native(int I) const {
        return dynamic_cast<TFakeButton*>(Form->Buttons[I]->NativeButton());
    }
    // The focused button, as the layer and the window system both see it;
    // -1 for none, -2 when they disagree.
    int Focused() const {
        int Layer = -1, Native = -1;
        for (int I = 0; I < 3; ++I) {
            if (Form->FocusedButton() == Form->Buttons[I]) Layer = I;
            if (Window->Focus == this->Native(I)) Native = I;
            if (Form->Buttons[I]->Focused() != (Form->FocusedButton() == Form->Buttons[I]))
                return -2;
        }
        return Layer == Native ? Layer : -2;
    }
    std::vector<TObject*> Clicked(std::initializer_list<int> Indices) const {
        std::vector<TObject*> Expected;
        for (const int I : Indices) Expected.push_back(Form->Buttons[I]);
        return Expected;
    }

    TTabForm* Form = nullptr;
    TFakeWindow* Window = nullptr;
};

TEST_F(FocusTest, TheFirstButtonInTabOrderHasTheFocusOnceShown) {
    EXPECT_EQ(Form->FocusedButton(), nullptr);
    EXPECT_EQ(Window->Focus, nullptr);
    Form->Show();
    EXPECT_EQ(Focused(), 1);

    // Showing a shown form raises it and leaves the focus where it is.
    Window->Type(TKey::Tab);
    ASSERT_EQ(Focused(), 2);
    const int Raises = Window->Raises;
    Form->Show();
    EXPECT_EQ(Window->Raises, Raises + 1);
    EXPECT_EQ(Focused(), 2);
}

TEST_F(FocusTest, TabAndBackTabGoRoundTheButtonsInTabOrderBothWays) {
    Form->Show();
    ASSERT_EQ(Focused(), 1);
    struct TStep {
        TShiftState Shift;
        int Focused;
    };
    const TStep Steps[] = {
        {0, 2},       {0, 0},       {0, 1},  // round past the last
        {ssShift, 0}, {ssShift, 2},          // back past the first
        {ssShift, 1}, {ssShift, 0},
    };
    for (const TStep& S : Steps) {
        Window->Key(TKey::Tab, /*Down=*/true, false, S.Shift);
        EXPECT_EQ(Focused(), S.Focused) << "after " << (S.Shift ? "Shift+Tab" : "Tab");
        // The key coming up moves nothing.
        Window->Key(TKey::Tab, /*Down=*/false, false, S.Shift);
        EXPECT_EQ(Focused(), S.Focused);
    }
    // A held Tab goes on moving.
    Window->Key(TKey::Tab, true, /*Repeat=*/true);
    EXPECT_EQ(Focused(), 1);
    EXPECT_TRUE(Form->Clicks.empty());
}

// The focus cues (the focused button's rectangle) are the keyboard's: the
// window is told to show them when Tab or Shift+Tab moves the focus, and not
// when the focus comes by showing the window, by the pointer, when Space or
// Return press a button, or for a Tab that moves nothing (with Ctrl or Alt).
TEST_F(FocusTest, MovingTheFocusByKeyboardShowsTheFocusCues) {
    Form->Show();
    ASSERT_EQ(Focused(), 1);
    Native(0)->Click();
    Window->Type(TKey::Space);
    Window->Type(TKey::Return);
    Window->Type(TKey::Enter);
    ASSERT_EQ(Form->Clicks, Clicked({0, 0, 0, 0}));
    EXPECT_EQ(Window->FocusCuesShown, 0) << "before the focus moved by keyboard";
    struct TStep {
        TKey Key;
        TShiftState Shift;
        bool Down;
        int Focused, Cues;
    };
    const TStep Steps[] = {
        {TKey::Tab, ssCtrl, true, 0, 0},  {TKey::Tab, ssAlt, true, 0, 0},
        {TKey::Other, 0, true, 0, 0},     {TKey::Tab, 0, true, 1, 1},
        {TKey::Tab, 0, false, 1, 1},  // told once, as the key goes down
        {TKey::Tab, ssShift, true, 0, 2}, {TKey::Tab, ssShift, false, 0, 2},
    };
    for (const TStep& S : Steps) {
        Window->Key(S.Key, S.Down, false, S.Shift);
        EXPECT_EQ(Focused(), S.Focused);
        EXPECT_EQ(Window->FocusCuesShown, S.Cues);
    }
}

// With the focused button gone, Tab starts at the first button and Shift+Tab
// at the last.
TEST_F(FocusTest, WithoutAFocusedButtonTabTakesTheFirstAndBackTabTheLast) {
    Form->Show();
    Window->Type(TKey::Tab);
    ASSERT_EQ(Focused(), 2);
    delete Form->Buttons[2];
    Form->Buttons[2] = nullptr;
    EXPECT_EQ(Form->FocusedButton(), nullptr);
    EXPECT_EQ(Window->Focus, nullptr);
    Window->Type(TKey::Tab, ssShift);
    EXPECT_EQ(Form->FocusedButton(), Form->Buttons[0]);  // TabOrder 2, now the last
    delete Form->Buttons[0];
    Form->Buttons[0] = nullptr;
    Window->Type(TKey::Tab);
    EXPECT_EQ(Form->FocusedButton(), Form->Buttons[1]);
    EXPECT_EQ(Window->Focus, dynamic_cast<TFakeButton*>(Form->Buttons[1]->NativeButton()));
}

TEST(FocusWithoutButtons, KeysDoNothingOnAFormWithoutButtons) {
    TForm* Plain = nullptr;
    Application->CreateForm(Plain);
    TFakeWindow* Window = FakeBackend->LastWindow();
    Plain->Show();
    for (const TKey Key : {TKey::Tab, TKey::Space, TKey::Return, TKey::Enter, TKey::Other})
        Window->Type(Key);
    Window->Type(TKey::Tab, ssShift);
    EXPECT_EQ(Plain->FocusedButton(), nullptr);
    EXPECT_EQ(Window->Focus, nullptr);
    delete Plain;
}

TEST_F(FocusTest, SpaceShowsTheButtonDownAndClicksItWhenItComesUp) {
    Form->Show();
    TFakeButton* B = Native(1);
    Window->Key(TKey::Space, true);
    EXPECT_TRUE(B->Down);
    EXPECT_TRUE(Form->Clicks.empty());
    // The system's repeats of the held key, down and up, neither click nor
    // bring the button up.
    Window->Key(TKey::Space, true, /*Repeat=*/true);
    Window->Key(TKey::Space, false, /*Repeat=*/true);
    Window->Key(TKey::Space, true, /*Repeat=*/true);
    EXPECT_TRUE(B->Down);
    EXPECT_TRUE(Form->Clicks.empty());
    Window->Key(TKey::Space, false);
    EXPECT_FALSE(B->Down);
    EXPECT_EQ(Form->Clicks, Clicked({1}));
    // Up again without having gone down: nothing.
    Window->Key(TKey::Space, false);
    EXPECT_EQ(Form->Clicks, Clicked({1}));
    for (int I : {0, 2}) EXPECT_FALSE(Native(I)->Down);
}

// Space went down on one button; before it comes up the focus moves on. The
// button comes up without a click, and the key's release clicks nothing.
struct TFocusMove {
    const char* Name;
    std::function<void(TTabForm&, TFakeWindow&)> Move;
    std::vector<int> Clicks;  // what the move itself clicks
};

class SpaceThenFocusMoves : public FocusTest, public ::testing::WithParamInterface<TFocusMove> {};

TEST_P(SpaceThenFocusMoves, TheButtonComesUpWithoutAClick) {
    Form->Show();
    ASSERT_EQ(Focused(), 1);
    TFakeButton* Down = Native(1);
    Window->Key(TKey::Space, true);
    ASSERT_TRUE(Down->Down);
    GetParam().Move(*Form, *Window);
    EXPECT_FALSE(Down->Down);
    Window->Key(TKey::Space, false);
    std::vector<TObject*> Expected;
    for (const int I : GetParam().Clicks) Expected.push_back(Form->Buttons[I]);
    EXPECT_EQ(Form->Clicks, Expected);
    for (int I = 0; I < 3; ++I) EXPECT_FALSE(Native(I)->Down) << I;
}

INSTANTIATE_TEST_SUITE_P(
    Moves, SpaceThenFocusMoves,
    ::testing::Values(
        TFocusMove{"Tab", [](TTabForm&, TFakeWindow& W) { W.Type(TKey::Tab); }, {}},
        TFocusMove{"ShiftTab", [](TTabForm&, TFakeWindow& W) { W.Type(TKey::Tab, ssShift); }, {}},
        // Round and back to the same button: it was let go on the way.
        TFocusMove{"TabRoundToTheSameButton",
                   [](TTabForm&, TFakeWindow& W) {
                       for (int I = 0; I < 3; ++I) W.Type(TKey::Tab);
                   },
                   {}},
        // The pointer clicks another button: that click counts, the Space
        // does not.
        TFocusMove{"PointerClick",
                   [](TTabForm& F, TFakeWindow&) {
                       dynamic_cast<TFakeButton*>(F.Buttons[0]->NativeButton())->Click();
                   },
                   {0}}),
    [](const ::testing::TestParamInfo<TFocusMove>& I) { return std::string(I.param.Name); });

TEST_F(FocusTest, TheButtonHeldDownBySpaceGoesAwayWithoutAClick) {
    Form->Show();
    Window->Key(TKey::Space, true);
    delete Form->Buttons[1];
    Form->Buttons[1] = nullptr;
    Window->Key(TKey::Space, false);
    EXPECT_TRUE(Form->Clicks.empty());
    EXPECT_EQ(Form->FocusedButton(), nullptr);
}

class ReturnKey : public FocusTest, public ::testing::WithParamInterface<TKey> {};

TEST_P(ReturnKey, ClicksAtOnceAndAgainWhileHeld) {
    Form->Show();
    Window->Type(TKey::Tab);  // Buttons[2]
    Window->Key(GetParam(), true);
    EXPECT_EQ(Form->Clicks, Clicked({2}));
    EXPECT_FALSE(Native(2)->Down);
    Window->Key(GetParam(), true, /*Repeat=*/true);
    Window->Key(GetParam(), true, /*Repeat=*/true);
    EXPECT_EQ(Form->Clicks, Clicked({2, 2, 2}));
    Window->Key(GetParam(), false);
    EXPECT_EQ(Form->Clicks, Clicked({2, 2, 2}));
    EXPECT_EQ(Focused(), 2);
}

INSTANTIATE_TEST_SUITE_P(Keys, ReturnKey, ::testing::Values(TKey::Return, TKey::Enter),
                         [](const ::testing::TestParamInfo<TKey>& I) {
                             return std::string(I.param == TKey::Return ? "Return" : "Enter");
                         });

// Tab with Ctrl or Alt, and every key the layer has no rule for, whatever
// the modifiers, do nothing; Space, Return and Enter act whatever the
// modifiers.
TEST_F(FocusTest, WhichKeysDoNothing) {
    Form->Show();
    ASSERT_EQ(Focused(), 1);
    for (const TShiftState Shift : {ssCtrl, ssAlt, ssCtrl | ssShift, ssAlt | ssShift}) {
        Window->Type(TKey::Tab, Shift);
        EXPECT_EQ(Focused(), 1) << "Tab with modifiers " << Shift;
    }
    for (const TShiftState Shift : {0u, ssShift, ssCtrl, ssAlt}) {
        Window->Key(TKey::Other, true, false, Shift);
        Window->Key(TKey::Other, true, true, Shift);
        Window->Key(TKey::Other, false, false, Shift);
    }
    EXPECT_EQ(Focused(), 1);
    EXPECT_TRUE(Form->Clicks.empty());
    for (int I = 0; I < 3; ++I) EXPECT_FALSE(Native(I)->Down);

    Window->Type(TKey::Space, ssShift);
    Window->Type(TKey::Return, ssCtrl);
    Window->Type(TKey::Enter, ssAlt);
    EXPECT_EQ(Form->Clicks, Clicked({1, 1, 1}));
}

// The window system gives an activated window the focus itself; the layer
// puts it back on the button that had it, each time.
TEST_F(FocusTest, ReactivationGivesTheFocusBackToTheButtonThatHadIt) {
    Form->Show();
    Window->Type(TKey::Tab);
    ASSERT_EQ(Focused(), 2);
    Window->Activate(false);
    EXPECT_EQ(Form->FocusedButton(), Form->Buttons[2]);
    Window->Activate(true);
    EXPECT_EQ(Focused(), 2);
    // Given the focus again while active, too.
    Window->Activate(true);
    EXPECT_EQ(Focused(), 2);
    // With no button focused the window keeps it.
    delete Form->Buttons[2];
    Form->Buttons[2] = nullptr;
    Window->Activate(false);
    Window->Activate(true);
    EXPECT_EQ(Window->Focus, nullptr);
    EXPECT_EQ(Form->FocusedButton(), nullptr);
}

// Deactivated while Space holds a button down: it comes up without a click,
// and the key's release after reactivation clicks nothing.
TEST_F(FocusTest, DeactivationLetsTheButtonHeldBySpaceUpWithoutAClick) {
    Form->Show();
    Window->Key(TKey::Space, true);
    ASSERT_TRUE(Native(1)->Down);
    Window->Activate(false);
    EXPECT_FALSE(Native(1)->Down);
    Window->Activate(true);
    Window->Key(TKey::Space, false);
    EXPECT_TRUE(Form->Clicks.empty());
    EXPECT_EQ(Focused(), 1);
}

TEST_F(FocusTest, APointerClickFocusesTheButtonAndClicksIt) {
    Form->Show();
    ASSERT_EQ(Focused(), 1);
    Native(0)->Click();
    EXPECT_EQ(Form->Clicks, Clicked({0}));
    EXPECT_EQ(Focused(), 0);
    // The keys go on from there.
    Window->Type(TKey::Return);
    EXPECT_EQ(Form->Clicks, Clicked({0, 0}));
    Window->Type(TKey::Tab);
    EXPECT_EQ(Focused(), 1);
    // A click on the focused button only clicks it.
    Native(1)->Click();
    EXPECT_EQ(Form->Clicks, Clicked({0, 0, 1}));
    EXPECT_EQ(Focused(), 1);
}

// ---------------------------------------------------------------------------
// The mouse over the client area

using MouseTest = RulesTest;

TEST_F(MouseTest, PressesReachOnMouseDownWithTheirButtonShiftAndPoint) {
    ShowAndPresent();
    const TPress Cases[] = {
        {Form, mbLeft, ssLeft, 123, 45},
        {Form, mbRight, ssRight | ssShift, 0, 0},
        {Form, mbMiddle, ssMiddle | ssCtrl | ssAlt, 853, 600},
        // The second press of a double click is a press too.
        {Form, mbLeft, ssLeft | ssDouble, 300, 200},
    };
    for (const TPress& P : Cases) Window->Press(P.Button, P.X, P.Y, P.Shift);
    ASSERT_EQ(Form->Presses.size(), std::size(Cases));
    for (std::size_t I = 0; I < std::size(Cases); ++I) {
        const TPress& Got = Form->Presses[I];
        EXPECT_EQ(Got.Sender, Form) << I;
        EXPECT_EQ(Got.Button, Cases[I].Button) << I;
        EXPECT_EQ(Got.Shift, Cases[I].Shift) << I;
        EXPECT_EQ(Got.X, Cases[I].X) << I;
        EXPECT_EQ(Got.Y, Cases[I].Y) << I;
    }
    EXPECT_TRUE(Form->Clicks.empty());
}

// Button1 covers [520, 657) x [48, 73), Button2 [520, 657) x [80, 105): a
// press there belongs to the button, even one the button let through.
TEST_F(MouseTest, APressOverAButtonDoesNotReachOnMouseDown) {
    ShowAndPresent();
    struct TCase {
        int X, Y;
        bool Reaches;
    };
    const TCase Cases[] = {
        {520, 48, false},  {656, 72, false}, {600, 60, false}, {520, 80, false},
        {656, 104, false}, {519, 48, true},  {657, 72, true},  {600, 47, true},
        {600, 73, true},   {600, 79, true},  {520, 105, true}, {656, 105, true},
    };
    for (const TCase& C : Cases) {
        const std::size_t Before = Form->Presses.size();
        Window->Press(mbLeft, C.X, C.Y);
        EXPECT_EQ(Form->Presses.size(), Before + (C.Reaches ? 1 : 0)) << C.X << "," << C.Y;
    }
    EXPECT_TRUE(Form->Clicks.empty());

    // The rectangle follows the button.
    Form->Button1->SetBounds(100, 100, 50, 20);
    Window->Press(mbLeft, 600, 60);
    Window->Press(mbLeft, 120, 110);
    ASSERT_FALSE(Form->Presses.empty());
    EXPECT_EQ(Form->Presses.back().X, 600);
    EXPECT_EQ(Form->Presses.size(), 8u);
}

TEST_F(MouseTest, WithoutOnMouseDownAPressDoesNothing) {
    ShowAndPresent();
    Form->OnMouseDown = nullptr;
    Window->Press(mbLeft, 100, 100);
    EXPECT_TRUE(Fake->Boxes.empty());
    EXPECT_TRUE(Form->Presses.empty());
}

}  // namespace
