// quadfill: the program's entry. Answer --version and --help and refuse what
// cannot be used before any window system is touched; then initialise the
// application, create the main window, run the event loop until the window is
// closed.
#include <cstdio>

#include "Unit1.h"
#include "platform/CommandLine.h"

int main(int argc, char** argv) {
    const TCommandLine Command = ParseCommandLine(argc, argv, "quadfill", QUADFILL_VERSION);
    if (!Command.Run) {
        std::fputs(Command.Output.c_str(), Command.ExitCode == 0 ? stdout : stderr);
        return Command.ExitCode;
    }
    return RunProgram(argc, argv, CreateWindowSystemBackend, [] {
        Application->Initialize();
        Application->CreateForm(Form1);
        Application->Run();
    });
}
