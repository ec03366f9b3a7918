/*
 * Runs child processes and a private X server for tests, and finds, reads and closes windows on
 * that server through Xlib. Processes start through one spawn function that sends their output to
 * a log file, and waits with a limit go through one polling loop. The server object starts Xvfb as
 * such a process, learns its display number from a pipe, and then opens the connection that the
 * window functions take as their display. Creating a server object also installs a process-wide X
 * error handler, so a failed request shows only in a call's own result.
 */
#include "XHarness.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

// POSIX leaves this array for the program itself to declare.
extern char** environ;

namespace xh {

namespace {

using Clock = std::chrono::steady_clock;
// A condition that turns true just after a check is noticed about 20 ms later, and a timeout can
// overrun by about as much.
constexpr Millis PollInterval{20};

// Xlib's default handler ends the process on any protocol error. A window can
// vanish between listing and reading it, so errors are only noted here and
// each caller checks its own result.
int IgnoreXError(Display*, XErrorEvent*) {
    // Xlib ignores this value. Returning at all is what lets the failed call go on and report
    // failure to its caller.
    return 0;
}

// Builds the child's environment from this process's own plus the overrides. With A=1 and B=2
// inherited and the overrides "B=3", "B=4", "A", both inherited entries are dropped, B=3 gives way
// to the later B=4, and the bare A adds nothing: the result is B=4 alone.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& Overrides) {
    std::vector<std::string> Result;
    for (char** Entry = environ; *Entry != nullptr; ++Entry) {
        const std::string Current = *Entry;
        // Without an '=' find returns npos and substr takes the whole string, so a bare name
        // compares like the name part of a full entry.
        const std::string Name = Current.substr(0, Current.find('='));
        bool Replaced = false;
        for (const std::string& Override : Overrides)
            Replaced = Replaced || Override.substr(0, Override.find('=')) == Name;
        if (!Replaced) Result.push_back(Current);
    }
    // A bare name takes the variable away; of several entries for one name,
    // the last counts.
    for (std::size_t I = 0; I < Overrides.size(); ++I) {
        const std::string Name = Overrides[I].substr(0, Overrides[I].find('='));
        bool Later = false;
        for (std::size_t J = I + 1; J < Overrides.size(); ++J)
            Later = Later || Overrides[J].substr(0, Overrides[J].find('=')) == Name;
        if (!Later && Overrides[I].find('=') != std::string::npos) Result.push_back(Overrides[I]);
    }
    return Result;
}

// The pointers lead into the strings' own buffers, so Strings must outlive the result and stay
// unchanged while it is used. The closing null is how the spawn call finds the end of the array.
std::vector<char*> CStrings(std::vector<std::string>& Strings) {
    std::vector<char*> Result;
    for (std::string& S : Strings) Result.push_back(S.data());
    Result.push_back(nullptr);
    return Result;
}

// Argv must hold at least the program's name. The caller owns the returned process and has to reap
// it.
pid_t SpawnProcess(const std::vector<std::string>& Argv,
                   const std::vector<std::string>& Environment, const std::string& LogPath) {
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Truncating means that a log name used again holds only the latest process's output.
    posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, LogPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The actions run in order, so stdout is already the log here. Duplicating it, rather than
    // opening the file twice, makes both streams share one file offset, and neither overwrites the
    // other.
    posix_spawn_file_actions_adddup2(&Actions, STDOUT_FILENO, STDERR_FILENO);

    // The spawn call takes pointers to mutable characters, hence the copies. They have to live
    // until it returns.
    std::vector<std::string> Args = Argv;
    std::vector<std::string> Env = MergedEnvironment(Environment);
    std::vector<char*> ArgPtrs = CStrings(Args);
    std::vector<char*> EnvPtrs = CStrings(Env);
    pid_t Pid = -1;
    // The error comes back as the return value, not through errno.
    const int Error =
        posix_spawnp(&Pid, ArgPtrs[0], &Actions, nullptr, ArgPtrs.data(), EnvPtrs.data());
    posix_spawn_file_actions_destroy(&Actions);
    if (Error != 0)
        throw std::runtime_error("cannot start " + Argv[0] + ": " + std::strerror(Error));
    return Pid;
}

// A file that is missing or cannot be read gives an empty string, not an error.
std::string ReadFile(const std::filesystem::path& Path) {
    std::ifstream In(Path, std::ios::binary);
    std::ostringstream Out;
    Out << In.rdbuf();
    return Out.str();
}

// Prefers the UTF-8 _NET_WM_NAME and falls back to WM_NAME. Nothing is returned when the window
// has neither or is gone.
std::optional<std::string> WindowName(Display* Dpy, Window Win) {
    const Atom NetWmName = XInternAtom(Dpy, "_NET_WM_NAME", False);
    const Atom Utf8 = XInternAtom(Dpy, "UTF8_STRING", False);
    Atom Type = None;
    int Format = 0;
    unsigned long Count = 0, After = 0;
    unsigned char* Data = nullptr;
    // The length is counted in units of 32 bits, so at most 4096 bytes of the title are read.
    if (XGetWindowProperty(Dpy, Win, NetWmName, 0, 1024, False, Utf8, &Type, &Format, &Count,
                           &After, &Data) == Success &&
        Data != nullptr) {
        std::string Name(reinterpret_cast<char*>(Data), Count);
        XFree(Data);
        // A property of another type comes back with its real type and no items. The empty string
        // made from that must not pass for the title.
        if (Type == Utf8) return Name;
    }
    char* Plain = nullptr;
    if (XFetchName(Dpy, Win, &Plain) != 0 && Plain != nullptr) {
        std::string Name = Plain;
        XFree(Plain);
        return Name;
    }
    return std::nullopt;
}

// IsViewable also requires every ancestor to be mapped, so a mapped window inside an unmapped
// frame does not count.
bool Viewable(Display* Dpy, Window Win) {
    XWindowAttributes Attributes;
    return XGetWindowAttributes(Dpy, Win, &Attributes) != 0 && Attributes.map_state == IsViewable;
}

// Walks the tree depth first with its own stack. The server lists children from bottom to top and
// the last is taken first, so among siblings the topmost is looked at first.
Window SearchTree(Display* Dpy, Window Root, const std::string& Name) {
    std::vector<Window> Pending{Root};
    while (!Pending.empty()) {
        const Window Win = Pending.back();
        Pending.pop_back();
        // A window without a title never matches, even when Name is empty, because an empty
        // optional differs from any string.
        if (Win != Root && WindowName(Dpy, Win) == Name && Viewable(Dpy, Win)) return Win;
        Window RootReturn = None, Parent = None;
        Window* Children = nullptr;
        unsigned Count = 0;
        if (XQueryTree(Dpy, Win, &RootReturn, &Parent, &Children, &Count) != 0) {
            // A window without children gives a null pointer and a count of 0, which inserts
            // nothing.
            Pending.insert(Pending.end(), Children, Children + Count);
            if (Children != nullptr) XFree(Children);
        }
    }
    return None;
}

// The number of zero bits below the mask: 0xFF00 gives 8. An empty mask gives 0 instead of looping
// for ever.
int MaskShift(unsigned long Mask) {
    int Shift = 0;
    while (Mask != 0 && (Mask & 1UL) == 0) {
        Mask >>= 1;
        ++Shift;
    }
    return Shift;
}

}  // namespace

