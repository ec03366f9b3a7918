// The page of the browser benchmark: the program itself, its ticks counted by
// a wrapper around the timer's handler that calls TForm1::Timer1Timer
// unchanged, and told on the page's console every 1,000 ticks with the
// backend's clock ("quadfill-ticks COUNT NANOSECONDS"). Whenever the window
// has a new size (the size in the address arrives after the window opened)
// the wrapper first presses «Новый вариант», as the desktop's probe does, so
// that the regions follow the window's size.
#include <cinttypes>
#include <cstdint>
#include <cstdio>

#include "Unit1.h"

int main(int argc, char** argv) {
    return RunProgram(argc, argv, CreateWindowSystemBackend, [] {
        Application->Initialize();
        Application->CreateForm(Form1);
        static std::uint64_t Ticks = 0;
        static int Width = 0, Height = 0;
        Form1->Timer1->SetOnTimer([](TObject* Sender) {
            if (Form1->Width() != Width || Form1->Height() != Height) {
                Width = Form1->Width();
                Height = Form1->Height();
                Form1->Button2Click(Form1->Button2);
            }
            Form1->Timer1Timer(Sender);
            if (++Ticks % 1000 == 0)
                std::printf("quadfill-ticks %" PRIu64 " %" PRId64 "\n", Ticks,
                            Application->Backend()->Now());
        });
        Application->Run();
    });
}
