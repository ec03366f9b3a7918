// The GUI application object: start-up checks for the display, a clean exit
// when the window system cannot be started, and the system colour table.
#include <QIcon>
#include <QPalette>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/qt/QtBackend.h"

namespace {

// The platform Qt is asked for, from -platform or QT_QPA_PLATFORM; empty when
// Qt picks its default.
std::string RequestedPlatform(int Argc, char** Argv) {
    for (int I = 1; I + 1 < Argc; ++I) {
        const std::string_view Arg = Argv[I];
        if (Arg == "-platform" || Arg == "--platform") return Argv[I + 1];
    }
    const char* Env = std::getenv("QT_QPA_PLATFORM");
    return Env ? Env : "";
}

// The display the X11 platform connects to, from -display or DISPLAY.
std::string RequestedDisplay(int Argc, char** Argv) {
    for (int I = 1; I + 1 < Argc; ++I) {
        const std::string_view Arg = Argv[I];
        if (Arg == "-display" || Arg == "--display") return Argv[I + 1];
    }
    const char* Env = std::getenv("DISPLAY");
    return Env ? Env : "";
}

// The plugin that a platform request names first: "xcb" for "xcb:opts;vnc".
std::string FirstPlugin(const std::string& Platform) {
    const std::string First = Platform.substr(0, Platform.find(';'));
    return First.substr(0, First.find(':'));
}

bool ConnectsTo(const std::string& Path, bool Abstract) {
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    const std::size_t Offset = Abstract ? 1 : 0;
    if (Path.size() + Offset >= sizeof Address.sun_path) return false;
    std::memcpy(Address.sun_path + Offset, Path.data(), Path.size());
    const int Fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (Fd < 0) return false;
    const socklen_t Length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + Offset +
                                                    Path.size() + (Abstract ? 0 : 1));
    const bool Connected = ::connect(Fd, reinterpret_cast<const sockaddr*>(&Address), Length) == 0;
    ::close(Fd);
    return Connected;
}

// Whether a local X display (":N", ":N.S", "unix:N") accepts connections.
// Displays of any other form are left for Qt to judge.
bool LocalDisplayReachable(const std::string& DisplayName) {
    const std::size_t Colon = DisplayName.rfind(':');
    if (Colon == std::string::npos) return true;
    const std::string Host = DisplayName.substr(0, Colon);
    if (!Host.empty() && Host != "unix") return true;
    std::size_t End = Colon + 1;
    while (End < DisplayName.size() && DisplayName[End] >= '0' && DisplayName[End] <= '9') ++End;
    if (End == Colon + 1) return true;
    const std::string Path = "/tmp/.X11-unix/X" + DisplayName.substr(Colon + 1, End - Colon - 1);
    return ConnectsTo(Path, /*Abstract=*/true) || ConnectsTo(Path, /*Abstract=*/false);
}

// Messages Qt logs while the GUI application object is being constructed.
// They are held back: if the platform cannot start, Qt's own explanation is
// replaced by one line of ours.
struct TStartupMessage {
    QtMsgType Type;
    std::string File, Function, Category;
    int Line;
    QString Text;
};

std::vector<TStartupMessage>* GStartupMessages = nullptr;
std::string GStartupFailure;

