// What assistive technologies are told about a form, through Qt's
// accessibility interfaces: its window is a window named by its caption, and
// its children are its buttons, each a button named by its caption and
// focused while it has the focus.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <memory>

#include "QtWidgets.h"
#include "RunLoop.h"
#include "tests/support/TestForm.h"

namespace {

class FormAccessibility : public ::testing::Test {
protected:
    void SetUp() override {
        Application->CreateForm(TestForm);
        Window = FormWidget(*TestForm);
        ASSERT_NE(Window, nullptr);
        Interface = QAccessible::queryAccessibleInterface(Window);
        ASSERT_NE(Interface, nullptr);
    }
    void TearDown() override {
        delete TestForm;
        TestForm = nullptr;
    }

    QWidget* Window = nullptr;
    QAccessibleInterface* Interface = nullptr;
};

TEST_F(FormAccessibility, TheWindowIsAWindowNamedByTheCaptionOwningTheTwoButtons) {
    EXPECT_EQ(Interface->role(), QAccessible::Window);
    EXPECT_EQ(Interface->text(QAccessible::Name), QStringLiteral("Test form"));
    ASSERT_EQ(Interface->childCount(), 2);
    const QString Captions[] = {QStringLiteral("Старый вариант"), QStringLiteral("Новый вариант")};
    QObject* const Widgets[] = {ButtonWidget(*TestForm->Button1), ButtonWidget(*TestForm->Button2)};
    for (int I = 0; I < 2; ++I) {
        QAccessibleInterface* Child = Interface->child(I);
        ASSERT_NE(Child, nullptr);
        EXPECT_EQ(Child->role(), QAccessible::Button) << I;
        EXPECT_EQ(Child->text(QAccessible::Name), Captions[I]) << I;
        EXPECT_EQ(Child->object(), Widgets[I]) << I;
        EXPECT_EQ(Child->parent(), Interface) << I;
    }

    // The name follows the caption.
    TestForm->SetCaption("Form1");
    EXPECT_EQ(Interface->text(QAccessible::Name), QStringLiteral("Form1"));
}

TEST_F(FormAccessibility, TheFocusedButtonIsMarkedFocusedAndTheWindowActive) {
    TestForm->Show();
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window));
    EXPECT_TRUE(Interface->state().active);
    QAccessibleInterface* First = Interface->child(0);
    QAccessibleInterface* Second = Interface->child(1);
    ASSERT_NE(First, nullptr);
    ASSERT_NE(Second, nullptr);
    EXPECT_TRUE(First->state().focusable);
    EXPECT_TRUE(First->state().focused);
    EXPECT_FALSE(Second->state().focused);
    QTest::keyClick(Window->windowHandle(), Qt::Key_Tab);
    EXPECT_FALSE(First->state().focused);
    EXPECT_TRUE(Second->state().focused);
}

// Only plain top-level widgets are described as windows: a plain widget
// inside a window, and a dialog, keep Qt's own descriptions.
TEST(PlainWidgetAccessibility, OnlyTopLevelPlainWidgetsBecomeWindows) {
    QWidget TopLevel;
    auto* Inside = new QWidget(&TopLevel);
    QDialog Dialog;
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&TopLevel)->role(), QAccessible::Window);
    EXPECT_NE(QAccessible::queryAccessibleInterface(Inside)->role(), QAccessible::Window);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&Dialog)->role(), QAccessible::Dialog);
}

}  // namespace
