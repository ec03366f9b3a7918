#include "WineHarness.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace xh {

namespace {

// Written first into a directory that Create makes a prefix of: only such a
// directory (or an empty one) is ever emptied by the harness.
constexpr const char* PrefixMarker = "quadfill-prefix";
// The LogPixels value in force when it is not 96.
constexpr const char* DpiFile = "quadfill-prefix-dpi";

std::string ReadWhole(const std::filesystem::path& Path) {
    std::ifstream In(Path, std::ios::binary);
    std::ostringstream Out;
    Out << In.rdbuf();
    return Out.str();
}

std::vector<std::string> PrefixEnvironment(const std::filesystem::path& Dir, TWineArch Arch) {
    std::vector<std::string> Env = WineQuietEnvironment();
    Env.push_back("WINEPREFIX=" + Dir.string());
    Env.push_back("WINEARCH=" + ArchName(Arch));
    // What wine keeps for the desktop it runs on stays in the prefix too.
    Env.push_back("XDG_DATA_HOME=" + (Dir / "xdg-data").string());
    Env.push_back("XDG_CONFIG_HOME=" + (Dir / "xdg-config").string());
    return Env;
}

// Runs a command with no display, waiting at most Timeout; its output goes to
// LogPath. Returns the exit code, or nothing when it did not end.
std::optional<int> RunQuietly(const std::vector<std::string>& Argv,
                              std::vector<std::string> Environment,
                              const std::filesystem::path& LogPath, Millis Timeout) {
    Environment.push_back("DISPLAY");
    Environment.push_back("WAYLAND_DISPLAY");
    TProcess Process(Argv, Environment, LogPath);
    const std::optional<int> Ended = Process.Wait(Timeout);
    if (!Ended || !WIFEXITED(*Ended)) return std::nullopt;
    return WEXITSTATUS(*Ended);
}

// `wine --version`, which names the wine build a prefix was made with.
std::string WineVersion() {
    char Template[] = "/tmp/quadfill-wine-version-XXXXXX";
    const int Fd = mkstemp(Template);
    if (Fd < 0) throw std::runtime_error("cannot make a scratch file");
    close(Fd);
    const std::optional<int> Code =
        RunQuietly({QUADFILL_WINE, "--version"}, WineQuietEnvironment(), Template, Millis(30000));
    std::string Version = ReadWhole(Template);
    std::filesystem::remove(Template);
    if (Code != 0 || Version.empty()) throw std::runtime_error("wine --version failed");
    while (!Version.empty() && (Version.back() == '\n' || Version.back() == '\r'))
        Version.pop_back();
    return Version;
}

std::string StampText(TWineArch Arch) {
    return WineVersion() + "\n" + ArchName(Arch) + "\n";
}

// The registry settings of a fresh prefix, in the form `wine regedit` imports:
// wine's frame made that of Windows 10 at 96 DPI (a border of 8 pixels, a
// caption of 23 + 8: WindowMetrics in twips, negative), 96 DPI, and no crash
// dialog for a program that fails (winedbg would wait for a click).
constexpr const char* RegistrySettings =
    "REGEDIT4\n"
    "\n"
    "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"
    "\"LogPixels\"=dword:00000060\n"
    "\n"
    "[HKEY_CURRENT_USER\\Control Panel\\Desktop\\WindowMetrics]\n"
    "\"BorderWidth\"=\"-75\"\n"
    "\"CaptionHeight\"=\"-330\"\n"
    "\n"
    "[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]\n"
    "\"ShowCrashDialog\"=dword:00000000\n";

void ServerCommand(const std::filesystem::path& Dir, TWineArch Arch, const char* Option) {
    RunQuietly({QUADFILL_WINESERVER, Option}, PrefixEnvironment(Dir, Arch), "/dev/null",
               Millis(30000));
}

bool MadeByTheHarness(const std::filesystem::path& Dir) {
    return std::filesystem::exists(Dir / PrefixMarker);
}

}  // namespace

std::string ArchName(TWineArch Arch) {
    return Arch == TWineArch::Win32 ? "win32" : "win64";
}

std::vector<std::string> WineQuietEnvironment() {
    return {"WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d"};
}

// ---- TWinePrefix ----

