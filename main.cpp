// quadfill: the program's entry. Initialise the application, create the main
// window, run the event loop until the window is closed.
#include "Unit1.h"

int main(int argc, char** argv) {
    return RunProgram(argc, argv, [] {
        Application->Initialize();
        Application->CreateForm(Form1);
        Application->Run();
    });
}
