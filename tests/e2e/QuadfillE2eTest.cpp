// The real quadfill program on a private X server, seen only through that
// server: its window found by title, its pixels read back with XGetImage, and
// input sent with xdotool. Each test starts its own server and program.
//
// The 1 ms timer keeps painting random samples on top of everything, so a
// pixel the program drew in some colour may instead show the colour of the
// highest-numbered region containing it. Every check allows exactly that and
// nothing else, using the region table and point test of this project.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "PictureCheck.h"
#include "XHarness.h"
#ifdef QUADFILL_WESTON_CASES
#include "ConfigureGate.h"
#include "WestonHarness.h"
#endif
#include "geometry/Geometry.h"
#include "platform/Runtime.h"
#include "regions/Regions.h"

namespace {

using xh::Millis;

using namespace picture;

// The command that starts the program: the one built with these tests, or,
// for checking an installed copy, the words of QUADFILL_E2E_COMMAND (split at
// spaces, the first looked up in PATH).
std::vector<std::string> ProgramCommand() {
    const char* Command = std::getenv("QUADFILL_E2E_COMMAND");
    if (!Command || !*Command) return {QUADFILL_BINARY};
    std::vector<std::string> Words;
    std::istringstream In(Command);
    for (std::string Word; In >> Word;) Words.push_back(Word);
    return Words;
}

// At a ratio that is not whole, Qt scales the canvas without smoothing: each
// device pixel shows the canvas pixel under its centre (picture::CanvasAt).
// The device pixel where a pointer event reads as canvas pixel X: Qt takes
// the event's device position divided by the ratio, rounded.
int PointerAt(int X, double Ratio) {
    return static_cast<int>(std::floor(X * Ratio + 0.5));
}

// Where the program runs: on an X server (Xvfb), bare or with a window
// manager, at scale 1 or with Qt scaling the window as a desktop asks it to;
// or natively on Wayland in weston, headless (exact screenshots, at scale 1
// or 2) or inside an X server (real input through xdotool).
enum class TPlatform {
    X11,
    X11Scale2Env,
    X11Scale2Xrdb,
    X11Ratio1_5,
    X11WmStopped,
    X11Scale2WmStopped,
    Wayland,
    WaylandScale2,
    WaylandScale2ConfigureHeld,
    WaylandInput
};

struct TSetup {
    TPlatform Platform;
    const char* Name;
    bool Wayland;
    // On X11, whether twm runs.
    bool WindowManager;
    // For 3 s after the program starts, its window is not shown: on X11 twm
    // is stopped, so that the window is neither mapped nor exposed; on
    // Wayland the compositor's first configure of it is held back.
    bool HeldBack;
    // Device pixels per unit of the client area, and how it is asked for: in
    // the program's environment, or as the Xft.dpi of the X resources that
    // Qt follows.
    double Ratio;
    std::vector<std::string> Environment;
    std::string Resources;
};

const TSetup& SetupOf(TPlatform P) {
    using enum TPlatform;
    // clang-format off
    static const std::vector<TSetup> Setups = {
        // platform, name; on Wayland; window manager; held back for 3 s; ratio; environment; X resources
        {X11,                "X11",                false, false, false, 1,   {}, ""},
        {X11Scale2Env,       "X11Scale2Env",       false, true,  false, 2,   {"QT_SCALE_FACTOR=2"}, ""},
        {X11Scale2Xrdb,      "X11Scale2Xrdb",      false, true,  false, 2,   {}, "Xft.dpi: 192"},
        {X11Ratio1_5,        "X11Ratio1_5",        false, true,  false, 1.5, {}, "Xft.dpi: 144"},
        {X11WmStopped,       "X11WmStopped",       false, true,  true,  1,   {}, ""},
        {X11Scale2WmStopped, "X11Scale2WmStopped", false, true,  true,  2,   {"QT_SCALE_FACTOR=2"}, ""},
        {Wayland,            "Wayland",            true,  false, false, 1,   {}, ""},
        {WaylandScale2,      "WaylandScale2",      true,  false, false, 2,   {}, ""},
        {WaylandScale2ConfigureHeld, "WaylandScale2ConfigureHeld", true, false, true, 2, {}, ""},
        {WaylandInput,       "WaylandInput",       true,  false, false, 1,   {}, ""},
    };
    // clang-format on
    for (const TSetup& S : Setups)
        if (S.Platform == P) return S;
    return Setups.front();
}

std::string PlatformName(TPlatform P) {
    return SetupOf(P).Name;
}

void PrintTo(TPlatform P, std::ostream* Out) {
    *Out << PlatformName(P);
}

std::vector<TPlatform> Platforms(std::vector<TPlatform> Wanted) {
#ifndef QUADFILL_WESTON_CASES
    Wanted.erase(std::remove_if(Wanted.begin(), Wanted.end(),
                                [](TPlatform P) { return SetupOf(P).Wayland; }),
                 Wanted.end());
#endif
    return Wanted;
}

// The variables by which Qt may be told a scale: the program gets only those
// its setup asks for.
const std::vector<std::string> QtScaleVariables = {"QT_SCALE_FACTOR",
                                                   "QT_SCREEN_SCALE_FACTORS",
                                                   "QT_ENABLE_HIGHDPI_SCALING",
                                                   "QT_USE_PHYSICAL_DPI",
                                                   "QT_FONT_DPI",
                                                   "QT_SCALE_FACTOR_ROUNDING_POLICY",
                                                   "QT_AUTO_SCREEN_SCALE_FACTOR"};

// The window colour of Qt's default palette. A screenshot through weston's
// x11 backend may shift a colour by a few units; each pixel near this or a
// colour the program draws with is taken as it (picture::Snapped).
constexpr std::uint32_t WindowColour = 0xEFEFEF;

// Each test starts its own server (and compositor) and program.
class TE2eFixture : public ::testing::Test {
protected:
    virtual TPlatform Platform() const = 0;
    const TSetup& Setup() const { return SetupOf(Platform()); }
    bool OnWayland() const { return Setup().Wayland; }
    // Device pixels per canvas pixel, each way.
    double Ratio() const { return Setup().Ratio; }

    void SetUp() override {
        TRegionMap::Get();  // built before the program starts: it takes a moment
        // The program gets the private server and nothing of the desktop
        // session it may run in: no session bus either. (Without a bus address
        // the D-Bus library tries to find one and, failing, leaks a buffer that
        // the leak checker of the sanitizer build reports at exit.)
        if (!OnWayland()) {
            StartOnX11();
            if (HasFatalFailure() || IsSkipped()) return;
        } else {
            StartOnWayland();
            if (HasFatalFailure()) return;
        }

        // Until the first paint the window shows whatever was there before.
        // Painted, its margin is one plain colour: the window colour.
        std::string Size = "no screenshot";
        const bool Painted = xh::PollUntil(
            [&] {
                const std::optional<xh::TImage> Shot = Screenshot();
                if (!Shot) return false;
                Size = std::to_string(Shot->Width) + " by " + std::to_string(Shot->Height);
                if (Shot->Width != ClientWidth || Shot->Height != ClientHeight) return false;
                const std::uint32_t Corner = Shot->At(2, 2);
                for (int Y = 2; Y < 20; ++Y)
                    for (int X = 2; X < ClientWidth - 2; ++X)
                        if (Shot->At(X, Y) != Corner) return false;
                for (int Y = 2; Y < ClientHeight - 2; ++Y)
                    for (int X = 2; X < 20; ++X)
                        if (Shot->At(X, Y) != Corner) return false;
                Background = Corner;
                First = *Shot;
                return Corner != Black;
            },
            Millis(20000));
        ASSERT_TRUE(Painted) << "the window never showed a plain background at " << ClientWidth
                             << " by " << ClientHeight << " pixels (last seen: " << Size << ")";
    }

