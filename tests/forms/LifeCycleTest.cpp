// A form's life: OnCreate once the description is applied and before the
// native window exists, the description handed to the native window, the
// outer size, the main form, a refused timer, what a handler raises (a
// message box, and the next event runs), and closing, which ends Run only
// for the main form.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Fixtures.h"

namespace {

using LifeCycleTest = RulesTest;

// The form already exists when the body starts, so the state during OnCreate can be checked only
// through what the form recorded then: HandleAtCreate is false here, while HandleAllocated()
// further down is true.
TEST_F(LifeCycleTest, OnCreateFiresOnceAfterTheDescriptionAndBeforeTheNativeWindow) {
    EXPECT_TRUE(Form->ReferenceSetBeforeConstruction);
    EXPECT_EQ(Form->CreateCount, 1);
    EXPECT_EQ(Form->CreateSender, Form);
    EXPECT_FALSE(Form->HandleAtCreate);
    EXPECT_EQ(Form->CaptionAtCreate, "Test form");
    EXPECT_EQ(Form->WidthAtCreate, 870);
    EXPECT_TRUE(Form->ButtonsAtCreate);
    EXPECT_TRUE(Form->TimerArmedAtCreate);

    // Afterwards the native window exists, hidden, and the form is the main one.
    EXPECT_TRUE(Form->HandleAllocated());
    EXPECT_EQ(Form->NativeWindow(), Window);
    EXPECT_FALSE(Window->Shown);
    EXPECT_FALSE(Form->Visible());
    EXPECT_FALSE(Form->CanPresent());
    EXPECT_EQ(Application->MainForm(), Form);
    EXPECT_TRUE(Fake->Boxes.empty());
    EXPECT_EQ(Form->Ticks, 0);
    EXPECT_TRUE(Window->Presents.empty());

    Form->Show();
    EXPECT_TRUE(Form->Visible());
    EXPECT_TRUE(Window->Shown);
    EXPECT_TRUE(Form->CanPresent());
}

// Time passes and events come while OnCreate runs: no tick runs inside it,
// and its deadlines come as one tick after it, in the event loop.
TEST(LifeCycleCreate, TheFirstTickComesAfterOnCreate) {
    TFakeBackend* Fake = FakeBackend;
    // No count of ticks can be -1, so the later comparison with 0 also proves that the hook ran.
    int TicksInCreate = -1;
    // DuringCreate is static, so it can be set before there is a form. It must be cleared again
    // after CreateForm, because the lambda refers to locals of this test.
    TTestForm::DuringCreate = [&](TTestForm& Form) {
        Fake->Advance(50 * Ms);
        Fake->Deliver(TEventKind::Window, [] {});
        // The delivered event and this pass of the loop would each be a chance for the overdue
        // ticks to run; both are inside OnCreate, so neither runs any.
        Application->ProcessMessages();
        TicksInCreate = Form.Ticks;
    };
    Application->CreateForm(TestForm);
    TTestForm::DuringCreate = nullptr;
    EXPECT_EQ(TicksInCreate, 0);
    // Returning from CreateForm runs no tick either. The next pass of the loop does, and the 50 ms
    // spent in OnCreate give 1 tick, not 50.
    EXPECT_EQ(TestForm->Ticks, 0);
    Application->ProcessMessages();
    EXPECT_EQ(TestForm->Ticks, 1);
    delete TestForm;
    TestForm = nullptr;
}

TEST_F(LifeCycleTest, TheDescriptionReachesTheNativeWindowAndItsButtons) {
    EXPECT_EQ(Window->Caption, "Test form");
    EXPECT_EQ(Window->Font.Name, "MS Sans Serif");
    EXPECT_EQ(Window->Font.Height, -11);
    EXPECT_EQ(Window->Left, 192);
    EXPECT_EQ(Window->Top, 124);
    EXPECT_EQ(Window->ClientWidth, 854);
    EXPECT_EQ(Window->ClientHeight, 601);
    ASSERT_EQ(Window->Buttons.size(), 2u);
    // The checks below go by index, so the native buttons must stand in the order Button1,
    // Button2.
    EXPECT_EQ(Window->Buttons[0], Native(Form->Button1));
    EXPECT_EQ(Window->Buttons[1], Native(Form->Button2));
    // Bounds holds edges, not sizes: both buttons are 657 - 520 = 137 wide, and the first is 73 -
    // 48 = 25 high.
    const TRect B1 = Window->Buttons[0]->Bounds, B2 = Window->Buttons[1]->Bounds;
    EXPECT_EQ((std::vector<int>{B1.Left, B1.Top, B1.Right, B1.Bottom}),
              (std::vector<int>{520, 48, 657, 73}));
    EXPECT_EQ((std::vector<int>{B2.Left, B2.Top, B2.Right, B2.Bottom}),
              (std::vector<int>{520, 80, 657, 105}));
    EXPECT_EQ(Window->Buttons[0]->Caption, "Старый вариант");
    EXPECT_EQ(Window->Buttons[1]->Caption, "Новый вариант");

    // Later changes follow.
    Form->SetCaption("Form1");
    EXPECT_EQ(Window->Caption, "Form1");
    EXPECT_EQ(Form->Caption(), "Form1");
    Form->Button2->SetCaption("Другой вариант");
    EXPECT_EQ(Window->Buttons[1]->Caption, "Другой вариант");
    Form->SetFont(TFont{.Name = "Other", .Height = -13});
    EXPECT_EQ(Window->Font.Name, "Other");
    EXPECT_EQ(Window->Font.Height, -13);
}

// The frame adds 16 to the width and 39 to the height, and every pair of sizes here keeps to that:
// 854 + 16 = 870 and 601 + 39 = 640.
TEST_F(LifeCycleTest, OuterSizeIsTheClientAreaPlusTheFixedFrame) {
    ShowAndPresent();
    EXPECT_EQ(Form->Width(), 870);
    EXPECT_EQ(Form->Height(), 640);
    EXPECT_EQ(Form->ClientWidth(), 854);
    EXPECT_EQ(Form->ClientHeight(), 601);
    EXPECT_EQ(Form->Canvas()->ClientWidth(), 854);
    EXPECT_EQ(Form->Canvas()->ClientHeight(), 601);
    EXPECT_EQ(Form->Left(), 192);
    EXPECT_EQ(Form->Top(), 124);

    // A resize by the user or the window manager.
    Window->Resize(1000, 700);
    // The window was given a client size, so the form adds the frame: 1000 + 16 and 700 + 39. The
    // canvas takes the client size as it is.
    EXPECT_EQ(Form->Width(), 1016);
    EXPECT_EQ(Form->Height(), 739);
    EXPECT_EQ(Form->Canvas()->ClientWidth(), 1000);
    EXPECT_EQ(Form->Canvas()->ClientHeight(), 700);

    // And one by the program.
    Handler([&] { Form->SetBounds(100, 50, 500, 400); });
    // SetBounds takes the outer size, so the frame comes off before the window gets it: 500 - 16 =
    // 484 and 400 - 39 = 361.
    EXPECT_EQ(Window->Left, 100);
    EXPECT_EQ(Window->Top, 50);
    EXPECT_EQ(Window->ClientWidth, 484);
    EXPECT_EQ(Window->ClientHeight, 361);
    EXPECT_EQ(Form->Width(), 500);
    EXPECT_EQ(Form->Height(), 400);
    EXPECT_EQ(Form->Canvas()->ClientWidth(), 484);
    EXPECT_EQ(Form->Canvas()->ClientHeight(), 361);

    // Moved by the window manager: the position is the window's.
    Window->Left = 300;
    Window->Top = 200;
    // Only the window's own fields were changed, so the form has to read its position from the
    // window; a remembered 100, 50 would be out of date.
    EXPECT_EQ(Form->Left(), 300);
    EXPECT_EQ(Form->Top(), 200);
    // Setting the size must not move the window back to where the program last put it. The outer
    // size follows as 400 + 16 and 300 + 39.
    Handler([&] { Form->SetClientSize(400, 300); });
    EXPECT_EQ(Window->Left, 300);
    EXPECT_EQ(Window->Top, 200);
    EXPECT_EQ(Window->ClientWidth, 400);
    EXPECT_EQ(Form->Width(), 416);
    EXPECT_EQ(Form->Height(), 339);
}

TEST_F(LifeCycleTest, DeletingTheMainFormLetsTheNextFormBecomeMain) {
    delete TestForm;
    TestForm = nullptr;
    EXPECT_EQ(Application->MainForm(), nullptr);
    EXPECT_TRUE(Fake->Windows.empty());  // its window went with it
    Application->CreateForm(TestForm);
    EXPECT_EQ(Application->MainForm(), TestForm);

    // A second form does not take over.
    TTestForm* Second = nullptr;
    // CreateForm makes a form the main one only while there is none, and deleting a form that is
    // not the main one leaves the main form in place.
    Application->CreateForm(Second);
    EXPECT_EQ(Application->MainForm(), TestForm);
    delete Second;
    EXPECT_EQ(Application->MainForm(), TestForm);
}

using LifeCycleFailureTest = FakeTest;

// CreateForm reports the exception itself and returns normally. The form is kept: its pointer
// stays set, its window is still made and its timer stays armed.
TEST_F(LifeCycleFailureTest, AnExceptionInOnCreateIsReportedAndStartUpGoesOn) {
    TTestForm::ThrowInCreate = true;
    Application->CreateForm(TestForm);
    // The flag is static and would make the next form fail too, so it is cleared before any check
    // can leave the test.
    TTestForm::ThrowInCreate = false;

    EXPECT_EQ(Boxes(), std::vector<std::string>{"quadfill: create failed"});
    ASSERT_EQ(Fake->Boxes.size(), 1u);
    EXPECT_FALSE(Fake->Boxes[0].Owned);  // no main window shown yet
    ASSERT_NE(TestForm, nullptr);
    EXPECT_TRUE(TestForm->HandleAllocated());
    EXPECT_EQ(Application->MainForm(), TestForm);
    EXPECT_TRUE(TestForm->Timer1->Armed());
    delete TestForm;
    TestForm = nullptr;
}

TEST_F(LifeCycleFailureTest, ARefusedTimerFailsTheFormBeforeOnCreate) {
    // CreateCalls is a static count that may already hold earlier creations, so only its change
    // tells whether OnCreate ran.
    const int CreatesBefore = TTestForm::CreateCalls;
    const std::size_t Windows = Fake->Windows.size();
    // One refusal is enough: arming the form's timer asks for a wake-up, and that request is the
    // one turned down.
    Fake->RefuseWakeups = 1;
    try {
        Application->CreateForm(TestForm);
        ADD_FAILURE() << "CreateForm did not fail";
    } catch (const EOutOfResources& E) {
        EXPECT_STREQ(E.what(), "Not enough timers available");
    }
    // The reference is set before the form's constructor runs, so a failed creation has to put it
    // back to null or the caller would keep a pointer to a form that is gone.
    EXPECT_EQ(TestForm, nullptr);
    EXPECT_EQ(Application->MainForm(), nullptr);
    EXPECT_EQ(TTestForm::CreateCalls, CreatesBefore);
    EXPECT_EQ(Fake->Windows.size(), Windows);
    EXPECT_TRUE(Fake->Boxes.empty());  // reporting it is up to the caller
    // The timer of the failed form must not leave a wake-up request behind.
    EXPECT_EQ(Fake->WakeInterval, 0);

    // Only that one creation fails.
    Application->CreateForm(TestForm);
    ASSERT_NE(TestForm, nullptr);
    EXPECT_EQ(TestForm->CreateCount, 1);
    EXPECT_TRUE(TestForm->Timer1->Armed());
    EXPECT_EQ(Fake->WakeInterval, Fake->Frame);
    delete TestForm;
    TestForm = nullptr;
}

// ---------------------------------------------------------------------------
// What a handler raises

// Each kind of handler, made to raise once: the error is shown in a message
// box captioned with the program's name, owned by the main window, and the
// next event runs the handler again.
struct THandlerCase {
    // The name also goes into the error text, picks out the OnTimer case in SetUp and names the
    // generated test, so it must be unique and made of characters a test name allows.
    const char* Name;
    // Called twice by the test, so each call has to run the handler exactly once.
    std::function<void(TTestForm&, TFakeWindow&)> Trigger;
};

class HandlerRaises : public RulesTest, public ::testing::WithParamInterface<THandlerCase> {
protected:
    void SetUp() override {
        RulesTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function; without this check
        // the code below would go on with a form or window that may be missing.
        if (HasFatalFailure()) return;
        // Each handler gets its own copy of this lambda, but all copies share the fixture's Raise
        // and Ran through this.
        const auto Raising = [this] {
            if (Raise) {
                // Cleared before the throw, so only the first run raises and the next one reaches
                // the count.
                Raise = false;
                throw Exception(std::string(GetParam().Name) + " failed");
            }
            ++Ran;
        };
        Form->Button1->OnClick = [Raising](TObject*) { Raising(); };
        Form->OnMouseDown = [Raising](TObject*, TMouseButton, TShiftState, int, int) { Raising(); };
        Form->OnTick = Raising;
        // The timer is off while the form is shown, so that no tick uses up the one raise before
        // the trigger does.
        Form->Timer1->SetEnabled(false);
        ShowAndPresent();
        // In the other cases the timer stays off, or its ticks would be counted in Ran. The name
        // is compared as a std::string because two char pointers would compare by address.
        Form->Timer1->SetEnabled(GetParam().Name == std::string("OnTimer"));
    }

