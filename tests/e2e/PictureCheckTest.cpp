// The end-to-end picture check tried on the main window's own pictures, drawn
// over the fake window system and scaled to device pixels as a window system
// shows them: each picture passes its own case and fails every other, at
// ratios 1, 2 and 1.5; a wrong block, a wrong size and a blurred block are
// reported where they are; and the command-line wrapper answers the same.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "FakeBackend.h"
#include "PictureCheck.h"
#include "Unit1.h"
#include "platform/Runtime.h"

namespace {

using namespace picture;

struct TPictureCase {
    TCase Case;
    std::vector<int> Presses;  // 1 for Button1, 2 for Button2, in order
};

const std::vector<TPictureCase>& PictureCases() {
    static const std::vector<TPictureCase> Cases = {
        {TCase::StartUp, {}},         {TCase::OldVariant, {1}},
        {TCase::NewVariant, {2}},     {TCase::NewVariantAgain, {2, 2}},
        {TCase::OldAfterNew, {2, 1}},
    };
    return Cases;
}

class PictureCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        RandSeed = 0;
        Application->CreateForm(Form1);
        Form1->Timer1->SetEnabled(false);
        Form1->Show();
        FakeBackend->RunForMs(20);
    }
    void TearDown() override {
        delete Form1;
        Form1 = nullptr;
        RandSeed = 0;
    }

    // The presses, then some thousands of samples over them.
    static void Draw(const std::vector<int>& Presses) {
        for (const int Button : Presses)
            Application->Dispatch([Button] {
                if (Button == 1)
                    Form1->Button1Click(Form1->Button1);
                else
                    Form1->Button2Click(Form1->Button2);
            });
        Application->Dispatch([] {
            for (int I = 0; I < 200; ++I) Form1->Timer1Timer(Form1->Timer1);
        });
    }

    // The client area as a window system shows it at Ratio, without
    // smoothing: each device pixel the canvas pixel under its centre.
    static xh::TImage Screenshot(double Ratio) {
        const TCanvas& C = *Form1->Canvas();
        const bool Whole = Ratio == std::floor(Ratio);
        xh::TImage Image;
        Image.Width = Whole ? C.ClientWidth() * static_cast<int>(Ratio)
                            : static_cast<int>(std::lround(C.ClientWidth() * Ratio));
        Image.Height = Whole ? C.ClientHeight() * static_cast<int>(Ratio)
                             : static_cast<int>(std::lround(C.ClientHeight() * Ratio));
        for (int Y = 0; Y < Image.Height; ++Y)
            for (int X = 0; X < Image.Width; ++X) {
                const int CX = std::min(CanvasAt(X, Ratio), C.ClientWidth() - 1);
                const int CY = std::min(CanvasAt(Y, Ratio), C.ClientHeight() - 1);
                Image.Pixels.push_back(C.Bits()[static_cast<std::size_t>(CY) * C.Stride() + CX] &
                                       0xFFFFFFu);
            }
        return Image;
    }
};

TEST_F(PictureCheckTest, EachPicturePassesItsOwnCaseAndFailsTheOthers) {
    for (const TPictureCase& P : PictureCases()) {
        SCOPED_TRACE(CaseName(P.Case));
        TearDown();
        SetUp();
        Draw(P.Presses);
        for (const double Ratio : {1.0, 2.0, 1.5}) {
            SCOPED_TRACE("ratio " + std::to_string(Ratio));
            const xh::TImage Shot = Screenshot(Ratio);
            EXPECT_EQ(Summary(CheckScreenshot(P.Case, Shot, Ratio)), "the picture is right");
            const TReading Given{.Background = ColorToPixel(clBtnFace) & 0xFFFFFFu};
            EXPECT_EQ(Summary(CheckScreenshot(P.Case, Shot, Ratio, Given)), "the picture is right");
            for (const TCase Other : AllCases()) {
                if (Other == P.Case) continue;
                EXPECT_FALSE(CheckScreenshot(Other, Shot, Ratio).empty())
                    << "passes as " << CaseName(Other);
            }
        }
    }
}

