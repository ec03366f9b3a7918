// The X test harness on its own: private servers, pointer input through
// xdotool, and a plain X client found, captured and closed.
#include <X11/Xatom.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>

#include <memory>
#include <set>
#include <string>

#include "XHarness.h"

namespace {

using xh::Millis;

// Both servers are alive together inside the inner block, so a shared display name would show up
// there. The process ids are copied out because the server objects are gone by the time the ids
// are checked.
TEST(XServerTest, ServersRunSideBySideAndStopWhenDestroyed) {
    pid_t Pids[2] = {-1, -1};
    {
        xh::TXServer First;
        xh::TXServer Second;
        EXPECT_NE(First.DisplayName(), Second.DisplayName());
        Pids[0] = First.ServerPid();
        Pids[1] = Second.ServerPid();
        for (const xh::TXServer* Server : {&First, &Second}) {
            Display* Dpy = Server->Connection();
            ASSERT_NE(Dpy, nullptr);
            EXPECT_EQ(DisplayWidth(Dpy, DefaultScreen(Dpy)), 1600);
            EXPECT_EQ(DisplayHeight(Dpy, DefaultScreen(Dpy)), 1200);
            EXPECT_EQ(DefaultDepth(Dpy, DefaultScreen(Dpy)), 24);
        }
    }
    // Stopped and reaped: the process ids no longer exist.
    for (const pid_t Pid : Pids) {
        // kill sets errno only on failure, so it is cleared to keep an earlier ESRCH from passing
        // the check.
        errno = 0;
        // Signal 0 delivers nothing and only tests that the process exists. A zombie still exists,
        // so ESRCH shows the server was waited for as well as ended.
        EXPECT_EQ(kill(Pid, 0), -1);
        EXPECT_EQ(errno, ESRCH);
    }
}

TEST(XServerTest, XdotoolMovesThePointerOnThisServer) {
    xh::TXServer Server;
    Display* Dpy = Server.Connection();
    ASSERT_TRUE(Server.Xdotool({"mousemove", "123", "45"}));
    int X = -1, Y = -1;
    // The move and the query go through different X clients, so the position is polled. X and Y
    // are captured by reference and keep the last reading for the failure message.
    const bool Arrived = xh::PollUntil(
        [&] {
            Window Root = None, Child = None;
            int WinX = 0, WinY = 0;
            unsigned Mask = 0;
            XQueryPointer(Dpy, DefaultRootWindow(Dpy), &Root, &Child, &X, &Y, &WinX, &WinY, &Mask);
            return X == 123 && Y == 45;
        },
        Millis(5000));
    EXPECT_TRUE(Arrived) << "pointer at (" << X << ", " << Y << ")";
}

TEST(XServerTest, ProcessReportsItsExitCodeAndOutput) {
    xh::TXServer Server;
    // The shell, not C++, expands $DISPLAY, so the text shows what the child's environment held.
    // It goes to stderr, which Output() must therefore include.
    auto Shell = Server.Spawn({"sh", "-c", "echo \"display $DISPLAY\" >&2; exit 3"}, {}, "sh.log");
    const std::optional<int> WaitStatus = Shell->Wait(Millis(10000));
    ASSERT_TRUE(WaitStatus.has_value());
    // The value is a raw wait status, not the exit code: on Linux, exit 3 arrives as 768 (3 << 8).
    EXPECT_EQ(xh::DescribeStatus(*WaitStatus), "exit code 3");
    EXPECT_EQ(Shell->Output(), "display " + Server.DisplayName() + "\n");
}

TEST(XServerTest, OfSeveralEnvironmentEntriesForOneNameTheLastCounts) {
    xh::TXServer Server;
    // Without a colon, ${GONE-unset} falls back only for a variable that is unset, not for an
    // empty one. The bare "GONE" entry must therefore remove the variable.
    auto Shell = Server.Spawn({"sh", "-c", "echo \"${PROBE-unset} ${GONE-unset}\""},
                              {"PROBE=first", "GONE=here", "PROBE=last", "GONE"}, "sh.log");
    const std::optional<int> WaitStatus = Shell->Wait(Millis(10000));
    ASSERT_TRUE(WaitStatus.has_value());
    EXPECT_EQ(Shell->Output(), "last unset\n");
}

TEST(XServerTest, ScreenOfTheAskedSizeWithAWindowManagerAndResources) {
    if (!xh::TXServer::HasWindowManager() || !xh::TXServer::HasResourceLoader())
        GTEST_SKIP() << "twm or xrdb is not installed";
    xh::TXServer Server(2200, 1500);
    Display* Dpy = Server.Connection();
    EXPECT_EQ(DisplayWidth(Dpy, DefaultScreen(Dpy)), 2200);
    EXPECT_EQ(DisplayHeight(Dpy, DefaultScreen(Dpy)), 1500);
    // Checked before the start as well, so that the later true can only come from the manager
    // started here.
    EXPECT_FALSE(xh::WindowManagerRunning(Dpy));
    const std::unique_ptr<xh::TProcess> Wm = Server.StartWindowManager();
    // There is no polling here: StartWindowManager() must return only once the manager can be
    // detected.
    EXPECT_TRUE(xh::WindowManagerRunning(Dpy));
    EXPECT_TRUE(Wm->Running());

    ASSERT_TRUE(Server.LoadResources("Xft.dpi: 144"));
    // The database as clients read it: the root window's RESOURCE_MANAGER.
    Atom Type = None;
    int Format = 0;
    unsigned long Count = 0, After = 0;
    unsigned char* Data = nullptr;
    // The length 4096 counts 32-bit units, so up to 16384 bytes are read. A missing property also
    // returns Success, with no data, hence the separate null check.
    ASSERT_EQ(
        XGetWindowProperty(Dpy, DefaultRootWindow(Dpy), XInternAtom(Dpy, "RESOURCE_MANAGER", False),
                           0, 4096, False, XA_STRING, &Type, &Format, &Count, &After, &Data),
        Success);
    ASSERT_NE(Data, nullptr);
    const std::string Resources(reinterpret_cast<char*>(Data), Count);
    XFree(Data);
    // The resource was loaded with a space after the colon; the database holds a tab there.
    EXPECT_NE(Resources.find("Xft.dpi:\t144"), std::string::npos) << Resources;
}

TEST(XClientTest, PlainWindowIsFoundCapturedAndClosed) {
#ifndef QUADFILL_XMESSAGE
    GTEST_SKIP() << "xmessage is not installed";
#else
    xh::TXServer Server;
    Display* Dpy = Server.Connection();
    auto Message = Server.Spawn({QUADFILL_XMESSAGE, "-title", "Probe window", "-geometry",
                                 "300x120+40+30", "Some text to see"},
                                {}, "xmessage.log");

    const Window Win = xh::FindWindowByName(Dpy, "Probe window", Millis(20000));
    ASSERT_NE(Win, static_cast<Window>(None)) << Message->Output();
    const std::optional<xh::TGeometry> Geometry = xh::WindowGeometry(Dpy, Win);
    ASSERT_TRUE(Geometry.has_value());
    EXPECT_EQ(Geometry->Width, 300);
    EXPECT_EQ(Geometry->Height, 120);
    // X and Y lie inside the border, while the asked +40+30 places the outer corner: with a border
    // of 1, X is 41 and 41 - 1 gives 40.
    EXPECT_EQ(Geometry->X - Geometry->Border, 40);
    EXPECT_EQ(Geometry->Y - Geometry->Border, 30);

    // Once drawn, the window shows its text: more than one colour.
    std::optional<xh::TImage> Shot;
    const bool Drawn = xh::PollUntil(
        [&] {
            Shot = xh::Screenshot(Dpy, Win);
            // A failed capture is retried; Shot holds only the latest attempt, which the checks
            // below use.
            if (!Shot) return false;
            const std::set<std::uint32_t> Colours(Shot->Pixels.begin(), Shot->Pixels.end());
            return Colours.size() > 1;
        },
        Millis(10000));
    ASSERT_TRUE(Shot.has_value());
    EXPECT_EQ(Shot->Width, 300);
    EXPECT_EQ(Shot->Height, 120);
    EXPECT_TRUE(Drawn);

    // This only asks the client to close, so its exit is awaited before the window is looked for
    // again.
    xh::SendDeleteWindow(Dpy, Win);
    const std::optional<int> WaitStatus = Message->Wait(Millis(10000));
    ASSERT_TRUE(WaitStatus.has_value()) << "xmessage did not end on WM_DELETE_WINDOW";
    EXPECT_TRUE(WIFEXITED(*WaitStatus)) << xh::DescribeStatus(*WaitStatus);
    EXPECT_FALSE(xh::Screenshot(Dpy, Win).has_value()) << "the window is still there";
#endif
}

}  // namespace
