// The Windows program under wine, on a private Xvfb server with twm, seen
// only through that server: its window found by title, its pixels read back
// with XGetImage, and real input sent with xdotool. Built once for each
// prefix architecture: the 32-bit program in a 32-bit prefix
// (QUADFILL_WINE_ARCH_WIN32), the 64-bit one in a 64-bit prefix.
//
// The pictures are checked as on Linux (PictureCheck.h), samples allowed
// over everything. The faults come from the
// program's test build (quadfill_faults.exe, tests/win32/FaultHooks.cpp):
// under wine nothing outside the program can make the system refuse a timer
// or an allocation.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "PictureCheck.h"
#include "WineHarness.h"
#include "geometry/Geometry.h"
#include "platform/CommandLine.h"
#include "platform/Runtime.h"
#include "regions/Regions.h"

namespace {

using xh::Millis;

#ifdef QUADFILL_WINE_ARCH_WIN32
constexpr xh::TWineArch Arch = xh::TWineArch::Win32;
#else
constexpr xh::TWineArch Arch = xh::TWineArch::Win64;
#endif

using namespace picture;

int CountPixels(const xh::TImage& Image, std::uint32_t Pixel, const TArea& Within) {
    int Count = 0;
    for (int Y = Within.Top; Y < std::min(Within.Bottom, Image.Height); ++Y)
        for (int X = Within.Left; X < std::min(Within.Right, Image.Width); ++X)
            Count += Image.At(X, Y) == Pixel ? 1 : 0;
    return Count;
}

// The sizes of the icons a window shows the desktop (its _NET_WM_ICON, which
// wine sets from the window's icons), "W by H", in the order given.
std::vector<std::string> IconSizes(Display* Dpy, Window Win) {
    std::vector<std::string> Sizes;
    Atom Type = None;
    int Format = 0;
    unsigned long Count = 0, After = 0;
    unsigned char* Data = nullptr;
    if (XGetWindowProperty(Dpy, Win, XInternAtom(Dpy, "_NET_WM_ICON", False), 0, 1L << 24, False,
                           AnyPropertyType, &Type, &Format, &Count, &After, &Data) != Success)
        return Sizes;
    if (Data && Format == 32) {
        const auto* Values = reinterpret_cast<const long*>(Data);
        for (unsigned long I = 0; I + 2 <= Count;) {
            const long W = Values[I], H = Values[I + 1];
            if (W <= 0 || H <= 0) break;
            Sizes.push_back(std::to_string(W) + " by " + std::to_string(H));
            I += 2 + static_cast<unsigned long>(W * H);
        }
    }
    if (Data) XFree(Data);
    return Sizes;
}

bool HasSize(const std::vector<std::string>& Sizes, const std::string& Size) {
    return std::find(Sizes.begin(), Sizes.end(), Size) != Sizes.end();
}

std::string Joined(const std::vector<std::string>& Sizes) {
    std::string Text;
    for (const std::string& S : Sizes) Text += (Text.empty() ? "" : ", ") + S;
    return Text.empty() ? "none" : Text;
}

// The program to start: the one built with these tests or, for checking an
// installed copy, the Windows path in QUADFILL_WINE_PROGRAM.
std::filesystem::path ProgramPath() {
    const char* Given = std::getenv("QUADFILL_WINE_PROGRAM");
    return Given && *Given ? std::filesystem::path(Given)
                           : std::filesystem::path(QUADFILL_WINDOWS_PROGRAM);
}

class WineE2eTest : public ::testing::Test {
protected:
    // Starts Program at Dpi and waits for the window: its client area at
    // 854 by 601 client pixels, painted once (a plain margin).
    void Start(int Dpi = 96, const std::filesystem::path& Program = ProgramPath(),
               const std::vector<std::string>& Environment = {}) {
        TRegionMap::Get();
        Scale = Dpi / 96;
        Session = std::make_unique<xh::TWineSession>(xh::TWinePrefix::Shared(Arch), Dpi);
        App = Session->Start(Program, {}, "quadfill.log", Environment);
    }

    void StartAndWait(int Dpi = 96, const std::filesystem::path& Program = ProgramPath(),
                      const std::vector<std::string>& Environment = {}) {
        Start(Dpi, Program, Environment);
        Form = xh::FindWindowByName(Dpy(), "Form1", Millis(30000));
        ASSERT_NE(Form, static_cast<Window>(None)) << "no window titled Form1 appeared";
        std::string Seen = "no screenshot";
        const bool Painted = xh::PollUntil(
            [&] {
                const std::optional<xh::TImage> Shot = Screenshot();
                if (!Shot) return false;
                Seen = std::to_string(Shot->Width) + " by " + std::to_string(Shot->Height);
                if (Shot->Width != ClientWidth || Shot->Height != ClientHeight) return false;
                const std::uint32_t Corner = Shot->At(2, 2);
                for (int Y = 2; Y < 20; ++Y)
                    for (int X = 2; X < ClientWidth - 2; ++X)
                        if (Shot->At(X, Y) != Corner) return false;
                Background = Corner;
                First = *Shot;
                return Corner != Black && Corner != Mixed;
            },
            Millis(20000));
        ASSERT_TRUE(Painted) << "the window never showed a plain margin at " << ClientWidth
                             << " by " << ClientHeight << " client pixels (last seen: " << Seen
                             << ")";
    }

    void TearDown() override {
        if (HasFailure() && App) std::cout << "quadfill's output:\n" << App->Output() << "\n";
        App.reset();
        Session.reset();
    }

    Display* Dpy() const { return Session->Dpy(); }

    // The client area, one pixel for each canvas pixel: at Scale 2 each is a
    // block of 2 by 2 device pixels, which must be alike (else Mixed).
    std::optional<xh::TImage> Screenshot(Window Win = None) const {
        const std::optional<xh::TImage> Device = xh::Screenshot(Dpy(), Win ? Win : Form);
        if (!Device) return Device;
        return CanvasOf(*Device, Scale);
    }

