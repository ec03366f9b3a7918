// The program's failure paths, end to end: the real quadfill binary, with the
// fault coming from outside it.
//   - no display at all, or a display that does not exist: one line, exit 1;
//   - the system refuses the timer (the program's Qt timer cannot be started,
//     through a preloaded library): a message box, and exit code 1 once it is
//     dismissed;
//   - memory runs out inside a handler (the old variant's flood fill asks for
//     its client-sized scratch map, and that one allocation fails): a message
//     box, and the program carries on; closing it still gives exit code 0;
//   - the display goes away while the program runs (the X server or the
//     Wayland compositor is shut down or crashes): one line, exit 1.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "XHarness.h"
#ifdef QUADFILL_WESTON_CASES
#include "WestonHarness.h"
#endif

namespace {

using xh::Millis;

constexpr int ClientWidth = 854, ClientHeight = 601;

// Removes variables from this process's environment, which the programs it
// starts inherit, and puts them back afterwards.
class TUnsetEnvironment {
public:
    explicit TUnsetEnvironment(std::vector<std::string> Names) : FNames(std::move(Names)) {
        for (const std::string& Name : FNames) {
            const char* Value = std::getenv(Name.c_str());
            FSaved.push_back(Value ? std::optional<std::string>(Value) : std::nullopt);
            unsetenv(Name.c_str());
        }
    }
    ~TUnsetEnvironment() {
        for (std::size_t I = 0; I < FNames.size(); ++I) {
            if (FSaved[I]) setenv(FNames[I].c_str(), FSaved[I]->c_str(), 1);
        }
    }
    TUnsetEnvironment(const TUnsetEnvironment&) = delete;
    TUnsetEnvironment& operator=(const TUnsetEnvironment&) = delete;

private:
    std::vector<std::string> FNames;
    std::vector<std::optional<std::string>> FSaved;
};

std::string ReadFile(const std::filesystem::path& Path) {
    std::ifstream In(Path);
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

// LeakSanitizer's options for the program (used only by the sanitizer build):
// what is set already, and the suppressions for system libraries.
std::string LeakSuppressions() {
    const char* Lsan = std::getenv("LSAN_OPTIONS");
    return std::string("LSAN_OPTIONS=") + (Lsan ? std::string(Lsan) + ":" : "") +
           "suppressions=" QUADFILL_LSAN_SUPPRESSIONS ":print_suppressions=0";
}

// The environment that preloads the fault library. A sanitizer runtime wants
// to be loaded first; the library only stands in front of its allocator.
std::vector<std::string> FaultEnvironment(const std::filesystem::path& Log,
                                          const std::vector<std::string>& Faults) {
    std::vector<std::string> Env = {"LD_PRELOAD=" QUADFILL_FAULT_SHIM,
                                    "QUADFILL_FAULT_LOG=" + Log.string()};
    const char* Asan = std::getenv("ASAN_OPTIONS");
    Env.push_back(std::string("ASAN_OPTIONS=") + (Asan ? std::string(Asan) + ":" : "") +
                  "verify_asan_link_order=0");
    Env.push_back(LeakSuppressions());
    Env.insert(Env.end(), Faults.begin(), Faults.end());
    return Env;
}

// ---- no display ----

struct TNoDisplayCase {
    const char* Name;
    std::optional<std::string> Display;  // nothing: DISPLAY is not set
};

void PrintTo(const TNoDisplayCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class NoDisplayTest : public ::testing::TestWithParam<TNoDisplayCase> {};

TEST_P(NoDisplayTest, OneLineOnStandardErrorAndExitCodeOne) {
    const TUnsetEnvironment Unset({"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
    std::string Display = GetParam().Display.value_or("");
    if (Display == "unused") Display = xh::UnusedLocalDisplay();
    std::vector<std::string> Env = {LeakSuppressions()};
    if (GetParam().Display) Env.push_back("DISPLAY=" + Display);

    const std::filesystem::path Scratch =
        std::filesystem::temp_directory_path() /
        ("quadfill-nodisplay-" + std::to_string(getpid()) + "-" + GetParam().Name);
    std::filesystem::create_directories(Scratch);
    const std::filesystem::path Log = Scratch / "output.log";
    // Only standard error is captured: the one line must be there.
    {
        xh::TProcess App(
            {"sh", "-c", "exec \"$0\" 2>\"$1\" >/dev/null", QUADFILL_BINARY, Log.string()}, Env,
            Scratch / "shell.log");
        const std::optional<int> WaitStatus = App.Wait(Millis(20000));
        ASSERT_TRUE(WaitStatus.has_value()) << "quadfill still runs 20 s after start";
        EXPECT_TRUE(WIFEXITED(*WaitStatus)) << xh::DescribeStatus(*WaitStatus);
        EXPECT_EQ(xh::DescribeStatus(*WaitStatus), "exit code 1");
    }
    const std::string Err = ReadFile(Log);
    std::filesystem::remove_all(Scratch);
    ASSERT_FALSE(Err.empty());
    EXPECT_EQ(Err.find('\n'), Err.size() - 1) << "more than one line:\n" << Err;
    EXPECT_EQ(Err.rfind("quadfill: ", 0), 0u) << Err;
    EXPECT_NE(Err.find("display"), std::string::npos) << Err;
    if (!Display.empty()) {
        EXPECT_NE(Err.find(Display), std::string::npos) << Err;
    }
}

INSTANTIATE_TEST_SUITE_P(Displays, NoDisplayTest,
                         ::testing::Values(TNoDisplayCase{"Unset", std::nullopt},
                                           TNoDisplayCase{"Empty", ""},
                                           TNoDisplayCase{"UnusedLocal", "unused"},
                                           TNoDisplayCase{"UnreachableTcp", "127.0.0.1:63"},
                                           TNoDisplayCase{"UnknownHost", "nohost.invalid:0"}),
                         [](const ::testing::TestParamInfo<TNoDisplayCase>& Info) {
                             return Info.param.Name;
                         });

// ---- faults under a display ----

class FaultTest : public ::testing::Test {
protected:
    void SetUp() override { Server = std::make_unique<xh::TXServer>(); }

    void TearDown() override {
        if (HasFailure() && App) std::cout << "quadfill's output:\n" << App->Output() << "\n";
        App.reset();
        Server.reset();
    }

    void Start(const std::vector<std::string>& Faults) {
        const std::filesystem::path Runtime = Server->ScratchDir() / "runtime";
        std::filesystem::create_directory(Runtime);
        std::filesystem::permissions(Runtime, std::filesystem::perms::owner_all);
        std::vector<std::string> Env = FaultEnvironment(FaultLog(), Faults);
        Env.insert(Env.end(), {"QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=" + Runtime.string()});
        App = Server->Spawn({QUADFILL_BINARY}, Env, "quadfill.log");
    }

    Display* Dpy() const { return Server->Connection(); }
    std::filesystem::path FaultLog() const { return Server->ScratchDir() / "faults.log"; }
    std::string Faults() const { return ReadFile(FaultLog()); }

    // The message box the application reports errors in: a window titled
    // with the program's name.
    Window FindMessageBox(Millis Timeout) const {
        return xh::FindWindowByName(Dpy(), "quadfill", Timeout);
    }

    // Presses Return in the box, which dismisses it through its default button.
    bool Dismiss(Window Box) {
        return Server->Xdotool({"windowfocus", "--sync", std::to_string(Box), "key", "Return"});
    }

    bool Gone(Window Win) const {
        return xh::PollUntil([&] { return !xh::Screenshot(Dpy(), Win).has_value(); },
                             Millis(10000));
    }

    std::unique_ptr<xh::TXServer> Server;
    std::unique_ptr<xh::TProcess> App;
};

// The timer is armed while the form description is applied, so creating the
// main window fails: no Form1 ever appears, the error is reported in a box,
// and the program ends with exit code 1 once the box is dismissed.
TEST_F(FaultTest, RefusedTimerReportsAndExitsWithCodeOne) {
    Start({"QUADFILL_FAULT_TIMER=1"});
    const Window Box = FindMessageBox(Millis(20000));
    ASSERT_NE(Box, static_cast<Window>(None)) << "no message box appeared";
    EXPECT_EQ(Faults(), "startTimer refused\n");
    EXPECT_EQ(xh::FindWindowByName(Dpy(), "Form1", Millis(0)), static_cast<Window>(None));
    // The box waits for the user.
    EXPECT_FALSE(App->Wait(Millis(1000)).has_value())
        << "quadfill ended before the box was dismissed";

    ASSERT_TRUE(Dismiss(Box));
    const std::optional<int> WaitStatus = App->Wait(Millis(15000));
    ASSERT_TRUE(WaitStatus.has_value()) << "quadfill still runs 15 s after the box was dismissed";
    EXPECT_EQ(xh::DescribeStatus(*WaitStatus), "exit code 1");
    EXPECT_EQ(xh::FindWindowByName(Dpy(), "Form1", Millis(0)), static_cast<Window>(None));
}

int CountPixels(const xh::TImage& Image, std::uint32_t Pixel) {
    int Count = 0;
    for (const std::uint32_t P : Image.Pixels) Count += P == Pixel ? 1 : 0;
    return Count;
}

// The old variant's first flood fill cannot get its scratch map: the handler
// ends with std::bad_alloc, which is reported in a box. The program carries
// on: the timer keeps painting, the next click on the button fills the areas,
// and closing the window ends it with exit code 0.
TEST_F(FaultTest, AllocationFailureInAHandlerIsReportedAndTheProgramCarriesOn) {
    constexpr std::uint32_t Yellow = 0xFFFF00;
    // The flood fill's map has one byte per client pixel.
    Start({"QUADFILL_FAULT_NEW_SIZE=" + std::to_string(ClientWidth * ClientHeight)});
    const Window Form = xh::FindWindowByName(Dpy(), "Form1", Millis(20000));
    ASSERT_NE(Form, static_cast<Window>(None)) << "no window titled Form1 appeared";
    const std::optional<xh::TGeometry> Geometry = xh::WindowGeometry(Dpy(), Form);
    ASSERT_TRUE(Geometry.has_value());
    ASSERT_EQ(Geometry->Width, ClientWidth);
    ASSERT_EQ(Geometry->Height, ClientHeight);
    ASSERT_TRUE(
        xh::PollUntil([&] { return xh::Screenshot(Dpy(), Form).has_value(); }, Millis(10000)));

    const std::vector<std::string> ClickButton1 = {
        "mousemove", "--window", std::to_string(Form), "588", "60", "click", "1"};
    ASSERT_TRUE(Server->Xdotool(ClickButton1));
    const Window Box = FindMessageBox(Millis(10000));
    ASSERT_NE(Box, static_cast<Window>(None)) << "no message box appeared";
    EXPECT_EQ(Faults(), "operator new refused\n");
    ASSERT_TRUE(Dismiss(Box));
    ASSERT_TRUE(Gone(Box)) << "the message box is still there";
    ASSERT_TRUE(App->Running()) << "quadfill ended after the exception";

    // Nothing was filled, and samples keep arriving.
    const std::optional<xh::TImage> Before = xh::Screenshot(Dpy(), Form);
    ASSERT_TRUE(Before.has_value());
    EXPECT_EQ(CountPixels(*Before, Yellow), 0);
    const bool Painting = xh::PollUntil(
        [&] {
            const std::optional<xh::TImage> Now = xh::Screenshot(Dpy(), Form);
            return Now && Now->Pixels != Before->Pixels;
        },
        Millis(10000));
    EXPECT_TRUE(Painting) << "the window stopped changing after the exception";

    // The next click runs the whole handler: the top-right area turns yellow.
    ASSERT_TRUE(Server->Xdotool(ClickButton1));
    const bool Filled = xh::PollUntil(
        [&] {
            const std::optional<xh::TImage> Now = xh::Screenshot(Dpy(), Form);
            return Now && CountPixels(*Now, Yellow) > 10000;
        },
        Millis(10000));
    EXPECT_TRUE(Filled) << "the second click on the old variant did not fill";
    EXPECT_EQ(xh::FindWindowByName(Dpy(), "quadfill", Millis(0)), static_cast<Window>(None))
        << "a second message box appeared";

    xh::SendDeleteWindow(Dpy(), Form);
    const std::optional<int> WaitStatus = App->Wait(Millis(15000));
    ASSERT_TRUE(WaitStatus.has_value()) << "quadfill still runs 15 s after WM_DELETE_WINDOW";
    EXPECT_EQ(xh::DescribeStatus(*WaitStatus), "exit code 0");
    EXPECT_EQ(Faults(), "operator new refused\n");
}

// The counts of Pixel in the columns [X0, X1) and rows [Y0, Y1) of Image.
int CountPixels(const xh::TImage& Image, std::uint32_t Pixel, int X0, int Y0, int X1, int Y1) {
    int Count = 0;
    for (int Y = Y0; Y < std::min(Y1, Image.Height); ++Y)
        for (int X = X0; X < std::min(X1, Image.Width); ++X)
            Count += Image.At(X, Y) == Pixel ? 1 : 0;
    return Count;
}

// The canvas cannot get its pixels for a new size the window system gave the
// window: the error is reported in a box from inside Qt's event handling, and
// the program carries on at the old size, the window showing the form's
// colour beyond it; the next new size is taken, and closing ends the program
// with exit code 0.
TEST_F(FaultTest, AllocationFailureForANewSizeIsReportedAndTheProgramCarriesOn) {
    constexpr std::uint32_t Yellow = 0xFFFF00;
    constexpr int NewWidth = 900, NewHeight = 700;
    // The canvas has four bytes a pixel.
    Start({"QUADFILL_FAULT_NEW_SIZE=" + std::to_string(NewWidth * NewHeight * 4)});
    const Window Form = xh::FindWindowByName(Dpy(), "Form1", Millis(20000));
    ASSERT_NE(Form, static_cast<Window>(None)) << "no window titled Form1 appeared";
    ASSERT_TRUE(
        xh::PollUntil([&] { return xh::Screenshot(Dpy(), Form).has_value(); }, Millis(10000)));

    const std::string Id = std::to_string(Form);
    ASSERT_TRUE(
        Server->Xdotool({"windowsize", Id, std::to_string(NewWidth), std::to_string(NewHeight)}));
    const Window Box = FindMessageBox(Millis(10000));
    ASSERT_NE(Box, static_cast<Window>(None)) << "no message box appeared";
    EXPECT_EQ(Faults(), "operator new refused\n");
    ASSERT_TRUE(Dismiss(Box));
    ASSERT_TRUE(Gone(Box)) << "the message box is still there";
    ASSERT_TRUE(App->Running()) << "quadfill ended after the exception";

    // Beyond the old size the window shows the form's colour, as at (2, 2),
    // outside every region and never sampled; the samples go on within it.
    std::optional<xh::TImage> Shot;
    const bool Beyond = xh::PollUntil(
        [&] {
            Shot = xh::Screenshot(Dpy(), Form);
            if (!Shot || Shot->Width != NewWidth || Shot->Height != NewHeight) return false;
            const std::uint32_t Background = Shot->At(2, 2);
            return CountPixels(*Shot, Background, ClientWidth, 0, NewWidth, NewHeight) ==
                       (NewWidth - ClientWidth) * NewHeight &&
                   CountPixels(*Shot, Background, 0, ClientHeight, ClientWidth, NewHeight) ==
                       ClientWidth * (NewHeight - ClientHeight);
        },
        Millis(10000));
    EXPECT_TRUE(Beyond) << "the window beyond the old size is not all in the form's colour";
    const std::optional<xh::TImage> Before = xh::Screenshot(Dpy(), Form);
    ASSERT_TRUE(Before.has_value());
    EXPECT_TRUE(xh::PollUntil(
        [&] {
            const std::optional<xh::TImage> Now = xh::Screenshot(Dpy(), Form);
            return Now && Now->Pixels != Before->Pixels;
        },
        Millis(10000)))
        << "the window stopped changing after the exception";

    // The next size is taken: the old variant fills up to its inner
    // rectangle's right edge, at column 926 - 50 - 1.
    constexpr int NextWidth = 910, NextHeight = 710;
    ASSERT_TRUE(
        Server->Xdotool({"windowsize", Id, std::to_string(NextWidth), std::to_string(NextHeight)}));
    ASSERT_TRUE(xh::PollUntil(
        [&] {
            const std::optional<xh::TGeometry> G = xh::WindowGeometry(Dpy(), Form);
            return G && G->Width == NextWidth && G->Height == NextHeight;
        },
        Millis(10000)));
    ASSERT_TRUE(Server->Xdotool({"mousemove", "--window", Id, "588", "60", "click", "1"}));
    EXPECT_TRUE(xh::PollUntil(
        [&] {
            const std::optional<xh::TImage> Now = xh::Screenshot(Dpy(), Form);
            return Now && CountPixels(*Now, Yellow, ClientWidth + 2, 30, NextWidth - 36, 200) > 100;
        },
        Millis(10000)))
        << "the old variant did not fill beyond the old size";
    EXPECT_EQ(xh::FindWindowByName(Dpy(), "quadfill", Millis(0)), static_cast<Window>(None))
        << "a second message box appeared";

    xh::SendDeleteWindow(Dpy(), Form);
    const std::optional<int> WaitStatus = App->Wait(Millis(15000));
    ASSERT_TRUE(WaitStatus.has_value()) << "quadfill still runs 15 s after WM_DELETE_WINDOW";
    EXPECT_EQ(xh::DescribeStatus(*WaitStatus), "exit code 0");
}

// ---- the display goes away ----

struct TLostCase {
    const char* Name;
    bool Wayland;
    int Signal;     // what ends the server
    bool ByOption;  // X11: the display given by -display, DISPLAY naming none
};

void PrintTo(const TLostCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class DisplayLostTest : public ::testing::TestWithParam<TLostCase> {
protected:
    void TearDown() override {
        if (HasFailure() && App) std::cout << "quadfill's output:\n" << App->Output() << "\n";
        App.reset();
#ifdef QUADFILL_WESTON_CASES
        Weston.reset();
#endif
        Server.reset();
    }

    std::unique_ptr<xh::TXServer> Server;
#ifdef QUADFILL_WESTON_CASES
    std::unique_ptr<xh::TWeston> Weston;
#endif
    std::unique_ptr<xh::TProcess> App;
};

// The window is up and painting when the server goes; Qt notices at once
// that its connection broke. What the program says then is exactly one line
// of its own, naming the display, and it ends with exit code 1.
TEST_P(DisplayLostTest, OneLineNamingTheDisplayAndExitCodeOne) {
    const TLostCase& Case = GetParam();
    // Only standard error goes to the log, which must hold that one line.
    const auto Command = [](std::vector<std::string> Args) {
        std::vector<std::string> Argv = {"sh", "-c", "exec \"$0\" \"$@\" >/dev/null",
                                         QUADFILL_BINARY};
        Argv.insert(Argv.end(), Args.begin(), Args.end());
        return Argv;
    };
    std::string Display;
    if (Case.Wayland) {
#ifdef QUADFILL_WESTON_CASES
        Weston = std::make_unique<xh::TWeston>(1200, 900, 1);
        App = Weston->Spawn(
            Command({}),
            {"QT_QPA_PLATFORM=wayland", "DBUS_SESSION_BUS_ADDRESS=disabled:", LeakSuppressions()},
            "quadfill.log");
        ASSERT_TRUE(Weston->FindToplevel("Form1", Millis(20000)).has_value())
            << "no window titled Form1 appeared";
        Display = Weston->SocketName();
#else
        GTEST_SKIP() << "weston is not installed";
#endif
    } else {
        Server = std::make_unique<xh::TXServer>();
        const std::filesystem::path Runtime = Server->ScratchDir() / "runtime";
        std::filesystem::create_directory(Runtime);
        chmod(Runtime.c_str(), 0700);
        Display = Server->DisplayName();
        std::vector<std::string> Env = {
            "QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=" + Runtime.string(),
            "DBUS_SESSION_BUS_ADDRESS=disabled:", "WAYLAND_DISPLAY", LeakSuppressions()};
        if (Case.ByOption) {
            Env.push_back("DISPLAY=" + xh::UnusedLocalDisplay());
            App = std::make_unique<xh::TProcess>(Command({"-display", Display}), Env,
                                                 Server->ScratchDir() / "quadfill.log");
        } else {
            App = Server->Spawn(Command({}), Env, "quadfill.log");
        }
        ASSERT_NE(xh::FindWindowByName(Server->Connection(), "Form1", Millis(20000)),
                  static_cast<Window>(None))
            << "no window titled Form1 appeared";
    }
    ASSERT_TRUE(App->Running()) << "quadfill ended before its display went away";

#ifdef QUADFILL_WESTON_CASES
    const bool Gone = Case.Wayland ? Weston->Kill(Case.Signal) : Server->Kill(Case.Signal);
#else
    const bool Gone = Server->Kill(Case.Signal);
#endif
    ASSERT_TRUE(Gone) << "the server did not end";
    const std::optional<int> WaitStatus = App->Wait(Millis(15000));
    ASSERT_TRUE(WaitStatus.has_value()) << "quadfill still runs 15 s after its display went away";
    EXPECT_EQ(xh::DescribeStatus(*WaitStatus), "exit code 1");
    const std::string What = Case.Wayland ? "the Wayland compositor \"" + Display + "\""
                                          : "the X display \"" + Display + "\"";
    EXPECT_EQ(App->Output(), "quadfill: lost the connection to " + What + ": the window is gone\n");
}

INSTANTIATE_TEST_SUITE_P(
    Servers, DisplayLostTest,
    ::testing::Values(TLostCase{"XServerShutDown", false, SIGTERM, false},
                      TLostCase{"XServerCrashed", false, SIGKILL, false},
                      TLostCase{"XServerOfTheDisplayOptionCrashed", false, SIGKILL, true},
                      TLostCase{"CompositorShutDown", true, SIGTERM, false},
                      TLostCase{"CompositorCrashed", true, SIGKILL, false}),
    [](const ::testing::TestParamInfo<TLostCase>& Info) { return std::string(Info.param.Name); });

}  // namespace