void StartupMessageHandler(QtMsgType Type, const QMessageLogContext& Context, const QString& Text) {
    if (Type == QtFatalMsg) {
        std::fprintf(stderr, "quadfill: %s\n", GStartupFailure.c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (!GStartupMessages) return;
    GStartupMessages->push_back(TStartupMessage{
        Type, Context.file ? Context.file : "", Context.function ? Context.function : "",
        Context.category ? Context.category : "", Context.line, Text});
}

std::uint32_t OpaquePixel(const QColor& Color) {
    return 0xFF000000u | (static_cast<std::uint32_t>(Color.rgb()) & 0x00FFFFFFu);
}

}  // namespace

void CheckDisplay(int Argc, char** Argv) {
    std::string Platform = RequestedPlatform(Argc, Argv);
    if (Platform.empty()) {
        // In a Wayland session Qt may choose Wayland; it is left to judge.
        const char* Session = std::getenv("XDG_SESSION_TYPE");
        if (Session && std::string_view(Session) == "wayland") return;
        Platform = "xcb";
    }
    if (FirstPlugin(Platform) != "xcb") return;
    const std::string DisplayName = RequestedDisplay(Argc, Argv);
    if (DisplayName.empty())
        throw EDisplayUnavailable(
            "no display to connect to (DISPLAY is not set): no window can be shown");
    if (!LocalDisplayReachable(DisplayName))
        throw EDisplayUnavailable("cannot open display \"" + DisplayName +
                                  "\": no window can be shown");
}

std::unique_ptr<TQtApplication> StartGui(int& Argc, char** Argv) {
    const std::string Platform = RequestedPlatform(Argc, Argv);
    const std::string Plugin = Platform.empty() ? std::string("xcb") : FirstPlugin(Platform);
    if (Plugin == "xcb")
        GStartupFailure =
            "cannot open display \"" + RequestedDisplay(Argc, Argv) + "\": no window can be shown";
    else
        GStartupFailure =
            "cannot start the window system \"" + Platform + "\": no window can be shown";

    std::vector<TStartupMessage> Messages;
    GStartupMessages = &Messages;
    const QtMessageHandler Previous = qInstallMessageHandler(StartupMessageHandler);
    auto App = std::make_unique<TQtApplication>(Argc, Argv);
    qInstallMessageHandler(Previous);
    GStartupMessages = nullptr;
    for (const TStartupMessage& M : Messages) {
        const QMessageLogContext Context(M.File.c_str(), M.Line, M.Function.c_str(),
                                         M.Category.c_str());
        qt_message_output(M.Type, Context, M.Text);
    }

    // Closing the main form ends the event loop; other windows do not.
    App->setQuitOnLastWindowClosed(false);
    // The desktop matches windows to the installed entry and icon by the
    // program's name.
    App->setDesktopFileName(QCoreApplication::applicationName());
    App->setWindowIcon(QIcon::fromTheme(QCoreApplication::applicationName()));
    UpdateSystemColors(QApplication::palette());
    return App;
}

TQtApplication::TQtApplication(int& Argc, char** Argv) : QApplication(Argc, Argv) {}

bool TQtApplication::event(QEvent* Event) {
    if (Event->type() == QEvent::ApplicationPaletteChange)
        UpdateSystemColors(QApplication::palette());
    return QApplication::event(Event);
}

// The system colour indices the forms' colours refer to, with the palette
// colour each one follows.
void UpdateSystemColors(const QPalette& Palette) {
    struct TEntry {
        int Index;
        QPalette::ColorGroup Group;
        QPalette::ColorRole Role;
    };
    static constexpr TEntry Entries[] = {
        {0, QPalette::Active, QPalette::Button},            // scroll bar
        {1, QPalette::Active, QPalette::Window},            // desktop
        {2, QPalette::Active, QPalette::Highlight},         // active caption
        {3, QPalette::Inactive, QPalette::Window},          // inactive caption
        {4, QPalette::Active, QPalette::Window},            // menu
        {5, QPalette::Active, QPalette::Base},              // window background
        {6, QPalette::Active, QPalette::Shadow},            // window frame
        {7, QPalette::Active, QPalette::WindowText},        // menu text
        {8, QPalette::Active, QPalette::Text},              // window text
        {9, QPalette::Active, QPalette::HighlightedText},   // caption text
        {13, QPalette::Active, QPalette::Highlight},        // selection
        {14, QPalette::Active, QPalette::HighlightedText},  // selected text
        {15, QPalette::Active, QPalette::Button},           // button face
        {16, QPalette::Active, QPalette::Dark},             // button shadow
        {17, QPalette::Disabled, QPalette::Text},           // grey text
        {18, QPalette::Active, QPalette::ButtonText},       // button text
        {20, QPalette::Active, QPalette::Light},            // button highlight
        {21, QPalette::Active, QPalette::Shadow},           // dark shadow
        {22, QPalette::Active, QPalette::Midlight},         // light edge
        {23, QPalette::Active, QPalette::ToolTipText},      // tooltip text
        {24, QPalette::Active, QPalette::ToolTipBase},      // tooltip background
    };
    for (const TEntry& E : Entries)
        SetSystemColor(E.Index, OpaquePixel(Palette.color(E.Group, E.Role)));
}

QFont QFontFor(const TFont& Font) {
    QFont Result(QString::fromUtf8(Font.Name.data(), static_cast<qsizetype>(Font.Name.size())));
    Result.setStyleHint(QFont::SansSerif);
    if (Font.Height < 0)
        Result.setPixelSize(-Font.Height);
    else if (Font.Height > 0)
        Result.setPixelSize(Font.Height);
    return Result;
}

void TApplicationBackend::PresentChanges(bool Now) {
    for (TFormWindow* Window : Windows) Window->CollectDirty(Now);
}