bool PollUntil(const std::function<bool()>& Condition, Millis Timeout) {
    const Clock::time_point Deadline = Clock::now() + Timeout;
    for (;;) {
        if (Condition()) return true;
        // Tested only after the condition has failed. With instant checks and a timeout of 50 ms,
        // the checks come at about 0, 20, 40 and 60 ms. A condition that blocks is not
        // interrupted.
        if (Clock::now() >= Deadline) return false;
        std::this_thread::sleep_for(PollInterval);
    }
}

bool WritePpm(const TImage& Image, const std::filesystem::path& Path) {
    // A failure here is left to show when the file cannot be opened, which makes the result false.
    std::error_code Ignored;
    std::filesystem::create_directories(Path.parent_path(), Ignored);
    std::ofstream Out(Path, std::ios::binary);
    Out << "P6\n" << Image.Width << ' ' << Image.Height << "\n255\n";
    for (const std::uint32_t Pixel : Image.Pixels) {
        // P6 stores red, green, blue: a pixel of 0x102030 is written as the bytes 10 20 30 in hex.
        // The top byte is dropped.
        const char Rgb[3] = {static_cast<char>((Pixel >> 16) & 0xFF),
                             static_cast<char>((Pixel >> 8) & 0xFF),
                             static_cast<char>(Pixel & 0xFF)};
        Out.write(Rgb, 3);
    }
    return static_cast<bool>(Out);
}

