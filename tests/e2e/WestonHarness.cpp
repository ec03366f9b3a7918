// Qt first: Xlib's macros (Status, CursorShape) would break its headers.
#include <QImage>

#include "WestonHarness.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace xh {

namespace {

// mkdtemp swaps the six X's for a unique suffix in the string itself, so Template names the new
// directory once the call succeeds and several compositors can run side by side.
std::filesystem::path MakeScratch() {
    std::string Template =
        (std::filesystem::temp_directory_path() / "quadfill-wayland-XXXXXX").string();
    if (mkdtemp(Template.data()) == nullptr)
        throw std::runtime_error("cannot make a scratch directory");
    return Template;
}

// "(A, B) -> (C, D)" after Key on Line, as a box.
std::optional<TBox> BoxAfter(const std::string& Line, const std::string& Key) {
    const std::size_t At = Line.find(Key);
    if (At == std::string::npos) return std::nullopt;
    TBox Box;
    // All four numbers must parse, or the box is dropped. With Key "position:", the text
    // "position: (10, 20) -> (110, 70)" gives Left 10, Top 20, Right 110, Bottom 70, so 100 by 50.
    if (std::sscanf(Line.c_str() + At + Key.size(), " (%d, %d) -> (%d, %d)", &Box.Left, &Box.Top,
                    &Box.Right, &Box.Bottom) != 4)
        return std::nullopt;
    return Box;
}

}  // namespace

// The first view whose heading line contains Heading.
static std::optional<TToplevel> ParseView(const std::string& SceneGraph,
                                          const std::string& Heading) {
    std::istringstream In(SceneGraph);
    std::string Line;
    bool InView = false;
    std::optional<TToplevel> Found;
    while (std::getline(In, Line)) {
        // A heading opens a new view and decides whether the lines below it count. The search
        // stops at the first heading after a position was found; a matching view without a
        // position is passed over and a later match can still be taken.
        if (Line.find("View ") != std::string::npos && Line.find("(role") != std::string::npos) {
            if (Found) break;
            InView = Line.find(Heading) != std::string::npos;
            continue;
        }
        if (!InView) continue;
        if (const std::optional<TBox> Box = BoxAfter(Line, "position:")) {
            // The position has to come before the opaque box: an opaque line is looked at only
            // once Found is set, and another position line in the same view would start over
            // without one.
            Found = TToplevel{*Box, std::nullopt};
        } else if (Found) {
            if (const std::optional<TBox> Opaque = BoxAfter(Line, "[opaque:"))
                Found->Opaque = *Opaque;
        }
    }
    return Found;
}

std::optional<TToplevel> ParseToplevel(const std::string& SceneGraph, const std::string& Title) {
    // The quotes are part of the match, so the title "Edit" does not find a window called "Editor"
    // or "My Edit".
    return ParseView(SceneGraph, "top-level window '" + Title + "'");
}

std::optional<TBox> ParsePointerSprite(const std::string& SceneGraph) {
    // The parenthesis stays open because only the start of the role text is matched, whatever
    // follows it.
    const std::optional<TToplevel> View = ParseView(SceneGraph, "(role wl_pointer-cursor");
    if (!View) return std::nullopt;
    return View->Surface;
}

TWeston::TWeston(int Width, int Height, int Scale) : FScale(Scale) {
    Start({QUADFILL_WESTON, "--backend=headless-backend.so", "--width=" + std::to_string(Width),
           "--height=" + std::to_string(Height), "--scale=" + std::to_string(Scale)},
          {});
}

// FScale keeps its default of 1 here, and no --scale is passed.
TWeston::TWeston(TXServer& X, int Width, int Height) {
    Start({QUADFILL_WESTON, "--backend=x11-backend.so", "--width=" + std::to_string(Width),
           "--height=" + std::to_string(Height)},
          {"DISPLAY=" + X.DisplayName()});
}

