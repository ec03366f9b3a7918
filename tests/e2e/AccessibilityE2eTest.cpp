// The real quadfill program on a private X server, seen as a screen reader
// sees it: through AT-SPI. The test starts a private session bus, on which
// the accessibility bus is started as on a desktop, turns accessibility on
// as a desktop does when an assistive technology is enabled, and reads the
// program's accessible tree from the registry of the accessibility bus. It
// must show the window as a frame named "Form1" owning the two push buttons,
// named by their captions, the focused one marked focused.
//
// Qt first: Xlib's macros (Status, Bool) would break its headers.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "XHarness.h"

namespace {

using xh::Millis;

// Where a desktop's session bus finds the service that starts the
// accessibility bus.
const std::filesystem::path BusService = "/usr/share/dbus-1/services/org.a11y.Bus.service";

// AT-SPI's states, as bit numbers in the set GetState returns.
constexpr int StateActive = 1, StateFocused = 12;

// One accessible object: its D-Bus address and what AT-SPI says of it.
struct TAccessible {
    QString Service, Path;
    QString Role, Name;
    std::uint64_t States = 0;
    std::vector<TAccessible> Children;
    QString ParentPath;

    bool Has(int State) const { return (States >> State) & 1u; }
};

std::string Describe(const TAccessible& A, int Depth = 0) {
    std::string Text = std::string(static_cast<std::size_t>(Depth) * 2, ' ') +
                       A.Role.toStdString() + " \"" + A.Name.toStdString() + "\"";
    if (A.Has(StateActive)) Text += " active";
    if (A.Has(StateFocused)) Text += " focused";
    Text += "\n";
    for (const TAccessible& Child : A.Children) Text += Describe(Child, Depth + 1);
    return Text;
}

// A (service, object path) pair as AT-SPI passes references.
std::pair<QString, QString> Reference(const QDBusArgument& Argument) {
    QString Service;
    QDBusObjectPath Path;
    Argument.beginStructure();
    Argument >> Service >> Path;
    Argument.endStructure();
    return {Service, Path.path()};
}

class TAtSpiReader {
public:
    explicit TAtSpiReader(const QDBusConnection& Bus) : FBus(Bus) {}

    // The accessible tree below the registry's desktop, or nothing when some
    // part of it could not be read (an object may go while it is read).
    std::optional<TAccessible> Desktop() {
        return Read("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root", 0);
    }

private:
    std::optional<QDBusMessage> Call(const QString& Service, const QString& Path,
                                     const QString& Interface, const QString& Method,
                                     const QList<QVariant>& Arguments = {}) {
        QDBusMessage Message = QDBusMessage::createMethodCall(Service, Path, Interface, Method);
        Message.setArguments(Arguments);
        const QDBusMessage Reply = FBus.call(Message, QDBus::Block, 5000);
        if (Reply.type() != QDBusMessage::ReplyMessage || Reply.arguments().isEmpty())
            return std::nullopt;
        return Reply;
    }

    std::optional<QVariant> Property(const QString& Service, const QString& Path,
                                     const QString& Name) {
        const std::optional<QDBusMessage> Reply =
            Call(Service, Path, "org.freedesktop.DBus.Properties", "Get",
                 {QStringLiteral("org.a11y.atspi.Accessible"), Name});
        if (!Reply) return std::nullopt;
        return Reply->arguments().first().value<QDBusVariant>().variant();
    }

    std::optional<TAccessible> Read(const QString& Service, const QString& Path, int Depth) {
        const QString Accessible = QStringLiteral("org.a11y.atspi.Accessible");
        TAccessible A{Service, Path, {}, {}, 0, {}, {}};
        const std::optional<QDBusMessage> Role = Call(Service, Path, Accessible, "GetRoleName");
        const std::optional<QVariant> Name = Property(Service, Path, "Name");
        const std::optional<QDBusMessage> State = Call(Service, Path, Accessible, "GetState");
        const std::optional<QDBusMessage> Children = Call(Service, Path, Accessible, "GetChildren");
        if (!Role || !Name || !State || !Children) return std::nullopt;
        A.Role = Role->arguments().first().toString();
        A.Name = Name->toString();
        const QDBusArgument Bits = State->arguments().first().value<QDBusArgument>();
        Bits.beginArray();
        for (int Word = 0; !Bits.atEnd(); ++Word) {
            std::uint32_t Value = 0;
            Bits >> Value;
            if (Word < 2) A.States |= static_cast<std::uint64_t>(Value) << (32 * Word);
        }
        Bits.endArray();
        if (Depth > 0) {
            const std::optional<QVariant> Parent = Property(Service, Path, "Parent");
            if (!Parent) return std::nullopt;
            A.ParentPath = Reference(Parent->value<QDBusArgument>()).second;
        }
        // The registry's desktop lists every application; below it, the
        // program's own objects, at most three levels deep.
        if (Depth >= 3) return A;
        const QDBusArgument List = Children->arguments().first().value<QDBusArgument>();
        std::vector<std::pair<QString, QString>> References;
        List.beginArray();
        while (!List.atEnd()) References.push_back(Reference(List));
        List.endArray();
        for (const auto& [ChildService, ChildPath] : References) {
            std::optional<TAccessible> Child = Read(ChildService, ChildPath, Depth + 1);
            if (!Child) return std::nullopt;
            A.Children.push_back(std::move(*Child));
        }
        return A;
    }