// Servers claim a display number with a lock file and listen on a socket, so either one rules the
// number out. The number is only looked up, not reserved.
std::string UnusedLocalDisplay() {
    for (int N = 917;; ++N) {
        const std::string Socket = "/tmp/.X11-unix/X" + std::to_string(N);
        const std::string Lock = "/tmp/.X" + std::to_string(N) + "-lock";
        if (!std::filesystem::exists(Socket) && !std::filesystem::exists(Lock))
            return ":" + std::to_string(N);
    }
}

// The raw status packs several values together, so it cannot be compared with an exit code
// directly: on Linux, exit code 3 arrives as 768.
std::string DescribeStatus(int WaitStatus) {
    if (WIFEXITED(WaitStatus)) return "exit code " + std::to_string(WEXITSTATUS(WaitStatus));
    if (WIFSIGNALED(WaitStatus)) return "killed by signal " + std::to_string(WTERMSIG(WaitStatus));
    return "wait status " + std::to_string(WaitStatus);
}

// ---- TProcess ----

TProcess::TProcess(const std::vector<std::string>& Argv,
                   const std::vector<std::string>& Environment,
                   const std::filesystem::path& LogPath)
    : FLogPath(LogPath) {
    // If this throws, no process exists and the destructor does not run, so nothing is left to
    // reap.
    FPid = SpawnProcess(Argv, Environment, LogPath.string());
}

TProcess::~TProcess() {
    Stop();
}

// The status can be collected from the system only once, so it is kept in FStatus and later calls
// answer from there.
std::optional<int> TProcess::Wait(Millis Timeout) {
    if (FStatus) return FStatus;
    PollUntil(
        [this] {
            int WaitStatus = 0;
            // WNOHANG gives 0 while the process runs, which keeps the polling going.
            const pid_t Done = waitpid(FPid, &WaitStatus, WNOHANG);
            if (Done == FPid) FStatus = WaitStatus;
            return FStatus.has_value();
        },
        Timeout);
    return FStatus;
}

void TProcess::Stop() {
    // Once reaped, the process's number may belong to another process, so no signal may be sent to
    // it any more.
    if (FPid <= 0 || FStatus) return;
    kill(FPid, SIGTERM);
    if (!Wait(Millis(5000))) {
        kill(FPid, SIGKILL);
        int WaitStatus = 0;
        // This wait has no limit because SIGKILL cannot be caught or ignored.
        if (waitpid(FPid, &WaitStatus, 0) == FPid) FStatus = WaitStatus;
    }
}

std::string TProcess::Output() const {
    return ReadFile(FLogPath);
}

// ---- TXServer ----

TXServer::TXServer(int Width, int Height) {
    // The handler applies to the whole process and stays in force after this object is gone.
    XSetErrorHandler(IgnoreXError);

    // mkdtemp replaces the X characters in place, so it needs a string it can write to.
    std::string Template = (std::filesystem::temp_directory_path() / "quadfill-x-XXXXXX").string();
    if (mkdtemp(Template.data()) == nullptr)
        throw std::runtime_error("cannot make a scratch directory");
    FScratch = Template;

    // Xvfb writes the display number it chose to this pipe once it accepts
    // connections. Only the writing end is passed on.
    int Pipe[2];
    if (pipe(Pipe) != 0) throw std::runtime_error("cannot make a pipe");
    fcntl(Pipe[0], F_SETFD, FD_CLOEXEC);
    try {
        FServer = std::make_unique<TProcess>(
            std::vector<std::string>{
                QUADFILL_XVFB, "-displayfd", std::to_string(Pipe[1]), "-screen", "0",
                std::to_string(Width) + "x" + std::to_string(Height) + "x24", "-nolisten", "tcp"},
            std::vector<std::string>{}, FScratch / "xvfb.log");
    } catch (...) {
        close(Pipe[0]);
        close(Pipe[1]);
        throw;
    }
    // While this process held a writing end, the pipe would never read as closed if the server
    // died early.
    close(Pipe[1]);

    std::string Number;
    const bool Ready = PollUntil(
        [&] {
            // Takes what is there without blocking. The digits may come in several rounds, and
            // Number keeps them between rounds: "1", then "2" and a newline, gives "12".
            pollfd Fd{Pipe[0], POLLIN, 0};
            while (poll(&Fd, 1, 0) > 0) {
                char C = 0;
                if (read(Pipe[0], &C, 1) != 1) return true;  // closed: the server is gone
                if (C == '\n') return true;
                Number += C;
            }
            return !FServer->Running();
        },
        Millis(20000));
    close(Pipe[0]);
    // Ready is also true when the pipe closed or the server ended, so the number and the process
    // are checked as well.
    if (!Ready || Number.empty() || !FServer->Running())
        throw std::runtime_error("Xvfb did not start:\n" + ServerLog());
    FDisplayName = ":" + Number;

    PollUntil(
        [this] {
            FDisplay = XOpenDisplay(FDisplayName.c_str());
            return FDisplay != nullptr;
        },
        Millis(10000));
    if (FDisplay == nullptr)
        throw std::runtime_error("cannot connect to Xvfb on " + FDisplayName + "\n" + ServerLog());
}

