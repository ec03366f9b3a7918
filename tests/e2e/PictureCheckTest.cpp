// The end-to-end picture check tried on the main window's own pictures, drawn
// over the fake window system and scaled to device pixels as a window system
// shows them: each picture passes its own case and fails every other, at
// ratios 1, 2 and 1.5; a wrong block, a wrong size and a blurred block are
// reported where they are; the dividers, whole under samples and broken, at
// every scale and in the scalings window systems use; and the command-line
// wrapper answers the same.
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

    // The presses, then some thousands of samples over them (or Ticks ticks'
    // worth), after Before ticks of samples on the window colour.
    static void Draw(const std::vector<int>& Presses, int Ticks = 200, int Before = 0) {
        Application->Dispatch([Before] {
            for (int I = 0; I < Before; ++I) Form1->Timer1Timer(Form1->Timer1);
        });
        for (const int Button : Presses)
            Application->Dispatch([Button] {
                if (Button == 1)
                    Form1->Button1Click(Form1->Button1);
                else
                    Form1->Button2Click(Form1->Button2);
            });
        Application->Dispatch([Ticks] {
            for (int I = 0; I < Ticks; ++I) Form1->Timer1Timer(Form1->Timer1);
        });
    }

    // The canvas's pixels, 0xRRGGBB.
    static xh::TImage CanvasPicture() {
        const TCanvas& C = *Form1->Canvas();
        xh::TImage Image;
        Image.Width = C.ClientWidth();
        Image.Height = C.ClientHeight();
        for (int Y = 0; Y < Image.Height; ++Y)
            for (int X = 0; X < Image.Width; ++X)
                Image.Pixels.push_back(C.Bits()[static_cast<std::size_t>(Y) * C.Stride() + X] &
                                       0xFFFFFFu);
        return Image;
    }

    // A picture of canvas pixels as a window system shows it at Ratio,
    // without smoothing, in the client size times Ratio rounded: each device
    // pixel the canvas pixel under its centre (Phase 0.5) or under its
    // top-left corner (Phase 0), at Ratio or, BySize, at the ratio of the
    // two sizes.
    static xh::TImage Scaled(const xh::TImage& Canvas, double Ratio, double Phase = 0.5,
                             bool BySize = false) {
        xh::TImage Image;
        Image.Width = static_cast<int>(std::lround(Canvas.Width * Ratio));
        Image.Height = static_cast<int>(std::lround(Canvas.Height * Ratio));
        const auto Of = [&](int D, int Device, int Pixels) {
            const double At = BySize ? (D + Phase) * Pixels / Device : (D + Phase) / Ratio;
            return std::min(static_cast<int>(std::floor(At)), Pixels - 1);
        };
        for (int Y = 0; Y < Image.Height; ++Y)
            for (int X = 0; X < Image.Width; ++X) {
                const int CX = Of(X, Image.Width, Canvas.Width);
                const int CY = Of(Y, Image.Height, Canvas.Height);
                Image.Pixels.push_back(Canvas.At(CX, CY));
            }
        return Image;
    }

    // The client area at Ratio, each device pixel the canvas pixel under its
    // centre.
    static xh::TImage Screenshot(double Ratio) { return Scaled(CanvasPicture(), Ratio); }
};

void Put(xh::TImage& Image, int X, int Y, std::uint32_t Pixel) {
    Image.Pixels[static_cast<std::size_t>(Y) * Image.Width + X] = Pixel;
}