    QDBusConnection FBus;
};

// What is wrong with the program's part of the tree, or nothing. Focused is
// the index of the button that should have the focus.
std::optional<std::string> Mismatch(const TAccessible& Desktop, int Focused) {
    const TAccessible* App = nullptr;
    for (const TAccessible& Child : Desktop.Children)
        if (Child.Name == QStringLiteral("quadfill")) App = &Child;
    if (!App) return "no application named quadfill";
    if (App->Role != QStringLiteral("application")) return "quadfill is not an application";
    if (App->Children.size() != 1) return "quadfill has not exactly one window";
    const TAccessible& Frame = App->Children.front();
    if (Frame.Role != QStringLiteral("frame")) return "the window is not a frame";
    if (Frame.Name != QStringLiteral("Form1")) return "the window is not named Form1";
    if (Frame.ParentPath != App->Path) return "the window's parent is not the application";
    if (!Frame.Has(StateActive)) return "the window is not active";
    const QString Captions[] = {QStringLiteral("Старый вариант"), QStringLiteral("Новый вариант")};
    if (Frame.Children.size() != 2) return "the window has not exactly two children";
    for (int I = 0; I < 2; ++I) {
        const TAccessible& Button = Frame.Children[static_cast<std::size_t>(I)];
        const std::string Which = "child " + std::to_string(I);
        if (Button.Role != QStringLiteral("push button")) return Which + " is not a push button";
        if (Button.Name != Captions[I]) return Which + " is not named by its caption";
        if (Button.ParentPath != Frame.Path) return Which + "'s parent is not the window";
        if (Button.Has(StateFocused) != (I == Focused))
            return Which + (I == Focused ? " is not focused" : " is focused");
    }
    return std::nullopt;
}

class AccessibilityE2eTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(QUADFILL_DBUS_DAEMON) || !std::filesystem::exists(BusService))
            GTEST_SKIP() << "the accessibility test needs dbus-daemon and at-spi2-core";
        Server = std::make_unique<xh::TXServer>();
        const std::filesystem::path Runtime = Server->ScratchDir() / "runtime";
        std::filesystem::create_directory(Runtime);
        chmod(Runtime.c_str(), 0700);

        // The session bus, and what it starts, get the private server and
        // runtime directory (the accessibility bus's socket goes there), and
        // settings of their own: switching accessibility on is kept in
        // memory, not written to the user's settings.
        const std::filesystem::path Socket = Server->ScratchDir() / "session-bus";
        SessionAddress = "unix:path=" + Socket.string();
        Bus = Server->Spawn(
            {QUADFILL_DBUS_DAEMON, "--session", "--nofork", "--address=" + SessionAddress},
            {"XDG_RUNTIME_DIR=" + Runtime.string(), "DBUS_SESSION_BUS_ADDRESS",
             "GSETTINGS_BACKEND=memory",
             "XDG_CONFIG_HOME=" + (Server->ScratchDir() / "config").string(),
             "XDG_CACHE_HOME=" + (Server->ScratchDir() / "cache").string()},
            "session-bus.log");
        ASSERT_TRUE(xh::PollUntil([&] { return std::filesystem::exists(Socket); }, Millis(10000)))
            << "the session bus did not start:\n"
            << Bus->Output();
        QDBusConnection Session = QDBusConnection::connectToBus(
            QString::fromStdString(SessionAddress), QStringLiteral("quadfill-session"));
        ASSERT_TRUE(Session.isConnected()) << Session.lastError().message().toStdString();

        // Asking for its address starts the accessibility bus; accessibility
        // is then switched on as a desktop does.
        QDBusMessage Ask = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus",
                                                          "org.a11y.Bus", "GetAddress");
        const QDBusMessage Address = Session.call(Ask, QDBus::Block, 20000);
        ASSERT_EQ(Address.type(), QDBusMessage::ReplyMessage)
            << "no accessibility bus: " << Address.errorMessage().toStdString();
        QDBusMessage Enable = QDBusMessage::createMethodCall(
            "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set");
        Enable.setArguments({QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"),
                             QVariant::fromValue(QDBusVariant(true))});
        const QDBusMessage Enabled = Session.call(Enable, QDBus::Block, 5000);
        ASSERT_EQ(Enabled.type(), QDBusMessage::ReplyMessage)
            << Enabled.errorMessage().toStdString();
        A11y = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
            Address.arguments().first().toString(), QStringLiteral("quadfill-a11y")));
        ASSERT_TRUE(A11y->isConnected()) << A11y->lastError().message().toStdString();

        const char* Lsan = std::getenv("LSAN_OPTIONS");
        App =
            Server->Spawn({QUADFILL_BINARY},
                          {"QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=" + Runtime.string(),
                           "DBUS_SESSION_BUS_ADDRESS=" + SessionAddress, "WAYLAND_DISPLAY",
                           "QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "QT_ACCESSIBILITY",
                           std::string("LSAN_OPTIONS=") + (Lsan ? std::string(Lsan) + ":" : "") +
                               "suppressions=" QUADFILL_LSAN_SUPPRESSIONS ":print_suppressions=0"},
                          "quadfill.log");
        Form = xh::FindWindowByName(Server->Connection(), "Form1", Millis(20000));
        ASSERT_NE(Form, static_cast<Window>(None)) << "no window titled Form1 appeared";
    }

    void TearDown() override {
        if (HasFailure() && App) std::cout << "quadfill's output:\n" << App->Output() << "\n";
        if (HasFailure() && Bus)
            std::cout << "the session bus's output:\n" << Bus->Output() << "\n";
        App.reset();
        A11y.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("quadfill-a11y"));
        QDBusConnection::disconnectFromBus(QStringLiteral("quadfill-session"));
        // The accessibility bus and its registry end with the session bus.
        Bus.reset();
        Server.reset();
    }

    // Reads the tree until it is as expected (Focused: the index of the
    // focused button) or 20 s have passed; the last tree and what was wrong
    // with it when it never was.
    std::optional<std::string> AwaitTree(int Focused) {
        TAtSpiReader Reader(*A11y);
        std::string Last = "(no tree could be read)", Wrong;
        const bool Right = xh::PollUntil(
            [&] {
                const std::optional<TAccessible> Desktop = Reader.Desktop();
                if (!Desktop) return false;
                Last = Describe(*Desktop);
                const std::optional<std::string> Problem = Mismatch(*Desktop, Focused);
                Wrong = Problem.value_or("");
                return !Problem;
            },
            Millis(20000));
        if (Right) return std::nullopt;
        return Wrong + "; the tree:\n" + Last;
    }

    std::unique_ptr<xh::TXServer> Server;
    std::unique_ptr<xh::TProcess> Bus;
    std::string SessionAddress;
    std::unique_ptr<QDBusConnection> A11y;
    std::unique_ptr<xh::TProcess> App;
    Window Form = None;
};

