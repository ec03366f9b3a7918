// Whole programs over the Qt backend, run as child processes: the life cycle
// with Qt's event loop and its exit code, and a missing display. Also the
// message box that reports errors when no test hook is set. The life cycle's
// rules themselves, a refused timer among them, are tested over the fake
// window system (tests/forms).
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "TestForm.h"
#include "platform/qt/QtTesting.h"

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

// A local X display number nobody serves.
std::string UnservedDisplay() {
    for (int N = 4093;; ++N) {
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
};

void PrintTo(const TDisplayCase& C, std::ostream* Out) {
    *Out << C.Name;
}

class NoDisplay : public ::testing::TestWithParam<TDisplayCase> {};

TEST_P(NoDisplay, PrintsOneLineAndExitsWithOne) {
    const TDisplayCase& C = GetParam();
    const TRun Run = RunHelper(C.Environment, "display");
    ASSERT_TRUE(Run.Exited()) << "ended by signal " << WTERMSIG(Run.Status);
    EXPECT_EQ(Run.ExitCode(), 1);
    EXPECT_EQ(Run.Out.find("display opened"), std::string::npos);
    EXPECT_EQ(Run.Err, "quadfill: " + C.Expected + ": no window can be shown\n");
}

std::vector<TDisplayCase> DisplayCases() {
    const std::string Unserved = UnservedDisplay();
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
    };
}

INSTANTIATE_TEST_SUITE_P(Cases, NoDisplay, ::testing::ValuesIn(DisplayCases()),
                         [](const ::testing::TestParamInfo<TDisplayCase>& I) {
                             return I.param.Name;
                         });

// Without a test hook, an error is shown in a critical message box titled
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
    Testing::ThrowInNextHandler("shown in a box");
    bool Ran = false;
    Application->Dispatch([&] { Ran = true; });
    Poll.stop();
    EXPECT_FALSE(Ran);
    EXPECT_EQ(Title, QStringLiteral("quadfill"));
    EXPECT_EQ(Text, QStringLiteral("shown in a box"));
    EXPECT_EQ(Icon, QMessageBox::Critical);
}

}  // namespace