// Shortly after the presses, and long after, when samples have painted over
// many pixels of every line drawn.
TEST_F(PictureCheckTest, EachPicturePassesItsOwnCaseAndFailsTheOthers) {
    for (const TPictureCase& P : PictureCases())
        for (const int Ticks : {200, 3000}) {
            SCOPED_TRACE(CaseName(P.Case) + ", " + std::to_string(Ticks) + " ticks");
            TearDown();
            SetUp();
            Draw(P.Presses, Ticks);
            for (const double Ratio : {1.0, 2.0, 1.5}) {
                SCOPED_TRACE("ratio " + std::to_string(Ratio));
                const xh::TImage Shot = Screenshot(Ratio);
                EXPECT_EQ(Summary(CheckScreenshot(P.Case, Shot, Ratio)), "the picture is right");
                const TReading Given{.Background = ColorToPixel(clBtnFace) & 0xFFFFFFu};
                EXPECT_EQ(Summary(CheckScreenshot(P.Case, Shot, Ratio, Given)),
                          "the picture is right");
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

// How a window system scales the canvas, as the scaling tests give it.
struct TScaling {
    const char* Name;
    double Phase;
    bool BySize;
};
constexpr TScaling Scalings[] = {{"centre", 0.5, false},
                                 {"top-left", 0, false},
                                 {"centre by size", 0.5, true},
                                 {"a quarter in by size", 0.25, true}};
constexpr double Ratios[] = {1, 1.25, 1.5, 1.75, 2};

// The long divider's pixels from below its crossing with the right divider
// to Button1, where the top-left area's red meets the top-right area's
// yellow.
std::vector<TPoint> UpperLongDivider() {
    const TRegionMap& M = TRegionMap::Get();
    std::vector<TPoint> Pixels;
    for (const TPoint P : LinePixels({M.Layout.w3, M.Layout.h}, {2 * M.Layout.w3, 25}))
        if (P.Y < M.X2.Y - 4 && P.Y > Button1Area.Bottom + 2) Pixels.push_back(P);
    return Pixels;
}

// Long after the press, samples have painted over many divider pixels, and
// the top-right region's black samples lie beside them: that is the
// program's picture, at every scale and in every scaling.
TEST_F(PictureCheckTest, DividersCoveredBySamplesWithBlackSamplesBesideThemPassAtEveryScale) {
    Draw({1}, 3000);
    const xh::TImage Canvas = CanvasPicture();
    // The fault this guards against: a divider pixel a red sample covers,
    // a black sample right beside it.
    int Covered = 0, BesideBlack = 0;
    for (const TPoint P : UpperLongDivider()) {
        if (Canvas.At(P.X, P.Y) != Red) continue;
        ++Covered;
        BesideBlack += Canvas.At(P.X + 1, P.Y) == Black ? 1 : 0;
    }
    ASSERT_GT(BesideBlack, 0) << Covered << " covered divider pixels, none beside a black sample";
    for (const double Ratio : Ratios)
        for (const TScaling& S : Scalings) {
            SCOPED_TRACE("ratio " + std::to_string(Ratio) + ", " + S.Name);
            const xh::TImage Shot = Scaled(Canvas, Ratio, S.Phase, S.BySize);
            EXPECT_EQ(Summary(CheckScreenshot(TCase::OldVariant, Shot, Ratio)),
                      "the picture is right");
            if (Ratio != std::floor(Ratio)) {
                // The scaling is read from the picture: every device pixel
                // taken for the canvas pixel it shows.
                const TDeviceScale Found = ScaleOf(Shot, Ratio, ClientWidth, ClientHeight);
                const auto Shows = [&](int D, int Device, int Pixels) {
                    const double At =
                        S.BySize ? (D + S.Phase) * Pixels / Device : (D + S.Phase) / Ratio;
                    return std::min(static_cast<int>(std::floor(At)), Pixels - 1);
                };
                int Wrong = 0;
                for (int D = 0; D < Shot.Width; ++D)
                    Wrong += Found.Columns.Of[static_cast<std::size_t>(D)] !=
                             Shows(D, Shot.Width, ClientWidth);
                for (int D = 0; D < Shot.Height; ++D)
                    Wrong += Found.Rows.Of[static_cast<std::size_t>(D)] !=
                             Shows(D, Shot.Height, ClientHeight);
                EXPECT_EQ(Wrong, 0) << "device pixels taken for another canvas pixel";
                const xh::TImage Read = CanvasThrough(Shot, Found);
                ASSERT_EQ(Read.Width, ClientWidth);
                ASSERT_EQ(Read.Height, ClientHeight);
                EXPECT_TRUE(Read.Pixels == Canvas.Pixels) << "not read back as drawn";
            }
        }
}

// A divider broken in the canvas or in its device pixels fails at every
// scale, also where the colour that breaks it is a sample's there.
TEST_F(PictureCheckTest, ABrokenDividerFailsAtEveryScale) {
    Draw({1});
    const xh::TImage Canvas = CanvasPicture();
    TPictureCheck Shown(Canvas, ColorToPixel(clBtnFace) & 0xFFFFFFu);
    const TSampleSpan Span = Shown.Samples();
    const TRegionMap& M = TRegionMap::Get();
    // Pixels that no sample shown reaches: one of the upper long divider, and
    // one of the left divider beyond its crossing, inside the bottom-right
    // area, whose sample colour is the fill's blue.
    const auto Unreached = [&](const std::vector<TPoint>& Pixels) {
        for (const TPoint P : Pixels)
            if (Canvas.At(P.X, P.Y) == Black &&
                !TSampleLog::Get().HitBetween(P.X, P.Y, Span.First, Span.Last))
                return P;
        ADD_FAILURE() << "every divider pixel reached by a sample";
        return Pixels.front();
    };
    const TPoint Upper = Unreached(UpperLongDivider());
    std::vector<TPoint> Beyond;
    for (const TPoint P : LinePixels({25, M.Layout.h3}, {M.Layout.mx, 2 * M.Layout.h3}))
        if (P.X > M.X1.X + 4 && P.X < M.Layout.mx - 4) Beyond.push_back(P);
    const TPoint Blue_ = Unreached(Beyond);
    ASSERT_EQ(M.SampleColour(Blue_.X, Blue_.Y), Blue);

    struct TBreak {
        const char* Name;
        std::function<void(xh::TImage& Canvas)> InCanvas;
        bool InDevice;  // one device pixel of Upper's block yellow, at a ratio above 1
        const char* Reported;
    };
    const TBreak Breaks[] = {
        {"a pixel in the fill's colour, a sample's there that no sample shown reaches",
         [&](xh::TImage& C) { Put(C, Upper.X, Upper.Y, Red); }, false, "long divider: 1 of"},
        {"a pixel beyond the crossing in the fill's colour, the sample's there",
         [&](xh::TImage& C) { Put(C, Blue_.X, Blue_.Y, Blue); }, false, "left divider: 1 of"},
        {"a pixel in a colour no sample has there",
         [&](xh::TImage& C) { Put(C, Upper.X, Upper.Y, Yellow); }, false, "long divider: 1 of"},
        {"twenty pixels moved right by one",
         [&](xh::TImage& C) {
             const std::vector<TPoint> Line = UpperLongDivider();
             for (std::size_t I = 40; I < 60; ++I) {
                 Put(C, Line[I].X, Line[I].Y, Red);
                 Put(C, Line[I].X + 1, Line[I].Y, Black);
             }
         },
         false, "long divider: "},
        {"one device pixel of a pixel's block", [](xh::TImage&) {}, true,
         "not one colour over their device pixels"},
    };
    for (const TBreak& B : Breaks)
        for (const double Ratio : Ratios) {
            if (B.InDevice && Ratio == 1) continue;
            for (const TScaling& S : Scalings) {
                SCOPED_TRACE(std::string(B.Name) + ", ratio " + std::to_string(Ratio) + ", " +
                             S.Name);
                xh::TImage Broken = Canvas;
                B.InCanvas(Broken);
                xh::TImage Shot = Scaled(Broken, Ratio, S.Phase, S.BySize);
                if (B.InDevice) {
                    // The last device pixel of Upper's block, along its row.
                    const TDeviceScale Found = ScaleOf(Shot, Ratio, ClientWidth, ClientHeight);
                    const std::size_t X = static_cast<std::size_t>(Upper.X);
                    const int Last = Found.Columns.First[X + 1] - 1;
                    if (Last == Found.Columns.First[X]) continue;  // a block one pixel wide
                    Put(Shot, Last, Found.Rows.First[static_cast<std::size_t>(Upper.Y)], Yellow);
                }
                const std::vector<std::string> Failures =
                    CheckScreenshot(TCase::OldVariant, Shot, Ratio);
                ASSERT_FALSE(Failures.empty());
                EXPECT_NE(Failures.front().find(B.Reported), std::string::npos) << Failures.front();
            }
        }
}

// The samples a picture shows are those painted since the press, by the
// black ones on the top-right area's yellow.
TEST_F(PictureCheckTest, TheSamplesShownAreThoseSinceThePress) {
    Draw({1}, 200, 300);
    const xh::TImage Canvas = CanvasPicture();
    TPictureCheck Shown(Canvas, ColorToPixel(clBtnFace) & 0xFFFFFFu);
    const TSampleSpan Span = Shown.Samples();
    // Pressed after sample 30,300, shown up to sample 50,499; the span ends a
    // frame's worth of samples after the first not shown.
    EXPECT_LE(Span.First, 30300);
    EXPECT_GT(Span.First, 30000);
    EXPECT_GE(Span.Last, 50499);
    EXPECT_LT(Span.Last, 50499 + 21000);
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
