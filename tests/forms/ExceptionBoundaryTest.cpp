// The one exception boundary: whatever escapes a handler, or the layer's own
// work, inside a call the backend makes into the layer is reported in a
// message box titled "quadfill" with the exception's text, nothing reaches
// the window system's loop, and the program goes on: the ticks keep coming,
// and the same event works once the cause is gone.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Fixtures.h"

namespace {

struct TFailure {
    const char* Name;
    // Makes the next event of its kind fail (the form is shown, its first
    // frame presented).
    std::function<void(TTestForm&, TFakeWindow&)> Arrange;
    // Delivers the event, as the window system would.
    std::function<void(TTestForm&, TFakeWindow&, TFakeBackend&)> Act;
    std::string Text;  // the box's text
    // Whether the event, delivered again once Arrange's cause is gone, does
    // its work: what the test checks afterwards.
    std::function<bool(TTestForm&, TFakeWindow&)> Done;
};

void Throw(const char* Text) {
    throw Exception(Text);
}

class ExceptionBoundary : public RulesTest, public ::testing::WithParamInterface<TFailure> {
protected:
    void TearDown() override {
        Window->OnRequest = nullptr;
        Fake->Escaped.clear();
        RulesTest::TearDown();
    }
};

TEST_P(ExceptionBoundary, IsReportedInABoxAndTheProgramGoesOn) {
    const TFailure& F = GetParam();
    ASSERT_NO_FATAL_FAILURE(ShowAndPresent());
    F.Arrange(*Form, *Window);
    F.Act(*Form, *Window, *Fake);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"quadfill: " + F.Text});
    EXPECT_TRUE(Fake->Escaped.empty()) << "escaped into the loop: " << Fake->Escaped.front();
    EXPECT_TRUE(Fake->Boxes.empty() || Fake->Boxes.front().Owned) << "owned by the main form";

    // The ticks go on.
    const int Ticks = Form->Ticks;
    Fake->RunForMs(20);
    EXPECT_GT(Form->Ticks, Ticks) << "no ticks after the report";
    // The cause gone, the same event does its work.
    Form->OnTick = nullptr;
    Form->Button1->OnClick = [this](TObject* Sender) { Form->Clicks.push_back(Sender); };
    Form->OnMouseDown = Bind(Form, &TTestForm::FormMouseDown);
    Window->OnRequest = nullptr;
    F.Act(*Form, *Window, *Fake);
    Fake->RunFor(Fake->Frame);
    EXPECT_TRUE(F.Done(*Form, *Window));
    EXPECT_EQ(Fake->Boxes.size(), 1u) << "a second report";
    EXPECT_TRUE(Fake->Escaped.empty());
}

INSTANTIATE_TEST_SUITE_P(
    From, ExceptionBoundary,
    ::testing::Values(
        // A handler raises.
        TFailure{"ATick",
                 [](TTestForm& F, TFakeWindow&) {
                     F.OnTick = [Raised = false]() mutable {
                         if (!std::exchange(Raised, true)) Throw("tick");
                     };
                 },
                 [](TTestForm&, TFakeWindow&, TFakeBackend& B) { B.RunFor(B.Frame); }, "tick",
                 [](TTestForm& F, TFakeWindow&) { return F.Ticks > 0; }},
        TFailure{"AClick",
                 [](TTestForm& F, TFakeWindow&) {
                     F.Button1->OnClick = [](TObject*) { Throw("click"); };
                 },
                 [](TTestForm& F, TFakeWindow&, TFakeBackend&) {
                     dynamic_cast<TFakeButton*>(F.Button1->NativeButton())->Click();
                 },
                 "click", [](TTestForm& F, TFakeWindow&) { return F.Clicks.size() == 1; }},
        TFailure{
            "AKey",
            [](TTestForm& F, TFakeWindow&) { F.Button1->OnClick = [](TObject*) { Throw("key"); }; },
            [](TTestForm&, TFakeWindow& W, TFakeBackend&) { W.Type(TKey::Return); }, "key",
            [](TTestForm& F, TFakeWindow&) { return F.Clicks.size() == 1; }},
        TFailure{"AMousePress",
                 [](TTestForm& F, TFakeWindow&) {
                     F.OnMouseDown = [](TObject*, TMouseButton, TShiftState, int, int) {
                         Throw("press");
                     };
                 },
                 [](TTestForm&, TFakeWindow& W, TFakeBackend&) { W.Press(mbLeft, 100, 200); },
                 "press", [](TTestForm& F, TFakeWindow&) { return F.Presses.size() == 1; }},
        // The layer's own work fails: the backend it asks fails, or the
        // canvas cannot take a size.
        TFailure{"ANewClientSize", [](TTestForm&, TFakeWindow&) {},
                 [](TTestForm&, TFakeWindow& W, TFakeBackend& B) {
                     // First a size no canvas can hold, reported straight to
                     // the layer (the fake's own screen would not hold it
                     // either); then one it can.
                     if (B.Boxes.empty())
                         B.Deliver(TEventKind::Window,
                                   [&W] { W.Input.InputClientSize(INT_MAX, INT_MAX); });
                     else
                         W.Resize(900, 700);
                 },
                 "the canvas cannot be that large",
                 [](TTestForm& F, TFakeWindow&) {
                     return F.ClientWidth() == 900 && F.Canvas()->ClientHeight() == 700;
                 }},
        TFailure{"AFramePresented",
                 [](TTestForm&, TFakeWindow& W) {
                     W.OnRequest = [](const std::string& Request) {
                         if (Request == "Present") Throw("present");
                     };
                 },
                 [](TTestForm& F, TFakeWindow&, TFakeBackend& B) {
                     F.Canvas()->SetPixel(10, 10, clRed);
                     Application->ScheduleFrame();
                     B.RunFor(B.Frame);
                 },
                 "present",
                 [](TTestForm&, TFakeWindow& W) {
                     return !W.Presents.empty() && !W.Presents.back().Empty();
                 }},
        TFailure{"ASpaceShownDown",
                 [](TTestForm&, TFakeWindow& W) {
                     W.OnRequest = [](const std::string& Request) {
                         if (Request == "SetDown") Throw("down");
                     };
                 },
                 [](TTestForm&, TFakeWindow& W, TFakeBackend&) { W.Type(TKey::Space); }, "down",
                 [](TTestForm& F, TFakeWindow&) { return F.Clicks.size() == 1; }},
        TFailure{"AnActivation",
                 [](TTestForm&, TFakeWindow& W) {
                     W.OnRequest = [](const std::string& Request) {
                         if (Request == "SetFocus") Throw("focus");
                     };
                 },
                 [](TTestForm&, TFakeWindow& W, TFakeBackend&) { W.Activate(true); }, "focus",
                 [](TTestForm& F, TFakeWindow& W) {
                     return W.Focus == dynamic_cast<TFakeButton*>(F.Button1->NativeButton());
                 }},
        TFailure{
            "NotAnException",
            [](TTestForm& F, TFakeWindow&) { F.Button1->OnClick = [](TObject*) { throw 42; }; },
            [](TTestForm& F, TFakeWindow&, TFakeBackend&) {
                dynamic_cast<TFakeButton*>(F.Button1->NativeButton())->Click();
            },
            "An unknown exception was raised",
            [](TTestForm& F, TFakeWindow&) { return F.Clicks.size() == 1; }}),
    [](const ::testing::TestParamInfo<TFailure>& I) { return std::string(I.param.Name); });

