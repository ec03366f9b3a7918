// The program's own command line, read before any window system is touched:
// --version and --help are answered here, and anything that is neither one of
// them nor one of Qt's standard options is refused here, so that a mistyped
// option never opens a window. Qt's options are left in place for Qt to read.
#pragma once

#include <string>

// What the command line asks for. When Run is false the program prints Output
// (to stdout when ExitCode is 0, to stderr otherwise) and exits with ExitCode.
struct TCommandLine {
    bool Run = true;
    int ExitCode = 0;
    std::string Output;
};

// The exit code for a command line that cannot be used.
constexpr int UsageExitCode = 2;

// Reads Argv[1..Argc-1]. Program is the name shown in messages, Version the
// version printed by --version.
TCommandLine ParseCommandLine(int Argc, const char* const* Argv, const std::string& Program,
                              const std::string& Version);

// The text printed by --help.
std::string UsageText(const std::string& Program);