void TWinePrefix::Create(const std::filesystem::path& Dir, TWineArch Arch) {
    Remove(Dir);
    std::filesystem::create_directories(Dir);
    std::ofstream(Dir / PrefixMarker) << "made by the wine test harness\n";
    const std::filesystem::path Log = Dir / "quadfill-prefix.log";
    const std::vector<std::string> Env = PrefixEnvironment(Dir, Arch);

    if (RunQuietly({QUADFILL_WINEBOOT, "-i"}, Env, Log, Millis(180000)) != 0)
        throw std::runtime_error("wineboot -i failed in " + Dir.string() + ":\n" + ReadWhole(Log));
    ServerCommand(Dir, Arch, "-w");

    const std::filesystem::path Settings = Dir / "quadfill-settings.reg";
    std::ofstream(Settings) << RegistrySettings;
    if (RunQuietly({QUADFILL_WINE, "regedit", "/S", Settings.string()}, Env, Log, Millis(60000)) !=
        0)
        throw std::runtime_error("importing the registry settings failed:\n" + ReadWhole(Log));
    ServerCommand(Dir, Arch, "-w");

    std::ofstream(Dir / WinePrefixStamp) << StampText(Arch);
}

void TWinePrefix::Remove(const std::filesystem::path& Dir) {
    if (!std::filesystem::exists(Dir)) return;
    if (!std::filesystem::is_empty(Dir) && !MadeByTheHarness(Dir))
        throw std::runtime_error(Dir.string() +
                                 " is not a prefix of the wine harness; not removing it");
    ServerCommand(Dir, TWineArch::Win64, "-k");
    ServerCommand(Dir, TWineArch::Win64, "-w");
    std::filesystem::remove_all(Dir);
}

TWinePrefix::TWinePrefix(const std::filesystem::path& Dir, TWineArch Arch)
    : FDir(Dir), FArch(Arch) {
    const std::filesystem::path Stamp = Dir / WinePrefixStamp;
    if (!std::filesystem::exists(Stamp))
        throw std::runtime_error("the wine prefix " + Dir.string() +
                                 " is incomplete (no stamp): it is not used");
    if (ReadWhole(Stamp) != StampText(Arch))
        throw std::runtime_error("the wine prefix " + Dir.string() + " was made for\n" +
                                 ReadWhole(Stamp) + "not for\n" + StampText(Arch) +
                                 "it is not used");
    // The DPI an earlier test of the run left in force.
    const std::string Dpi = ReadWhole(Dir / DpiFile);
    if (!Dpi.empty()) FDpi = std::stoi(Dpi);
}

TWinePrefix& TWinePrefix::Shared(TWineArch Arch) {
    // Made at most once per architecture and process; a private one is
    // removed when the process ends.
    struct TPrivate {
        std::filesystem::path Dir;
        ~TPrivate() {
            if (Dir.empty()) return;
            try {
                TWinePrefix::Remove(Dir);
                std::filesystem::remove(Dir.parent_path());
            } catch (...) {
            }
        }
    };
    static std::mutex Lock;
    static std::unique_ptr<TWinePrefix> Prefixes[2];
    static TPrivate Private[2];
    const std::lock_guard<std::mutex> Guard(Lock);
    const int Index = Arch == TWineArch::Win32 ? 0 : 1;
    if (!Prefixes[Index]) {
        const std::string Variable =
            std::string("QUADFILL_WINEPREFIX_") + (Arch == TWineArch::Win32 ? "WIN32" : "WIN64");
        const char* Given = std::getenv(Variable.c_str());
        std::filesystem::path Dir;
        if (Given && *Given) {
            Dir = Given;
        } else {
            std::string Template =
                (std::filesystem::temp_directory_path() / "quadfill-wine-XXXXXX").string();
            if (mkdtemp(Template.data()) == nullptr)
                throw std::runtime_error("cannot make a scratch directory");
            Dir = std::filesystem::path(Template) / ArchName(Arch);
            Private[Index].Dir = Dir;
            Create(Dir, Arch);
        }
        Prefixes[Index] = std::make_unique<TWinePrefix>(Dir, Arch);
    }
    return *Prefixes[Index];
}

std::vector<std::string> TWinePrefix::Environment() const {
    return PrefixEnvironment(FDir, FArch);
}