// A new size the canvas cannot take leaves the form and its canvas at the old
// one, whole: its pixels and what is still to be presented; the window shows
// the background beyond it.
TEST_F(RulesTest, ANewSizeTheCanvasCannotTakeKeepsTheOldOne) {
    ASSERT_NO_FATAL_FAILURE(ShowAndPresent());
    PaintClient(clYellow);
    const int Width = Form->Width(), Height = Form->Height();
    TCanvas* C = Form->Canvas();
    const std::vector<std::uint32_t> Pixels(C->Bits(),
                                            C->Bits() + C->ClientWidth() * C->ClientHeight());
    Fake->Deliver(TEventKind::Window, [this] { Window->Input.InputClientSize(INT_MAX, 640); });
    ASSERT_EQ(Fake->Boxes.size(), 1u);
    EXPECT_EQ(Form->Width(), Width);
    EXPECT_EQ(Form->Height(), Height);
    EXPECT_EQ(C->ClientWidth(), 854);
    EXPECT_EQ(C->ClientHeight(), 601);
    EXPECT_EQ(std::vector<std::uint32_t>(C->Bits(), C->Bits() + 854 * 601), Pixels);
    EXPECT_EQ(Window->Background, ColorToPixel(clBtnFace));
    // The yellow is still presented, whole.
    Fake->RunFor(Fake->Frame);
    EXPECT_TRUE(ScreenShowsCanvas());
    EXPECT_TRUE(Fake->Escaped.empty());
}

// What the backend's own work raised, handed over, is reported the same way.
TEST_F(RulesTest, ABackendsOwnFailureIsReportedTheSameWay) {
    ASSERT_NO_FATAL_FAILURE(ShowAndPresent());
    Fake->Deliver(TEventKind::Other, [this] {
        try {
            throw std::bad_alloc();
        } catch (...) {
            Fake->Input->InputFailure(std::current_exception());
        }
    });
    EXPECT_EQ(Boxes(), std::vector<std::string>{"quadfill: std::bad_alloc"});
    EXPECT_TRUE(Fake->Escaped.empty());
}

// A report that cannot be shown (its handler fails too) still reaches
// nothing of the window system's.
TEST_F(RulesTest, AReportThatFailsItselfDoesNotEscapeEither) {
    ASSERT_NO_FATAL_FAILURE(ShowAndPresent());
    Application->OnException = [](const std::string&) { Throw("the report"); };
    Window->Press(mbLeft, 100, 200);
    Form->OnMouseDown = [](TObject*, TMouseButton, TShiftState, int, int) { Throw("press"); };
    Window->Press(mbLeft, 100, 200);
    Application->OnException = nullptr;
    EXPECT_TRUE(Fake->Escaped.empty());
    Form->OnMouseDown = Bind(Form, &TTestForm::FormMouseDown);
    Window->Press(mbLeft, 100, 200);
    EXPECT_EQ(Form->Presses.size(), 2u);
}

}  // namespace
