// A tiny program over the platform layer, run by the tests in a child process
// to watch a whole life cycle and its exit code. argv[1] names the scenario:
//   run        start up, show the form, close it after a few ticks
//   display    only connect to the display
//   warn TEXT  connect, then log TEXT as a warning of Qt's
// Everything the program reports goes to stdout, one line each.
#include <QCoreApplication>
#include <QtGlobal>

#include <cstdio>
#include <string>

#include "platform/forms/Forms.h"

namespace {

void Say(const std::string& Line) {
    std::printf("%s\n", Line.c_str());
    std::fflush(stdout);
}

class THelperForm : public TForm {
public:
    explicit THelperForm(TComponent* Owner) : TForm(Owner) {
        SetBounds(192, 124, 870, 640);
        SetCaption("Helper");
        OnCreate = [this](TObject*) { Say("create handle=" + std::to_string(HandleAllocated())); };
        Timer1 = new TTimer(this);
        Timer1->SetInterval(1);
        Timer1->SetOnTimer([this](TObject*) {
            if (++Ticks == 1) Say("first tick visible=" + std::to_string(Visible()));
            if (Ticks == 5) Close();
        });
        Say("description");
    }
    ~THelperForm() override {
        Say("destroyed gui=" + std::to_string(QCoreApplication::instance() != nullptr));
    }

    TTimer* Timer1;
    int Ticks = 0;
};

THelperForm* HelperForm = nullptr;

}  // namespace

int main(int argc, char** argv) {
    const std::string Scenario = argc > 1 ? argv[1] : "";
    const int ExitCode = RunProgram(argc, argv, CreateWindowSystemBackend, [&] {
        Application->OnException = [](const std::string& Message) { Say("reported: " + Message); };
        Application->Initialize();
        if (Scenario == "display") {
            Say("display opened");
            return;
        }
        if (Scenario == "warn") {
            qWarning("%s", argc > 2 ? argv[2] : "");
            Say("went on");
            return;
        }
        Application->CreateForm(HelperForm);
        Application->Run();
        Say("run returned");
    });
    Say("exit " + std::to_string(ExitCode));
    return ExitCode;
}
