// Windows programs under wine, driven from a test through the X harness: a
// wine prefix made afresh with fixed window metrics, and a session of one
// private Xvfb server with twm as the window manager, in which programs of
// that prefix run and are found, captured and driven like any X client.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "XHarness.h"

namespace xh {

// A 32-bit prefix (WINEARCH=win32) runs only 32-bit programs, as 32-bit
// Windows does; a 64-bit one runs both.
enum class TWineArch { Win32, Win64 };

std::string ArchName(TWineArch Arch);  // "win32" or "win64"

// The settings every wine process of the harness starts with: no debug
// output, no offers to install wine's .NET or HTML engines, and no menu
// entries of the desktop this runs on made for the prefix's Start menu.
std::vector<std::string> WineQuietEnvironment();

// The file that `wine --version` and the architecture are written to once a
// prefix is complete; a prefix without it, or with another version in it, is
// never used.
inline constexpr const char* WinePrefixStamp = "quadfill-prefix-ready";

// A wine prefix in a directory of its own. Making one takes some seconds
// (wineboot); a prefix is then shared by the tests of one run, one test at a
// time (the run makes it first and removes it last: see
// tests/tools/WinePrefixTool.cpp).
class TWinePrefix {
public:
    // Makes a fresh prefix in Dir, removing what an earlier run left there
    // (only a directory this harness made, or an empty one): wineboot, then
    // the frame metrics of Windows 10 at 96 DPI (8 pixels left, right and
    // bottom, 31 at the top) and 96 DPI itself, then the stamp. Throws
    // std::runtime_error when any step fails.
    static void Create(const std::filesystem::path& Dir, TWineArch Arch);
    // Removes a prefix made by Create, after ending its wine server.
    static void Remove(const std::filesystem::path& Dir);

    // Opens a prefix made by Create; throws when it is incomplete, of another
    // architecture or made by another wine version.
    TWinePrefix(const std::filesystem::path& Dir, TWineArch Arch);

    // The prefix of Arch for this run: the directory the environment
    // variable QUADFILL_WINEPREFIX_WIN32 (or _WIN64) names, as CTest sets it,
    // or else one made now in a scratch directory and removed at exit.
    static TWinePrefix& Shared(TWineArch Arch);

    const std::filesystem::path& Dir() const { return FDir; }
    TWineArch Arch() const { return FArch; }
    // WINEPREFIX, WINEARCH and the quiet settings.
    std::vector<std::string> Environment() const;

    // Runs `wine Args...` with no display and waits (at most Timeout) for it
    // and for the prefix's wine server to end. Returns its exit code, or
    // nothing when it did not end. Output goes to LogPath.
    std::optional<int> RunWithoutDisplay(const std::vector<std::string>& Args,
                                         const std::filesystem::path& LogPath, Millis Timeout);
    // HKCU\Control Panel\Desktop\LogPixels, read when wine's server starts.
    void SetDpi(int Dpi);
    int Dpi() const { return FDpi; }
    // Sets a value of the prefix's user registry (HKCU\\Key), as `reg add`
    // takes it: Type REG_SZ, REG_DWORD, REG_BINARY (Data in hexadecimal) and
    // so on. The prefix's wine server is ended first, so that the next
    // program reads it. Throws std::runtime_error when that fails.
    void SetUserValue(const std::string& Key, const std::string& Name, const std::string& Type,
                      const std::string& Data);
    // Ends every wine process of the prefix and its server, and waits for them.
    void StopServer();

private:
    std::filesystem::path FDir;
    TWineArch FArch;
    int FDpi = 96;
};

// One private Xvfb server with twm, and programs of one prefix on it, at a
// DPI of the prefix's (LogPixels); the screen is 1600 by 1200 pixels at 96
// DPI and grows in proportion, unless given. The
// prefix's wine server is started afresh for the session, so that wine's
// desktop process belongs to this display, and ended with it.
class TWineSession {
public:
    // ScreenDpi, when given, sizes the screen for that DPI instead.
    explicit TWineSession(TWinePrefix& Prefix, int Dpi = 96, int ScreenDpi = 0);
    // A screen of ScreenWidth by ScreenHeight pixels.
    TWineSession(TWinePrefix& Prefix, int Dpi, int ScreenWidth, int ScreenHeight);
    ~TWineSession();
    TWineSession(const TWineSession&) = delete;
    TWineSession& operator=(const TWineSession&) = delete;

    TXServer& Server() { return *FServer; }
    Display* Dpy() const { return FServer->Connection(); }
    TWinePrefix& Prefix() { return FPrefix; }

    // Starts `wine Program Args...` on this display. Wine keeps the program's
    // process id and ends with its exit code.
    std::unique_ptr<TProcess> Start(const std::filesystem::path& Program,
                                    const std::vector<std::string>& Args,
                                    const std::string& LogName,
                                    const std::vector<std::string>& Environment = {});

    // The window manager's log, for failure reports.
    std::string WindowManagerLog() const;

private:
    TWinePrefix& FPrefix;
    std::unique_ptr<TXServer> FServer;
    std::unique_ptr<TProcess> FWm;
};

}  // namespace xh
