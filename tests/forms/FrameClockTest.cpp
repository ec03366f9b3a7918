// The main window's timer on the fake window system's clock: what its ticks
// leave on the canvas and in the generator, shown, and minimised, against a
// replay that calls Timer1Timer itself on a second, never shown form.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FakeBackend.h"
#include "Unit1.h"
#include "platform/Runtime.h"

namespace {

bool SamePixels(TCanvas& A, TCanvas& B) {
    if (A.ClientWidth() != B.ClientWidth() || A.ClientHeight() != B.ClientHeight()) return false;
    for (int Y = 0; Y < A.ClientHeight(); ++Y)
        if (std::memcmp(A.Bits() + static_cast<std::size_t>(Y) * A.Stride(),
                        B.Bits() + static_cast<std::size_t>(Y) * B.Stride(),
                        static_cast<std::size_t>(A.ClientWidth()) * 4) != 0)
            return false;
    return true;
}

class FrameClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        RandSeed = 0;
        Application->CreateForm(Form1);
        // The ticks that reach the form's handler, counted.
        Form1->Timer1->SetOnTimer([this](TObject* Sender) {
            ++Ran;
            Form1->Timer1Timer(Sender);
        });
        Window = FakeBackend->LastWindow();
        ASSERT_NE(Window, nullptr);
        Form1->Show();
        ASSERT_TRUE(Window->Exposed);
        // The replay: the same form, never shown, its timer off.
        Replay = std::make_unique<TForm1>(nullptr);
        Replay->Timer1->SetEnabled(false);
        ReplaySeed = RandSeed;
    }
    void TearDown() override {
        Replay.reset();
        delete Form1;
        Form1 = nullptr;
        RandSeed = 0;
    }

    static void Advance(std::int64_t Milliseconds) {
        FakeBackend->Advance(Milliseconds * 1'000'000);
    }
    // Runs Ticks ticks on the replay form from the replay's generator state.
    void ReplayTicks(std::int64_t Ticks) {
        const std::uint32_t Live = RandSeed;
        RandSeed = ReplaySeed;
        for (std::int64_t I = 0; I < Ticks; ++I) Replay->Timer1Timer(nullptr);
        ReplaySeed = RandSeed;
        RandSeed = Live;
    }
    TFakeWindow* Window = nullptr;
    std::unique_ptr<TForm1> Replay;
    std::uint32_t ReplaySeed = 0;
    std::int64_t Ran = 0;
};

// After t milliseconds of clock time, in one step or in several, the canvas
// and the generator are where t ticks leave them.
TEST_F(FrameClockTest, AfterTMillisecondsCanvasAndGeneratorEqualAReplayOfTTicks) {
    EXPECT_EQ(Ran, 0);
    std::int64_t Total = 0;
    for (const std::int64_t Step : {1, 16, 17, 250, 0, 1000}) {
        Advance(Step);
        Application->ProcessMessages();
        Total += Step;
        ReplayTicks(Step);
        EXPECT_EQ(Ran, Total);
        EXPECT_EQ(RandSeed, ReplaySeed) << "after " << Total << " ms";
        EXPECT_TRUE(SamePixels(*Form1->Canvas(), *Replay->Canvas())) << "after " << Total << " ms";
    }
}

// Minimised, the ticks are not run but the generator moves as if they had
// been; restoring erases the canvas, and the ticks then paint on from the
// generator's place. An hour minimised: run one by one, that would be
// 3.6 million ticks.
TEST_F(FrameClockTest, MinimisedTheGeneratorKeepsPaceAndRestoringErases) {
    Advance(40);
    Application->ProcessMessages();
    ASSERT_EQ(Ran, 40);

    Window->Minimise(true);
    Application->ProcessMessages();
    constexpr std::int64_t Hour = 3600 * 1000;
    Advance(Hour / 2);
    Application->ProcessMessages();
    Advance(Hour / 2);
    Application->ProcessMessages();
    EXPECT_EQ(Ran, 40) << "ticks ran while the window was minimised";

    Window->Minimise(false);
    Application->ProcessMessages();
    // Where 40 + 3,600,000 ticks leave the generator, by plain draws.
    std::uint32_t Expected = 0;
    for (std::int64_t I = 0; I < (40 + Hour) * 202; ++I) Expected = Expected * 134775813u + 1u;
    EXPECT_EQ(RandSeed, Expected);
    // Erased whole, under the buttons too.
    TCanvas* C = Form1->Canvas();
    const std::uint32_t Face = ColorToPixel(clBtnFace);
    int Other = 0;
    for (int Y = 0; Y < C->ClientHeight(); ++Y)
        for (int X = 0; X < C->ClientWidth(); ++X)
            Other += C->Bits()[static_cast<std::size_t>(Y) * C->Stride() + X] != Face ? 1 : 0;
    EXPECT_EQ(Other, 0);

    // On from there: a replay on an erased canvas from the same state.
    Advance(25);
    Application->ProcessMessages();
    EXPECT_EQ(Ran, 65);
    ReplaySeed = Expected;
    ReplayTicks(25);
    EXPECT_EQ(RandSeed, ReplaySeed);
    EXPECT_TRUE(SamePixels(*Form1->Canvas(), *Replay->Canvas()));
}

// Ticks that raise while the window is minimised still do: the report
// comes, and the ticks after it go on as before.
TEST_F(FrameClockTest, MinimisedTicksThatRaiseAreStillReported) {
    std::vector<std::string> Reported;
    Application->OnException = [&](const std::string& Message) { Reported.push_back(Message); };
    const std::function<void(std::uint64_t)> Unseen = Form1->Timer1->OnTicksUnseen;
    ASSERT_TRUE(Unseen);
    bool Raised = false;
    Form1->Timer1->OnTicksUnseen = [&](std::uint64_t Ticks) {
        if (!std::exchange(Raised, true)) throw Exception("tick failed");
        Unseen(Ticks);
    };
    Window->Minimise(true);
    Application->ProcessMessages();
    Advance(10);
    Application->ProcessMessages();
    Advance(9);
    Application->ProcessMessages();
    Form1->Timer1->OnTicksUnseen = Unseen;
    Application->OnException = nullptr;
    EXPECT_EQ(Reported, std::vector<std::string>{"tick failed"});
    EXPECT_EQ(Ran, 0);
    // The ten that raised are gone; the nine after them ran, unseen.
    std::uint32_t Expected = 0;
    for (int I = 0; I < 9 * 202; ++I) Expected = Expected * 134775813u + 1u;
    EXPECT_EQ(RandSeed, Expected);
}

}  // namespace
