// Naming the display Qt is asked for, and the program's own line when the
// display goes away.
#include "platform/qt/QtDisplay.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QString>
#include <QtGlobal>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

namespace {

// NAME="value", or NAME unset.
std::string Described(const char* Name, const char* Value) {
    return Value ? std::string(Name) + "=\"" + Value + "\"" : std::string(Name) + " unset";
}

// The value of the last Option (with one dash or two) that has one, and the
// option as it was spelt; Qt reads these options the same way, the last one
// winning.
struct TOption {
    bool Given = false;
    std::string Spelling, Value;
};

TOption LastOption(int Argc, const char* const* Argv, std::string_view Name) {
    TOption Found;
    for (int I = 1; I + 1 < Argc; ++I) {
        std::string_view Arg = Argv[I];
        if (!Arg.starts_with("-")) continue;
        const std::string_view Bare = Arg.substr(Arg.starts_with("--") ? 2 : 1);
        if (Bare != Name) continue;
        Found = TOption{true, std::string(Arg), Argv[I + 1]};
        ++I;
    }
    return Found;
}

TDisplayRequest GRequest;
// The handler installed before; null only for the moment between the two
// being swapped, when a message from another thread is written out as Qt's
// default handler would.
std::atomic<QtMessageHandler> GPrevious = nullptr;

// The X connection while the GUI application object holds it, and libxcb's
// test for a connection that broke. When the server goes away in the middle
// of a request, Qt may first warn that the request failed (say, that a shared
// memory segment could not be made for the window's buffer); that warning,
// and any other once the connection is broken, is the display lost too.
std::atomic<xcb_connection_t*> GX11 = nullptr;
using THasError = int (*)(xcb_connection_t*);
THasError GHasError = nullptr;

void ForgetX11() {
    GX11.store(nullptr);
}

bool X11Broken() {
    xcb_connection_t* const Connection = GX11.load();
    return Connection && GHasError && GHasError(Connection) != 0;
}

// Told that the display is lost; set by the first thread to find it so.
TApplicationInput* GInput = nullptr;
std::atomic_flag GLost = ATOMIC_FLAG_INIT;

// On Wayland the GUI thread and Qt's event thread may both find the broken
// connection at once: the first one reports it, which ends the process, and
// the other one waits for that.
[[noreturn]] void DisplayLost(const std::string& What) {
    if (GLost.test_and_set())
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    std::fflush(stdout);
    GInput->InputDisplayLost("lost the connection to " + What + ": the window is gone");
    std::_Exit(1);  // not reached: the layer ends the process
}

// Qt's xcb platform says "The X11 connection broke (error N). Did the X11
// server die?" and then calls exit(1); its Wayland platform says "The
// Wayland connection broke. Did the Wayland compositor die?" (the socket was
// closed) or "The Wayland connection experienced a fatal error: REASON" and
// then calls _exit(1). Either may come from another thread than the GUI
// thread.
void WatchingHandler(QtMsgType Type, const QMessageLogContext& Context, const QString& Text) {
    if (X11Broken()) DisplayLost("the X display \"" + GRequest.X11Name + "\"");
    if (Type == QtWarningMsg) {
        if (Text.startsWith(QLatin1String("The X11 connection broke")))
            DisplayLost("the X display \"" + GRequest.X11Name + "\"");
        if (Text.startsWith(QLatin1String("The Wayland connection broke")))
            DisplayLost("the Wayland compositor \"" + GRequest.WaylandName + "\"");
        static const QLatin1String Fatal("The Wayland connection experienced a fatal error: ");
        if (Text.startsWith(Fatal))
            DisplayLost("the Wayland compositor \"" + GRequest.WaylandName + "\" (" +
                        Text.mid(Fatal.size()).toStdString() + ")");
    }
    if (const QtMessageHandler Previous = GPrevious.load()) {
        Previous(Type, Context, Text);
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(Type, Context, Text)));
}

}  // namespace

TDisplayRequest ReadDisplayRequest(int Argc, const char* const* Argv) {
    TDisplayRequest Request;
    const TOption Platform = LastOption(Argc, Argv, "platform");
    Request.Platform = Platform.Given
                           ? Platform.Spelling + " \"" + Platform.Value + "\""
                           : Described("QT_QPA_PLATFORM", std::getenv("QT_QPA_PLATFORM"));

    const char* Wayland = std::getenv("WAYLAND_DISPLAY");
    Request.Wayland = Described("WAYLAND_DISPLAY", Wayland);
    Request.WaylandName = Wayland ? Wayland : "wayland-0";

    // An empty -display leaves the choice to DISPLAY.
    const TOption DisplayOption = LastOption(Argc, Argv, "display");
    const char* Environment = std::getenv("DISPLAY");
    if (DisplayOption.Given && !DisplayOption.Value.empty()) {
        Request.X11 = DisplayOption.Spelling + " \"" + DisplayOption.Value + "\"";
        Request.X11Name = DisplayOption.Value;
    } else {
        Request.X11 = Described("DISPLAY", Environment);
        Request.X11Name = Environment ? Environment : "";
    }
    return Request;
}

void WatchDisplayConnection(const TDisplayRequest& Request, TApplicationInput& Input) {
    GRequest = Request;
    GInput = &Input;
    // libxcb is loaded by Qt's xcb platform, which holds the connection until
    // the GUI application object is destroyed; the routine that forgets it
    // runs first.
    if (auto* X11 =
            qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        if (void* Xcb = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD)) {
            GHasError = reinterpret_cast<THasError>(dlsym(Xcb, "xcb_connection_has_error"));
            dlclose(Xcb);
        }
        GX11.store(X11->connection());
        qAddPostRoutine(ForgetX11);
    }
    const QtMessageHandler Previous = qInstallMessageHandler(WatchingHandler);
    // Installed twice, it would forward to itself.
    if (Previous != WatchingHandler) GPrevious.store(Previous);
}
