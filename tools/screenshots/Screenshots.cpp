// Renders the main window as a user sees it, at start-up, after the old
// variant, after the new variant and after the old variant again, into PNG
// files. Runs on Qt's offscreen platform, on a screen large enough for the
// window, unless another platform is asked for.
//
//   quadfill_screenshots <output folder>
#include <QElapsedTimer>
#include <QPixmap>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Unit1.h"

namespace {

// Lets the event loop run, ticks and repaints included, for a while.
void RunFor(int Milliseconds) {
    QElapsedTimer Clock;
    Clock.start();
    while (Clock.elapsed() < Milliseconds) Application->ProcessMessages();
}

void Save(const std::string& Path) {
    // The form's native window is the Qt backend's widget.
    auto* Window = dynamic_cast<QWidget*>(Form1->NativeWindow());
    if (!Window || !Window->grab().save(QString::fromStdString(Path), "PNG"))
        throw Exception("cannot write " + Path);
    std::printf("%s\n", Path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::string Folder = argv[1];
    setenv("QT_QPA_PLATFORM", QUADFILL_OFFSCREEN_PLATFORM, /*overwrite=*/0);
    return RunProgram(argc, argv, CreateWindowSystemBackend, [&] {
        Application->Initialize();
        Application->CreateForm(Form1);
        Form1->Show();
        RunFor(1500);
        Save(Folder + "/startup.png");
        Form1->Button1->Click();
        RunFor(300);
        Save(Folder + "/old-variant.png");
        Form1->Button2->Click();
        RunFor(1500);
        Save(Folder + "/new-variant.png");
        // The new variant left the pen blue: the fills now stop at no line.
        Form1->Button1->Click();
        RunFor(300);
        Save(Folder + "/old-after-new.png");
    });
}