    // xdotool commands for a real press and release of a mouse button (1
    // left, 2 middle, 3 right) at client pixel (X, Y).
    std::vector<std::string> PressAt(int X, int Y, int Button) const {
        return {"mousemove",
                "--window",
                std::to_string(Form),
                std::to_string(X * Scale),
                std::to_string(Y * Scale),
                "click",
                "--delay",
                "0",
                std::to_string(Button)};
    }
    void Press(const std::vector<std::vector<std::string>>& Presses) {
        std::vector<std::string> Commands;
        for (const std::vector<std::string>& P : Presses)
            Commands.insert(Commands.end(), P.begin(), P.end());
        ASSERT_TRUE(Session->Server().Xdotool(Commands));
    }
    void ClickButton1() { Press({PressAt(588, 60, 1)}); }
    void ClickButton2() { Press({PressAt(588, 92, 1)}); }
    bool Keys(const std::vector<std::string>& Names) {
        std::vector<std::string> Commands{"windowfocus", "--sync",  std::to_string(Form),
                                          "key",         "--delay", "30"};
        Commands.insert(Commands.end(), Names.begin(), Names.end());
        return Session->Server().Xdotool(Commands);
    }

    void SaveScreenshot(const xh::TImage& Image, const std::string& Tag) const {
        const testing::TestInfo* Info = testing::UnitTest::GetInstance()->current_test_info();
        std::string Name = std::string(Info->test_suite_name()) + "." + Info->name() + "-" + Tag;
        std::replace(Name.begin(), Name.end(), '/', '-');
        const std::filesystem::path Path = std::filesystem::current_path() / "wine-screenshots" /
                                           xh::ArchName(Arch) / (Name + ".ppm");
        if (xh::WritePpm(Image, Path)) std::cout << "screenshot saved: " << Path << "\n";
    }

    // Takes screenshots until Check finds nothing wrong, for at most 10 s.
    void ExpectPicture(const std::string& What, const std::function<void(TPictureCheck&)>& Check) {
        std::optional<xh::TImage> Shot;
        std::vector<std::string> Failures{"no screenshot"};
        xh::PollUntil(
            [&] {
                Shot = Screenshot();
                if (!Shot || Shot->Width < ClientWidth || Shot->Height < ClientHeight) return false;
                TPictureCheck P(*Shot, Background);
                Check(P);
                Failures = P.Failures();
                return Failures.empty();
            },
            Millis(10000));
        for (const std::string& F : Failures) ADD_FAILURE() << What << ": " << F;
        if (!Failures.empty() && Shot) SaveScreenshot(*Shot, What);
    }

    // Waits until the screenshot satisfies Condition, for at most 10 s.
    bool WaitFor(const std::function<bool(const xh::TImage&)>& Condition,
                 Millis Timeout = Millis(10000)) {
        return xh::PollUntil(
            [&] {
                const std::optional<xh::TImage> Shot = Screenshot();
                return Shot && Shot->Width >= ClientWidth && Shot->Height >= ClientHeight &&
                       Condition(*Shot);
            },
            Timeout);
    }

    // Whether the client area changes within Timeout, in Area: the timer
    // painting samples.
    bool KeepsChanging(const TArea& Area, Millis Timeout = Millis(5000)) {
        const std::optional<xh::TImage> Before = Screenshot();
        if (!Before) return false;
        return WaitFor(
            [&](const xh::TImage& Now) {
                for (int Y = Area.Top; Y < Area.Bottom; ++Y)
                    for (int X = Area.Left; X < Area.Right; ++X)
                        if (Now.At(X, Y) != Before->At(X, Y)) return true;
                return false;
            },
            Timeout);
    }

