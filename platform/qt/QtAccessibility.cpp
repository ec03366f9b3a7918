// Accessibility of the form windows. Qt describes a plain top-level QWidget
// as a client area (a "filler" on AT-SPI), which a screen reader does not
// announce as a window. A form window is the program's window, so it is
// described as one: role Window (a "frame" on AT-SPI), named by its title,
// active while it is the active window. Its children stay Qt's own: the
// buttons, each a push button named by its caption and focused while it has
// the focus.
#include "platform/qt/QtAccessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace {

// Qt asks the factories for each class of an object's class chain, the most
// derived first, and the one installed last first; what the first answer
// gives is kept for the object's life. The answer is decided by the class
// name rather than by a cast, as the first question may come while the
// widget is still being constructed. Classes of their own (a message box, a
// button) keep Qt's descriptions, which answer before the chain reaches
// QWidget.
QAccessibleInterface* PlainWindowInterface(const QString& ClassName, QObject* Object) {
    if (ClassName != QLatin1String("QWidget") || !Object || !Object->isWidgetType()) return nullptr;
    auto* Widget = static_cast<QWidget*>(Object);
    if (!Widget->isWindow()) return nullptr;
    return new QAccessibleWidget(Widget, QAccessible::Window);
}

}  // namespace

void InstallFormAccessibility() {
    static bool Installed = false;
    if (Installed) return;
    Installed = true;
    QAccessible::installFactory(PlainWindowInterface);
}
