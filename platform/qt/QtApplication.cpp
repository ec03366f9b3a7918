// The GUI application object: a clean exit when no window system can be
// started, and the system colours.
#include <QIcon>
#include <QPalette>

#include <cstdlib>
#include <string>

#include "platform/qt/QtAccessibility.h"
#include "platform/qt/QtBackend.h"
#include "platform/qt/QtDisplay.h"

namespace {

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
TApplicationInput* GStartupInput = nullptr;

void StartupMessageHandler(QtMsgType Type, const QMessageLogContext& Context, const QString& Text) {
    if (Type == QtFatalMsg) GStartupInput->InputDisplayLost(GStartupFailure);
    if (!GStartupMessages) return;
    GStartupMessages->push_back(TStartupMessage{
        Type, Context.file ? Context.file : "", Context.function ? Context.function : "",
        Context.category ? Context.category : "", Context.line, Text});
}

std::uint32_t OpaquePixel(const QColor& Color) {
    return 0xFF000000u | (static_cast<std::uint32_t>(Color.rgb()) & 0x00FFFFFFu);
}

}  // namespace

std::unique_ptr<TQtApplication> StartGui(int& Argc, char** Argv, TApplicationInput& Input) {
    // Read before Qt takes its options out of Argv.
    const TDisplayRequest Displays = ReadDisplayRequest(Argc, Argv);
    GStartupFailure = "cannot open a display (" + Displays.Tried() + "): no window can be shown";

    std::vector<TStartupMessage> Messages;
    GStartupMessages = &Messages;
    GStartupInput = &Input;
    const QtMessageHandler Previous = qInstallMessageHandler(StartupMessageHandler);
    auto App = std::make_unique<TQtApplication>(Argc, Argv, Input);
    qInstallMessageHandler(Previous);
    GStartupMessages = nullptr;
    for (const TStartupMessage& M : Messages) {
        const QMessageLogContext Context(M.File.c_str(), M.Line, M.Function.c_str(),
                                         M.Category.c_str());
        qt_message_output(M.Type, Context, M.Text);
    }
    // A display that goes away later is reported by one line of ours too.
    WatchDisplayConnection(Displays, Input);
    InstallFormAccessibility();

    // Closing the main form ends the event loop; other windows do not.
    App->setQuitOnLastWindowClosed(false);
    // The desktop matches windows to the installed entry and icon by the
    // program's name.
    App->setDesktopFileName(QCoreApplication::applicationName());
    App->setWindowIcon(QIcon::fromTheme(QCoreApplication::applicationName()));
    ReportSystemColors(QApplication::palette(), Input);
    return App;
}

TQtApplication::TQtApplication(int& Argc, char** Argv, TApplicationInput& Input)
    : QApplication(Argc, Argv), FInput(Input) {}

bool TQtApplication::notify(QObject* Receiver, QEvent* Event) {
    try {
        return QApplication::notify(Receiver, Event);
    } catch (...) {
        FInput.InputFailure(std::current_exception());
        return true;
    }
}

bool TQtApplication::event(QEvent* Event) {
    if (Event->type() == QEvent::ApplicationPaletteChange)
        ReportSystemColors(QApplication::palette(), FInput);
    return QApplication::event(Event);
}

// The system colour indices the forms' colours refer to, with the palette
// colour each one follows.
void ReportSystemColors(const QPalette& Palette, TApplicationInput& Input) {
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
        Input.InputSystemColor(E.Index, OpaquePixel(Palette.color(E.Group, E.Role)));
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