    int Scale = 1;
    std::unique_ptr<xh::TWineSession> Session;
    std::unique_ptr<xh::TProcess> App;
    Window Form = None;
    std::uint32_t Background = 0;
    xh::TImage First;
};

TEST_F(WineE2eTest, ClientAreaAtItsPlaceAndSamplesInTheirRegionsColours) {
    ASSERT_NO_FATAL_FAILURE(StartAndWait());
    // Managed by twm, the X window is the client area: 854 by 601 at (192,
    // 124) plus the frame, 8 by 31 with the prefix's metrics.
    const std::optional<xh::TGeometry> G = xh::WindowGeometry(Dpy(), Form);
    ASSERT_TRUE(G.has_value());
    EXPECT_EQ(G->Width, ClientWidth);
    EXPECT_EQ(G->Height, ClientHeight);
    EXPECT_EQ(G->X, 192 + 8);
    EXPECT_EQ(G->Y, 124 + 31);

    // Samples keep coming; every coloured pixel is its region's colour and
    // was hit by one of the first samples of the generator.
    const std::vector<std::int64_t> FirstIndex = FirstSampleIndex(4'000'000);
    std::optional<xh::TImage> Shot;
    ASSERT_TRUE(WaitFor([&](const xh::TImage& Now) {
        Shot = Now;
        return CountPixels(Now, Red, WholeClient) > 20000;
    })) << "the timer painted too few samples";
    const TRegionMap& Map = TRegionMap::Get();
    int WrongColour = 0, NeverSampled = 0;
    for (int Y = 0; Y < ClientHeight; ++Y)
        for (int X = 0; X < ClientWidth; ++X) {
            if (UnderAButton(X, Y) || Shot->At(X, Y) == Background) continue;
            const std::optional<std::uint32_t> Expected = Map.SampleColour(X, Y);
            if (!Expected || Shot->At(X, Y) != *Expected) ++WrongColour;
            if (FirstIndex[static_cast<std::size_t>(Y * ClientWidth + X)] < 0) ++NeverSampled;
        }
    EXPECT_EQ(WrongColour, 0);
    EXPECT_EQ(NeverSampled, 0);
    // The first six samples, with the colours they end in.
    struct TSample {
        int X, Y;
        std::uint32_t Colour;
    };
    for (const TSample& S :
         {TSample{0, 20, Background}, TSample{749, 129, Black}, TSample{237, 429, Green},
          TSample{277, 103, Red}, TSample{323, 272, Red}, TSample{71, 303, Green}})
        EXPECT_EQ(Hex(Shot->At(S.X, S.Y)), Hex(S.Colour))
            << "sample at (" << S.X << ", " << S.Y << ")";
    if (HasFailure()) SaveScreenshot(*Shot, "samples");
}

TEST_F(WineE2eTest, OldVariantFillsTheFourAreasBetweenBlackDividers) {
    ASSERT_NO_FATAL_FAILURE(StartAndWait());
    ClickButton1();
    ExpectPicture("old variant", [](TPictureCheck& P) { P.OldVariant(); });
}

TEST_F(WineE2eTest, NewVariantOutlinesEachRegionThenTheFrameTurnsBlue) {
    ASSERT_NO_FATAL_FAILURE(StartAndWait());
    ClickButton2();
    ExpectPicture("new variant", [](TPictureCheck& P) { P.NewVariant(Black); });
    ClickButton2();
    ExpectPicture("second press", [](TPictureCheck& P) { P.NewVariant(Blue); });
    // With the pen blue no black line bounds the fills: all yellow.
    ClickButton1();
    ExpectPicture("old variant after the new", [](TPictureCheck& P) { P.OldAfterNew(); });
}

// Presses with each mouse button paint the pressed pixel; so does the second
// press of a double click, one pixel beside the first. The points are ones
// the timer reaches only after 20 s or more.
TEST_F(WineE2eTest, PressesWithEachButtonAndDoubleClicksPaintThePressedPoints) {
    const std::vector<std::int64_t> FirstIndex = FirstSampleIndex(4'000'000);
    const TRegionMap& Map = TRegionMap::Get();
    const auto Late = [&](int X, int Y) {
        const std::int64_t I = FirstIndex[static_cast<std::size_t>(Y * ClientWidth + X)];
        return I < 0 || I > 2'000'000;
    };
    // A late point deep in region Region, and with Pair one whose right
    // neighbour is late too.
    const auto Pick = [&](int Region, bool Pair) {
        for (int Y = 40; Y < ClientHeight - 40; ++Y)
            for (int X = 40; X < ClientWidth - 40; ++X) {
                bool Deep = true;
                for (int D = -3; D <= 4 && Deep; ++D)
                    Deep = Map.RegionAt(X + D, Y) == Region && Map.RegionAt(X, Y + D) == Region;
                if (Deep && !UnderAButton(X, Y) && Late(X, Y) && (!Pair || Late(X + 1, Y)))
                    return TPoint{X, Y};
            }
        return TPoint{-1, -1};
    };
    const TPoint RedPoint = Pick(0, false), GreenPoint = Pick(1, false);
    const TPoint BlackPoint = Pick(2, false), BluePoint = Pick(3, true);
    for (const TPoint P : {RedPoint, GreenPoint, BlackPoint, BluePoint}) ASSERT_GE(P.X, 0);

    ASSERT_NO_FATAL_FAILURE(StartAndWait());
    const TPoint DoubleSecond{BluePoint.X + 1, BluePoint.Y};
    // One xdotool run: right, middle and left presses, a press in the margin,
    // and a double click whose second press is one pixel to the right.
    std::vector<std::string> DoubleClick = PressAt(BluePoint.X, BluePoint.Y, 1);
    const std::vector<std::string> Second = PressAt(DoubleSecond.X, DoubleSecond.Y, 1);
    DoubleClick.insert(DoubleClick.end(), Second.begin(), Second.end());
    Press({PressAt(RedPoint.X, RedPoint.Y, 3), PressAt(BlackPoint.X, BlackPoint.Y, 2),
           PressAt(GreenPoint.X, GreenPoint.Y, 1), PressAt(10, 10, 1), DoubleClick});

    struct TExpected {
        TPoint P;
        std::uint32_t Colour;
        const char* What;
    };
    const TExpected Expected[] = {{RedPoint, Red, "right press"},
                                  {BlackPoint, Black, "middle press"},
                                  {GreenPoint, Green, "left press"},
                                  {BluePoint, Blue, "first press of the double click"},
                                  {DoubleSecond, Blue, "second press of the double click"},
                                  {{10, 10}, Background, "press in the margin"}};
    std::optional<xh::TImage> Shot;
    WaitFor([&](const xh::TImage& Now) {
        Shot = Now;
        for (const TExpected& E : Expected)
            if (Now.At(E.P.X, E.P.Y) != E.Colour) return false;
        return true;
    });
    ASSERT_TRUE(Shot.has_value());
    for (const TExpected& E : Expected)
        EXPECT_EQ(Hex(Shot->At(E.P.X, E.P.Y)), Hex(E.Colour))
            << E.What << " at (" << E.P.X << ", " << E.P.Y << ")";
    // Their neighbours below are left alone: only the pressed pixels change.
    TPictureCheck Picture(*Shot, Background);
    for (const TExpected& E : Expected)
        Picture.Area({E.P.X - 3, E.P.Y + 1, E.P.X + 4, E.P.Y + 4}, Background,
                     std::string("below the ") + E.What);
    for (const std::string& F : Picture.Failures()) ADD_FAILURE() << F;
    if (HasFailure()) SaveScreenshot(*Shot, "presses");
}

// The keyboard rules of the Linux build: Button1 has the focus at start; Tab
// and Shift+Tab move it, wrapping round; Space, Return and keypad Enter press
// the focused button; no other key does anything. Each step shows which
// button it pressed: the old variant leaves yellow, the new one redraws the
// frame white and leaves none.
TEST_F(WineE2eTest, KeysPressTheFocusedButton) {
    ASSERT_NO_FATAL_FAILURE(StartAndWait());
    const TArea TopRight{560, 26, 820, 180};
    struct TStep {
        std::vector<std::string> Keys;
        bool OldVariant;
    };
    const TStep Steps[] = {
        {{"Return"}, true},                  // Button1 has the focus at start
        {{"Tab", "Return"}, false},          // Tab moves on to Button2
        {{"Tab", "space"}, true},            // and wraps round to Button1
        {{"shift+Tab", "KP_Enter"}, false},  // Shift+Tab wraps back to Button2
        {{"shift+Tab", "Right", "Down", "Escape", "a", "F1", "Home", "Return"}, true},
    };
    for (const TStep& Step : Steps) {
        std::string Names;
        for (const std::string& K : Step.Keys) Names += K + " ";
        ASSERT_TRUE(Keys(Step.Keys)) << Names;
        const bool Done = WaitFor([&](const xh::TImage& Now) {
            const int Yellows = CountPixels(Now, Yellow, TopRight);
            return Step.OldVariant ? Yellows > 5000 : Yellows == 0;
        });
        EXPECT_TRUE(Done) << "after " << Names << "the " << (Step.OldVariant ? "old" : "new")
                          << " variant did not show";
        ASSERT_TRUE(App->Running()) << "quadfill ended after " << Names;
    }
}

// Focus rectangles start as the system's dialogs opened with the mouse start
// them: where the system hides keyboard cues until the keyboard is used
// (Windows as it comes; set so in the prefix here, whose own setting shows
// them), the window hides them at start (WM_CHANGEUISTATE, UIS_SET of
// UISF_HIDEFOCUS and UISF_HIDEACCEL); Return, pressing the focused button,
// shows nothing; Tab shows the focus rectangles from then on (UIS_CLEAR of
// UISF_HIDEFOCUS), as a dialog does. Wine 8 takes these messages but keeps
// no window's state, so what the window asks is read from wine's trace of
// the messages sent.
TEST_F(WineE2eTest, TabShowsTheFocusCuesThatStartHidden) {
    xh::TWinePrefix& Prefix = xh::TWinePrefix::Shared(Arch);
    const std::string Desktop = "Control Panel\\Desktop";
    struct TRestore {
        xh::TWinePrefix& Prefix;
        const std::string& Desktop;
        ~TRestore() {
            Prefix.SetUserValue(Desktop, "UserPreferencesMask", "REG_BINARY", "3000028012000000");
        }
    } Restore{Prefix, Desktop};
    // Wine's mask without the keyboard cues' bit (0x20 of its first byte).
    Prefix.SetUserValue(Desktop, "UserPreferencesMask", "REG_BINARY", "1000028012000000");
    ASSERT_NO_FATAL_FAILURE(StartAndWait(96, ProgramPath(), {"WINEDEBUG=+message"}));
    const std::string Hide = "WM_CHANGEUISTATE sent from self wp=00030001";
    const std::string Show = "WM_CHANGEUISTATE sent from self wp=00010002";
    EXPECT_NE(App->Output().find(Hide), std::string::npos) << "the cues were not hidden at start";
    ASSERT_TRUE(Keys({"Return"}));
    const TArea TopRight{560, 26, 820, 180};
    ASSERT_TRUE(WaitFor([&](const xh::TImage& Now) {
        return CountPixels(Now, Yellow, TopRight) > 5000;
    })) << "Return did not press Button1";
    EXPECT_EQ(App->Output().find(Show), std::string::npos) << "Return showed the focus cues";
    ASSERT_TRUE(Keys({"Tab"}));
    EXPECT_TRUE(
        xh::PollUntil([&] { return App->Output().find(Show) != std::string::npos; }, Millis(5000)))
        << "Tab did not show the focus cues";
}

// A themed button whose corners are transparent (Windows 7's Aero, Windows
// 11's round buttons) asks its parent to draw what lies under it into its own
// device context (WM_ERASEBKGND, then WM_PRINTCLIENT): the window draws its
// canvas there, the window colour under Button1 at start, and leaves no pixel
// of the bitmap as it was (magenta). Wine's own style draws no such corners,
// so the test build asks as such a button does.
TEST_F(WineE2eTest, TheWindowDrawsItsCanvasForAButtonThatAsksForItsBackground) {
    char Template[] = "/tmp/quadfill-print-XXXXXX";
    ASSERT_NE(mkdtemp(Template), nullptr);
    const std::filesystem::path Dir = Template;
    const std::filesystem::path Flag = Dir / "now";
    ASSERT_NO_FATAL_FAILURE(
        StartAndWait(96, QUADFILL_WINDOWS_FAULTS, {"QUADFILL_PRINT_WHEN=Z:" + Flag.string()}));
    std::ofstream(Flag) << "now\n";
    const std::filesystem::path Printed = Dir / "now.ppm";
    ASSERT_TRUE(xh::PollUntil([&] { return std::filesystem::exists(Printed); }, Millis(10000)))
        << "nothing was printed";
    std::ifstream In(Printed, std::ios::binary);
    std::string Magic;
    int Width = 0, Height = 0, Max = 0;
    In >> Magic >> Width >> Height >> Max;
    In.get();
    ASSERT_EQ(Magic, "P6");
    EXPECT_EQ(Width, Button1Area.Right - Button1Area.Left);
    EXPECT_EQ(Height, Button1Area.Bottom - Button1Area.Top);
    int Magenta = 0, Other = 0;
    for (int I = 0; I < Width * Height; ++I) {
        unsigned char Rgb[3] = {};
        In.read(reinterpret_cast<char*>(Rgb), 3);
        const std::uint32_t Pixel = static_cast<std::uint32_t>(Rgb[0]) << 16 |
                                    static_cast<std::uint32_t>(Rgb[1]) << 8 | Rgb[2];
        Magenta += Pixel == 0xFF00FF;
        Other += Pixel != 0xFF00FF && Pixel != Background;
    }
    ASSERT_TRUE(In.good());
    EXPECT_EQ(Magenta, 0) << "pixels left undrawn";
    EXPECT_EQ(Other, 0) << "pixels not of the window colour";
    std::filesystem::remove_all(Dir);
}

// Minimised, then restored: the whole client area is erased, and the timer
// goes on painting samples on it.
TEST_F(WineE2eTest, MinimiseThenRestoreErasesEverything) {
    ASSERT_NO_FATAL_FAILURE(StartAndWait());
    ClickButton1();
    ExpectPicture("old variant", [](TPictureCheck& P) { P.OldVariant(); });
    const std::string Id = std::to_string(Form);
    ASSERT_TRUE(Session->Server().Xdotool({"windowminimize", Id}));
    ASSERT_TRUE(
        xh::PollUntil([&] { return !xh::Screenshot(Dpy(), Form).has_value(); }, Millis(10000)))
        << "the window was not minimised";
    ASSERT_TRUE(Session->Server().Xdotool({"windowmap", Id}));
    // Nothing but the window colour and the samples painted since.
    ExpectPicture("restored",
                  [this](TPictureCheck& P) { P.Area(WholeClient, Background, "client area"); });
    EXPECT_TRUE(KeepsChanging({26, 26, 500, 500})) << "no samples after the restore";
}

// Enlarged by the window system: only the new strips are erased; what was
// drawn stays. Width and Height follow (the client size plus 16 by 39).
TEST_F(WineE2eTest, EnlargingErasesOnlyTheNewStrips) {
    ASSERT_NO_FATAL_FAILURE(StartAndWait());
    ClickButton1();
    ExpectPicture("old variant", [](TPictureCheck& P) { P.OldVariant(); });
    constexpr int NewWidth = 1000 - 16, NewHeight = 700 - 39;
    ASSERT_TRUE(Session->Server().Xdotool(
        {"windowsize", std::to_string(Form), std::to_string(NewWidth), std::to_string(NewHeight)}));
    ASSERT_TRUE(xh::PollUntil(
        [&] {
            const std::optional<xh::TGeometry> G = xh::WindowGeometry(Dpy(), Form);
            return G && G->Width == NewWidth && G->Height == NewHeight;
        },
        Millis(10000)));
    std::optional<xh::TImage> Shot;
    const bool Seen = WaitFor([&](const xh::TImage& Now) {
        Shot = Now;
        return Now.Width == NewWidth && Now.Height == NewHeight &&
               CountPixels(Now, Background, {ClientWidth, 0, NewWidth, NewHeight}) ==
                   (NewWidth - ClientWidth) * NewHeight &&
               CountPixels(Now, Background, {0, ClientHeight, ClientWidth, NewHeight}) ==
                   ClientWidth * (NewHeight - ClientHeight);
    });
    ASSERT_TRUE(Shot.has_value());
    EXPECT_TRUE(Seen) << "the new strips are not all in the window colour";
    TPictureCheck Kept(*Shot, Background);
    Kept.OldVariant();
    for (const std::string& F : Kept.Failures()) ADD_FAILURE() << "kept: " << F;
    // The next press draws the frame for the new outer size: its inner
    // rectangle now reaches column 1000 - 50 - 1.
    ClickButton1();
    EXPECT_TRUE(WaitFor([](const xh::TImage& Now) {
        return Now.Width > 949 && Now.At(949, 100) == Black && Now.At(951, 100) != Black;
    })) << "the frame did not follow the new size";
    if (HasFailure()) SaveScreenshot(*Shot, "enlarged");
}

// A handler that fails (the old variant's flood fill cannot get its map of
// one byte per client pixel): its message box, titled "quadfill", with the
// ticks going on behind it; dismissed, the program carries on, the next
// press runs the whole handler, and closing ends it with exit code 0.
TEST_F(WineE2eTest, FailingHandlerShowsAMessageBoxTicksGoOnAndTheProgramCarriesOn) {
    ASSERT_NO_FATAL_FAILURE(
        StartAndWait(96, QUADFILL_WINDOWS_FAULTS,
                     {"QUADFILL_FAULT_NEW_SIZE=" + std::to_string(ClientWidth * ClientHeight)}));
    ClickButton1();
    const Window Box = xh::FindWindowByName(Dpy(), "quadfill", Millis(10000));
    ASSERT_NE(Box, static_cast<Window>(None)) << "no message box appeared";
    // The box waits; the samples go on meanwhile (on the left, beside the box).
    EXPECT_TRUE(KeepsChanging({26, 26, 200, 560})) << "the ticks stopped under the message box";
    EXPECT_EQ(CountPixels(*Screenshot(), Yellow, WholeClient), 0);
    ASSERT_TRUE(
        Session->Server().Xdotool({"windowfocus", "--sync", std::to_string(Box), "key", "Return"}));
    ASSERT_TRUE(
        xh::PollUntil([&] { return !xh::Screenshot(Dpy(), Box).has_value(); }, Millis(10000)))
        << "the message box is still there";
    ASSERT_TRUE(App->Running()) << "quadfill ended after the exception";
    ClickButton1();
    EXPECT_TRUE(WaitFor([](const xh::TImage& Now) {
        return CountPixels(Now, Yellow, WholeClient) > 10000;
    })) << "the second press of the old variant did not fill";
    EXPECT_EQ(xh::FindWindowByName(Dpy(), "quadfill", Millis(0)), static_cast<Window>(None))
        << "a second message box appeared";
    xh::SendDeleteWindow(Dpy(), Form);
    const std::optional<int> Ended = App->Wait(Millis(15000));
    ASSERT_TRUE(Ended.has_value()) << "quadfill still runs 15 s after it was closed";
    EXPECT_EQ(xh::DescribeStatus(*Ended), "exit code 0");
}

// The canvas cannot get its pixels for a new size the window is given (its
// one operator new of four bytes a pixel fails; the test build sizes the
// window when a file appears): the box from inside the window procedure;
// dismissed, the program carries on at the old size, the window in the form's
// colour beyond it; the next size, given through the X server, is taken, and
// closing ends the program with exit code 0.
TEST_F(WineE2eTest, AFailingNewSizeShowsAMessageBoxAndTheProgramCarriesOn) {
    constexpr int NewWidth = 900, NewHeight = 700;
    char Template[] = "/tmp/quadfill-resize-XXXXXX";
    ASSERT_NE(mkdtemp(Template), nullptr);
    const std::filesystem::path When = std::filesystem::path(Template) / "now";
    ASSERT_NO_FATAL_FAILURE(StartAndWait(
        96, QUADFILL_WINDOWS_FAULTS,
        {"QUADFILL_FAULT_NEW_SIZE=" + std::to_string(NewWidth * NewHeight * 4),
         "QUADFILL_RESIZE_WHEN=Z:" + When.string(),
         "QUADFILL_RESIZE_CLIENT=" + std::to_string(NewWidth) + "x" + std::to_string(NewHeight)}));
    std::ofstream(When) << "now\n";
    const Window Box = xh::FindWindowByName(Dpy(), "quadfill", Millis(10000));
    ASSERT_NE(Box, static_cast<Window>(None)) << "no message box appeared";
    ASSERT_TRUE(
        Session->Server().Xdotool({"windowfocus", "--sync", std::to_string(Box), "key", "Return"}));
    ASSERT_TRUE(
        xh::PollUntil([&] { return !xh::Screenshot(Dpy(), Box).has_value(); }, Millis(10000)))
        << "the message box is still there";
    ASSERT_TRUE(App->Running()) << "quadfill ended after the exception";
    std::optional<xh::TImage> Shot;
    const bool Beyond = WaitFor([&](const xh::TImage& Now) {
        Shot = Now;
        return Now.Width == NewWidth && Now.Height == NewHeight &&
               CountPixels(Now, Background, {ClientWidth, 0, NewWidth, NewHeight}) ==
                   (NewWidth - ClientWidth) * NewHeight &&
               CountPixels(Now, Background, {0, ClientHeight, ClientWidth, NewHeight}) ==
                   ClientWidth * (NewHeight - ClientHeight);
    });
    EXPECT_TRUE(Beyond) << "the window beyond the old size is not all in the form's colour";
    if (!Beyond && Shot) SaveScreenshot(*Shot, "beyond");
    EXPECT_TRUE(KeepsChanging({26, 26, 500, 500})) << "no samples after the report";

    // The next size is taken: the old variant fills up to its inner
    // rectangle's right edge, at column 926 - 50 - 1.
    constexpr int NextWidth = 910, NextHeight = 710;
    ASSERT_TRUE(Session->Server().Xdotool({"windowsize", std::to_string(Form),
                                           std::to_string(NextWidth), std::to_string(NextHeight)}));
    ASSERT_TRUE(xh::PollUntil(
        [&] {
            const std::optional<xh::TGeometry> G = xh::WindowGeometry(Dpy(), Form);
            return G && G->Width == NextWidth && G->Height == NextHeight;
        },
        Millis(10000)));
    ClickButton1();
    EXPECT_TRUE(WaitFor([](const xh::TImage& Now) {
        return CountPixels(Now, Yellow, {ClientWidth + 2, 30, 910 - 36, 200}) > 100;
    })) << "the old variant did not fill beyond the old size";
    EXPECT_EQ(xh::FindWindowByName(Dpy(), "quadfill", Millis(0)), static_cast<Window>(None))
        << "a second message box appeared";
    xh::SendDeleteWindow(Dpy(), Form);
    const std::optional<int> Ended = App->Wait(Millis(15000));
    ASSERT_TRUE(Ended.has_value()) << "quadfill still runs 15 s after it was closed";
    EXPECT_EQ(xh::DescribeStatus(*Ended), "exit code 0");
    std::filesystem::remove_all(Template);
}

// The system refuses the timer while the form description is applied: no
// Form1, a message box titled "quadfill", and exit code 1 once it is
// dismissed.
TEST_F(WineE2eTest, RefusedTimerReportsAndExitsWithCodeOne) {
    Start(96, QUADFILL_WINDOWS_FAULTS, {"QUADFILL_FAULT_TIMER=1"});
    const Window Box = xh::FindWindowByName(Dpy(), "quadfill", Millis(30000));
    ASSERT_NE(Box, static_cast<Window>(None)) << "no message box appeared";
    EXPECT_EQ(xh::FindWindowByName(Dpy(), "Form1", Millis(0)), static_cast<Window>(None));
    EXPECT_FALSE(App->Wait(Millis(1000)).has_value())
        << "quadfill ended before the box was dismissed";
    ASSERT_TRUE(
        Session->Server().Xdotool({"windowfocus", "--sync", std::to_string(Box), "key", "Return"}));
    const std::optional<int> Ended = App->Wait(Millis(15000));
    ASSERT_TRUE(Ended.has_value()) << "quadfill still runs 15 s after the box was dismissed";
    EXPECT_EQ(xh::DescribeStatus(*Ended), "exit code 1");
}

// Moving the window with the keyboard (the window menu's Move) holds the
// thread in the system's modal move loop: the ticks go on meanwhile, and the
// window ends where it was moved.
TEST_F(WineE2eTest, TicksGoOnWhileTheWindowIsMoved) {
    ASSERT_NO_FATAL_FAILURE(StartAndWait());
    const std::optional<xh::TGeometry> Before = xh::WindowGeometry(Dpy(), Form);
    ASSERT_TRUE(Before.has_value());
    ASSERT_TRUE(Keys({"alt+space"}));
    ASSERT_TRUE(
        Session->Server().Xdotool({"key", "--delay", "100", "m", "Right", "Right", "Down"}));
    EXPECT_TRUE(KeepsChanging({26, 200, 500, 560})) << "the ticks stopped while moving";
    ASSERT_TRUE(Session->Server().Xdotool({"key", "Return"}));
    EXPECT_TRUE(xh::PollUntil(
        [&] {
            const std::optional<xh::TGeometry> G = xh::WindowGeometry(Dpy(), Form);
            return G && G->X > Before->X && G->Y > Before->Y;
        },
        Millis(10000)))
        << "the window did not move";
    EXPECT_TRUE(KeepsChanging({26, 200, 500, 560})) << "the ticks stopped after moving";
}

// At 192 DPI (LogPixels) the program is per-monitor DPI aware: every canvas
// pixel a crisp 2 by 2 block, the window at twice its position, the buttons
// twice their size over the same client pixels, and presses at their client
// pixels.
TEST_F(WineE2eTest, At192DpiEveryCanvasPixelIsATwoByTwoBlock) {
    ASSERT_NO_FATAL_FAILURE(StartAndWait(192));
    const std::optional<xh::TGeometry> G = xh::WindowGeometry(Dpy(), Form);
    ASSERT_TRUE(G.has_value());
    EXPECT_EQ(G->Width, 2 * ClientWidth);
    EXPECT_EQ(G->Height, 2 * ClientHeight);
    // The frame's top-left corner at (384, 248); the frame itself is wine's.
    EXPECT_GE(G->X, 2 * 192);
    EXPECT_GE(G->Y, 2 * 124);
    EXPECT_LT(G->X, 2 * 192 + 40);
    EXPECT_LT(G->Y, 2 * 124 + 100);
    ClickButton1();
    ExpectPicture("old variant at 192 DPI", [](TPictureCheck& P) {
        P.OldVariant();
        // Every block outside the buttons is of one colour.
        P.NoneOf(WholeClient, Mixed, "blocks of 2 by 2 alike");
    });
}

// Where the system has no high-resolution waitable timer, SetTimer wakes the
// program's loop (the test build takes that path on request): the samples
// come, in their regions' colours, and a press of the old variant fills.
TEST_F(WineE2eTest, WithSetTimerWakeUpsTheTicksGoOnAndTheButtonsWork) {
    ASSERT_NO_FATAL_FAILURE(
        StartAndWait(96, QUADFILL_WINDOWS_FAULTS, {"QUADFILL_SETTIMER_WAKEUPS=1"}));
    std::optional<xh::TImage> Shot;
    ASSERT_TRUE(WaitFor([&](const xh::TImage& Now) {
        Shot = Now;
        return CountPixels(Now, Red, WholeClient) > 20000;
    })) << "the timer painted too few samples";
    TPictureCheck Samples(*Shot, Background);
    Samples.StartUp();
    for (const std::string& F : Samples.Failures()) ADD_FAILURE() << F;
    ClickButton1();
    ExpectPicture("old variant", [](TPictureCheck& P) { P.OldVariant(); });
}

// Where SetTimer paces the wake-ups (systems before Windows 10 1803 have no
// high-resolution waitable timer; the test build takes that path on request)
// the system's timer resolution is raised to 1 ms only while they come at a
// frame's pace: a minimised window's few wake-ups a second give it back
// (timeEndPeriod), and restoring it raises it again. Read from wine's relay
// trace of those two calls.
TEST_F(WineE2eTest, TheTimerResolutionIsRaisedOnlyWhileTicksNeedIt) {
    xh::TWinePrefix::Shared(Arch).SetUserValue("Software\\Wine\\Debug", "RelayInclude", "REG_SZ",
                                               "winmm.timeBeginPeriod;winmm.timeEndPeriod");
    ASSERT_NO_FATAL_FAILURE(StartAndWait(96, QUADFILL_WINDOWS_FAULTS,
                                         {"QUADFILL_SETTIMER_WAKEUPS=1", "WINEDEBUG=+relay"}));
    // Whether the last of the two calls so far raised the resolution.
    const auto Raised = [this] {
        const std::string Trace = App->Output();
        const std::size_t Begin = Trace.rfind("Call winmm.timeBeginPeriod(00000001)");
        const std::size_t End = Trace.rfind("Call winmm.timeEndPeriod(00000001)");
        if (Begin == std::string::npos) return std::optional<bool>();
        return std::optional<bool>(End == std::string::npos || Begin > End);
    };
    const auto Is = [&](bool Wanted) {
        return xh::PollUntil([&] { return Raised() == std::optional<bool>(Wanted); },
                             Millis(10000));
    };
    ASSERT_TRUE(Is(true)) << "the resolution was not raised for the timer's ticks";
    const std::string Id = std::to_string(Form);
    ASSERT_TRUE(Session->Server().Xdotool({"windowminimize", Id}));
    EXPECT_TRUE(Is(false)) << "the resolution stays raised while the window is minimised";
    ASSERT_TRUE(Session->Server().Xdotool({"windowmap", Id}));
    EXPECT_TRUE(Is(true)) << "the resolution was not raised again on the restore";
    EXPECT_TRUE(KeepsChanging({26, 26, 500, 500})) << "no samples after the restore";
}

// Moved to a screen of scale 2 (WM_DPICHANGED for 192 DPI, sent by the test
// build): the window takes twice the device pixels, every canvas pixel a 2 by
// 2 block, and no sample painted before is lost; the timer and the buttons go
// on; the window's icons are those of the new DPI.
TEST_F(WineE2eTest, ADpiChangeToScaleTwoLosesNoSample) {
    char Template[] = "/tmp/quadfill-dpi-change-XXXXXX";
    ASSERT_NE(mkdtemp(Template), nullptr);
    const std::filesystem::path Dir = Template;
    const std::filesystem::path Flag = Dir / "now";
    Session = std::make_unique<xh::TWineSession>(xh::TWinePrefix::Shared(Arch), 96, 192);
    App = Session->Start(QUADFILL_WINDOWS_FAULTS, {}, "quadfill.log",
                         {"QUADFILL_DPI_CHANGE_WHEN=Z:" + Flag.string()});
    Form = xh::FindWindowByName(Dpy(), "Form1", Millis(30000));
    ASSERT_NE(Form, static_cast<Window>(None)) << "no window titled Form1 appeared";
    std::optional<xh::TImage> Before;
    ASSERT_TRUE(WaitFor([&](const xh::TImage& Now) {
        Before = Now;
        return Now.Width == ClientWidth && CountPixels(Now, Red, WholeClient) > 20000;
    }));
    // The icons of 96 DPI: 32 pixels for the large one, 16 for the small.
    std::vector<std::string> Icons = IconSizes(Dpy(), Form);
    EXPECT_TRUE(HasSize(Icons, "32 by 32") && HasSize(Icons, "16 by 16")) << Joined(Icons);
    EXPECT_FALSE(HasSize(Icons, "64 by 64")) << Joined(Icons);
    std::ofstream(Flag) << "now\n";
    ASSERT_TRUE(xh::PollUntil(
        [&] {
            const std::optional<xh::TGeometry> G = xh::WindowGeometry(Dpy(), Form);
            return G && G->Width == 2 * ClientWidth && G->Height == 2 * ClientHeight;
        },
        Millis(10000)))
        << "the window did not take twice the device pixels";
    // The icons again, for 192 DPI: 64 and 32 pixels.
    EXPECT_TRUE(xh::PollUntil(
        [&] {
            Icons = IconSizes(Dpy(), Form);
            return HasSize(Icons, "64 by 64") && HasSize(Icons, "32 by 32");
        },
        Millis(5000)))
        << "the icons at 192 DPI: " << Joined(Icons);
    Scale = 2;
    // The window colour, as StartAndWait would have read it.
    Background = Before->At(2, 2);
    const std::uint32_t Plain = Background;
    ExpectPicture("after the DPI change", [&](TPictureCheck& P) {
        P.NoneOf(WholeClient, Mixed, "blocks of 2 by 2 alike");
        P.Area(WholeClient, Plain, "samples on the window colour");
    });
    const std::optional<xh::TImage> After = Screenshot();
    ASSERT_TRUE(After.has_value());
    int Lost = 0;
    for (int Y = 0; Y < ClientHeight; ++Y)
        for (int X = 0; X < ClientWidth; ++X)
            if (!UnderAButton(X, Y) && Before->At(X, Y) != Plain &&
                After->At(X, Y) != Before->At(X, Y))
                ++Lost;
    EXPECT_EQ(Lost, 0) << "samples painted before the change are gone";
    EXPECT_TRUE(KeepsChanging({26, 200, 500, 560})) << "no samples after the change";
    ClickButton1();
    ExpectPicture("old variant at scale 2", [](TPictureCheck& P) { P.OldVariant(); });
    std::filesystem::remove_all(Dir);
}

// Shown on a screen where the place and size it asks for would put its bottom
// under a taskbar or off the screen, the window is moved onto the work area
// (wine takes it from the root window's _NET_WORKAREA, else the whole
// screen), and made shorter only where it is taller than the work area. The
// prefix's frame is 8, 31, 8 and 8, so the window at (192, 124) is 870 by 640
// with its client area at (200, 155).
struct TWorkAreaCase {
    const char* Name;
    int ScreenWidth, ScreenHeight;
    std::optional<xh::TGeometry> WorkArea;  // set on the root window when given
    int ClientX, ClientY, ClientWidth, ClientHeight;
};

class WineWorkAreaTest : public WineE2eTest, public ::testing::WithParamInterface<TWorkAreaCase> {};

void PrintTo(const TWorkAreaCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

TEST_P(WineWorkAreaTest, AWindowThatWouldNotFitIsBroughtOntoTheWorkArea) {
    const TWorkAreaCase& C = GetParam();
    TRegionMap::Get();
    Session = std::make_unique<xh::TWineSession>(xh::TWinePrefix::Shared(Arch), 96, C.ScreenWidth,
                                                 C.ScreenHeight);
    if (C.WorkArea)
        xh::SetWorkArea(Dpy(), C.WorkArea->X, C.WorkArea->Y, C.WorkArea->Width, C.WorkArea->Height);
    App = Session->Start(ProgramPath(), {}, "quadfill.log");
    Form = xh::FindWindowByName(Dpy(), "Form1", Millis(30000));
    ASSERT_NE(Form, static_cast<Window>(None)) << "no window titled Form1 appeared";
    std::optional<xh::TGeometry> G;
    const bool Placed = xh::PollUntil(
        [&] {
            G = xh::WindowGeometry(Dpy(), Form);
            return G && G->X == C.ClientX && G->Y == C.ClientY && G->Width == C.ClientWidth &&
                   G->Height == C.ClientHeight;
        },
        Millis(10000));
    ASSERT_TRUE(G.has_value());
    EXPECT_TRUE(Placed) << "the client area is " << G->Width << " by " << G->Height << " at ("
                        << G->X << ", " << G->Y << "), not " << C.ClientWidth << " by "
                        << C.ClientHeight << " at (" << C.ClientX << ", " << C.ClientY << ")";
    // The window with its frame lies in the work area.
    const xh::TGeometry Work =
        C.WorkArea.value_or(xh::TGeometry{0, 0, C.ScreenWidth, C.ScreenHeight});
    EXPECT_GE(G->X - 8, Work.X);
    EXPECT_GE(G->Y - 31, Work.Y);
    EXPECT_LE(G->X + G->Width + 8, Work.X + Work.Width);
    EXPECT_LE(G->Y + G->Height + 8, Work.Y + Work.Height);
    // The samples come, in their regions' colours, as far as the client area
    // reaches; the old variant fills.
    std::optional<xh::TImage> Shot;
    ASSERT_TRUE(xh::PollUntil(
        [&] {
            Shot = xh::Screenshot(Dpy(), Form);
            return Shot && Shot->Width == C.ClientWidth &&
                   CountPixels(*Shot, Red, WholeClient) > 5000;
        },
        Millis(10000)))
        << "no samples";
    EXPECT_TRUE(App->Running());
}

INSTANTIATE_TEST_SUITE_P(
    Screens, WineWorkAreaTest,
    ::testing::Values(
        // 1366 by 768 with a taskbar of 40 pixels below: moved up by 36.
        TWorkAreaCase{"Laptop", 1366, 768, xh::TGeometry{0, 0, 1366, 728}, 200, 119, 854, 601},
        // 1024 by 600: moved left and up to the corner, and made shorter.
        TWorkAreaCase{"Netbook", 1024, 600, std::nullopt, 162, 31, 854, 561},
        // Room enough: kept where it asks to be.
        TWorkAreaCase{"Large", 1600, 1200, xh::TGeometry{0, 0, 1600, 1160}, 200, 155, 854, 601}),
    [](const ::testing::TestParamInfo<TWorkAreaCase>& Info) { return Info.param.Name; });

// Closing the window ends the program with exit code 0, the window gone.
TEST_F(WineE2eTest, ClosingTheWindowEndsTheProgramWithExitCodeZero) {
    ASSERT_NO_FATAL_FAILURE(StartAndWait());
    xh::SendDeleteWindow(Dpy(), Form);
    const std::optional<int> Ended = App->Wait(Millis(15000));
    ASSERT_TRUE(Ended.has_value()) << "quadfill still runs 15 s after it was closed";
    EXPECT_EQ(xh::DescribeStatus(*Ended), "exit code 0");
    EXPECT_FALSE(xh::Screenshot(Dpy(), Form).has_value()) << "the window is still there";
}

// --version and --help answer on standard output, as on Linux; an unknown
// option is refused on standard error with exit code 2.
TEST(WineCommandLineTest, VersionHelpAndARefusedOption) {
    xh::TWinePrefix& Prefix = xh::TWinePrefix::Shared(Arch);
    Prefix.StopServer();
    const std::filesystem::path Log = Prefix.Dir() / "quadfill-command-line.log";
    struct TCase {
        std::string Option;
        int ExitCode;
        std::string Output;
    };
    const TCase Cases[] = {
        {"--version", 0, "quadfill " QUADFILL_VERSION "\n"},
        {"--help", 0, UsageText("quadfill")},
        {"--bogus", 2, "quadfill: unknown option '--bogus' (try 'quadfill --help')\n"}};
    for (const TCase& C : Cases) {
        const std::optional<int> Code =
            Prefix.RunWithoutDisplay({QUADFILL_WINDOWS_PROGRAM, C.Option}, Log, Millis(60000));
        EXPECT_EQ(Code, C.ExitCode) << C.Option;
        std::ifstream In(Log, std::ios::binary);
        const std::string Output((std::istreambuf_iterator<char>(In)),
                                 std::istreambuf_iterator<char>());
        EXPECT_EQ(Output, C.Output) << C.Option;
    }
}

}  // namespace