TXServer::~TXServer() {
    // The connection goes before the server, since Xlib ends the process when a connection breaks.
    // After Kill it is already null.
    if (FDisplay != nullptr) XCloseDisplay(FDisplay);
    FServer.reset();
    std::error_code Ignored;
    std::filesystem::remove_all(FScratch, Ignored);
}

bool TXServer::Kill(int Signal) {
    if (FDisplay != nullptr) XCloseDisplay(FDisplay);
    // From here on Connection() returns null, so the window functions can no longer be used with
    // this server. Its log stays readable.
    FDisplay = nullptr;
    kill(FServer->Pid(), Signal);
    return FServer->Wait(Millis(10000)).has_value();
}

std::string TXServer::ServerLog() const {
    return ReadFile(FScratch / "xvfb.log");
}

std::unique_ptr<TProcess> TXServer::Spawn(const std::vector<std::string>& Argv,
                                          std::vector<std::string> Environment,
                                          const std::string& LogName) {
    // Added last, so it wins over a DISPLAY entry from the caller.
    Environment.push_back("DISPLAY=" + FDisplayName);
    return std::make_unique<TProcess>(Argv, Environment, FScratch / LogName);
}

bool TXServer::Xdotool(const std::vector<std::string>& Args) {
    std::vector<std::string> Argv{QUADFILL_XDOTOOL};
    Argv.insert(Argv.end(), Args.begin(), Args.end());
    // Leaving the function stops a tool that outlasts the wait below. Each call starts the log
    // afresh.
    TProcess Tool(Argv, {"DISPLAY=" + FDisplayName}, FScratch / "xdotool.log");
    const std::optional<int> WaitStatus = Tool.Wait(Millis(10000));
    return WaitStatus && WIFEXITED(*WaitStatus) && WEXITSTATUS(*WaitStatus) == 0;
}

bool TXServer::HasWindowManager() {
#ifdef QUADFILL_TWM
    return true;
#else
    return false;
#endif
}

bool TXServer::HasResourceLoader() {
#ifdef QUADFILL_XRDB
    return true;
#else
    return false;
#endif
}

std::unique_ptr<TProcess> TXServer::StartWindowManager() {
#ifdef QUADFILL_TWM
    // Its default fonts need the C locale.
    const std::filesystem::path Rc = FScratch / "twmrc";
    // The temporary stream closes at the end of the statement, so the file is complete before twm
    // reads it.
    std::ofstream(Rc) << "RandomPlacement\nNoTitle\n";
    std::unique_ptr<TProcess> Wm =
        Spawn({QUADFILL_TWM, "-f", Rc.string()}, {"LC_ALL=C"}, "twm.log");
    // Needs the test's connection to be open. If this fails, twm is stopped as Wm goes out of
    // scope.
    if (!PollUntil([this] { return WindowManagerRunning(FDisplay); }, Millis(10000)))
        throw std::runtime_error("twm did not start:\n" + Wm->Output());
    return Wm;
#else
    throw std::runtime_error("twm is not installed");
#endif
}

bool TXServer::LoadResources(const std::string& Resources) {
#ifdef QUADFILL_XRDB
    const std::filesystem::path File = FScratch / "resources";
    std::ofstream(File) << Resources << "\n";
    // Without the C preprocessor the text is taken as it stands, and merging keeps the resources
    // already loaded.
    TProcess Tool({QUADFILL_XRDB, "-nocpp", "-merge", File.string()}, {"DISPLAY=" + FDisplayName},
                  FScratch / "xrdb.log");
    const std::optional<int> WaitStatus = Tool.Wait(Millis(10000));
    return WaitStatus && WIFEXITED(*WaitStatus) && WEXITSTATUS(*WaitStatus) == 0;
#else
    (void)Resources;
    return false;
#endif
}

// ---- windows ----