// «Старый вариант» has the focus at start, Tab moves it to «Новый вариант»;
// the tree says so each time. Closing the window still ends the program with
// exit code 0.
TEST_F(AccessibilityE2eTest, TheWindowIsAFrameNamedForm1OwningTheTwoButtons) {
    // With no window manager, the window gets the input focus from the test.
    ASSERT_TRUE(Server->Xdotool({"windowfocus", "--sync", std::to_string(Form)}));
    std::optional<std::string> Problem = AwaitTree(0);
    EXPECT_FALSE(Problem.has_value()) << *Problem;

    ASSERT_TRUE(Server->Xdotool({"windowfocus", "--sync", std::to_string(Form), "key", "Tab"}));
    Problem = AwaitTree(1);
    EXPECT_FALSE(Problem.has_value()) << *Problem;

    xh::SendDeleteWindow(Server->Connection(), Form);
    const std::optional<int> WaitStatus = App->Wait(Millis(15000));
    ASSERT_TRUE(WaitStatus.has_value()) << "quadfill still runs 15 s after WM_DELETE_WINDOW";
    EXPECT_EQ(xh::DescribeStatus(*WaitStatus), "exit code 0");
}

}  // namespace

// QtDBus wants an application object.
int main(int argc, char** argv) {
    QCoreApplication Application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
