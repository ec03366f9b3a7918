// The program's own command line: what is answered, what is refused, and what
// is left for Qt.
#include "platform/CommandLine.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs ParseCommandLine on lists of arguments and checks the three fields of its result together.
// Arguments that let the program start must give Run true and an empty Output; a question such as
// --version gives Run false, exit code 0 and the answer; a refusal gives Run false, UsageExitCode
// and one line of text. Parse puts the program name in front as main would receive it, so the
// cases list only what follows it, and Join turns a case back into text for failure messages.
TCommandLine Parse(const std::vector<std::string>& Args) {
    std::vector<const char*> Argv{"quadfill"};
    // The pointers borrow from Args, which outlives the call. No null pointer follows the last
    // one, so the count passed below is the only end the parser is given.
    for (const std::string& A : Args) Argv.push_back(A.c_str());
    return ParseCommandLine(static_cast<int>(Argv.size()), Argv.data(), "quadfill", "1.2.3");
}

std::string Join(const std::vector<std::string>& Args) {
    std::string Out;
    for (const std::string& A : Args) Out += (Out.empty() ? "" : " ") + A;
    return Out;
}

TEST(CommandLineTest, QtOptionsAndNoArgumentsRunTheProgram) {
    // A value that was not consumed with its option would show here: in "-display :1 -reverse" the
    // ":1" would be left over as an unexpected argument.
    const std::vector<std::vector<std::string>> Cases = {
        {},
        {"-platform", "xcb"},
        {"--platform", "wayland"},
        {"-platform", "offscreen:fontengine=freetype"},
        {"-display", ":1", "-reverse"},
        {"-style=Fusion", "--stylesheet=a.qss"},
        {"-style", "Fusion", "-widgetcount"},
        {"-qwindowgeometry", "900x700+10+10", "-qwindowtitle", "x", "-qwindowicon", "i.png"},
        {"-platformpluginpath", "/p", "-platformtheme", "t", "-plugin", "evdevmouse"},
        {"-geometry", "900x700", "-session", "s1"},
        // A value is taken as it stands, even when it looks like an option.
        {"-qwindowtitle", "--help"},
        {"-qwindowtitle", "--no-such-option"},
    };
    for (const std::vector<std::string>& Args : Cases) {
        const TCommandLine C = Parse(Args);
        EXPECT_TRUE(C.Run) << Join(Args) << ": " << C.Output;
        EXPECT_EQ(C.Output, "") << Join(Args);
    }
}

TEST(CommandLineTest, VersionAndHelpAnswerAndExitZero) {
    // The last case fixes the order: --version answers as soon as it is met, so the unknown option
    // after it is not reported.
    for (const std::vector<std::string>& Args : std::vector<std::vector<std::string>>{
             {"--version"}, {"-v"}, {"-platform", "xcb", "--version"}, {"--version", "--bogus"}}) {
        const TCommandLine C = Parse(Args);
        EXPECT_FALSE(C.Run) << Join(Args);
        EXPECT_EQ(C.ExitCode, 0) << Join(Args);
        EXPECT_EQ(C.Output, "quadfill 1.2.3\n") << Join(Args);
    }
    for (const std::vector<std::string>& Args :
         std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"-reverse", "--help"}}) {
        const TCommandLine C = Parse(Args);
        EXPECT_FALSE(C.Run) << Join(Args);
        EXPECT_EQ(C.ExitCode, 0) << Join(Args);
        EXPECT_EQ(C.Output, UsageText("quadfill")) << Join(Args);
    }
}

TEST(CommandLineTest, HelpListsEveryOptionItAcceptsAndFitsATerminal) {
    const std::string Help = UsageText("quadfill");
    // Searching backwards from position 0 can match only at the very start, so the result is 0 or
    // npos.
    EXPECT_EQ(Help.rfind("Usage: quadfill ", 0), 0u);
    // The last three names are environment variables, so the loops further down that try each
    // option leave them out.
    for (const std::string Option :
         {"--help", "--version", "-platform", "-platformpluginpath", "-platformtheme", "-plugin",
          "-display", "-geometry", "-qwindowgeometry", "-qwindowtitle", "-qwindowicon", "-style",
          "-stylesheet", "-session", "-reverse", "-widgetcount", "QT_QPA_PLATFORM", "DISPLAY",
          "WAYLAND_DISPLAY"})
        EXPECT_NE(Help.find(Option), std::string::npos) << Option;
    std::istringstream Lines(Help);
    // 80 columns, one for each character (the button captions are UTF-8):
    // every byte but those that continue a character.
    for (std::string Line; std::getline(Lines, Line);) {
        std::size_t Columns = 0;
        // A two-byte character such as C3 A9 adds one column: C3 masks to C0 and counts, A9 masks
        // to 80 and does not.
        for (const char C : Line) Columns += (static_cast<unsigned char>(C) & 0xC0) != 0x80;
        EXPECT_LE(Columns, 80u) << Line;
    }
    // Every option the help names is accepted.
    for (const std::string Option : {"-reverse", "-widgetcount"})
        EXPECT_TRUE(Parse({Option}).Run) << Option;
    // These take a value and would be refused alone, as "-platform" is in the next test, so each
    // is given one.
    for (const std::string Option :
         {"-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-display", "-geometry",
          "-qwindowgeometry", "-qwindowtitle", "-qwindowicon", "-style", "-stylesheet", "-session"})
        EXPECT_TRUE(Parse({Option, "value"}).Run) << Option;
}

TEST(CommandLineTest, WhatCannotBeUsedIsRefusedInOneLineNamingIt) {
    struct TCase {
        std::vector<std::string> Args;
        std::string Message;
    };
    // Message is only the middle of the line; the program name and the hint are added at the
    // comparison. Options are quoted with the dashes as typed, so "--display" keeps both.
    const TCase Cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--"}, "unknown option '--'"},
        {{"-platform", "xcb", "--verbose"}, "unknown option '--verbose'"},
        // Only -style and -stylesheet are also written with '='.
        {{"-platform=xcb"}, "unknown option '-platform=xcb'"},
        {{"-display=:99"}, "unknown option '-display=:99'"},
        {{"--version=2"}, "unknown option '--version=2'"},
        {{"-platform"}, "option '-platform' needs a value"},
        {{"-reverse", "--display"}, "option '--display' needs a value"},
        {{"file.txt"}, "unexpected argument 'file.txt'"},
        {{"-"}, "unexpected argument '-'"},
        {{"-platform", "xcb", "extra"}, "unexpected argument 'extra'"},
    };
    for (const TCase& Case : Cases) {
        const TCommandLine C = Parse(Case.Args);
        EXPECT_FALSE(C.Run) << Join(Case.Args);
        EXPECT_EQ(C.ExitCode, UsageExitCode) << Join(Case.Args);
        // Checks the constant itself: the line above would still hold if UsageExitCode were 0,
        // which a shell takes as success.
        EXPECT_NE(C.ExitCode, 0);
        EXPECT_EQ(C.Output, "quadfill: " + Case.Message + " (try 'quadfill --help')\n")
            << Join(Case.Args);
    }
}

}  // namespace