void TWeston::Start(std::vector<std::string> Argv, std::vector<std::string> Environment) {
    FScratch = MakeScratch();
    FRuntime = FScratch / "runtime";
    std::filesystem::create_directory(FRuntime);
    // A runtime directory must be accessible to its owner alone, while create_directory leaves the
    // mode to the umask.
    chmod(FRuntime.c_str(), 0700);
    // Windows show at once in their own colours: no fading or zooming in or
    // out, no dimming of the unfocused ones.
    const std::filesystem::path Config = FScratch / "weston.ini";
    {
        std::FILE* File = std::fopen(Config.c_str(), "w");
        if (!File) throw std::runtime_error("cannot write " + Config.string());
        std::fputs(
            "[shell]\nanimation=none\nclose-animation=none\nstartup-animation=none\n"
            "focus-animation=none\n",
            File);
        // Closing flushes the settings to disk, which has to happen before the server below starts
        // and reads them.
        std::fclose(File);
    }
    // Pixman draws exactly what clients give it; --debug allows the
    // screenshooter and the scene-graph stream; no idle blanking.
    Argv.insert(Argv.end(),
                {"--use-pixman", "--debug", "--idle-time=0", "--socket=" + FSocket,
                 "--config=" + Config.string(), "--log=" + (FScratch / "weston.log").string()});
    // An entry without "=" takes that variable out of the environment, so the compositor does not
    // pick up the Wayland session the tests may be running in.
    Environment.insert(Environment.end(),
                       {"XDG_RUNTIME_DIR=" + FRuntime.string(), "WAYLAND_DISPLAY", "WAYLAND_SOCKET",
                        "DBUS_SESSION_BUS_ADDRESS=disabled:"});
    FServer = std::make_unique<TProcess>(Argv, Environment, FScratch / "weston.out");
    // Ready once its socket takes clients and the shell has put up the
    // output's background.
    const bool Ready = PollUntil(
        [this] {
            // A server that has already exited ends the wait at once instead of using up the 20 s;
            // the check after the loop tells this case from a real start.
            if (!FServer->Running()) return true;
            // Until the socket exists no tool could connect, so none is launched.
            if (!std::filesystem::exists(FRuntime / FSocket)) return false;
            const std::optional<std::string> Graph = SceneGraph();
            return Graph && Graph->find("background for output") != std::string::npos;
        },
        Millis(20000));
    if (!Ready || !FServer->Running()) throw std::runtime_error("weston did not start:\n" + Log());
}

TWeston::~TWeston() {
    // The process object goes before the directory that holds its socket and logs. Left to member
    // destruction, it would go only after remove_all had run.
    FServer.reset();
    std::error_code Ignored;
    std::filesystem::remove_all(FScratch, Ignored);
}

bool TWeston::Kill(int Signal) {
    kill(FServer->Pid(), Signal);
    // Any end counts, whatever the exit status or signal; only a timeout gives false.
    return FServer->Wait(Millis(10000)).has_value();
}

std::string TWeston::Log() const {
    std::ostringstream Out;
    for (const char* Name : {"weston.out", "weston.log"}) {
        std::FILE* File = std::fopen((FScratch / Name).c_str(), "r");
        // A log that does not exist yet is skipped, so this also works for a start that failed
        // early.
        if (!File) continue;
        char Buffer[4096];
        std::size_t Count = 0;
        while ((Count = std::fread(Buffer, 1, sizeof Buffer, File)) > 0) Out.write(Buffer, Count);
        std::fclose(File);
    }
    return Out.str();
}

std::unique_ptr<TProcess> TWeston::Spawn(const std::vector<std::string>& Argv,
                                         const std::vector<std::string>& Environment,
                                         const std::string& LogName) {
    std::vector<std::string> Env = {"WAYLAND_DISPLAY=" + FSocket,
                                    "XDG_RUNTIME_DIR=" + FRuntime.string(), "DISPLAY"};
    // The caller's entries come last so that they override the ones above, DISPLAY included.
    Env.insert(Env.end(), Environment.begin(), Environment.end());
    return std::make_unique<TProcess>(Argv, Env, FScratch / LogName);
}

