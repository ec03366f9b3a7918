/*
 * Checks the arguments left to right and stops at the first one that settles the outcome, so "-h
 * bogus" shows the help while "bogus -h" is refused. One option table drives both the parser and
 * the help text, so an entry added there is accepted and documented at once. Parsing is pure: it
 * prints nothing and hands text and exit code back to the caller.
 */
#include "platform/CommandLine.h"

#include <array>
#include <string_view>

namespace {

// One of the options every Qt Widgets program accepts. Qt reads them with one
// dash or two. Value options take the next argument as their value; Qt also
// takes "-style=VALUE" and "-stylesheet=VALUE".
struct TQtOption {
    std::string_view Name;
    std::string_view Value;  // empty for a switch
    bool JoinedValue;        // also written as -name=VALUE
    std::string_view Help;
};

// The array size must match the number of entries. A larger size would add entries with an empty
// name, and a bare "--" would then match one of them instead of being refused.
constexpr std::array<TQtOption, 14> QtOptions{{
    {"platform", "NAME[:OPTIONS]", false, "the window system: xcb, wayland, offscreen..."},
    {"platformpluginpath", "PATH", false, "where to look for window system plugins"},
    {"platformtheme", "NAME", false, "the platform theme"},
    {"plugin", "NAME", false, "an additional input or generic plugin"},
    {"display", "HOST:SCREEN", false, "the X display (xcb only)"},
    {"geometry", "GEOMETRY", false, "the main window's geometry (xcb only)"},
    {"qwindowgeometry", "GEOMETRY", false, "the main window's geometry, WIDTHxHEIGHT+X+Y"},
    {"qwindowtitle", "TITLE", false, "the main window's title"},
    {"qwindowicon", "FILE", false, "the main window's icon"},
    {"style", "STYLE", true, "the widget style, e.g. Fusion"},
    {"stylesheet", "FILE", true, "a style sheet for the widgets"},
    {"session", "ID", false, "restore the session ID"},
    {"reverse", "", false, "lay the widgets out right to left"},
    {"widgetcount", "", false, "report the widgets left at exit"},
}};

// Expects the name without dashes or "=VALUE" and matches it exactly, case included. The result
// points into the constant table, so it stays valid; null means unknown.
const TQtOption* FindQtOption(std::string_view Name) {
    for (const TQtOption& Option : QtOptions)
        if (Option.Name == Name) return &Option;
    return nullptr;
}

TCommandLine Refuse(const std::string& Program, const std::string& Message) {
    return TCommandLine{false, UsageExitCode,
                        Program + ": " + Message + " (try '" + Program + " --help')\n"};
}

}  // namespace

std::string UsageText(const std::string& Program) {
    std::string Text =
        "Usage: " + Program +
        " [QT-OPTION]...\n"
        "Keeps painting random samples in the colours of four quadrilateral regions\n"
        "of its window, on the plain window colour. Two buttons draw the picture, a\n"
        "white rectangle cut by three dividers, and colour the regions:\n"
        "«Старый вариант» by flood fills, «Новый вариант» by outlines. Once\n"
        "«Новый вариант» has been pressed, «Старый вариант» fills the whole window\n"
        "yellow: the outlines leave the pen blue, and the fills stop only at black.\n"
        "\n"
        "Options:\n"
        "  -h, --help      show this help and exit\n"
        "  -v, --version   show the version and exit\n"
        "\n"
        "Qt's standard options (one dash or two):\n";
    for (const TQtOption& Option : QtOptions) {
        // The option in a column 32 wide, its help beside it or, when the
        // option is wider, on the next line.
        std::string Left = "  -";
        Left.append(Option.Name);
        if (!Option.Value.empty()) Left.append(" ").append(Option.Value);
        // A width of exactly 32 also wraps, since the help would otherwise touch the option. "
        // -qwindowgeometry GEOMETRY" is 27 wide and gets 5 spaces of padding.
        if (Left.size() >= 32) {
            Text.append(Left).append("\n");
            Left.clear();
        }
        Left.resize(32, ' ');
        Text.append(Left).append(Option.Help).append("\n");
    }
    // The exit codes are written out here, so a change to UsageExitCode needs the same change in
    // this text.
    Text +=
        "\n"
        "The window system is chosen by -platform or QT_QPA_PLATFORM, the X display by\n"
        "-display or DISPLAY, the Wayland compositor by WAYLAND_DISPLAY.\n"
        "Exit status: 0 when the window is closed, 1 when no display can be opened or\n"
        "the display goes away, or the timer cannot be started, 2 for a command line\n"
        "that cannot be used.\n";
    return Text;
}

TCommandLine ParseCommandLine(int Argc, const char* const* Argv, const std::string& Program,
                              const std::string& Version) {
    for (int I = 1; I < Argc; ++I) {
        const std::string_view Arg = Argv[I];
        if (Arg == "-h" || Arg == "--help") return TCommandLine{false, 0, UsageText(Program)};
        if (Arg == "-v" || Arg == "--version")
            return TCommandLine{false, 0, Program + " " + Version + "\n"};
        // A lone "-" and an empty argument count as unexpected arguments, not as options.
        if (Arg.size() < 2 || Arg[0] != '-')
            return Refuse(Program, "unexpected argument '" + std::string(Arg) + "'");

        // At most two dashes are removed: "---style" leaves "-style", which is not in the table.
        std::string_view Name = Arg.substr(Arg.starts_with("--") ? 2 : 1);
        const std::size_t Equals = Name.find('=');
        const bool Joined = Equals != std::string_view::npos;
        if (Joined) Name = Name.substr(0, Equals);
        const TQtOption* Option = FindQtOption(Name);
        // "-style=Fusion" passes, but "-platform=xcb" and "-reverse=1" are refused because their
        // entries do not allow the joined form.
        if (!Option || (Joined && !Option->JoinedValue))
            return Refuse(Program, "unknown option '" + std::string(Arg) + "'");
        if (Option->Value.empty() || Joined) continue;
        if (I + 1 >= Argc)
            return Refuse(Program, "option '" + std::string(Arg) + "' needs a value");
        // Skipped unchecked, even if it looks like an option: in "-qwindowtitle --help" the second
        // word is the title and no help is shown.
        ++I;  // the value, read by Qt
    }
    // The defaults mean run; an empty command line ends here too.
    return TCommandLine{};
}