    bool Raise = true;
    int Ran = 0;
};

TEST_P(HandlerRaises, TheErrorIsShownInAMessageBoxAndTheNextEventRuns) {
    GetParam().Trigger(*Form, *Window);
    ASSERT_EQ(Fake->Boxes.size(), 1u);
    EXPECT_EQ(Fake->Boxes[0].Caption, "quadfill");
    EXPECT_EQ(Fake->Boxes[0].Text, std::string(GetParam().Name) + " failed");
    EXPECT_TRUE(Fake->Boxes[0].Owned);
    EXPECT_EQ(Ran, 0);
    GetParam().Trigger(*Form, *Window);
    EXPECT_EQ(Ran, 1);
    EXPECT_EQ(Fake->Boxes.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Handlers, HandlerRaises,
    ::testing::Values(
        THandlerCase{"OnClick",
                     [](TTestForm& F, TFakeWindow&) {
                         dynamic_cast<TFakeButton*>(F.Button1->NativeButton())->Click();
                     }},
        THandlerCase{"OnClickByReturn", [](TTestForm&, TFakeWindow& W) { W.Type(TKey::Return); }},
        THandlerCase{"OnClickBySpace", [](TTestForm&, TFakeWindow& W) { W.Type(TKey::Space); }},
        THandlerCase{"OnMouseDown", [](TTestForm&, TFakeWindow& W) { W.Press(mbLeft, 100, 100); }},
        THandlerCase{"OnTimer",
                     [](TTestForm&, TFakeWindow&) {
                         // One millisecond and one pass of the loop give exactly one tick;
                         // advancing the clock alone runs none.
                         FakeBackend->Advance(Ms);
                         Application->ProcessMessages();
                     }}),
    [](const ::testing::TestParamInfo<THandlerCase>& I) { return std::string(I.param.Name); });

// What escapes a handler is reported by its message, whatever its type;
// what is not an exception, as an unknown one.
TEST_F(LifeCycleTest, WhateverAHandlerRaisesIsReportedByItsMessage) {
    ShowAndPresent();
    struct TCase {
        std::function<void()> Raise;
        std::string Shown;
    };
    const TCase Cases[] = {
        {[] { throw Exception("platform error"); }, "platform error"},
        {[] { throw EOutOfResources("out of resources"); }, "out of resources"},
        {[] { throw std::runtime_error("runtime error"); }, "runtime error"},
        {[] { throw std::out_of_range("out of range"); }, "out of range"},
        {[] { throw 42; }, "An unknown exception was raised"},
        {[] { throw std::string("a string"); }, "An unknown exception was raised"},
    };
    for (const TCase& C : Cases) {
        // Emptied for each case, so the list compared below holds this case's box alone.
        Fake->Boxes.clear();
        Form->Button1->OnClick = [&](TObject*) { C.Raise(); };
        Native(Form->Button1)->Click();
        EXPECT_EQ(Boxes(), std::vector<std::string>{"quadfill: " + C.Shown});
    }
}

// With a hook set, errors go to it and no box is shown.
TEST_F(LifeCycleTest, OnExceptionReplacesTheMessageBox) {
    std::vector<std::string> Reported;
    Application->OnException = [&](const std::string& Message) { Reported.push_back(Message); };
    Form->Button1->OnClick = [](TObject*) { throw Exception("hooked"); };
    Native(Form->Button1)->Click();
    // The hook refers to a local of this test, so it is removed before that local goes away.
    Application->OnException = nullptr;
    EXPECT_EQ(Reported, std::vector<std::string>{"hooked"});
    EXPECT_TRUE(Fake->Boxes.empty());
}

// ---------------------------------------------------------------------------
// Closing

TEST_F(LifeCycleTest, ClosingTheMainFormEndsRun) {
    ASSERT_EQ(Application->MainForm(), Form);
    // Stays -1 if no tick ever runs; otherwise it keeps what the first tick saw and ignores later
    // ones.
    int FirstTickVisible = -1;
    Form->OnTick = [&] {
        if (FirstTickVisible < 0) FirstTickVisible = Form->Visible() ? 1 : 0;
    };
    bool After = false;
    TFakeWindow* W = Window;
    // The three events run in the order they are posted: time passes, the user closes the window,
    // and the last must be left undelivered.
    Fake->Post(TEventKind::Call, [this] { Advance(20); });
    Fake->Post(TEventKind::Call, [W] { W->AskToClose(); });
    Fake->Post(TEventKind::Call, [&] { After = true; });
    Application->Run();
    EXPECT_TRUE(Fake->QuitAsked);
    EXPECT_FALSE(After) << "the loop went on after the close";
    // The test never calls Show, so a visible form at the first tick means that Run showed it
    // before any tick.
    EXPECT_EQ(FirstTickVisible, 1);
    EXPECT_FALSE(Form->Visible());
    EXPECT_FALSE(Window->Shown);
    // The event posted after the close is still waiting.
    EXPECT_EQ(Fake->Queue.size(), 1u);
    EXPECT_TRUE(Fake->Boxes.empty());
}

TEST_F(LifeCycleTest, ClosingAnotherFormLeavesRunGoing) {
    TTestForm* Other = nullptr;
    Application->CreateForm(Other);
    TFakeWindow* OtherWindow = Fake->LastWindow();
    ASSERT_NE(OtherWindow, Window);
    Other->Show();
    bool After = false;
    Fake->Post(TEventKind::Call, [OtherWindow] { OtherWindow->AskToClose(); });
    Fake->Post(TEventKind::Call, [&] { After = true; });
    Application->Run();
    // Run returns in this test too, so its return proves nothing; that no quit was asked for and
    // the later event ran does.
    EXPECT_FALSE(Fake->QuitAsked);
    EXPECT_TRUE(After);
    EXPECT_FALSE(Other->Visible());
    EXPECT_FALSE(OtherWindow->Shown);
    EXPECT_TRUE(Form->Visible());
    // Closing only hid the form, so it still has to be deleted here.
    delete Other;
}

TEST_F(LifeCycleFailureTest, RunWithoutAMainFormReturnsAtOnce) {
    ASSERT_EQ(Application->MainForm(), nullptr);
    bool Ran = false;
    // Even an event that is already waiting is not delivered when there is no main form.
    Fake->Post(TEventKind::Call, [&] { Ran = true; });
    Application->Run();
    EXPECT_FALSE(Ran);
}

}  // namespace