std::optional<int> TWinePrefix::RunWithoutDisplay(const std::vector<std::string>& Args,
                                                  const std::filesystem::path& LogPath,
                                                  Millis Timeout) {
    std::vector<std::string> Argv{QUADFILL_WINE};
    Argv.insert(Argv.end(), Args.begin(), Args.end());
    const std::optional<int> Code = RunQuietly(Argv, Environment(), LogPath, Timeout);
    ServerCommand(FDir, FArch, "-w");
    return Code;
}

void TWinePrefix::SetDpi(int Dpi) {
    if (Dpi == FDpi) return;
    StopServer();
    const std::optional<int> Code =
        RunWithoutDisplay({"reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t",
                           "REG_DWORD", "/d", std::to_string(Dpi), "/f"},
                          FDir / "quadfill-dpi.log", Millis(60000));
    if (Code != 0)
        throw std::runtime_error("setting LogPixels failed:\n" +
                                 ReadWhole(FDir / "quadfill-dpi.log"));
    FDpi = Dpi;
    std::ofstream(FDir / DpiFile) << Dpi << "\n";
}

void TWinePrefix::SetUserValue(const std::string& Key, const std::string& Name,
                               const std::string& Type, const std::string& Data) {
    StopServer();
    const std::optional<int> Code =
        RunWithoutDisplay({"reg", "add", "HKCU\\" + Key, "/v", Name, "/t", Type, "/d", Data, "/f"},
                          FDir / "quadfill-reg.log", Millis(60000));
    if (Code != 0)
        throw std::runtime_error("setting " + Key + "\\" + Name + " failed:\n" +
                                 ReadWhole(FDir / "quadfill-reg.log"));
}

void TWinePrefix::StopServer() {
    ServerCommand(FDir, FArch, "-k");
    ServerCommand(FDir, FArch, "-w");
}

// ---- TWineSession ----

// The screen grows with the DPI, so that a window scaled with it fits.
TWineSession::TWineSession(TWinePrefix& Prefix, int Dpi, int ScreenDpi)
    : TWineSession(Prefix, Dpi, 1600 * (ScreenDpi > 0 ? ScreenDpi : Dpi) / 96,
                   1200 * (ScreenDpi > 0 ? ScreenDpi : Dpi) / 96) {}

TWineSession::TWineSession(TWinePrefix& Prefix, int Dpi, int ScreenWidth, int ScreenHeight)
    : FPrefix(Prefix) {
    // Whatever an earlier session left running ends first: wine's desktop
    // process takes the display of the server it was started for.
    FPrefix.StopServer();
    FPrefix.SetDpi(Dpi);
    FServer = std::make_unique<TXServer>(ScreenWidth, ScreenHeight);

    // Without these three lines twm places a new window by hand: it grabs the
    // server and waits for a click, and a wine window never maps. Its default
    // fonts need the C locale.
    const std::filesystem::path Rc = FServer->ScratchDir() / "twmrc";
    std::ofstream(Rc) << "NoGrabServer\nUsePPosition \"on\"\nRandomPlacement\n";
    FWm = FServer->Spawn({QUADFILL_TWM, "-f", Rc.string()}, {"LC_ALL=C"}, "twm.log");
    if (!PollUntil([this] { return WindowManagerRunning(Dpy()); }, Millis(10000)))
        throw std::runtime_error("twm did not start:\n" + FWm->Output());
}

TWineSession::~TWineSession() {
    // The programs first, with the wine server and its helper processes, then
    // the window manager and the X server.
    FPrefix.StopServer();
    FWm.reset();
    FServer.reset();
}

std::unique_ptr<TProcess> TWineSession::Start(const std::filesystem::path& Program,
                                              const std::vector<std::string>& Args,
                                              const std::string& LogName,
                                              const std::vector<std::string>& Environment) {
    std::vector<std::string> Argv{QUADFILL_WINE, Program.string()};
    Argv.insert(Argv.end(), Args.begin(), Args.end());
    std::vector<std::string> Env = FPrefix.Environment();
    Env.insert(Env.end(), Environment.begin(), Environment.end());
    return FServer->Spawn(Argv, Env, LogName);
}

std::string TWineSession::WindowManagerLog() const {
    return FWm ? FWm->Output() : std::string();
}

}  // namespace xh
