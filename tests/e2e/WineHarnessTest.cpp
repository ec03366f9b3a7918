// The wine harness on its own, with a plain Win32 test program (wine_probe,
// tests/win32/): the prefix's settings in force, the window found at
// its place with its client area, its pixels read exactly, real presses and
// keys reaching it, a message box found and answered, and the exit code
// coming back through wine. Built once for each prefix architecture
// (QUADFILL_WINE_ARCH_WIN32 or _WIN64) with that architecture's probe.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>

#include "WineHarness.h"

namespace {

using xh::Millis;

#ifdef QUADFILL_WINE_ARCH_WIN32
constexpr xh::TWineArch Arch = xh::TWineArch::Win32;
#else
constexpr xh::TWineArch Arch = xh::TWineArch::Win64;
#endif

constexpr int ClientWidth = 854, ClientHeight = 601;

// The probe's pattern: every client pixel a colour of its own.
std::uint32_t Pattern(int X, int Y) {
    const std::uint32_t Blue = 0x40 + 0x10 * static_cast<std::uint32_t>(X / 256) +
                               0x40 * static_cast<std::uint32_t>(Y / 256);
    return (static_cast<std::uint32_t>(X & 0xFF) << 16) |
           (static_cast<std::uint32_t>(Y & 0xFF) << 8) | Blue;
}

bool HasLine(const std::string& Output, const std::string& Line) {
    std::istringstream In(Output);
    for (std::string L; std::getline(In, L);) {
        if (!L.empty() && L.back() == '\r') L.pop_back();
        if (L == Line) return true;
    }
    return false;
}

class WineProbeTest : public ::testing::Test {
protected:
    void Start(int Dpi, const std::vector<std::string>& Args = {}) {
        Session = std::make_unique<xh::TWineSession>(xh::TWinePrefix::Shared(Arch), Dpi);
        Probe = Session->Start(QUADFILL_WINE_PROBE, Args, "probe.log");
        Window = xh::FindWindowByName(Session->Dpy(), Title, Millis(30000));
        ASSERT_NE(Window, static_cast<::Window>(None)) << "no window titled " << Title << ":\n"
                                                       << Probe->Output();
        ASSERT_TRUE(WaitForLine("shown"));
    }

    bool WaitForLine(const std::string& Line) {
        return xh::PollUntil([&] { return HasLine(Probe->Output(), Line); }, Millis(10000));
    }

    void TearDown() override {
        if (HasFailure() && Probe) std::cout << "probe's output:\n" << Probe->Output() << "\n";
        if (HasFailure() && Session) std::cout << "twm's log:\n" << Session->WindowManagerLog();
        Probe.reset();
        Session.reset();
    }

