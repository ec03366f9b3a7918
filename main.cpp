// quadfill: the program's entry. Answer --version and --help and refuse what
// cannot be used before any window system is touched; then initialise the
// application, create the main window, run the event loop until the window is
// closed.
#include "Unit1.h"
#include "platform/CommandLine.h"
#include "platform/forms/ConsoleOutput.h"

int main(int argc, char** argv) {
    const TCommandLine Command = ParseCommandLine(argc, argv, "quadfill", QUADFILL_VERSION);
    if (!Command.Run) {
        CreateConsoleOutput()->Show(Command.Output, Command.ExitCode != 0);
        return Command.ExitCode;
    }
    return RunProgram(argc, argv, CreateWindowSystemBackend, [] {
        Application->Initialize();
        Application->CreateForm(Form1);
        Application->Run();
    });
}