    void StartOnX11() {
        const TSetup& S = Setup();
        if (S.WindowManager && !xh::TXServer::HasWindowManager())
            GTEST_SKIP() << "twm is not installed";
        if (!S.Resources.empty() && !xh::TXServer::HasResourceLoader())
            GTEST_SKIP() << "xrdb is not installed";
        // Room for the window at scale 2 where the form places it, (386, 250)
        // in device pixels, with the manager's border: a screenshot takes
        // a window wholly on the screen.
        Server = S.WindowManager ? std::make_unique<xh::TXServer>(2200, 1500)
                                 : std::make_unique<xh::TXServer>();
        if (S.WindowManager) WindowManager = Server->StartWindowManager();
        if (!S.Resources.empty()) {
            ASSERT_TRUE(Server->LoadResources(S.Resources)) << "xrdb failed on " << S.Resources;
        }
        if (S.HeldBack) {
            ASSERT_EQ(kill(WindowManager->Pid(), SIGSTOP), 0);
            WindowManagerHeld = true;
        }

        const std::filesystem::path Runtime = Server->ScratchDir() / "runtime";
        std::filesystem::create_directory(Runtime);
        chmod(Runtime.c_str(), 0700);
        std::vector<std::string> Environment = QtScaleVariables;
        Environment.insert(Environment.end(),
                           {"QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=" + Runtime.string(),
                            "DBUS_SESSION_BUS_ADDRESS=disabled:", "WAYLAND_DISPLAY"});
        Environment.insert(Environment.end(), S.Environment.begin(), S.Environment.end());
        App = Server->Spawn(ProgramCommand(), Environment, "quadfill.log");

        if (S.HeldBack) {
            // The window asks to be mapped, which only the stopped manager
            // can do: for these 3 s it is neither shown nor exposed, while
            // the timers draw and the frame clock runs.
            const std::optional<int> Ended = App->Wait(Millis(3000));
            ASSERT_FALSE(Ended.has_value())
                << "quadfill ended before its window was shown: " << xh::DescribeStatus(*Ended);
            ASSERT_EQ(xh::FindWindowByName(Dpy(), "Form1", Millis(0)), static_cast<Window>(None))
                << "the window was mapped while the window manager was stopped";
            ASSERT_EQ(kill(WindowManager->Pid(), SIGCONT), 0);
            WindowManagerHeld = false;
        }
        Form = xh::FindWindowByName(Dpy(), "Form1", Millis(20000));
        ASSERT_NE(Form, static_cast<Window>(None)) << "no window titled Form1 appeared";
    }

    void StartOnWayland() {
#ifdef QUADFILL_WESTON_CASES
        if (Platform() == TPlatform::WaylandInput) {
            Server = std::make_unique<xh::TXServer>();
            Weston = std::make_unique<xh::TWeston>(*Server, 1200, 900);
            const Window Output =
                xh::FindWindowByName(Dpy(), "Weston Compositor - screen0", Millis(10000));
            ASSERT_NE(Output, static_cast<Window>(None)) << "weston's output window is missing";
            const std::optional<xh::TGeometry> G = xh::WindowGeometry(Dpy(), Output);
            ASSERT_TRUE(G.has_value());
            OutputOrigin = {G->X, G->Y};
        } else {
            // The output's size in the compositor's coordinates; its pixels are
            // Scale times as many each way.
            Weston = std::make_unique<xh::TWeston>(1200, 900, static_cast<int>(Ratio()));
        }
        std::vector<std::string> Environment = {"QT_QPA_PLATFORM=wayland",
                                                "DBUS_SESSION_BUS_ADDRESS=disabled:"};
        if (Setup().HeldBack) {
            Gate = std::make_unique<xh::TConfigureGate>(Weston->RuntimeDir(), Weston->SocketName(),
                                                        "quadfill-gate");
            Environment.push_back("WAYLAND_DISPLAY=" + Gate->SocketName());
        }
        App = Weston->Spawn(ProgramCommand(), Environment, "quadfill.log");
        if (Setup().HeldBack) {
            // The window exists and waits for its first configure, while the
            // timers draw and the frame clock runs: for these 3 s nothing may
            // be presented (a buffer before that configure is a protocol
            // error that ends the program).
            ASSERT_TRUE(xh::PollUntil([this] { return Gate->Held() > 0; }, Millis(20000)))
                << "no configure of a window to hold back";
            const std::optional<int> Ended = App->Wait(Millis(3000));
            ASSERT_FALSE(Ended.has_value()) << "quadfill ended before its window was configured: "
                                            << xh::DescribeStatus(*Ended);
            ASSERT_TRUE(Gate->ToplevelAsked());
            ASSERT_FALSE(Weston->FindToplevel("Form1", Millis(0)).has_value())
                << "the window showed before it was configured";
            Gate->Release();
        }
        const std::optional<xh::TToplevel> Window = Weston->FindToplevel("Form1", Millis(20000));
        ASSERT_TRUE(Window.has_value()) << "no window titled Form1 appeared";
        ASSERT_TRUE(Window->Opaque.has_value()) << "the window declares no opaque client area";
        const auto Area = [](const xh::TBox& B) { return TArea{B.Left, B.Top, B.Right, B.Bottom}; };
        Surface = Area(Window->Surface);
        Client = Area(*Window->Opaque);
        // The pointer's sprite is part of weston's screenshots: it waits over a
        // button, which no check compares.
        if (Platform() == TPlatform::WaylandInput) {
            ASSERT_TRUE(ParkPointer()) << "weston's pointer did not come over Button2";
        }
#else
        GTEST_SKIP() << "weston is not installed";
#endif
    }

    void TearDown() override {
        if (HasFailure() && App) std::cout << "quadfill's output:\n" << App->Output() << "\n";
        if (HasFailure() && WindowManager)
            std::cout << "twm's output:\n" << WindowManager->Output() << "\n";
        if (WindowManagerHeld) kill(WindowManager->Pid(), SIGCONT);
#ifdef QUADFILL_WESTON_CASES
        if (HasFailure() && Weston) {
            std::cout << "weston's log:\n" << Weston->Log() << "\n";
            const std::optional<std::string> Graph = Weston->SceneGraph();
            std::cout << "weston's scene graph:\n" << Graph.value_or("(none)") << "\n";
            if (const std::optional<xh::TImage> Output = Weston->Screenshot())
                SaveScreenshot(*Output, "output");
        }
#endif
        App.reset();
#ifdef QUADFILL_WESTON_CASES
        Gate.reset();
        Weston.reset();
#endif
        WindowManager.reset();
        Server.reset();
    }

