// Whole programs through RunProgram over the fake window system, each test
// one program with its own application object: the life cycle in order and
// exit code 0, told to the window system once the windows are gone, a
// refused timer, an exception escaping the program, and a program built
// without a window system.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FakeBackend.h"
#include "platform/forms/Forms.h"

namespace {

std::vector<std::string> Log;

void Say(const std::string& Line) {
    Log.push_back(Line);
}

class THelperForm : public TForm {
public:
    explicit THelperForm(TComponent* Owner) : TForm(Owner) {
        Say("description");
        SetBounds(192, 124, 870, 640);
        SetCaption("Helper");
        OnCreate = [this](TObject*) {
            Say("create handle=" + std::to_string(HandleAllocated()));
            if (ThrowInCreate) throw Exception("create failed");
        };
        Timer1 = new TTimer(this);
        Timer1->SetInterval(1);
        Timer1->SetOnTimer([this](TObject*) {
            if (++Ticks == 1) Say("first tick visible=" + std::to_string(Visible()));
        });
    }
    ~THelperForm() override {
        Say("destroyed window=" + std::to_string(NativeWindow() != nullptr) +
            " backend=" + std::to_string(FakeBackend != nullptr));
    }

    static inline bool ThrowInCreate = false;
    TTimer* Timer1;
    int Ticks = 0;
};

THelperForm* HelperForm = nullptr;

class RunProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log.clear();
        HelperForm = nullptr;
        THelperForm::ThrowInCreate = false;
    }

    // Runs Body as a program over a new fake window system, which refuses the
    // first Refused wake-up requests and logs every message box.
    int Run(const std::function<void()>& Body, int Refused = 0) {
        static char Name[] = "forms_program_test";
        static char* Argv[] = {Name, nullptr};
        const auto Factory = [Refused] {
            auto Backend = std::make_unique<TFakeBackend>();
            FakeBackend = Backend.get();
            Backend->RefuseWakeups = Refused;
            Backend->WhileBoxWaits = [] { LogBox(); };
            Backend->OnEnding = [](int Code) {
                Say("ending " + std::to_string(Code) +
                    " windows=" + std::to_string(FakeBackend->Windows.size()));
            };
            return std::unique_ptr<TBackend>(std::move(Backend));
        };
        EXPECT_EQ(Application, nullptr);
        const int ExitCode = RunProgram(1, Argv, Factory, Body);
        EXPECT_EQ(Application, nullptr);
        EXPECT_EQ(FakeBackend, nullptr) << "the window system outlived the program";
        Say("exit " + std::to_string(ExitCode));
        return ExitCode;
    }

    // Logs the box just shown and stays ready for the next one.
    static void LogBox() {
        const TFakeBackend::TBox& Box = FakeBackend->Boxes.back();
        Say("box " + Box.Caption + ": " + Box.Text + (Box.Owned ? " (owned)" : "") +
            " windows=" + std::to_string(FakeBackend->Windows.size()));
        FakeBackend->WhileBoxWaits = [] { LogBox(); };
    }

    // The program's body: start up, show the main form, let 20 ms pass in
    // the loop, then close the window as the user would.
    static void StartRunAndClose() {
        Application->Initialize();
        Application->CreateForm(HelperForm);
        TFakeWindow* Window = FakeBackend->LastWindow();
        FakeBackend->Post(TEventKind::Call, [] { FakeBackend->Advance(20'000'000); });
        FakeBackend->Post(TEventKind::Call, [Window] { Window->AskToClose(); });
        FakeBackend->Post(TEventKind::Call, [] { Say("an event after the close"); });
        Application->Run();
        Say("run returned");
    }
};

TEST_F(RunProgramTest, RunsItsLifeCycleInOrderAndExitsWithZero) {
    EXPECT_EQ(Run(StartRunAndClose), 0);
    EXPECT_EQ(Log, (std::vector<std::string>{
                       "description", "create handle=0", "first tick visible=1", "run returned",
                       "destroyed window=1 backend=1", "ending 0 windows=0", "exit 0"}));
}

TEST_F(RunProgramTest, AnExceptionInOnCreateIsReportedAndStartUpGoesOn) {
    THelperForm::ThrowInCreate = true;
    EXPECT_EQ(Run(StartRunAndClose), 0);
    EXPECT_EQ(Log, (std::vector<std::string>{
                       "description", "create handle=0", "box quadfill: create failed windows=0",
                       "first tick visible=1", "run returned", "destroyed window=1 backend=1",
                       "ending 0 windows=0", "exit 0"}));
}

// The system refuses the timer while the description is applied: creating
// the window fails before OnCreate, the error is shown, and the program ends
// with exit code 1.
TEST_F(RunProgramTest, ARefusedTimerIsReportedAndGivesExitCodeOne) {
    EXPECT_EQ(Run(StartRunAndClose, /*Refused=*/1), 1);
    EXPECT_EQ(HelperForm, nullptr);
    EXPECT_EQ(Log, (std::vector<std::string>{"description",
                                             "box quadfill: Not enough timers available windows=0",
                                             "ending 1 windows=0", "exit 1"}));
}

// What escapes the program's body is shown, over the main window if it is
// shown, before the forms are destroyed; the exit code is 1.
TEST_F(RunProgramTest, AnExceptionEscapingTheProgramIsReportedAndGivesExitCodeOne) {
    struct TCase {
        std::function<void()> Raise;
        std::string Shown;
    };
    const TCase Cases[] = {
        {[] { throw Exception("stopped"); }, "stopped"},
        {[] { throw 42; }, "An unknown exception was raised"},
    };
    for (const TCase& C : Cases) {
        Log.clear();
        EXPECT_EQ(Run([&] {
                      Application->Initialize();
                      Application->CreateForm(HelperForm);
                      HelperForm->Show();
                      C.Raise();
                  }),
                  1);
        EXPECT_EQ(Log, (std::vector<std::string>{"description", "create handle=0",
                                                 "box quadfill: " + C.Shown + " (owned) windows=1",
                                                 "destroyed window=1 backend=1",
                                                 "ending 1 windows=0", "exit 1"}));
    }
}

#if GTEST_HAS_DEATH_TEST && !defined(_WIN32)
// Built without a window system, the program says so on one line and ends
// with exit code 1.
TEST(RunProgramDeathTest, WithoutAWindowSystemOneLineAndExitCodeOne) {
    static char Name[] = "forms_program_test";
    static char* Argv[] = {Name, nullptr};
    EXPECT_EXIT(RunProgram(1, Argv, nullptr, [] { Application->Initialize(); }),
                ::testing::ExitedWithCode(1),
                "^quadfill: no window system is built into this program\n$");
}
#endif

}  // namespace
