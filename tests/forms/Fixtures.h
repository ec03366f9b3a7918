// What the tests of the forms layer share: fixtures over the fake window
// system, whose clock moves only when a test moves it, with the test form
// (tests/support/TestForm.h).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "FakeBackend.h"
#include "TestForm.h"
#include "platform/forms/Forms.h"

inline constexpr std::int64_t Ms = 1'000'000;  // nanoseconds

// The fake window system as each test finds it: no message box waiting, no
// refusals, no events queued, nothing reported yet.
class FakeTest : public ::testing::Test {
protected:
    void SetUp() override {
        Fake = FakeBackend;
        ASSERT_NE(Fake, nullptr);
        Fake->Boxes.clear();
        Fake->WhileBoxWaits = nullptr;
        Fake->RefuseWakeups = 0;
        Fake->Queue.clear();
    }
    void TearDown() override {
        Fake->WhileBoxWaits = nullptr;
        Fake->RefuseWakeups = 0;
        Fake->Queue.clear();
        // A frame still wanted is taken, so that the next test starts with
        // no wake-ups it did not ask for.
        Fake->RunFor(Fake->Frame);
    }

    // Moves the clock as a handler that runs that long does.
    void Advance(std::int64_t Milliseconds) { Fake->Advance(Milliseconds * Ms); }
    // Runs Body as an event handler.
    static void Handler(const std::function<void()>& Body) { Application->Dispatch(Body); }

    // The message boxes shown so far, as "caption: text".
    std::vector<std::string> Boxes() const {
        std::vector<std::string> Shown;
        for (const TFakeBackend::TBox& Box : Fake->Boxes)
            Shown.push_back(Box.Caption + ": " + Box.Text);
        return Shown;
    }

    TFakeBackend* Fake = nullptr;
};

// A TTestForm made as the application makes its main form, not shown yet.
class RulesTest : public FakeTest {
protected:
    void SetUp() override {
        FakeTest::SetUp();
        if (HasFatalFailure()) return;
        ArmedAt = Fake->Clock;
        Application->CreateForm(TestForm);
        Form = TestForm;
        Window = Fake->LastWindow();
        ASSERT_NE(Form, nullptr);
        ASSERT_NE(Window, nullptr);
    }
    void TearDown() override {
        delete TestForm;
        TestForm = nullptr;
        FakeTest::TearDown();
    }

    // Shows the form and lets the first frame be presented.
    void ShowAndPresent() {
        Form->Show();
        Fake->RunFor(Fake->Frame);
        ASSERT_FALSE(Window->Presents.empty());
        ASSERT_TRUE(Window->Presents.back().Whole);
    }

    static TFakeButton* Native(TButton* Button) {
        return dynamic_cast<TFakeButton*>(Button->NativeButton());
    }

    // Paints the whole client area in Color, as a handler would.
    void PaintClient(TColor Color) {
        Handler([&] {
            TCanvas* C = Form->Canvas();
            C->Pen.Color = Color;
            C->Brush.Color = Color;
            C->Brush.Style = bsSolid;
            C->Rectangle(0, 0, C->ClientWidth(), C->ClientHeight());
        });
    }

    // The canvas pixel itself, under the buttons too.
    std::uint32_t Surface(int X, int Y) const {
        const TCanvas* C = Form->Canvas();
        return C->Bits()[static_cast<std::size_t>(Y) * static_cast<std::size_t>(C->Stride()) +
                         static_cast<std::size_t>(X)];
    }

    bool UnderAButton(int X, int Y) const {
        for (const TButton* B : {Form->Button1, Form->Button2}) {
            if (!B) continue;
            const TRect R = B->BoundsRect();
            if (X >= R.Left && X < R.Right && Y >= R.Top && Y < R.Bottom) return true;
        }
        return false;
    }

    // Whether the screen shows the canvas, pixel for pixel, outside the
    // buttons (which show themselves).
    ::testing::AssertionResult ScreenShowsCanvas() const {
        const TCanvas* C = Form->Canvas();
        if (Window->ScreenWidth != C->ClientWidth() || Window->ScreenHeight != C->ClientHeight())
            return ::testing::AssertionFailure()
                   << "the screen is " << Window->ScreenWidth << " by " << Window->ScreenHeight
                   << ", the canvas " << C->ClientWidth() << " by " << C->ClientHeight();
        int Wrong = 0;
        std::string First;
        for (int Y = 0; Y < C->ClientHeight(); ++Y)
            for (int X = 0; X < C->ClientWidth(); ++X) {
                if (UnderAButton(X, Y)) continue;
                const std::uint32_t Shown =
                    Window->Screen[static_cast<std::size_t>(Y) *
                                       static_cast<std::size_t>(Window->ScreenWidth) +
                                   static_cast<std::size_t>(X)];
                if (Shown == Surface(X, Y)) continue;
                if (Wrong++ == 0) First = std::to_string(X) + "," + std::to_string(Y);
            }
        if (Wrong == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << Wrong << " pixels differ from the canvas, the first at " << First;
    }

    TTestForm* Form = nullptr;
    TFakeWindow* Window = nullptr;
    std::int64_t ArmedAt = 0;  // the clock when the form's timer was armed
};