    Display* Dpy() const {
        return Server->Connection();
    }

    // The client area, one pixel for each canvas pixel. On X11 the window's
    // pixels are device pixels: at scale 2 each canvas pixel is a block of 2
    // by 2 of them, which must be alike; at a ratio that is not whole each
    // is read at its centre. On Wayland the client area is cut from a
    // screenshot of the whole output, in blocks of the output's scale.
    std::optional<xh::TImage> Screenshot() const {
        if (!OnWayland()) {
            const std::optional<xh::TImage> Device = xh::Screenshot(Dpy(), Form);
            return Device ? CanvasOf(*Device) : std::nullopt;
        }
#ifdef QUADFILL_WESTON_CASES
        const std::optional<xh::TImage> Output = Weston->Screenshot();
        if (!Output) return std::nullopt;
        const int S = Weston->Scale();
        return CanvasBlocks(*Output, Client.Left * S, Client.Top * S, Client.Right - Client.Left,
                            Client.Bottom - Client.Top, S, true, WindowColour);
#else
        return std::nullopt;
#endif
    }

    // The canvas pixels of a screenshot of the window on X11.
    std::optional<xh::TImage> CanvasOf(const xh::TImage& Device) const {
        return picture::CanvasOf(Device, Ratio());
    }

    // xdotool commands for a real press and release of a mouse button (1
    // left, 2 middle, 3 right) at (X, Y) in the client area, without xdotool's
    // pause after a click. Weston's pointer follows relative motion: it is
    // taken to the corner of the screen first, then to the point.
    std::vector<std::string> PressAt(int X, int Y, int Button) const {
        if (!OnWayland())
            return {"mousemove",
                    "--window",
                    std::to_string(Form),
                    std::to_string(PointerAt(X, Ratio())),
                    std::to_string(PointerAt(Y, Ratio())),
                    "click",
                    "--delay",
                    "0",
                    std::to_string(Button)};
        return {"mousemove",
                "0",
                "0",
                "mousemove",
                std::to_string(OutputOrigin.X + Client.Left + X),
                std::to_string(OutputOrigin.Y + Client.Top + Y),
                "click",
                "--delay",
                "0",
                std::to_string(Button)};
    }

    // On Wayland: takes the pointer to (X, Y) of weston's output and waits
    // until weston shows its sprite there, still, for a moment. False when
    // it does not get there.
    bool PointTo(int X, int Y) {
#ifdef QUADFILL_WESTON_CASES
        for (int Attempt = 0; Attempt < 3; ++Attempt) {
            if (!Server->Xdotool({"mousemove", "0", "0", "mousemove",
                                  std::to_string(OutputOrigin.X + X),
                                  std::to_string(OutputOrigin.Y + Y)}))
                return false;
            std::optional<xh::TBox> Last;
            int Still = 0;
            const bool There = xh::PollUntil(
                [&] {
                    const std::optional<std::string> Graph = Weston->SceneGraph();
                    const std::optional<xh::TBox> Sprite =
                        Graph ? xh::ParsePointerSprite(*Graph) : std::nullopt;
                    const bool Over = Sprite && X >= Sprite->Left && X < Sprite->Right &&
                                      Y >= Sprite->Top && Y < Sprite->Bottom;
                    const bool Same =
                        Over && Last && Last->Left == Sprite->Left && Last->Top == Sprite->Top;
                    Still = Same ? Still + 1 : 0;
                    Last = Sprite;
                    return Still >= 2;
                },
                Millis(5000));
            if (There) return true;
        }
#else
        (void)X;
        (void)Y;
#endif
        return false;
    }

    // The pointer's sprite is part of weston's screenshots: on Wayland the
    // pointer waits over Button2, which no check compares.
    bool ParkPointer() {
        return !OnWayland() || PointTo(Client.Left + 590, Client.Top + 83);
    }

    // Real presses, in one xdotool run.
    void Press(const std::vector<std::vector<std::string>>& Presses) {
        std::vector<std::string> Commands;
        for (const std::vector<std::string>& P : Presses)
            Commands.insert(Commands.end(), P.begin(), P.end());
        ASSERT_TRUE(Server->Xdotool(Commands));
        ASSERT_TRUE(ParkPointer());
    }
    // A real click at (X, Y) of the client area; on Wayland once weston has
    // the pointer there.
    void Click(int X, int Y, int Button) {
        if (!OnWayland()) {
            Press({PressAt(X, Y, Button)});
            return;
        }
        ASSERT_TRUE(PointTo(Client.Left + X, Client.Top + Y));
        ASSERT_TRUE(Server->Xdotool({"click", "--delay", "0", std::to_string(Button)}));
        ASSERT_TRUE(ParkPointer());
    }
    void ClickButton1() {
        Click(588, 60, 1);
    }
    void ClickButton2() {
        Click(588, 92, 1);
    }

    void SaveScreenshot(const xh::TImage& Image, const std::string& Tag) const {
        const testing::TestInfo* Info = testing::UnitTest::GetInstance()->current_test_info();
        std::string Name = std::string(Info->test_suite_name()) + "." + Info->name() + "-" + Tag;
        std::replace(Name.begin(), Name.end(), '/', '-');
        const std::filesystem::path Path =
            std::filesystem::current_path() / "e2e-screenshots" / (Name + ".ppm");
        if (xh::WritePpm(Image, Path)) std::cout << "screenshot saved: " << Path << "\n";
    }

    // Takes screenshots until Check finds nothing wrong, for at most Timeout.
    // Drawing reaches the screen shortly after a click, and samples only ever
    // add region colours, so a picture that is right shows up at once and
    // stays acceptable for a while; a wrong one never passes. On failure the
    // screenshot with the fewest problems is reported and saved.
    void ExpectPicture(const std::string& Tag, const std::function<void(TPictureCheck&)>& Check,
                       Millis Timeout = Millis(10000)) {
        std::optional<xh::TImage> Best, BestDevice;
        std::vector<std::string> BestFailures{"no screenshot"};
        const bool Right = xh::PollUntil(
            [&] {
                std::optional<xh::TImage> Device;
                if (!OnWayland()) {
                    Device = xh::Screenshot(Dpy(), Form);
                    if (!Device) return false;
                }
                const std::optional<xh::TImage> Shot = Device ? CanvasOf(*Device) : Screenshot();
                if (!Shot) return false;
                TPictureCheck Picture(*Shot, Background, Device ? &*Device : nullptr, Ratio());
                if (Ratio() > 1) Picture.Crisp();
                Check(Picture);
                if (!Best || Picture.Failures().size() < BestFailures.size()) {
                    Best = Shot;
                    BestDevice = Device;
                    BestFailures = Picture.Failures();
                }
                return Picture.Failures().empty();
            },
            Timeout);
        if (Right) return;
        std::string Report;
        for (std::size_t I = 0; I < BestFailures.size() && I < 20; ++I)
            Report += BestFailures[I] + "\n";
        ADD_FAILURE() << Tag << ": " << BestFailures.size() << " problems\n" << Report;
        if (Best) SaveScreenshot(*Best, Tag);
        // At a ratio above 1 the device pixels are what the checks read.
        if (BestDevice && Ratio() > 1) SaveScreenshot(*BestDevice, Tag + "-device");
    }

