// The program of the browser tests' fault cases: the shipped program with
// one hook, asked for in the page's address (?fault=press, which the test
// page's pre-js hands over as QUADFILL_FAULT): a right press at a client
// point raises an exception after painting its point, and a middle press
// shows one error box from inside its handler and, once that box is closed,
// raises another. Both show the message box end to end; the middle press
// raises after the module was suspended while the handler's own box waited
// and then resumed.
#include <cstdlib>
#include <cstring>

#include "Unit1.h"
#include "platform/CommandLine.h"
#include "platform/forms/ConsoleOutput.h"

namespace {

void InstallFaults() {
    const char* Fault = std::getenv("QUADFILL_FAULT");
    if (!Fault || std::strcmp(Fault, "press") != 0) return;
    const TMouseEvent Paint = Form1->OnMouseDown;
    Form1->OnMouseDown = [Paint](TObject* Sender, TMouseButton Button, TShiftState Shift, int X,
                                 int Y) {
        Paint(Sender, Button, Shift, X, Y);
        if (Button == mbRight) throw Exception("A right press raised this");
        if (Button == mbMiddle) {
            Application->HandleException(Exception("A middle press raised this first"));
            throw Exception("A middle press raised this after its first box");
        }
    };
}

}  // namespace

int main(int argc, char** argv) {
    const TCommandLine Command = ParseCommandLine(argc, argv, "quadfill", QUADFILL_VERSION);
    if (!Command.Run) {
        CreateConsoleOutput()->Show(Command.Output, Command.ExitCode != 0);
        return Command.ExitCode;
    }
    return RunProgram(argc, argv, CreateWindowSystemBackend, [] {
        Application->Initialize();
        Application->CreateForm(Form1);
        InstallFaults();
        Application->Run();
    });
}
