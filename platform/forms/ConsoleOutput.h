// Where the program's answers on the command line go (--version, --help, a
// refused option), given before any window system is touched. One
// implementation per system, in the console library linked into the program
// (quadfill_console): the standard streams (StandardConsoleOutput.cpp), or on
// Windows a file or pipe, else the console the program was started from, else
// a message box (platform/win32/Win32ConsoleOutput.cpp).
#pragma once

#include <memory>
#include <string>

class TConsoleOutput {
public:
    virtual ~TConsoleOutput() = default;
    // Shows Text where the user who started the program sees it; Error for
    // an answer that refuses (standard error rather than standard output).
    virtual void Show(const std::string& Text, bool Error) = 0;
};

// The console output of the system this program is built for.
std::unique_ptr<TConsoleOutput> CreateConsoleOutput();