TEST_F(PictureCheckTest, AWrongBlockAWrongSizeAndABlurredBlockAreReported) {
    Draw({1});
    // A block of magenta in the top-left area.
    xh::TImage Shot = Screenshot(2);
    for (int Y = 200; Y < 206; ++Y)
        for (int X = 100; X < 106; ++X)
            Shot.Pixels[static_cast<std::size_t>(Y) * Shot.Width + X] = 0xFF00FF;
    std::vector<std::string> Failures = CheckScreenshot(TCase::OldVariant, Shot, 2);
    ASSERT_FALSE(Failures.empty());
    EXPECT_NE(Failures.front().find("top-left area: 9 pixels"), std::string::npos)
        << Failures.front();

    // One device pixel of a block unlike the others: not crisp.
    Shot = Screenshot(2);
    Shot.Pixels[static_cast<std::size_t>(301) * Shot.Width + 401] ^= 0x010101;
    Failures = CheckScreenshot(TCase::OldVariant, Shot, 2);
    ASSERT_FALSE(Failures.empty());
    EXPECT_NE(Failures.front().find("not one colour over their device pixels"), std::string::npos)
        << Failures.front();

    // The picture at scale 1 given as one at scale 2.
    Failures = CheckScreenshot(TCase::OldVariant, Screenshot(1), 2);
    ASSERT_EQ(Failures.size(), 1u);
    EXPECT_EQ(Failures.front(),
              "the screenshot is 854 by 601 device pixels, the client area at ratio 2.000000 "
              "1708 by 1202");
}

// At a ratio that is not whole the dividers are followed in device pixels:
// one shifted by a device pixel is found.
TEST_F(PictureCheckTest, AShiftedDividerIsFoundAtARatioThatIsNotWhole) {
    Draw({1});
    xh::TImage Shot = Screenshot(1.5);
    ASSERT_TRUE(CheckScreenshot(TCase::OldVariant, Shot, 1.5).empty());
    // The left divider's black pixels in device rows 360 to 420 moved right
    // by three device pixels.
    const int Rows[] = {360, 420};
    for (int Y = Rows[0]; Y < Rows[1]; ++Y) {
        std::uint32_t* Row = Shot.Pixels.data() + static_cast<std::size_t>(Y) * Shot.Width;
        for (int X = Shot.Width - 4; X >= 40; --X)
            if (Row[X - 3] == Black && Row[X] != Black) {
                Row[X] = Black;
                Row[X - 3] = Red;
            }
    }
    EXPECT_FALSE(CheckScreenshot(TCase::OldVariant, Shot, 1.5).empty());
}

// The wrapper reads a PPM and answers with its exit code and one line.
TEST_F(PictureCheckTest, TheCommandLineWrapperAnswersByItsExitCode) {
    Draw({2});
    const xh::TImage Shot = Screenshot(2);
    const std::filesystem::path Dir = std::filesystem::temp_directory_path() /
                                      ("quadfill-picture-check-" + std::to_string(getpid()));
    std::filesystem::create_directories(Dir);
    const std::filesystem::path Path = Dir / "new-variant.ppm";
    {
        std::ofstream Out(Path, std::ios::binary);
        Out << "P6\n" << Shot.Width << " " << Shot.Height << "\n255\n";
        for (const std::uint32_t P : Shot.Pixels)
            Out << static_cast<char>(P >> 16) << static_cast<char>(P >> 8) << static_cast<char>(P);
    }
    const auto Run = [&](const std::string& Arguments, std::string& Output) {
        const std::string Command =
            std::string(QUADFILL_PICTURE_CHECK_TOOL) + " " + Arguments + " 2>&1";
        FILE* Pipe = popen(Command.c_str(), "r");
        Output.clear();
        if (!Pipe) return -1;
        char Buffer[512];
        while (std::fgets(Buffer, sizeof(Buffer), Pipe)) Output += Buffer;
        const int Status = pclose(Pipe);
        return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    };
    std::string Output;
    EXPECT_EQ(Run("new-variant 2 " + Path.string(), Output), 0) << Output;
    EXPECT_EQ(Output, "new-variant: the picture is right\n");
    EXPECT_EQ(Run("new-variant-again 2 " + Path.string(), Output), 1) << Output;
    EXPECT_EQ(Output.rfind("new-variant-again: ", 0), 0u) << Output;
    EXPECT_EQ(std::count(Output.begin(), Output.end(), '\n'), 1) << Output;
    EXPECT_EQ(Run("new-variant 1 " + Path.string(), Output), 1) << Output;
    EXPECT_EQ(Run("no-such-case 2 " + Path.string(), Output), 2) << Output;
    EXPECT_EQ(Run("new-variant 2 " + (Dir / "missing.ppm").string(), Output), 2) << Output;
    std::filesystem::remove_all(Dir);
}

}  // namespace
