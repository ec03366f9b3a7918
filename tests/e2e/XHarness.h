// A small harness for driving a real X11 program from a test: a private Xvfb
// server, child processes with captured output, finding a window by its
// title, screenshots, and closing a window as a window manager does. Input is
// sent with xdotool through the same server.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Image.h"

namespace xh {

using Millis = std::chrono::milliseconds;

// Checks Condition every 20 ms until it holds or Timeout has passed. Returns
// whether it held. The condition is always checked at least once.
bool PollUntil(const std::function<bool()>& Condition, Millis Timeout);

// Writes the image as a binary PPM (P6). Returns false when the file cannot be
// written.
bool WritePpm(const TImage& Image, const std::filesystem::path& Path);

// A local display name with no server behind it on this machine.
std::string UnusedLocalDisplay();

// "exit code N" or "killed by signal N" for a waitpid status.
std::string DescribeStatus(int WaitStatus);

// A child process started with posix_spawn. Its stdout and stderr go to one
// log file. The destructor kills it if it is still running.
class TProcess {
public:
    // Argv[0] is looked up in PATH. Environment entries "NAME=value" replace
    // those of the same name in this process's environment; a bare "NAME"
    // leaves that variable out. Of several entries for one name, the last
    // counts.
    TProcess(const std::vector<std::string>& Argv, const std::vector<std::string>& Environment,
             const std::filesystem::path& LogPath);
    ~TProcess();
    TProcess(const TProcess&) = delete;
    TProcess& operator=(const TProcess&) = delete;

    pid_t Pid() const { return FPid; }
    // Waits for the process to end, at most Timeout. Returns its waitpid
    // status, or nothing when it is still running.
    std::optional<int> Wait(Millis Timeout);
    bool Running() { return !Wait(Millis(0)).has_value(); }
    // SIGTERM, a bounded wait, then SIGKILL; always reaps the process.
    void Stop();
    // What the process has written to stdout and stderr so far.
    std::string Output() const;

private:
    pid_t FPid = -1;
    std::optional<int> FStatus;
    std::filesystem::path FLogPath;
};

// A private Xvfb server on a free display, with one Xlib connection for the
// test. Starting waits until the server accepts connections; the destructor
// closes the connection, stops the server and removes its scratch directory.
class TXServer {
public:
    // One screen of Width by Height pixels at 24 bits. Throws
    // std::runtime_error when the server cannot be started.
    explicit TXServer(int Width = 1600, int Height = 1200);
    ~TXServer();
    TXServer(const TXServer&) = delete;
    TXServer& operator=(const TXServer&) = delete;

    const std::string& DisplayName() const { return FDisplayName; }
    Display* Connection() const { return FDisplay; }
    pid_t ServerPid() const { return FServer->Pid(); }
    // Ends the server with Signal, as when it is shut down (SIGTERM) or
    // crashes (SIGKILL), and waits for it to go. The test's own connection is
    // closed first: Xlib would end the test process when it broke. Returns
    // whether the server went within 10 s.
    bool Kill(int Signal);
    // A private scratch directory, removed with the server.
    const std::filesystem::path& ScratchDir() const { return FScratch; }
    std::string ServerLog() const;

    // Starts a program with DISPLAY set to this server; its output goes to
    // LogName in the scratch directory.
    std::unique_ptr<TProcess> Spawn(const std::vector<std::string>& Argv,
                                    std::vector<std::string> Environment,
                                    const std::string& LogName);
    // Runs xdotool with Args on this server and waits for it (at most 10 s).
    // Returns true when it exits with code 0.
    bool Xdotool(const std::vector<std::string>& Args);

    // Whether this build can start a window manager and load resources.
    static bool HasWindowManager();
    static bool HasResourceLoader();
    // Starts twm on this server, without title bars, bindings or interactive
    // placement, and returns it once it manages the screen. Throws
    // std::runtime_error when it does not get there.
    std::unique_ptr<TProcess> StartWindowManager();
    // Merges Resources, lines of "name: value", into the resource database
    // on the root window, as a desktop session's xrdb does. Returns whether
    // that worked.
    bool LoadResources(const std::string& Resources);

private:
    std::filesystem::path FScratch;
    std::string FDisplayName;
    std::unique_ptr<TProcess> FServer;
    Display* FDisplay = nullptr;
};

// Whether a window manager manages the screen: some client has selected
// the redirection of the root window's children.
bool WindowManagerRunning(Display* Dpy);

// The first viewable window whose WM_NAME or _NET_WM_NAME equals Name,
// searched through the whole window tree until it appears or Timeout passes.
// Returns None when there is none.
Window FindWindowByName(Display* Dpy, const std::string& Name, Millis Timeout);

struct TGeometry {
    int X = 0;  // where the window's inside begins on the root window
    int Y = 0;
    int Width = 0;  // the inside, without the border
    int Height = 0;
    int Border = 0;
};
std::optional<TGeometry> WindowGeometry(Display* Dpy, Window Win);
// The window a window manager framed Win in: the child of the root window
// that holds it (Win itself when it is not framed). None when Win is gone.
Window TopLevelFrame(Display* Dpy, Window Win);

// Sets the root window's _NET_WORKAREA, as a window manager does for the part
// of the screen its panels and docks leave to windows.
void SetWorkArea(Display* Dpy, int X, int Y, int Width, int Height);
// The root window's _NET_WORKAREA (its first four values), if set.
std::optional<TGeometry> WorkArea(Display* Dpy);
// Maps a panel along the bottom of the screen, Height pixels high, that asks
// the window manager to keep windows off it (a dock with _NET_WM_STRUT and
// _NET_WM_STRUT_PARTIAL), as a desktop's taskbar does; once the window
// manager manages it (WM_STATE), the struts are set again, as a panel that
// changes them does, for a manager that was still starting when it was
// mapped. None when it was not managed within Timeout.
Window MapBottomPanel(Display* Dpy, int Height, Millis Timeout);

// The window's current contents. Nothing when the window cannot be read (not
// viewable, or gone).
std::optional<TImage> Screenshot(Display* Dpy, Window Win);

// Asks the window's owner to close it: a WM_PROTOCOLS client message carrying
// WM_DELETE_WINDOW, as a window manager sends when the user closes a window.
void SendDeleteWindow(Display* Dpy, Window Win);

}  // namespace xh