bool WindowManagerRunning(Display* Dpy) {
    XWindowAttributes A{};
    if (!XGetWindowAttributes(Dpy, DefaultRootWindow(Dpy), &A)) return false;
    // X lets only one client at a time select this on a window, and all_event_masks combines the
    // selections of all clients.
    return (A.all_event_masks & SubstructureRedirectMask) != 0;
}

Window FindWindowByName(Display* Dpy, const std::string& Name, Millis Timeout) {
    Window Found = None;
    PollUntil(
        [&] {
            // The tree is read anew each round, so windows created while waiting are found.
            Found = SearchTree(Dpy, DefaultRootWindow(Dpy), Name);
            return Found != None;
        },
        Timeout);
    return Found;
}

std::optional<TGeometry> WindowGeometry(Display* Dpy, Window Win) {
    XWindowAttributes Attributes;
    if (XGetWindowAttributes(Dpy, Win, &Attributes) == 0) return std::nullopt;
    int X = 0, Y = 0;
    Window Child = None;
    // The position in the attributes is relative to the parent, which may be a frame. An inside at
    // (8, 31) in a borderless frame at (192, 124) comes out as (200, 155).
    if (XTranslateCoordinates(Dpy, Win, DefaultRootWindow(Dpy), 0, 0, &X, &Y, &Child) == 0)
        return std::nullopt;
    return TGeometry{X, Y, Attributes.width, Attributes.height, Attributes.border_width};
}

// Climbs until the parent is the root. For a client inside one frame, the first step moves to the
// frame and the second finds the root above it and returns the frame. The root itself gives None.
Window TopLevelFrame(Display* Dpy, Window Win) {
    const Window Root = DefaultRootWindow(Dpy);
    while (Win != None && Win != Root) {
        Window RootReturn = None, Parent = None;
        Window* Children = nullptr;
        unsigned Count = 0;
        if (XQueryTree(Dpy, Win, &RootReturn, &Parent, &Children, &Count) == 0) return None;
        if (Children) XFree(Children);
        if (Parent == Root) return Win;
        Win = Parent;
    }
    return None;
}

void SetWorkArea(Display* Dpy, int X, int Y, int Width, int Height) {
    // Xlib takes items of format 32 as an array of long, even where long has 64 bits. An array of
    // int would be misread.
    const long Area[4] = {X, Y, Width, Height};
    XChangeProperty(Dpy, DefaultRootWindow(Dpy), XInternAtom(Dpy, "_NET_WORKAREA", False),
                    XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(Area),
                    4);
    // Waits until the server has handled the change, so other clients can see it once this
    // returns.
    XSync(Dpy, False);
}

std::optional<TGeometry> WorkArea(Display* Dpy) {
    Atom Type = None;
    int Format = 0;
    unsigned long Count = 0, After = 0;
    unsigned char* Data = nullptr;
    std::optional<TGeometry> Area;
    if (XGetWindowProperty(Dpy, DefaultRootWindow(Dpy), XInternAtom(Dpy, "_NET_WORKAREA", False), 0,
                           4, False, XA_CARDINAL, &Type, &Format, &Count, &After,
                           &Data) == Success &&
        Data && Format == 32 && Count >= 4) {
        // Items of format 32 also come back as longs, whatever the size of long.
        const auto* V = reinterpret_cast<const long*>(Data);
        Area = TGeometry{static_cast<int>(V[0]), static_cast<int>(V[1]), static_cast<int>(V[2]),
                         static_cast<int>(V[3]), 0};
    }
    // Data can be allocated even when the property had the wrong type or too few values.
    if (Data) XFree(Data);
    return Area;
}