std::optional<std::string> TWeston::RunTool(const std::vector<std::string>& Argv,
                                            const std::string& LogName) {
    TProcess Tool(Argv, {"WAYLAND_DISPLAY=" + FSocket, "XDG_RUNTIME_DIR=" + FRuntime.string()},
                  FScratch / LogName);
    const std::optional<int> WaitStatus = Tool.Wait(Millis(10000));
    // A timeout, a death by signal and a nonzero exit code all count as failure, and the output is
    // then discarded.
    if (!WaitStatus || !WIFEXITED(*WaitStatus) || WEXITSTATUS(*WaitStatus) != 0)
        return std::nullopt;
    return Tool.Output();
}

std::optional<std::string> TWeston::SceneGraph() {
    return RunTool({QUADFILL_WESTON_DEBUG, "scene-graph"}, "scene-graph.txt");
}

std::optional<TToplevel> TWeston::FindToplevel(const std::string& Title, Millis Timeout) {
    std::optional<TToplevel> Found;
    PollUntil(
        [&] {
            const std::optional<std::string> Graph = SceneGraph();
            // A dump that could not be read counts as "not there yet" and is tried again. Found is
            // overwritten on every attempt, so it is empty after a timeout.
            Found = Graph ? ParseToplevel(*Graph, Title) : std::nullopt;
            return Found.has_value();
        },
        Timeout);
    return Found;
}

std::optional<TImage> TWeston::Screenshot() {
    // The screenshooter writes a PNG into its working directory.
    const std::filesystem::path Dir = FScratch / ("shot-" + std::to_string(++FShots));
    std::filesystem::create_directory(Dir);
    // The shell receives the directory as $0 and the tool as $1, so neither path needs quoting
    // inside the script. exec puts the tool in the shell's place, making its exit status the one
    // RunTool checks.
    const std::optional<std::string> Done = RunTool(
        {"sh", "-c", "cd \"$0\" && exec \"$1\"", Dir.string(), QUADFILL_WESTON_SCREENSHOOTER},
        "screenshooter.log");
    std::optional<TImage> Result;
    if (Done) {
        // The directory is new for each shot, so the PNG is found by its extension without knowing
        // its name.
        for (const auto& Entry : std::filesystem::directory_iterator(Dir)) {
            if (Entry.path().extension() != ".png") continue;
            // RGB32 stores each pixel in 32 bits, which the cast to QRgb below relies on. A file
            // that fails to load stays null through the conversion.
            const QImage Loaded = QImage(QString::fromStdString(Entry.path().string()))
                                      .convertToFormat(QImage::Format_RGB32);
            if (Loaded.isNull()) break;
            TImage Image;
            Image.Width = Loaded.width();
            Image.Height = Loaded.height();
            Image.Pixels.reserve(static_cast<std::size_t>(Image.Width) *
                                 static_cast<std::size_t>(Image.Height));
            for (int Y = 0; Y < Image.Height; ++Y) {
                const auto* Row = reinterpret_cast<const QRgb*>(Loaded.constScanLine(Y));
                // The mask clears the unused top byte: opaque red, 0xFFFF0000, is stored as
                // 0x00FF0000. Pixels go in row by row, so (X, Y) is at Y * Width + X.
                for (int X = 0; X < Image.Width; ++X) Image.Pixels.push_back(Row[X] & 0xFFFFFFu);
            }
            Result = std::move(Image);
            break;
        }
    }
    std::error_code Ignored;
    // The pixels are already copied into Result, and the directory goes after a failed shot too.
    std::filesystem::remove_all(Dir, Ignored);
    return Result;
}

}  // namespace xh