    std::unique_ptr<xh::TXServer> Server;  // the X server, also under weston's x11 backend
#ifdef QUADFILL_WESTON_CASES
    std::unique_ptr<xh::TWeston> Weston;
    std::unique_ptr<xh::TConfigureGate> Gate;  // where the setup holds back the first configure
#endif
    std::unique_ptr<xh::TProcess> WindowManager;  // on X11, twm where the setup has it
    bool WindowManagerHeld = false;               // stopped by the test, not yet continued
    std::unique_ptr<xh::TProcess> App;
    Window Form = None;  // on X11, the program's window
    struct {
        int X = 0, Y = 0;
    } OutputOrigin;   // on Wayland in X, where weston's output lies on the X screen
    TArea Surface{};  // on Wayland, the window's whole surface and its client area
    TArea Client{};
    std::uint32_t Background = 0;  // the window colour, as first painted
    xh::TImage First;              // the window as first painted
};

// Cases on X11 alone.
class QuadfillE2eTest : public TE2eFixture {
protected:
    TPlatform Platform() const override { return TPlatform::X11; }
};

// Cases on every platform: what the program shows by itself.
class PictureE2eTest : public TE2eFixture, public ::testing::WithParamInterface<TPlatform> {
protected:
    TPlatform Platform() const override { return GetParam(); }
};

// Cases driven by real pointer input, where there is any.
class InputE2eTest : public TE2eFixture, public ::testing::WithParamInterface<TPlatform> {
protected:
    TPlatform Platform() const override { return GetParam(); }
};

TEST_P(PictureE2eTest, WindowTitledForm1HasTheClientAreaOfItsOuterSize) {
    if (OnWayland()) {
        EXPECT_EQ(Client.Right - Client.Left, ClientWidth);
        EXPECT_EQ(Client.Bottom - Client.Top, ClientHeight);
#ifdef QUADFILL_WESTON_CASES
        // At scale 2 the window draws at the output's own resolution, not
        // scaled up by the compositor: its title shows detail finer than one
        // unit of the compositor's coordinates.
        if (Platform() == TPlatform::WaylandScale2) {
            const std::optional<xh::TImage> Output = Weston->Screenshot();
            ASSERT_TRUE(Output.has_value());
            int Fine = 0;
            for (int Y = Surface.Top; Y < Client.Top; ++Y)
                for (int X = Surface.Left; X < Surface.Right; ++X) {
                    const std::uint32_t P = Output->At(2 * X, 2 * Y);
                    Fine += Output->At(2 * X + 1, 2 * Y) != P || Output->At(2 * X, 2 * Y + 1) != P
                                ? 1
                                : 0;
                }
            EXPECT_GT(Fine, 20) << "the title bar looks scaled up from scale 1";
        }
#endif
    } else {
        // In device pixels: at scale 2, 1708 by 1202.
        const std::optional<xh::TGeometry> Geometry = xh::WindowGeometry(Dpy(), Form);
        ASSERT_TRUE(Geometry.has_value());
        EXPECT_EQ(Geometry->Width, ClientWidth * static_cast<int>(Ratio()));
        EXPECT_EQ(Geometry->Height, ClientHeight * static_cast<int>(Ratio()));
        // The buttons draw themselves at the device resolution, not scaled up
        // from scale 1: their text has detail finer than a canvas pixel.
        if (Ratio() > 1) {
            int Fine = 0;
            for (const TArea& A : {Button1Area, Button2Area})
                for (int Y = A.Top; Y < A.Bottom; ++Y)
                    for (int X = A.Left; X < A.Right; ++X) Fine += First.At(X, Y) == Mixed ? 1 : 0;
            EXPECT_GT(Fine, 20) << "the buttons look scaled up from scale 1";
        }
    }
    // Both buttons are drawn where they belong.
    for (const TArea& A : {Button1Area, Button2Area}) {
        int Drawn = 0;
        for (int Y = A.Top; Y < A.Bottom; ++Y)
            for (int X = A.Left; X < A.Right; ++X) Drawn += First.At(X, Y) != Background ? 1 : 0;
        EXPECT_GT(Drawn, 100) << "no button at (" << A.Left << ", " << A.Top << ")";
    }
}

TEST_P(PictureE2eTest, SamplesAppearOnTheBackgroundInTheirRegionsColours) {
    // Wait for some thousands of samples.
    std::optional<xh::TImage> Shot;
    auto ColouredCount = [&] {
        int Count = 0;
        for (int Y = 0; Y < ClientHeight; ++Y)
            for (int X = 0; X < ClientWidth; ++X)
                Count += !UnderAButton(X, Y) && Shot->At(X, Y) != Background ? 1 : 0;
        return Count;
    };
    const bool Appeared = xh::PollUntil(
        [&] {
            Shot = Screenshot();
            return Shot && ColouredCount() >= 20000;
        },
        Millis(20000));
    ASSERT_TRUE(Shot.has_value());
    ASSERT_TRUE(Appeared) << "only " << ColouredCount() << " coloured pixels after 20 s";

    // Every coloured pixel has the colour of the highest region containing it,
    // and lies where one of the program's samples falls.
    constexpr std::int64_t Samples = 2000000;
    const std::vector<std::int64_t> FirstIndex = FirstSampleIndex(Samples);
    const TRegionMap& Map = TRegionMap::Get();
    int WrongColour = 0, NeverSampled = 0;
    std::int64_t Latest = -1;
    TPictureCheck Picture(*Shot, Background);
    for (int Y = 0; Y < ClientHeight; ++Y)
        for (int X = 0; X < ClientWidth; ++X) {
            if (UnderAButton(X, Y) || Shot->At(X, Y) == Background) continue;
            const std::optional<std::uint32_t> Expected = Map.SampleColour(X, Y);
            if (!Expected || Shot->At(X, Y) != *Expected) {
                if (WrongColour++ < 10)
                    Picture.Fail("(" + std::to_string(X) + ", " + std::to_string(Y) + ") is " +
                                 Hex(Shot->At(X, Y)) + ", expected " +
                                 (Expected ? Hex(*Expected) : std::string("the background")));
            }
            const std::int64_t Index = FirstIndex[static_cast<std::size_t>(Y * ClientWidth + X)];
            if (Index < 0) ++NeverSampled;
            Latest = std::max(Latest, Index);
        }
    EXPECT_EQ(WrongColour, 0);
    EXPECT_EQ(NeverSampled, 0) << "coloured pixels where none of the first " << Samples
                               << " samples falls";

    // The samples are painted in order: all in-region points of the sequence up
    // to shortly before the latest one shown are painted too. The slack covers
    // samples painted but not yet on screen.
    constexpr std::int64_t Slack = 10000;
    int Missing = 0;
    for (int Y = 0; Y < ClientHeight; ++Y)
        for (int X = 0; X < ClientWidth; ++X) {
            const std::int64_t Index = FirstIndex[static_cast<std::size_t>(Y * ClientWidth + X)];
            if (Index >= 0 && Index < Latest - Slack && !UnderAButton(X, Y) &&
                Map.SampleColour(X, Y) && Shot->At(X, Y) == Background)
                ++Missing;
        }
    EXPECT_EQ(Missing, 0) << "earlier samples not painted; latest sample shown: #" << Latest;

    // The first six samples, with the colours they must end in.
    struct TSample {
        int X, Y;
        std::uint32_t Colour;
    };
    for (const TSample& S :
         {TSample{0, 20, Background}, TSample{749, 129, Black}, TSample{237, 429, Green},
          TSample{277, 103, Red}, TSample{323, 272, Red}, TSample{71, 303, Green}})
        EXPECT_EQ(Hex(Shot->At(S.X, S.Y)), Hex(S.Colour))
            << "sample at (" << S.X << ", " << S.Y << ")";

    for (const std::string& F : Picture.Failures()) ADD_FAILURE() << F;
    if (HasFailure()) SaveScreenshot(*Shot, "samples");
}

TEST_P(InputE2eTest, OldVariantFillsTheFourAreasBetweenBlackDividers) {
    ClickButton1();
    ExpectPicture("old variant", [](TPictureCheck& P) { P.OldVariant(); });
}

TEST_P(InputE2eTest, NewVariantOutlinesEachRegionInItsColour) {
    ClickButton2();
    ExpectPicture("new variant", [](TPictureCheck& P) { P.NewVariant(Black); });
}

TEST_F(QuadfillE2eTest, NewVariantTwiceDrawsTheFrameInBlueAndTheSameOutlines) {
    ClickButton2();
    ExpectPicture("first press", [](TPictureCheck& P) { P.NewVariant(Black); });
    ClickButton2();
    ExpectPicture("second press", [](TPictureCheck& P) { P.NewVariant(Blue); });
}

TEST_F(QuadfillE2eTest, OldVariantAfterNewVariantTurnsTheClientAreaYellow) {
    ClickButton2();
    ExpectPicture("new variant", [](TPictureCheck& P) { P.NewVariant(Black); });
    // The frame is now drawn in blue, so no black line bounds the fills.
    ClickButton1();
    ExpectPicture("old variant", [](TPictureCheck& P) { P.OldAfterNew(); });
}

TEST_P(InputE2eTest, PressesPaintThePressedPointInTheColourOfItsHighestRegion) {
    // Left, middle and right presses alike. (289, 317) lies on the side shared
    // by regions 0 and 1, (546, 25) is the corner shared by regions 0 and 2,
    // (308, 496) lies in both regions 1 and 3; (10, 10) is in the margin.
    struct TPress {
        int X, Y, Button;
        std::uint32_t Colour;
    };
    const TPress Presses[] = {{10, 10, 1, Background},
                              {100, 100, 3, Red},
                              {289, 317, 1, Green},
                              {546, 25, 2, Black},
                              {308, 496, 3, Blue}};

    // The timer reaches these points only after some hundred thousand
    // samples, about two seconds at its full rate. The check at the end proves
    // it had not reached any of them when they were seen painted.
    const std::vector<std::int64_t> FirstIndex = FirstSampleIndex(300000);
    auto IndexAt = [&](int X, int Y) {
        const std::int64_t Index = FirstIndex[static_cast<std::size_t>(Y * ClientWidth + X)];
        return Index < 0 ? std::int64_t{300000} : Index;
    };
    std::int64_t Earliest = 300000;
    for (const TPress& P : Presses) {
        Earliest = std::min(Earliest, IndexAt(P.X, P.Y));
        ASSERT_EQ(Hex(First.At(P.X, P.Y)), Hex(Background)) << "(" << P.X << ", " << P.Y << ")";
    }
    ASSERT_GT(Earliest, 20000) << "a pressed point is sampled too early to tell press from sample";

    // One xdotool run for all presses keeps them close together.
    std::vector<std::vector<std::string>> Commands;
    for (const TPress& P : Presses) Commands.push_back(PressAt(P.X, P.Y, P.Button));
    Press(Commands);
    // Presses are handled in order, so once the last shows, all have been.
    std::optional<xh::TImage> Shot;
    xh::PollUntil(
        [&] {
            Shot = Screenshot();
            if (!Shot) return false;
            for (const TPress& P : Presses)
                if (Shot->At(P.X, P.Y) != P.Colour) return false;
            return true;
        },
        Millis(10000));
    ASSERT_TRUE(Shot.has_value());
    for (const TPress& P : Presses)
        EXPECT_EQ(Hex(Shot->At(P.X, P.Y)), Hex(P.Colour))
            << "(" << P.X << ", " << P.Y << ") after a press of button " << P.Button;

    // Points that the timer paints shortly before the earliest pressed one,
    // and never before, are still background: the presses painted them.
    int StillBackground = 0;
    for (int Y = 0; Y < ClientHeight; ++Y)
        for (int X = 0; X < ClientWidth; ++X) {
            const std::int64_t Index = IndexAt(X, Y);
            if (Index >= Earliest - 10000 && Index < Earliest && !UnderAButton(X, Y) &&
                TRegionMap::Get().SampleColour(X, Y) && Shot->At(X, Y) == Background)
                ++StillBackground;
        }
    EXPECT_GT(StillBackground, 0) << "the timer had already sampled the pressed points";

    // Only the pressed pixels change: their neighbours are background or samples.
    TPictureCheck Picture(*Shot, Background);
    for (const TPress& P : Presses)
        Picture.Area({P.X - 5, P.Y + 1, P.X + 6, P.Y + 6}, Background, "below a pressed point");
    for (const std::string& F : Picture.Failures()) ADD_FAILURE() << F;
    if (HasFailure()) SaveScreenshot(*Shot, "presses");
}

// Resized by the window system to an outer 1000 by 700, the new variant lays
// the regions out for that size: its crossings (435, 398) and (524, 230), the
// shared sides and the right and bottom outlines follow the new layout. A
// pixel may also show the colour a sample at the new size leaves there.
TEST_F(QuadfillE2eTest, NewVariantFollowsAResizedWindow) {
    constexpr int Outer = 1000, OuterH = 700;
    const std::string Id = std::to_string(Form);
    ASSERT_TRUE(Server->Xdotool(
        {"windowsize", Id, std::to_string(Outer - 16), std::to_string(OuterH - 39)}));
    ASSERT_TRUE(xh::PollUntil(
        [&] {
            const std::optional<xh::TGeometry> G = xh::WindowGeometry(Dpy(), Form);
            return G && G->Width == Outer - 16 && G->Height == OuterH - 39;
        },
        Millis(10000)));

    BuildRegions(Outer, OuterH);
    const std::vector<TQuad> Table(Quads.begin(), Quads.begin() + QuadCount);
    const TLayout L = LayoutFor(Outer, OuterH);
    ASSERT_EQ(Table[0].P2, (TPoint{435, 398}));
    ASSERT_EQ(Table[2].P3, (TPoint{524, 230}));
    const auto SampleColour = [&](TPoint P) -> std::optional<std::uint32_t> {
        std::optional<std::uint32_t> Colour;
        for (const TQuad& Q : Table)
            if (PointInQuad(Q.P0, Q.P1, Q.P2, Q.P3, P)) Colour = Rgb(Q.Color);
        return Colour;
    };

    // Each expected outline pixel, with the region colour it is drawn in.
    std::vector<std::pair<TPoint, std::uint32_t>> Expected = {
        {Table[0].P2, Green},  // X1, a corner of region 1 drawn after region 0
        {Table[2].P3, Blue},   // X2, the first corner of region 3
        {{L.w, 100}, Black},   // column w, region 2
        {{L.w, L.h - 10}, Blue}, {{100, L.h}, Green},  // row h, region 1
        {{L.w - 10, L.h}, Blue},
    };
    for (const TPoint Q : LatticePointsBetween(Table[1].P0, Table[1].P1))
        Expected.push_back({Q, Green});
    for (const TPoint Q : LatticePointsBetween(Table[3].P0, Table[3].P1))
        Expected.push_back({Q, Blue});

    ClickButton2();
    std::vector<std::string> Wrong;
    const bool Right = xh::PollUntil(
        [&] {
            const std::optional<xh::TImage> Shot = Screenshot();
            if (!Shot || Shot->Width != Outer - 16) return false;
            Wrong.clear();
            for (const auto& [P, Colour] : Expected) {
                const std::uint32_t Seen = Shot->At(P.X, P.Y);
                if (Seen != Colour && Seen != SampleColour(P))
                    Wrong.push_back("(" + std::to_string(P.X) + ", " + std::to_string(P.Y) + ")");
            }
            // Beyond the new column w and row h the margin stays plain.
            for (const TPoint P : {TPoint{L.w + 2, 300}, TPoint{300, L.h + 2}})
                if (Shot->At(P.X, P.Y) != Background) Wrong.push_back("margin");
            return Wrong.empty();
        },
        Millis(10000));
    std::string Report;
    for (const std::string& W : Wrong) Report += W + " ";
    EXPECT_TRUE(Right) << "outline pixels not in their colour: " << Report;
}

// On X11 as a window manager closes a window; weston has no way of its own to
// close a window, so there the user's click on the close button of the title
// bar does.
TEST_P(InputE2eTest, ClosingTheWindowEndsTheProgramWithExitCodeZero) {
    if (OnWayland()) {
        // Qt's title bar closes the window on the release of a press on its
        // close button.
        for (int Attempt = 0; Attempt < 3 && App->Running(); ++Attempt) {
            ASSERT_TRUE(PointTo(Surface.Right - 17, Surface.Top + 15));
            ASSERT_TRUE(Server->Xdotool({"click", "--delay", "0", "1"}));
            App->Wait(Millis(5000));
        }
    } else {
        xh::SendDeleteWindow(Dpy(), Form);
    }
    const std::optional<int> WaitStatus = App->Wait(Millis(15000));
    ASSERT_TRUE(WaitStatus.has_value()) << "quadfill still runs 15 s after it was closed";
    EXPECT_EQ(xh::DescribeStatus(*WaitStatus), "exit code 0");
    if (!OnWayland()) {
        EXPECT_FALSE(Screenshot().has_value()) << "the window is still there";
    }
}

std::string PlatformParamName(const ::testing::TestParamInfo<TPlatform>& Info) {
    return PlatformName(Info.param);
}

INSTANTIATE_TEST_SUITE_P(On, PictureE2eTest,
                         ::testing::ValuesIn(Platforms(
                             {TPlatform::X11, TPlatform::X11Scale2Env, TPlatform::X11Scale2Xrdb,
                              TPlatform::X11WmStopped, TPlatform::X11Scale2WmStopped,
                              TPlatform::Wayland, TPlatform::WaylandScale2,
                              TPlatform::WaylandScale2ConfigureHeld, TPlatform::WaylandInput})),
                         PlatformParamName);
INSTANTIATE_TEST_SUITE_P(On, InputE2eTest,
                         ::testing::ValuesIn(Platforms({TPlatform::X11, TPlatform::X11Scale2Env,
                                                        TPlatform::X11Scale2Xrdb,
                                                        TPlatform::WaylandInput})),
                         PlatformParamName);

// ---------------------------------------------------------------------------
// A ratio that is not whole: Xft.dpi 144 makes Qt scale the window by 1.5

class FractionalScaleE2eTest : public TE2eFixture {
protected:
    TPlatform Platform() const override { return TPlatform::X11Ratio1_5; }
};

// A canvas pixel covers one or two device pixels each way. Read at the
// canvas pixels' centres, the window shows the whole picture of the old
// variant at scale 1, areas and lines; the dividers are also followed in
// device pixels, for their continuity.
TEST_F(FractionalScaleE2eTest, OldVariantFillsTheFourAreasAndKeepsTheDividersWhole) {
    // 854 by 601 times 1.5, the half pixel rounded up.
    const std::optional<xh::TGeometry> Geometry = xh::WindowGeometry(Dpy(), Form);
    ASSERT_TRUE(Geometry.has_value());
    EXPECT_EQ(Geometry->Width, 1281);
    EXPECT_EQ(Geometry->Height, 902);

    ClickButton1();
    // The dividers are followed in device pixels at this ratio.
    ExpectPicture("old variant", [](TPictureCheck& P) { P.OldVariant(); });

    xh::SendDeleteWindow(Dpy(), Form);
    const std::optional<int> WaitStatus = App->Wait(Millis(15000));
    ASSERT_TRUE(WaitStatus.has_value()) << "quadfill still runs 15 s after it was closed";
    EXPECT_EQ(xh::DescribeStatus(*WaitStatus), "exit code 0");
}

// ---------------------------------------------------------------------------
// The keyboard, with real key events through the X server

struct TKeyCase {
    const char* Name;
    std::vector<std::string> Keys;  // xdotool key names, pressed in turn
    bool OldVariant;                // which button ends up pressed
};

void PrintTo(const TKeyCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class KeyboardE2eTest : public TE2eFixture, public ::testing::WithParamInterface<TKeyCase> {
protected:
    TPlatform Platform() const override { return TPlatform::X11; }
};

// Button1 has the focus at start; Tab and Shift+Tab move it in tab order,
// wrapping round; Space, Return and keypad Enter press the focused button.
// Other keys do nothing: an arrow key does not move the focus either.
TEST_P(KeyboardE2eTest, KeysPressTheFocusedButton) {
    std::vector<std::string> Commands{"windowfocus", "--sync",  std::to_string(Form),
                                      "key",         "--delay", "20"};
    Commands.insert(Commands.end(), GetParam().Keys.begin(), GetParam().Keys.end());
    ASSERT_TRUE(Server->Xdotool(Commands));
    if (GetParam().OldVariant)
        ExpectPicture("old variant", [](TPictureCheck& P) { P.OldVariant(); });
    else
        ExpectPicture("new variant", [](TPictureCheck& P) { P.NewVariant(Black); });
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyboardE2eTest,
    ::testing::Values(
        TKeyCase{"Return", {"Return"}, true}, TKeyCase{"KeypadEnter", {"KP_Enter"}, true},
        TKeyCase{"Space", {"space"}, true}, TKeyCase{"TabReturn", {"Tab", "Return"}, false},
        TKeyCase{"TabShiftTabReturn", {"Tab", "shift+Tab", "Return"}, true},
        TKeyCase{"ShiftTabWraps", {"shift+Tab", "space"}, false},
        TKeyCase{"TabTabWraps", {"Tab", "Tab", "KP_Enter"}, true},
        TKeyCase{
            "OtherKeysDoNothing", {"Right", "Down", "Escape", "a", "F1", "Home", "Return"}, true}),
    [](const ::testing::TestParamInfo<TKeyCase>& Info) { return std::string(Info.param.Name); });

// ---------------------------------------------------------------------------
// The work area on X11

// On a screen where the place and size it asks for would put its bottom under
// a panel or off the screen, the window is moved onto the work area the
// window manager tells (the root window's _NET_WORKAREA, set here as a
// desktop's manager sets it; without one, the whole screen), and made
// shorter only where it is taller than that. Before a manager framed it, the
// frame is taken as 8, 31, 8 and 8: the window asks for (192, 124), 870 by
// 640 with it.
struct TX11WorkAreaCase {
    const char* Name;
    int ScreenWidth, ScreenHeight;
    std::optional<xh::TGeometry> WorkArea;  // set on the root window when given
    int Left, Top;                          // where the window asks to be put
    int ClientHeight;
};

void PrintTo(const TX11WorkAreaCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class X11WorkAreaE2eTest : public ::testing::TestWithParam<TX11WorkAreaCase> {};

TEST_P(X11WorkAreaE2eTest, AWindowThatWouldNotFitIsBroughtOntoTheWorkArea) {
    if (!xh::TXServer::HasWindowManager()) GTEST_SKIP() << "twm is not installed";
    const TX11WorkAreaCase& C = GetParam();
    xh::TXServer Server(C.ScreenWidth, C.ScreenHeight);
    if (C.WorkArea)
        xh::SetWorkArea(Server.Connection(), C.WorkArea->X, C.WorkArea->Y, C.WorkArea->Width,
                        C.WorkArea->Height);
    const std::unique_ptr<xh::TProcess> Manager = Server.StartWindowManager();
    const std::filesystem::path Runtime = Server.ScratchDir() / "runtime";
    std::filesystem::create_directory(Runtime);
    chmod(Runtime.c_str(), 0700);
    std::vector<std::string> Environment = QtScaleVariables;
    Environment.insert(Environment.end(),
                       {"QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=" + Runtime.string(),
                        "DBUS_SESSION_BUS_ADDRESS=disabled:", "WAYLAND_DISPLAY"});
    const std::unique_ptr<xh::TProcess> App =
        Server.Spawn(ProgramCommand(), Environment, "quadfill.log");
    Display* Dpy = Server.Connection();
    const Window Form = xh::FindWindowByName(Dpy, "Form1", Millis(20000));
    ASSERT_NE(Form, static_cast<Window>(None)) << "no window titled Form1 appeared";

    // The client area as the form makes it, and the manager's frame round it
    // (twm's border) where the window asked to be, all in the work area.
    std::optional<xh::TGeometry> Client, Frame;
    const bool Placed = xh::PollUntil(
        [&] {
            Client = xh::WindowGeometry(Dpy, Form);
            Frame = xh::WindowGeometry(Dpy, xh::TopLevelFrame(Dpy, Form));
            return Client && Frame && Client->Width == ClientWidth &&
                   Client->Height == C.ClientHeight && Frame->X - Frame->Border == C.Left &&
                   Frame->Y - Frame->Border == C.Top;
        },
        Millis(10000));
    ASSERT_TRUE(Client && Frame);
    EXPECT_TRUE(Placed) << "the client area is " << Client->Width << " by " << Client->Height
                        << ", its frame at (" << Frame->X - Frame->Border << ", "
                        << Frame->Y - Frame->Border << "); asked: " << ClientWidth << " by "
                        << C.ClientHeight << " at (" << C.Left << ", " << C.Top << ")\n"
                        << App->Output();
    const xh::TGeometry Work =
        C.WorkArea.value_or(xh::TGeometry{0, 0, C.ScreenWidth, C.ScreenHeight});
    EXPECT_GE(Frame->X - Frame->Border, Work.X);
    EXPECT_GE(Frame->Y - Frame->Border, Work.Y);
    EXPECT_LE(Frame->X + Frame->Width + Frame->Border, Work.X + Work.Width);
    EXPECT_LE(Frame->Y + Frame->Height + Frame->Border, Work.Y + Work.Height);
    EXPECT_TRUE(App->Running());
}

INSTANTIATE_TEST_SUITE_P(
    Screens, X11WorkAreaE2eTest,
    ::testing::Values(
        // 1366 by 768 with a panel of 40 pixels below: moved up by 36.
        TX11WorkAreaCase{"Laptop", 1366, 768, xh::TGeometry{0, 0, 1366, 728}, 192, 88, 601},
        // A panel above: moved below it.
        TX11WorkAreaCase{"PanelAbove", 1366, 768, xh::TGeometry{0, 140, 1366, 628}, 192, 140, 589},
        // 1024 by 600 and no work area told: the whole screen; moved left and
        // up, and made shorter.
        TX11WorkAreaCase{"Netbook", 1024, 600, std::nullopt, 154, 0, 561},
        // Room enough: kept.
        TX11WorkAreaCase{"Large", 1600, 1200, xh::TGeometry{0, 0, 1600, 1160}, 192, 124, 601}),
    [](const ::testing::TestParamInfo<TX11WorkAreaCase>& Info) { return Info.param.Name; });

#ifdef QUADFILL_OPENBOX
// Under a window manager that works the work area out itself (openbox), from
// a panel of 40 pixels along the bottom of a 1366 by 768 screen: the window
// is moved up so that its frame ends above the panel, at its size.
TEST(X11WorkAreaE2eTest, UnderAWindowManagerTheWindowEndsAboveItsPanel) {
    xh::TXServer Server(1366, 768);
    Display* Dpy = Server.Connection();
    const std::unique_ptr<xh::TProcess> Manager =
        Server.Spawn({QUADFILL_OPENBOX, "--sm-disable"}, {"LC_ALL=C"}, "openbox.log");
    ASSERT_TRUE(xh::PollUntil([&] { return xh::WindowManagerRunning(Dpy); }, Millis(10000)))
        << "openbox did not start:\n"
        << Manager->Output();
    // Once openbox has set itself up it tells the whole screen as the work area.
    ASSERT_TRUE(xh::PollUntil([&] { return xh::WorkArea(Dpy).has_value(); }, Millis(10000)))
        << "openbox told no work area:\n"
        << Manager->Output();
    ASSERT_NE(xh::MapBottomPanel(Dpy, 40, Millis(10000)), static_cast<Window>(None))
        << "openbox did not manage the panel";
    std::optional<xh::TGeometry> Work;
    ASSERT_TRUE(xh::PollUntil(
        [&] {
            Work = xh::WorkArea(Dpy);
            return Work && Work->Y == 0 && Work->Height == 728 && Work->Width == 1366;
        },
        Millis(10000)))
        << "openbox told no work area above the panel: "
        << (Work ? std::to_string(Work->X) + ", " + std::to_string(Work->Y) + ", " +
                       std::to_string(Work->Width) + " by " + std::to_string(Work->Height)
                 : std::string("none"))
        << "\n"
        << Manager->Output();
    const std::filesystem::path Runtime = Server.ScratchDir() / "runtime";
    std::filesystem::create_directory(Runtime);
    chmod(Runtime.c_str(), 0700);
    std::vector<std::string> Environment = QtScaleVariables;
    Environment.insert(Environment.end(),
                       {"QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=" + Runtime.string(),
                        "DBUS_SESSION_BUS_ADDRESS=disabled:", "WAYLAND_DISPLAY"});
    const std::unique_ptr<xh::TProcess> App =
        Server.Spawn(ProgramCommand(), Environment, "quadfill.log");
    const Window Form = xh::FindWindowByName(Dpy, "Form1", Millis(20000));
    ASSERT_NE(Form, static_cast<Window>(None)) << "no window titled Form1 appeared";
    std::optional<xh::TGeometry> Client, Frame;
    const bool Placed = xh::PollUntil(
        [&] {
            Client = xh::WindowGeometry(Dpy, Form);
            Frame = xh::WindowGeometry(Dpy, xh::TopLevelFrame(Dpy, Form));
            return Client && Frame && Client->Width == ClientWidth &&
                   Client->Height == ClientHeight && Frame->X - Frame->Border == 192 &&
                   Frame->Y + Frame->Height + Frame->Border <= 728;
        },
        Millis(10000));
    ASSERT_TRUE(Client && Frame);
    EXPECT_TRUE(Placed) << "the client area is " << Client->Width << " by " << Client->Height
                        << " at (" << Client->X << ", " << Client->Y << "), its frame "
                        << Frame->Width << " by " << Frame->Height << " at (" << Frame->X << ", "
                        << Frame->Y << ")\n"
                        << App->Output();
    EXPECT_GE(Frame->Y - Frame->Border, 0);
    EXPECT_TRUE(App->Running());
}
#endif

// ---------------------------------------------------------------------------
// Start-up without an X display

#ifdef QUADFILL_WESTON_CASES
// With DISPLAY unset and nothing chosen, a running compositor in
// WAYLAND_DISPLAY is enough: the window appears there.
TEST(StartUpE2eTest, WithoutDisplayTheProgramOpensOnTheCompositor) {
    xh::TWeston Weston(1200, 900, 1);
    const std::unique_ptr<xh::TProcess> App =
        Weston.Spawn(ProgramCommand(),
                     {"QT_QPA_PLATFORM", "XDG_SESSION_TYPE", "DBUS_SESSION_BUS_ADDRESS=disabled:"},
                     "quadfill.log");
    const std::optional<xh::TToplevel> Window = Weston.FindToplevel("Form1", Millis(20000));
    ASSERT_TRUE(Window.has_value()) << "no window titled Form1 appeared:\n" << App->Output();
    ASSERT_TRUE(Window->Opaque.has_value());
    EXPECT_EQ(Window->Opaque->Width(), ClientWidth);
    EXPECT_EQ(Window->Opaque->Height(), ClientHeight);
    EXPECT_TRUE(App->Running());
}
#endif

// When no display opens: one line that names what was tried, however it was
// given, and exit code 1. {live} stands for a running X server's display,
// {unused} for a display nobody serves.
struct TStartUpCase {
    const char* Name;
    std::vector<std::string> Arguments;
    std::vector<std::string> Environment;  // beside DISPLAY, WAYLAND_DISPLAY and the platform unset
    std::string Expected;
};

void PrintTo(const TStartUpCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class StartUpE2eTest : public ::testing::TestWithParam<TStartUpCase> {};

std::string Substituted(std::string Text, const std::string& Live, const std::string& Unused) {
    for (const auto& [Key, Value] : {std::pair<std::string, std::string>{"{live}", Live},
                                     std::pair<std::string, std::string>{"{unused}", Unused}}) {
        for (std::size_t At; (At = Text.find(Key)) != std::string::npos;)
            Text.replace(At, Key.size(), Value);
    }
    return Text;
}

TEST_P(StartUpE2eTest, WithNoDisplayOneLineNamingWhatWasTriedAndExitCodeOne) {
    const TStartUpCase& Case = GetParam();
    // A working X server beside the display asked for: the program must not
    // fall back to it.
    xh::TXServer Server;
    const std::string Unused = xh::UnusedLocalDisplay();
    std::string Template =
        (std::filesystem::temp_directory_path() / "quadfill-nodisplay-XXXXXX").string();
    ASSERT_NE(mkdtemp(Template.data()), nullptr);
    const std::filesystem::path Scratch = Template;
    std::vector<std::string> Argv = ProgramCommand();
    for (const std::string& A : Case.Arguments)
        Argv.push_back(Substituted(A, Server.DisplayName(), Unused));
    std::vector<std::string> Env = {"DISPLAY",
                                    "WAYLAND_DISPLAY",
                                    "QT_QPA_PLATFORM",
                                    "XDG_SESSION_TYPE",
                                    "XDG_RUNTIME_DIR=" + Scratch.string(),
                                    "DBUS_SESSION_BUS_ADDRESS=disabled:"};
    for (const std::string& E : Case.Environment)
        Env.push_back(Substituted(E, Server.DisplayName(), Unused));
    std::string Output;
    {
        xh::TProcess App(Argv, Env, Scratch / "quadfill.log");
        const std::optional<int> WaitStatus = App.Wait(Millis(20000));
        ASSERT_TRUE(WaitStatus.has_value()) << "quadfill still runs 20 s after start";
        EXPECT_EQ(xh::DescribeStatus(*WaitStatus), "exit code 1");
        Output = App.Output();
    }
    std::filesystem::remove_all(Scratch);
    EXPECT_EQ(Output, Substituted(Case.Expected, Server.DisplayName(), Unused));
    EXPECT_EQ(xh::FindWindowByName(Server.Connection(), "Form1", Millis(0)),
              static_cast<Window>(None));
}

INSTANTIATE_TEST_SUITE_P(
    Displays, StartUpE2eTest,
    ::testing::Values(
        TStartUpCase{"NeitherDisplay",
                     {},
                     {},
                     "quadfill: cannot open a display (QT_QPA_PLATFORM unset, WAYLAND_DISPLAY "
                     "unset, DISPLAY unset): no window can be shown\n"},
        TStartUpCase{"DisplayOptionBesideAWorkingDisplay",
                     {"-display", "{unused}"},
                     {"DISPLAY={live}"},
                     "quadfill: cannot open a display (QT_QPA_PLATFORM unset, WAYLAND_DISPLAY "
                     "unset, -display \"{unused}\"): no window can be shown\n"},
        TStartUpCase{"PlatformOptionBesideAWorkingDisplay",
                     {"--platform", "wayland"},
                     {"DISPLAY={live}", "QT_QPA_PLATFORM=xcb"},
                     "quadfill: cannot open a display (--platform \"wayland\", WAYLAND_DISPLAY "
                     "unset, DISPLAY=\"{live}\"): no window can be shown\n"}),
    [](const ::testing::TestParamInfo<TStartUpCase>& Info) {
        return std::string(Info.param.Name);
    });

}  // namespace