Window MapBottomPanel(Display* Dpy, int Height, Millis Timeout) {
    const int Screen = DefaultScreen(Dpy);
    const int Width = DisplayWidth(Dpy, Screen), ScreenHeight = DisplayHeight(Dpy, Screen);
    const Window Panel = XCreateSimpleWindow(
        Dpy, DefaultRootWindow(Dpy), 0, ScreenHeight - Height, static_cast<unsigned>(Width),
        static_cast<unsigned>(Height), 0, BlackPixel(Dpy, Screen), BlackPixel(Dpy, Screen));
    const Atom Dock = XInternAtom(Dpy, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(Dpy, Panel, XInternAtom(Dpy, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&Dock), 1);
    // Left, right, top, bottom; then the start and end of each along its edge.
    const long Strut[12] = {0, 0, 0, Height, 0, 0, 0, 0, 0, 0, 0, Width - 1};
    const auto SetStruts = [&] {
        XChangeProperty(Dpy, Panel, XInternAtom(Dpy, "_NET_WM_STRUT", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(Strut), 4);
        XChangeProperty(Dpy, Panel, XInternAtom(Dpy, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL,
                        32, PropModeReplace, reinterpret_cast<const unsigned char*>(Strut), 12);
        XSync(Dpy, False);
    };
    SetStruts();
    const Atom State = XInternAtom(Dpy, "WM_STATE", False);
    const auto IsManaged = [&] {
        Atom Type = None;
        int Format = 0;
        unsigned long Count = 0, After = 0;
        unsigned char* Data = nullptr;
        // Any type is accepted, because only the presence of the property matters. The call also
        // succeeds when it is absent, and then Type is None.
        const bool Has = XGetWindowProperty(Dpy, Panel, State, 0, 2, False, AnyPropertyType, &Type,
                                            &Format, &Count, &After, &Data) == Success &&
                         Type != None;
        if (Data) XFree(Data);
        return Has;
    };
    // A map asked for while the manager was still starting may be lost: asked
    // again until it is managed.
    const auto Until = std::chrono::steady_clock::now() + Timeout;
    bool Managed = false;
    while (!Managed && std::chrono::steady_clock::now() < Until) {
        // Mapping a window that is already mapped does nothing, so it is unmapped first to make
        // the next request a new one.
        XUnmapWindow(Dpy, Panel);
        XMapWindow(Dpy, Panel);
        XSync(Dpy, False);
        // Each round waits up to a second, so the last one can run past Timeout by about that
        // much.
        Managed = PollUntil(IsManaged, Millis(1000));
    }
    if (!Managed) return None;
    SetStruts();
    return Panel;
}

std::optional<TImage> Screenshot(Display* Dpy, Window Win) {
    XWindowAttributes Attributes;
    if (XGetWindowAttributes(Dpy, Win, &Attributes) == 0 || Attributes.map_state != IsViewable)
        return std::nullopt;
    // The server refuses this when part of the window lies off the screen, and the result is then
    // null. Where other windows cover this one, its own contents are not guaranteed.
    XImage* Raw = XGetImage(Dpy, Win, 0, 0, static_cast<unsigned>(Attributes.width),
                            static_cast<unsigned>(Attributes.height), AllPlanes, ZPixmap);
    if (Raw == nullptr) return std::nullopt;

    // 8 bits per channel, as on a 24-bit TrueColor screen.
    const unsigned long Masks[3] = {Raw->red_mask, Raw->green_mask, Raw->blue_mask};
    int Shifts[3];
    for (int I = 0; I < 3; ++I) Shifts[I] = MaskShift(Masks[I]);

    TImage Image;
    Image.Width = Raw->width;
    Image.Height = Raw->height;
    Image.Pixels.reserve(static_cast<std::size_t>(Image.Width) *
                         static_cast<std::size_t>(Image.Height));
    for (int Y = 0; Y < Image.Height; ++Y)
        for (int X = 0; X < Image.Width; ++X) {
            const unsigned long Value = XGetPixel(Raw, X, Y);
            std::uint32_t Rgb = 0;
            // Each channel is moved down to bit 0 and appended, red first. With the usual masks,
            // 0x102030 grows as 0x10, 0x1020, 0x102030, whatever order the screen keeps its
            // channels in.
            for (int I = 0; I < 3; ++I)
                Rgb = (Rgb << 8) | static_cast<std::uint32_t>((Value & Masks[I]) >> Shifts[I]);
            Image.Pixels.push_back(Rgb);
        }
    // Frees the pixel data along with the structure.
    XDestroyImage(Raw);
    return Image;
}

void SendDeleteWindow(Display* Dpy, Window Win) {
    XEvent Event{};
    Event.xclient.type = ClientMessage;
    Event.xclient.window = Win;
    Event.xclient.message_type = XInternAtom(Dpy, "WM_PROTOCOLS", False);
    Event.xclient.format = 32;
    Event.xclient.data.l[0] = static_cast<long>(XInternAtom(Dpy, "WM_DELETE_WINDOW", False));
    Event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created Win, so Win must be the
    // program's own window, not the manager's frame.
    XSendEvent(Dpy, Win, False, NoEventMask, &Event);
    // Sends the request out of Xlib's buffer at once, without waiting for the program to react.
    XFlush(Dpy);
}

}  // namespace xh
