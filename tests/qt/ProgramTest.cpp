// Whole programs over the Qt backend, run as child processes: the life cycle
// with Qt's event loop and its exit code, and a missing display. Also the
// message box that reports errors when OnException is not set. The life cycle's
// rules themselves, a refused timer among them, are tested over the fake
// window system (tests/forms).
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "QtWidgets.h"
#include "RunLoop.h"
#include "tests/support/TestForm.h"

namespace {

struct TRun {
    int Status = -1;
    std::string Out, Err;

    bool Exited() const { return WIFEXITED(Status); }
    int ExitCode() const { return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1; }
};

std::string ReadFile(const std::string& Path) {
    std::ifstream In(Path);
    std::stringstream S;
    S << In.rdbuf();
    return S.str();
}

// Runs the helper program with an environment prefix (as for env(1)).
TRun RunHelper(const std::string& Environment, const std::string& Scenario) {
    const std::string Base = ::testing::TempDir() + "quadfill-helper-" + std::to_string(::getpid());
    const std::string Command = "env " + Environment + " '" QUADFILL_PROGRAM_HELPER "' " +
                                Scenario + " >'" + Base + ".out' 2>'" + Base + ".err' </dev/null";
    TRun Run;
    Run.Status = std::system(Command.c_str());
    Run.Out = ReadFile(Base + ".out");
    Run.Err = ReadFile(Base + ".err");
    std::remove((Base + ".out").c_str());
    std::remove((Base + ".err").c_str());
    return Run;
}

// A local X display number nobody serves, From or above.
std::string UnservedDisplay(int From = 4093) {
    for (int N = From;; ++N) {
        struct stat S;
        if (::stat(("/tmp/.X11-unix/X" + std::to_string(N)).c_str(), &S) != 0)
            return ":" + std::to_string(N);
    }
}

TEST(Program, RunsItsLifeCycleInOrderAndExitsWithZero) {
    const TRun Run = RunHelper("QT_QPA_PLATFORM=offscreen", "run");
    EXPECT_EQ(Run.ExitCode(), 0) << Run.Err;
    EXPECT_EQ(Run.Out,
              "description\n"
              "create handle=0\n"
              "first tick visible=1\n"
              "run returned\n"
              "destroyed gui=1\n"
              "exit 0\n");
}

struct TDisplayCase {
    const char* Name;
    std::string Environment;
    std::string Expected;
    std::string Arguments = "";  // Qt's options, after the scenario
};

void PrintTo(const TDisplayCase& C, std::ostream* Out) {
    *Out << C.Name;
}

class NoDisplay : public ::testing::TestWithParam<TDisplayCase> {};

TEST_P(NoDisplay, PrintsOneLineAndExitsWithOne) {
    const TDisplayCase& C = GetParam();
    const TRun Run = RunHelper(C.Environment, "display " + C.Arguments);
    ASSERT_TRUE(Run.Exited()) << "ended by signal " << WTERMSIG(Run.Status);
    EXPECT_EQ(Run.ExitCode(), 1);
    EXPECT_EQ(Run.Out.find("display opened"), std::string::npos);
    EXPECT_EQ(Run.Err, "quadfill: " + C.Expected + ": no window can be shown\n");
}

std::vector<TDisplayCase> DisplayCases() {
    const std::string Unserved = UnservedDisplay();
    const std::string Other = UnservedDisplay(std::stoi(Unserved.substr(1)) + 1);
    const std::string Xcb = "-u WAYLAND_DISPLAY -u XDG_SESSION_TYPE QT_QPA_PLATFORM=xcb";
    const std::string NoSocket = "quadfill-no-compositor-" + std::to_string(::getpid());
    // A runtime directory, where a compositor's socket would be; without one
    // the Wayland library complains on its own.
    const std::string Runtime = ::testing::TempDir();
    return {
        {"NeitherDisplay", "-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE",
         "cannot open a display (QT_QPA_PLATFORM unset, WAYLAND_DISPLAY unset, DISPLAY unset)"},
        {"DisplayUnset", "-u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb",
         "cannot open a display (QT_QPA_PLATFORM=\"xcb\", WAYLAND_DISPLAY unset, DISPLAY unset)"},
        {"DisplayUnserved", "-u WAYLAND_DISPLAY DISPLAY=" + Unserved + " QT_QPA_PLATFORM=xcb",
         "cannot open a display (QT_QPA_PLATFORM=\"xcb\", WAYLAND_DISPLAY unset, DISPLAY=\"" +
             Unserved + "\")"},
        {"DefaultPlatform",
         "-u QT_QPA_PLATFORM -u XDG_SESSION_TYPE -u WAYLAND_DISPLAY DISPLAY=" + Unserved,
         "cannot open a display (QT_QPA_PLATFORM unset, WAYLAND_DISPLAY unset, DISPLAY=\"" +
             Unserved + "\")"},
        {"CompositorUnserved",
         "-u QT_QPA_PLATFORM -u XDG_SESSION_TYPE -u DISPLAY XDG_RUNTIME_DIR=" + Runtime +
             " WAYLAND_DISPLAY=" + NoSocket,
         "cannot open a display (QT_QPA_PLATFORM unset, WAYLAND_DISPLAY=\"" + NoSocket +
             "\", DISPLAY unset)"},
        // Qt cannot connect and would abort.
        {"RemoteDisplayRefused", "-u WAYLAND_DISPLAY DISPLAY=localhost:4093 QT_QPA_PLATFORM=xcb",
         "cannot open a display (QT_QPA_PLATFORM=\"xcb\", WAYLAND_DISPLAY unset, "
         "DISPLAY=\"localhost:4093\")"},
        {"UnknownPlatform", "-u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=nosuchplatform",
         "cannot open a display (QT_QPA_PLATFORM=\"nosuchplatform\", WAYLAND_DISPLAY unset, "
         "DISPLAY unset)"},
        // The display and the platform given on the command line are named as
        // given, in place of the variables they override.
        {"DisplayOption", Xcb + " DISPLAY=" + Other,
         "cannot open a display (QT_QPA_PLATFORM=\"xcb\", WAYLAND_DISPLAY unset, -display \"" +
             Unserved + "\")",
         "-display " + Unserved},
        {"DisplayOptionWithTwoDashes", "-u DISPLAY " + Xcb,
         "cannot open a display (QT_QPA_PLATFORM=\"xcb\", WAYLAND_DISPLAY unset, --display \"" +
             Unserved + "\")",
         "--display " + Unserved},
        {"LastDisplayOptionCounts", Xcb + " DISPLAY=" + Other,
         "cannot open a display (QT_QPA_PLATFORM=\"xcb\", WAYLAND_DISPLAY unset, -display \"" +
             Unserved + "\")",
         "-display " + Other + " -display " + Unserved},
        // Qt's X11 platform reads an empty -display as none.
        {"EmptyDisplayOptionLeavesDisplay", Xcb + " DISPLAY=" + Unserved,
         "cannot open a display (QT_QPA_PLATFORM=\"xcb\", WAYLAND_DISPLAY unset, DISPLAY=\"" +
             Unserved + "\")",
         "-display ''"},
        {"PlatformOptionWithItsOptions",
         "-u DISPLAY -u WAYLAND_DISPLAY -u XDG_SESSION_TYPE QT_QPA_PLATFORM=offscreen",
         "cannot open a display (-platform \"xcb:nodpi=1\", WAYLAND_DISPLAY unset, DISPLAY unset)",
         "-platform xcb:nodpi=1"},
        {"PlatformOptionWithTwoDashes",
         "-u DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE XDG_RUNTIME_DIR=" + Runtime +
             " WAYLAND_DISPLAY=" + NoSocket,
         "cannot open a display (--platform \"wayland\", WAYLAND_DISPLAY=\"" + NoSocket +
             "\", -display \"" + Unserved + "\")",
         "--platform wayland -display " + Unserved},
    };
}

INSTANTIATE_TEST_SUITE_P(Cases, NoDisplay, ::testing::ValuesIn(DisplayCases()),
                         [](const ::testing::TestParamInfo<TDisplayCase>& I) {
                             return I.param.Name;
                         });

// Once the display is open, the warning with which Qt reports that its
// connection broke (after which Qt would end the process) becomes one line of
// the program's own naming the display, and the process ends with exit code
// 1. Every other message reaches standard error as Qt writes it.
struct TWarningCase {
    const char* Name;
    std::string Environment;
    std::string Warning;
    std::string Err;
    int ExitCode;
    std::string Arguments = "";
};

void PrintTo(const TWarningCase& C, std::ostream* Out) {
    *Out << C.Name;
}

class QtWarning : public ::testing::TestWithParam<TWarningCase> {};

TEST_P(QtWarning, IsPassedOnOrEndsTheProgramWhenTheDisplayIsLost) {
    const TWarningCase& C = GetParam();
    // A private runtime directory: without one Qt warns of its own.
    std::string Runtime = ::testing::TempDir() + "quadfill-runtime-XXXXXX";
    ASSERT_NE(::mkdtemp(Runtime.data()), nullptr);
    const TRun Run =
        RunHelper(C.Environment + " QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=" + Runtime,
                  "warn '" + C.Warning + "' " + C.Arguments);
    ::rmdir(Runtime.c_str());
    ASSERT_TRUE(Run.Exited()) << "ended by signal " << WTERMSIG(Run.Status);
    EXPECT_EQ(Run.ExitCode(), C.ExitCode);
    EXPECT_EQ(Run.Err, C.Err);
    EXPECT_EQ(Run.Out.find("went on") != std::string::npos, C.ExitCode == 0) << Run.Out;
}

std::vector<TWarningCase> WarningCases() {
    const std::string X11Broke = "The X11 connection broke (error 1). Did the X11 server die?";
    const std::string WaylandBroke =
        "The Wayland connection broke. Did the Wayland compositor die?";
    const std::string Lost = "quadfill: lost the connection to ";
    return {
        {"AnyOtherWarning", "DISPLAY=:7", "qt.qpa.xcb: some warning", "qt.qpa.xcb: some warning\n",
         0},
        {"AWarningThatOnlyMentionsTheConnection", "DISPLAY=:7",
         "Not quite: The X11 connection broke", "Not quite: The X11 connection broke\n", 0},
        {"X11ConnectionBroke", "DISPLAY=:7", X11Broke,
         Lost + "the X display \":7\": the window is gone\n", 1},
        {"X11ConnectionOfTheDisplayOptionBroke", "DISPLAY=:7", X11Broke,
         Lost + "the X display \"otherhost:3.0\": the window is gone\n", 1,
         "-display otherhost:3.0"},
        {"WaylandConnectionBroke", "WAYLAND_DISPLAY=wayland-5", WaylandBroke,
         Lost + "the Wayland compositor \"wayland-5\": the window is gone\n", 1},
        {"WaylandConnectionOfTheDefaultCompositorBroke", "-u WAYLAND_DISPLAY", WaylandBroke,
         Lost + "the Wayland compositor \"wayland-0\": the window is gone\n", 1},
        {"WaylandConnectionFailed", "WAYLAND_DISPLAY=wayland-5",
         "The Wayland connection experienced a fatal error: Protocol error",
         Lost + "the Wayland compositor \"wayland-5\" (Protocol error): the window is gone\n", 1},
    };
}

INSTANTIATE_TEST_SUITE_P(Cases, QtWarning, ::testing::ValuesIn(WarningCases()),
                         [](const ::testing::TestParamInfo<TWarningCase>& I) {
                             return I.param.Name;
                         });

// Without OnException, an error is shown in a critical message box titled
// "quadfill", and the handler's caller goes on once it is dismissed.
TEST(ErrorReport, ShowsAMessageBox) {
    ASSERT_FALSE(Application->OnException);
    QString Title, Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QTimer Poll;
    QObject::connect(&Poll, &QTimer::timeout, [&] {
        auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!Box) return;
        Title = Box->windowTitle();
        Text = Box->text();
        Icon = Box->icon();
        Box->accept();
    });
    Poll.start(10);
    bool WentOn = false;
    Application->Dispatch([] { throw Exception("shown in a box"); });
    WentOn = true;
    Poll.stop();
    EXPECT_TRUE(WentOn);
    EXPECT_EQ(Title, QStringLiteral("quadfill"));
    EXPECT_EQ(Text, QStringLiteral("shown in a box"));
    EXPECT_EQ(Icon, QMessageBox::Critical);
}

}  // namespace