    std::string Title = "Wine probe";
    std::unique_ptr<xh::TWineSession> Session;
    std::unique_ptr<xh::TProcess> Probe;
    ::Window Window = None;
};

TEST(WinePrefixTest, ThePrefixIsCompleteAndOfThisWineAndArchitecture) {
    const xh::TWinePrefix& Prefix = xh::TWinePrefix::Shared(Arch);
    EXPECT_TRUE(std::filesystem::exists(Prefix.Dir() / "drive_c" / "windows" / "system32"));
    // A 32-bit prefix has no 64-bit system directory beside the 32-bit one.
    EXPECT_EQ(std::filesystem::exists(Prefix.Dir() / "drive_c" / "windows" / "syswow64"),
              Arch == xh::TWineArch::Win64);
}

TEST(WinePrefixTest, AForeignOrIncompletePrefixIsRefused) {
    char Template[] = "/tmp/quadfill-foreign-prefix-XXXXXX";
    ASSERT_NE(mkdtemp(Template), nullptr);
    const std::filesystem::path Dir = Template;
    // No stamp: an interrupted run.
    EXPECT_THROW(xh::TWinePrefix(Dir, Arch), std::runtime_error);
    // A stamp of another wine version.
    std::ofstream(Dir / xh::WinePrefixStamp) << "wine-0.9\n" << xh::ArchName(Arch) << "\n";
    EXPECT_THROW(xh::TWinePrefix(Dir, Arch), std::runtime_error);
    // The right version, the other architecture.
    const xh::TWinePrefix& Good = xh::TWinePrefix::Shared(Arch);
    std::ifstream In(Good.Dir() / xh::WinePrefixStamp);
    std::string Version;
    std::getline(In, Version);
    std::ofstream(Dir / xh::WinePrefixStamp)
        << Version << "\n"
        << xh::ArchName(Arch == xh::TWineArch::Win32 ? xh::TWineArch::Win64 : xh::TWineArch::Win32)
        << "\n";
    EXPECT_THROW(xh::TWinePrefix(Dir, Arch), std::runtime_error);
    // And a directory the harness did not make is never emptied.
    EXPECT_THROW(xh::TWinePrefix::Remove(Dir), std::runtime_error);
    EXPECT_TRUE(std::filesystem::exists(Dir / xh::WinePrefixStamp));
    std::filesystem::remove_all(Dir);
}

TEST_F(WineProbeTest, TheWindowHasItsClientAreaAtItsPlaceAndTheFrameOfWindows10) {
    ASSERT_NO_FATAL_FAILURE(Start(96));
    EXPECT_TRUE(HasLine(Probe->Output(), "dpi 96"));
    EXPECT_TRUE(HasLine(Probe->Output(), "frame 8 31 8 8"));
    // Managed by twm, the X window is the client area, where a frame of
    // 8 by 31 pixels puts it for a window at (192, 124).
    const std::optional<xh::TGeometry> G = xh::WindowGeometry(Session->Dpy(), Window);
    ASSERT_TRUE(G.has_value());
    EXPECT_EQ(G->Width, ClientWidth);
    EXPECT_EQ(G->Height, ClientHeight);
    EXPECT_EQ(G->X, 192 + 8);
    EXPECT_EQ(G->Y, 124 + 31);
}

TEST_F(WineProbeTest, ScreenshotsShowEveryPixelAsTheProgramDrewIt) {
    ASSERT_NO_FATAL_FAILURE(Start(96));
    std::optional<xh::TImage> Shot;
    int Wrong = -1;
    xh::PollUntil(
        [&] {
            Shot = xh::Screenshot(Session->Dpy(), Window);
            if (!Shot || Shot->Width != ClientWidth || Shot->Height != ClientHeight) return false;
            Wrong = 0;
            for (int Y = 0; Y < ClientHeight; ++Y)
                for (int X = 0; X < ClientWidth; ++X) Wrong += Shot->At(X, Y) != Pattern(X, Y);
            return Wrong == 0;
        },
        Millis(10000));
    ASSERT_TRUE(Shot.has_value());
    EXPECT_EQ(Wrong, 0) << "pixels not as drawn";
}

TEST_F(WineProbeTest, PressesDoubleClicksAndKeysReachTheProgramAtTheirPoints) {
    ASSERT_NO_FATAL_FAILURE(Start(96));
    const std::string Id = std::to_string(Window);
    ASSERT_TRUE(Session->Server().Xdotool(
        {"mousemove", "--window", Id, "10",  "20",  "click", "--delay", "0", "1",
         "mousemove", "--window", Id, "300", "400", "click", "--delay", "0", "3",
         "mousemove", "--window", Id, "853", "600", "click", "--delay", "0", "2"}));
    EXPECT_TRUE(WaitForLine("press left 10 20"));
    EXPECT_TRUE(WaitForLine("press right 300 400"));
    EXPECT_TRUE(WaitForLine("press middle 853 600"));
    // Two presses in quick succession: the second comes as a double click.
    ASSERT_TRUE(Session->Server().Xdotool({"mousemove", "--window", Id, "100", "100", "click",
                                           "--repeat", "2", "--delay", "50", "1"}));
    EXPECT_TRUE(WaitForLine("press left 100 100"));
    EXPECT_TRUE(WaitForLine("double left 100 100"));
    // Keys go to the window that has the focus: Tab (9) and Return (13).
    ASSERT_TRUE(Session->Server().Xdotool(
        {"windowfocus", "--sync", Id, "key", "--delay", "20", "Tab", "Return"}));
    EXPECT_TRUE(WaitForLine("key 9"));
    EXPECT_TRUE(WaitForLine("key 13"));
}

TEST_F(WineProbeTest, AMessageBoxIsAWindowOfItsOwnAndReturnAnswersIt) {
    ASSERT_NO_FATAL_FAILURE(Start(96, {"--message-box"}));
    const ::Window Box = xh::FindWindowByName(Session->Dpy(), "Probe message", Millis(10000));
    ASSERT_NE(Box, static_cast<::Window>(None));
    EXPECT_FALSE(HasLine(Probe->Output(), "message box closed"));
    ASSERT_TRUE(
        Session->Server().Xdotool({"windowfocus", "--sync", std::to_string(Box), "key", "Return"}));
    EXPECT_TRUE(WaitForLine("message box closed"));
}

TEST_F(WineProbeTest, ClosingTheWindowEndsTheProgramWithItsExitCode) {
    ASSERT_NO_FATAL_FAILURE(Start(96, {"--exit-code", "3"}));
    xh::SendDeleteWindow(Session->Dpy(), Window);
    const std::optional<int> Ended = Probe->Wait(Millis(15000));
    ASSERT_TRUE(Ended.has_value()) << "the probe still runs 15 s after it was closed";
    EXPECT_EQ(xh::DescribeStatus(*Ended), "exit code 3");
    EXPECT_TRUE(HasLine(Probe->Output(), "close"));
}

// LogPixels 192: wine reports 192 DPI and makes its frame in proportion.
TEST_F(WineProbeTest, At192DpiTheProgramIsToldSo) {
    ASSERT_NO_FATAL_FAILURE(Start(192));
    EXPECT_TRUE(HasLine(Probe->Output(), "dpi 192"));
    EXPECT_FALSE(HasLine(Probe->Output(), "frame 8 31 8 8"));
}

}  // namespace
