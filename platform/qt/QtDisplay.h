// The window system and the display that Qt is asked to open, named as they
// were given, for the program's own lines when none can be opened and when an
// open one goes away.
#pragma once

#include <string>

#include "platform/forms/Backend.h"

// What the command line and the environment ask Qt for. Each description
// names its source: `-platform "xcb"` (spelt as given, one dash or two) or
// `QT_QPA_PLATFORM="wayland"` or `QT_QPA_PLATFORM unset`; `WAYLAND_DISPLAY=...`
// or `WAYLAND_DISPLAY unset`; `-display ":99"` or `DISPLAY=":0"` or
// `DISPLAY unset`.
struct TDisplayRequest {
    std::string Platform, Wayland, X11;
    // The names the two platforms connect to: the compositor's socket
    // (WAYLAND_DISPLAY, else the Wayland library's "wayland-0") and the X
    // display (the last non-empty -display, else DISPLAY, which Qt's xcb
    // platform then uses).
    std::string WaylandName, X11Name;

    // The three descriptions, as a list: what Qt is left to try.
    std::string Tried() const { return Platform + ", " + Wayland + ", " + X11; }
};

// Reads Argv as the program was given it: before the GUI application object
// is constructed, which takes Qt's options out of it.
TDisplayRequest ReadDisplayRequest(int Argc, const char* const* Argv);

// From now on, when the connection to the display breaks while the program
// runs (the X server or the Wayland compositor went away), Qt's own warning,
// after which Qt would end the process with exit code 1 (and any warning Qt
// gives once the X connection is broken), is replaced by Input's
// InputDisplayLost, naming the display: one line on standard error, and exit
// code 1. Every other message goes on to the handler installed before. Call
// once the GUI application object exists.
void WatchDisplayConnection(const TDisplayRequest& Request, TApplicationInput& Input);
