// What the Qt backend makes of a form, on Qt's offscreen platform: the native
// window and buttons with their geometry, caption and font, Qt's mouse and
// key events turned into the layer's, minimising, the system colours, and
// the presentation through the backing store at any device pixel ratio. The
// rules themselves are tested over the fake window system (tests/forms).
#include <gtest/gtest.h>

#include <QApplication>
#include <QBackingStore>
#include <QFontInfo>
#include <QImage>
#include <QPaintEvent>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <tuple>

#include "QtWidgets.h"
#include "RunLoop.h"
#include "TestBackend.h"
#include "tests/support/TestForm.h"

namespace {

constexpr TColor Red = clRed;

TColor Face() {
    return PixelToColor(ColorToPixel(clBtnFace));
}

class FormTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application->OnException = [this](const std::string& Message) {
            Reported.push_back(Message);
        };
        Application->CreateForm(TestForm);
        Form = TestForm;
        Window = FormWidget(*Form);
        ASSERT_NE(Window, nullptr);
    }
    void TearDown() override {
        delete TestForm;
        TestForm = nullptr;
        Application->OnException = nullptr;
    }

    void ShowAndWait() {
        Form->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window));
    }
    void ActivateAndWait() {
        ShowAndWait();
        Window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window));
    }

    // Paints the whole client area red, as a handler would.
    void PaintClientRed() {
        Application->Dispatch([this] {
            TCanvas* C = Form->Canvas();
            C->Pen.Color = Red;
            C->Brush.Color = Red;
            C->Brush.Style = bsSolid;
            C->Rectangle(0, 0, C->ClientWidth(), C->ClientHeight());
        });
    }

    void ResizeClient(int W, int H) {
        Window->resize(W, H);
        ASSERT_TRUE(RunLoopUntil([&] {
            return Form->Canvas()->ClientWidth() == W && Form->Canvas()->ClientHeight() == H;
        }));
    }

    TTestForm* Form = nullptr;
    QWidget* Window = nullptr;
    std::vector<std::string> Reported;
};

// ---------------------------------------------------------------------------
// Start-up

// The native window is made hidden, with the caption, and shown in the
// normal state with a sizeable frame.
TEST_F(FormTest, TheNativeWindowIsMadeHiddenAndShownNormalAndSizeable) {
    ASSERT_NE(Window->windowHandle(), nullptr);
    EXPECT_FALSE(Window->isVisible());
    EXPECT_EQ(Window->windowTitle(), QString::fromUtf8("Test form"));

    Form->Show();
    EXPECT_TRUE(Window->isVisible());
    EXPECT_EQ(Window->windowState(), Qt::WindowNoState);
    EXPECT_NE(Window->minimumSize(), Window->maximumSize());  // sizeable
}

// ---------------------------------------------------------------------------
// Size and position

TEST_F(FormTest, OuterSizeIsTheClientAreaPlusTheFixedFrame) {
    ShowAndWait();
    EXPECT_EQ(Window->size(), QSize(854, 601));
    EXPECT_EQ(Form->Width(), 870);
    EXPECT_EQ(Form->Height(), 640);
    EXPECT_EQ(Form->ClientWidth(), 854);
    EXPECT_EQ(Form->ClientHeight(), 601);
    EXPECT_EQ(Form->Canvas()->ClientWidth(), 854);
    EXPECT_EQ(Form->Canvas()->ClientHeight(), 601);
    EXPECT_EQ(Window->pos(), QPoint(192, 124));
    EXPECT_EQ(Form->Left(), 192);
    EXPECT_EQ(Form->Top(), 124);

    // A resize by the user or the window manager.
    ResizeClient(1000, 700);
    EXPECT_EQ(Form->Width(), 1016);
    EXPECT_EQ(Form->Height(), 739);

    // And one by the program.
    Form->SetBounds(192, 124, 500, 400);
    ASSERT_TRUE(RunLoopUntil([&] { return Window->size() == QSize(484, 361); }));
    EXPECT_EQ(Form->Width(), 500);
    EXPECT_EQ(Form->Height(), 400);
    EXPECT_EQ(Form->Canvas()->ClientWidth(), 484);
}

// The window tells the layer the display frame of its screen, and the work
// area there: the offscreen screen's whole 1600 by 1200, where the window
// keeps its place and size.
TEST_F(FormTest, TheWindowTellsItsScreensFrameAndWorkArea) {
    const QScreen* Screen = Window->windowHandle()->screen();
    ASSERT_NE(Screen, nullptr);
    // Its refresh rate in whole milliseconds, 60 Hz where it tells none.
    const double Rate = Screen->refreshRate() >= 1 ? Screen->refreshRate() : 60;
    EXPECT_EQ(Form->FrameInterval(), std::lround(1000 / Rate) * 1'000'000);
    TRect Area;
    ASSERT_TRUE(Form->NativeWindow()->WorkArea(Area));
    const QRect Available = Screen->availableGeometry();
    EXPECT_EQ(Area, (TRect{Available.left(), Available.top(), Available.left() + Available.width(),
                           Available.top() + Available.height()}));
    EXPECT_EQ(Area, (TRect{0, 0, 1600, 1200}));
}

// ---------------------------------------------------------------------------
// Buttons

TEST_F(FormTest, ButtonsAreNativeChildrenAtTheirBoundsWithTheFormsFont) {
    QPushButton* B1 = ButtonWidget(*Form->Button1);
    QPushButton* B2 = ButtonWidget(*Form->Button2);
    ASSERT_NE(B1, nullptr);
    ASSERT_NE(B2, nullptr);
    EXPECT_EQ(B1->parentWidget(), Window);
    EXPECT_EQ(B1->geometry(), QRect(520, 48, 137, 25));
    EXPECT_EQ(B2->geometry(), QRect(520, 80, 137, 25));
    EXPECT_EQ(B1->text(), QString::fromUtf8("Старый вариант"));
    EXPECT_EQ(B2->text(), QString::fromUtf8("Новый вариант"));

    // "MS Sans Serif" is not there: some sans-serif face at 11 pixels is.
    EXPECT_EQ(Window->font().pixelSize(), 11);
    EXPECT_EQ(Window->font().styleHint(), QFont::SansSerif);
    EXPECT_EQ(B1->font().pixelSize(), 11);
    const QFontInfo Info(B1->font());
    EXPECT_FALSE(Info.family().isEmpty());
    EXPECT_EQ(Info.pixelSize(), 11);
}

TEST_F(FormTest, ClickingAButtonRunsItsOnClick) {
    ShowAndWait();
    QTest::mouseClick(ButtonWidget(*Form->Button2), Qt::LeftButton);
    QTest::mouseClick(ButtonWidget(*Form->Button1), Qt::LeftButton);
    EXPECT_EQ(Form->Clicks, (std::vector<TObject*>{Form->Button2, Form->Button1}));

    // Through the window system: a press over a button goes to the button.
    QTest::mouseClick(Window->windowHandle(), Qt::LeftButton, {}, QPoint(530, 55));
    ASSERT_TRUE(RunLoopUntil([&] { return Form->Clicks.size() == 3; }));
    EXPECT_EQ(Form->Clicks.back(), Form->Button1);
    EXPECT_TRUE(Form->Presses.empty());
}

// Three buttons made in another order than their TabOrder.
class TTabForm : public TForm {
public:
    explicit TTabForm(TComponent* Owner) : TForm(Owner) {
        SetBounds(0, 0, 400, 300);
        for (int I = 0; I < 3; ++I) {
            Buttons[I] = new TButton(this);
            Buttons[I]->SetParent(this);
            Buttons[I]->SetBounds(10, 10 + 30 * I, 80, 25);
            Buttons[I]->SetTabOrder((I + 2) % 3);  // made 2, 0, 1
            Buttons[I]->OnClick = [this](TObject* Sender) { Clicks.push_back(Sender); };
        }
    }
    TButton* Buttons[3] = {};
    std::vector<TObject*> Clicks;
};

TEST(FormKeyboard, TheLayersKeysAndNoOthersAndTheFocusBackOnReactivation) {
    TTabForm* Form = nullptr;
    Application->CreateForm(Form);
    QWidget* Window = FormWidget(*Form);
    Form->Show();
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window));
    auto Focused = [&]() -> TButton* {
        for (TButton* B : Form->Buttons)
            if (ButtonWidget(*B) == QApplication::focusWidget()) return B;
        return nullptr;
    };
    // By TabOrder: Buttons[1] (0), Buttons[2] (1), Buttons[0] (2).
    EXPECT_EQ(Focused(), Form->Buttons[1]);
    QTest::keyClick(Window->windowHandle(), Qt::Key_Tab);
    EXPECT_EQ(Focused(), Form->Buttons[2]);
    QTest::keyClick(Window->windowHandle(), Qt::Key_Tab);
    EXPECT_EQ(Focused(), Form->Buttons[0]);
    QTest::keyClick(Window->windowHandle(), Qt::Key_Tab);
    EXPECT_EQ(Focused(), Form->Buttons[1]);
    QTest::keyClick(Window->windowHandle(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(Focused(), Form->Buttons[0]);

    QTest::keyClick(Window->windowHandle(), Qt::Key_Space);
    EXPECT_EQ(Form->Clicks, std::vector<TObject*>{Form->Buttons[0]});

    // Shift+Tab as X11 names it; Ctrl+Tab, the arrows (which Qt's buttons
    // would move the focus by) and other keys do nothing.
    QTest::keyClick(Window->windowHandle(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(Focused(), Form->Buttons[2]);
    QTest::keyClick(Window->windowHandle(), Qt::Key_Tab, Qt::ControlModifier);
    for (const Qt::Key Key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_Left, Qt::Key_Up, Qt::Key_Escape,
                              Qt::Key_A, Qt::Key_F1, Qt::Key_Home})
        QTest::keyClick(Window->windowHandle(), Key);
    EXPECT_EQ(Focused(), Form->Buttons[2]);
    EXPECT_EQ(Form->Clicks, std::vector<TObject*>{Form->Buttons[0]});
    QTest::keyClick(Window->windowHandle(), Qt::Key_Return);
    QTest::keyClick(Window->windowHandle(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(Form->Clicks,
              (std::vector<TObject*>{Form->Buttons[0], Form->Buttons[2], Form->Buttons[2]}));

    // Another window active, then this one again: the focus is back on the
    // button that had it.
    QWidget Other;
    Other.resize(100, 100);
    Other.show();
    Other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Other));
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window));
    EXPECT_EQ(Focused(), Form->Buttons[2]);
    EXPECT_EQ(Form->FocusedButton(), Form->Buttons[2]);
    delete Form;
}

// ---------------------------------------------------------------------------
// Mouse

std::string MousePressName(
    const ::testing::TestParamInfo<std::tuple<Qt::MouseButton, TMouseButton>>& Info) {
    const TMouseButton Button = std::get<1>(Info.param);
    return Button == mbLeft ? "Left" : Button == mbRight ? "Right" : "Middle";
}

class MousePress : public FormTest,
                   public ::testing::WithParamInterface<std::tuple<Qt::MouseButton, TMouseButton>> {
};

TEST_P(MousePress, ReachesOnMouseDownWithClientCoordinates) {
    ShowAndWait();
    const auto [QtButton, Expected] = GetParam();
    QTest::mousePress(Window->windowHandle(), QtButton, Qt::ShiftModifier, QPoint(123, 45));
    QTest::mouseRelease(Window->windowHandle(), QtButton, Qt::ShiftModifier, QPoint(123, 45));
    ASSERT_TRUE(RunLoopUntil([&] { return !Form->Presses.empty(); }));
    ASSERT_EQ(Form->Presses.size(), 1u);
    const TPress& P = Form->Presses[0];
    EXPECT_EQ(P.Sender, Form);
    EXPECT_EQ(P.Button, Expected);
    EXPECT_EQ(P.X, 123);
    EXPECT_EQ(P.Y, 45);
    EXPECT_TRUE(P.Shift & ssShift);
    EXPECT_FALSE(P.Shift & ssDouble);
}

INSTANTIATE_TEST_SUITE_P(Buttons, MousePress,
                         ::testing::Values(std::make_tuple(Qt::LeftButton, mbLeft),
                                           std::make_tuple(Qt::RightButton, mbRight),
                                           std::make_tuple(Qt::MiddleButton, mbMiddle)),
                         MousePressName);

TEST_F(FormTest, TheSecondPressOfADoubleClickIsAPressToo) {
    ShowAndWait();
    QTest::mouseDClick(Window->windowHandle(), Qt::LeftButton, {}, QPoint(300, 200));
    RunLoopFor(20);
    ASSERT_EQ(Form->Presses.size(), 2u);
    EXPECT_FALSE(Form->Presses[0].Shift & ssDouble);
    EXPECT_TRUE(Form->Presses[1].Shift & ssDouble);
    for (const TPress& P : Form->Presses) {
        EXPECT_EQ(P.Button, mbLeft);
        EXPECT_EQ(P.X, 300);
        EXPECT_EQ(P.Y, 200);
    }
}

TEST_F(FormTest, OtherMouseButtonsAreNotPresses) {
    ShowAndWait();
    QTest::mouseClick(Window->windowHandle(), Qt::BackButton, {}, QPoint(10, 10));
    QTest::mouseClick(Window->windowHandle(), Qt::ForwardButton, {}, QPoint(10, 10));
    RunLoopFor(10);
    EXPECT_TRUE(Form->Presses.empty());
    // The next press of a known button is one.
    QTest::mouseClick(Window->windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_TRUE(RunLoopUntil([&] { return !Form->Presses.empty(); }));
    EXPECT_EQ(Form->Presses.size(), 1u);
}

// ---------------------------------------------------------------------------
// What is drawn, and when it is erased

TEST_F(FormTest, DrawingSurvivesOrdinaryRepaints) {
    ShowAndWait();
    PaintClientRed();
    Window->repaint();
    Window->update();
    RunLoopFor(30);
    EXPECT_EQ(Form->Canvas()->GetPixel(10, 10), Red);
    const QImage Shown = Window->grab().toImage();
    EXPECT_EQ(Shown.pixel(10, 10) & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(Shown.pixel(853, 600) & 0xFFFFFFu, 0xFF0000u);
}

TEST_F(FormTest, RestoringFromMinimisedErasesTheWholeClientArea) {
    ShowAndWait();
    PaintClientRed();
    Window->showMinimized();
    RunLoopFor(10);
    EXPECT_EQ(Form->Canvas()->GetPixel(10, 10), Red);  // minimising itself erases nothing
    Window->showNormal();
    RunLoopFor(10);
    TCanvas* C = Form->Canvas();
    for (const auto& [X, Y] : {std::pair{0, 0}, {10, 10}, {853, 600}, {400, 300}})
        EXPECT_EQ(C->GetPixel(X, Y), Face()) << X << "," << Y;

    // Drawing goes on on the erased surface.
    Application->Dispatch([&] { C->SetPixel(5, 5, clBlue); });
    EXPECT_EQ(C->GetPixel(5, 5), clBlue);
}

// ---------------------------------------------------------------------------
// System colours

TEST(SystemColors, ButtonFaceFollowsTheApplicationPalette) {
    const QPalette Original = QApplication::palette();
    EXPECT_EQ(ColorToPixel(clBtnFace),
              0xFF000000u | (Original.color(QPalette::Button).rgb() & 0xFFFFFFu));

    QPalette Changed = Original;
    Changed.setColor(QPalette::Button, QColor(10, 20, 30));
    Changed.setColor(QPalette::Text, QColor(40, 50, 60));
    QApplication::setPalette(Changed);
    EXPECT_EQ(ColorToPixel(clBtnFace), 0xFF0A141Eu);
    EXPECT_EQ(ColorToPixel(clWindowText), 0xFF28323Cu);
    QApplication::setPalette(Original);
    EXPECT_EQ(ColorToPixel(clBtnFace),
              0xFF000000u | (Original.color(QPalette::Button).rgb() & 0xFFFFFFu));
}

// ---------------------------------------------------------------------------
// Presentation

// Counts the paint events of a widget and the area they covered.
class TPaintCounter : public QObject {
public:
    bool eventFilter(QObject* /*Watched*/, QEvent* Event) override {
        if (Event->type() == QEvent::Paint) {
            ++Paints;
            Painted += static_cast<QPaintEvent*>(Event)->region();
        }
        return false;
    }
    int Paints = 0;
    QRegion Painted;
};

TEST_F(FormTest, ManyPixelWritesArePresentedInFewRepaints) {
    Form->Timer1->SetEnabled(false);
    ShowAndWait();
    RunLoopFor(50);
    TPaintCounter Counter;
    Window->installEventFilter(&Counter);

    // Two thousand writes in one handler: nothing is repainted at once...
    Application->Dispatch([&] {
        for (int I = 0; I < 2000; ++I)
            Form->Canvas()->SetPixel(I % 400, 100 + I / 400 * 50, clBlue);
    });
    EXPECT_EQ(Counter.Paints, 0);
    // ...but within a few frames, once, over everything written.
    ASSERT_TRUE(RunLoopUntil([&] { return Counter.Paints > 0; }, 2000));
    RunLoopFor(100);
    EXPECT_LE(Counter.Paints, 2);
    EXPECT_TRUE(Counter.Painted.contains(QRect(0, 100, 400, 1)));
    EXPECT_TRUE(Counter.Painted.contains(QRect(0, 300, 400, 1)));

    // Nothing changed, nothing repainted.
    Counter.Paints = 0;
    RunLoopFor(100);
    EXPECT_EQ(Counter.Paints, 0);

    // A 1 ms timer writing on every tick is presented at about the display's
    // rate, far less often than it ticks.
    int Ticks = 0;
    Form->Timer1->SetOnTimer([&](TObject*) {
        ++Ticks;
        Form->Canvas()->SetPixel(Ticks % 800, 10 + Ticks % 500, clGreen);
    });
    Form->Timer1->SetEnabled(true);
    RunLoopFor(500);
    Form->Timer1->SetEnabled(false);
    EXPECT_GE(Ticks, 50);
    EXPECT_GE(Counter.Paints, 2);
    EXPECT_LT(Counter.Paints * 3, Ticks);
    Window->removeEventFilter(&Counter);
}

// A backing store that keeps nothing between paints, as on Wayland: before
// each paint the event filter wipes the region to be repainted in the
// window's backing store. What the window then shows is what the paint put
// there.
class TRegionWiper : public QObject {
public:
    explicit TRegionWiper(QWidget* Window) : FWindow(Window) {}
    bool eventFilter(QObject* /*Watched*/, QEvent* Event) override {
        if (Event->type() != QEvent::Paint) return false;
        QPaintDevice* Device = FWindow->backingStore()->paintDevice();
        if (Device->devType() != QInternal::Image) return false;
        auto* Image = static_cast<QImage*>(Device);
        const QRegion Region = static_cast<QPaintEvent*>(Event)->region();
        for (const QRect& R : Region)
            for (int Y = R.top(); Y <= R.bottom(); ++Y)
                for (int X = R.left(); X <= R.right(); ++X) Image->setPixel(X, Y, Wiped);
        ++Paints;
        Painted += Region;
        MostRects = std::max(MostRects, Region.rectCount());
        return false;
    }
    static constexpr QRgb Wiped = 0xFFFF00FFu;
    int Paints = 0;
    QRegion Painted;
    int MostRects = 0;  // in one paint

private:
    QWidget* FWindow;
};

TEST_F(FormTest, PresentationRepaintsExactlyWhatChangedAndPaintsAllOfIt) {
    Form->Timer1->SetEnabled(false);
    ShowAndWait();
    RunLoopFor(50);
    QPaintDevice* Device = Window->backingStore()->paintDevice();
    ASSERT_EQ(Device->devType(), QInternal::Image);
    const QImage& Shown = *static_cast<QImage*>(Device);
    TRegionWiper Wiper(Window);
    Window->installEventFilter(&Wiper);

    // Scattered pixels far apart, as the timer's samples are.
    const std::vector<std::pair<int, int>> Points = {{5, 5}, {800, 500}, {400, 20}, {30, 590}};
    Application->Dispatch([&] {
        for (const auto& [X, Y] : Points) Form->Canvas()->SetPixel(X, Y, clBlue);
    });
    ASSERT_TRUE(RunLoopUntil([&] { return Wiper.Paints > 0; }, 2000));
    RunLoopFor(50);
    for (const auto& [X, Y] : Points) {
        EXPECT_TRUE(Wiper.Painted.contains(QPoint(X, Y))) << X << "," << Y;
        EXPECT_EQ(Shown.pixel(X, Y) & 0xFFFFFFu, 0x0000FFu) << X << "," << Y;
    }
    // Not their bounds: what lies between them is not repainted.
    EXPECT_FALSE(Wiper.Painted.contains(QPoint(400, 300)));
    int Area = 0;
    for (const QRect& R : Wiper.Painted) Area += R.width() * R.height();
    EXPECT_LE(Area, 4 * 32) << "more than the changed pixels' strips";
    // Whatever was repainted shows the canvas, not the wiped pixels.
    for (const QRect& R : Wiper.Painted)
        for (int Y = R.top(); Y <= R.bottom(); ++Y)
            for (int X = R.left(); X <= R.right(); ++X)
                ASSERT_EQ(Shown.pixel(X, Y), ColorToPixel(Form->Canvas()->GetPixel(X, Y)))
                    << X << "," << Y;

    // Thousands of scattered changes in one frame: the repaint asks for a
    // bounded number of rectangles, and still shows every change.
    Wiper.Paints = 0;
    std::vector<std::pair<int, int>> Scattered;
    for (int I = 0; I < 3000; ++I) Scattered.push_back({(I * 7919) % 854, (I * 104729) % 601});
    Application->Dispatch([&] {
        for (const auto& [X, Y] : Scattered) Form->Canvas()->SetPixel(X, Y, clGreen);
    });
    ASSERT_TRUE(RunLoopUntil([&] { return Wiper.Paints > 0; }, 2000));
    RunLoopFor(50);
    EXPECT_LE(Wiper.MostRects, 200);
    for (const auto& [X, Y] : Scattered) {
        if (Form->Canvas()->GetPixel(X, Y) != clGreen) continue;  // under a button
        ASSERT_EQ(Shown.pixel(X, Y) & 0xFFFFFFu, 0x008000u) << X << "," << Y;
    }
    for (const QRect& R : Wiper.Painted)
        for (int Y = R.top(); Y <= R.bottom(); ++Y)
            for (int X = R.left(); X <= R.right(); ++X)
                ASSERT_NE(Shown.pixel(X, Y), TRegionWiper::Wiped) << X << "," << Y;

    // A whole repaint, as after an expose, is painted whole too.
    Wiper.Painted = QRegion();
    Window->repaint();
    EXPECT_TRUE(Wiper.Painted.contains(Window->rect()));
    int Wrong = 0;
    for (int Y = 0; Y < Shown.height(); ++Y)
        for (int X = 0; X < Shown.width(); ++X)
            Wrong += Shown.pixel(X, Y) == TRegionWiper::Wiped ? 1 : 0;
    EXPECT_EQ(Wrong, 0);
    Window->removeEventFilter(&Wiper);
}

// Frame after frame of scattered samples, some right beside the buttons and
// some under them (where the canvas draws nothing): the window repaints what
// changed, every pixel of it, and the buttons are not repainted. When a button
// itself changes, it is.
TEST_F(FormTest, FramesOfSamplesLeaveTheButtonsAlone) {
    struct TClockGuard {
        TClockGuard() { TestBackend->UseTestClock(); }
        ~TClockGuard() { TestBackend->UseSystemClock(); }
    };
    Form->Timer1->SetEnabled(false);
    ActivateAndWait();
    RunLoopFor(50);
    QPaintDevice* Device = Window->backingStore()->paintDevice();
    ASSERT_EQ(Device->devType(), QInternal::Image);
    const QImage& Shown = *static_cast<QImage*>(Device);
    QPushButton* Buttons[] = {ButtonWidget(*Form->Button1), ButtonWidget(*Form->Button2)};
    TRegionWiper Wiper(Window);
    TPaintCounter ButtonPaints[2];
    Window->installEventFilter(&Wiper);
    for (int I = 0; I < 2; ++I) Buttons[I]->installEventFilter(&ButtonPaints[I]);

    // Button1 covers [520, 657) x [48, 73), Button2 [520, 657) x [80, 105).
    const std::vector<std::pair<int, int>> Near = {
        {519, 48},  {519, 72},  {657, 60},  {600, 47}, {600, 73}, {600, 79},  {519, 90},
        {657, 104}, {520, 105}, {656, 105}, {600, 60}, {520, 48}, {656, 104}, {588, 90}};
    const TColor Colors[] = {clRed, clGreen, clBlue, clBlack};
    std::uint32_t Seed = 12345;
    std::vector<std::pair<int, int>> Written;
    Form->OnTick = [&] {
        TCanvas* C = Form->Canvas();
        for (int I = 0; I < 20; ++I) {
            Seed = Seed * 134775813u + 1u;
            const int X = static_cast<int>((Seed >> 8) % 700u);
            const int Y = static_cast<int>((Seed >> 20) % 160u);
            C->SetPixel(X, Y, Colors[(Seed >> 4) % 4u]);
            Written.push_back({X, Y});
        }
        const auto& [X, Y] = Near[static_cast<std::size_t>(Form->Ticks) % Near.size()];
        C->SetPixel(X, Y, Colors[static_cast<std::size_t>(Form->Ticks) % 4u]);
        Written.push_back({X, Y});
    };
    {
        const TClockGuard Clock;
        Form->Timer1->SetEnabled(true);
        for (int Frame = 0; Frame < 60; ++Frame) {
            TestBackend->Advance(std::chrono::milliseconds(16));
            RunLoopFor(20);
        }
        Form->Timer1->SetEnabled(false);
    }
    Form->OnTick = nullptr;
    RunLoopFor(50);
    EXPECT_GE(Form->Ticks, 60 * 16);
    EXPECT_GE(Wiper.Paints, 20);
    EXPECT_EQ(ButtonPaints[0].Paints, 0);
    EXPECT_EQ(ButtonPaints[1].Paints, 0);
    for (QPushButton* Button : Buttons) EXPECT_FALSE(Wiper.Painted.intersects(Button->geometry()));

    // Every sample beside a button is shown; every repainted pixel shows the
    // canvas.
    const QRegion Covered = QRegion(Buttons[0]->geometry()) + Buttons[1]->geometry();
    for (const auto& [X, Y] : Written) {
        if (Covered.contains(QPoint(X, Y))) continue;
        ASSERT_EQ(Shown.pixel(X, Y), ColorToPixel(Form->Canvas()->GetPixel(X, Y))) << X << "," << Y;
    }
    for (const QRect& R : Wiper.Painted)
        for (int Y = R.top(); Y <= R.bottom(); ++Y)
            for (int X = R.left(); X <= R.right(); ++X)
                ASSERT_EQ(Shown.pixel(X, Y), ColorToPixel(Form->Canvas()->GetPixel(X, Y)))
                    << X << "," << Y;

    // A button's own changes still repaint it: focus, a press, its text.
    Buttons[1]->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(RunLoopUntil([&] { return ButtonPaints[1].Paints > 0; }, 2000));
    const int Focused = ButtonPaints[0].Paints;
    EXPECT_GT(Focused, 0) << "the button that lost the focus";
    QTest::mousePress(Buttons[0], Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    ASSERT_TRUE(RunLoopUntil([&] { return ButtonPaints[0].Paints > Focused; }, 2000));
    QTest::mouseRelease(Buttons[0], Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    const int Pressed = ButtonPaints[1].Paints;
    Form->Button2->SetCaption("Другой вариант");
    EXPECT_TRUE(RunLoopUntil([&] { return ButtonPaints[1].Paints > Pressed; }, 2000));

    for (int I = 0; I < 2; ++I) Buttons[I]->removeEventFilter(&ButtonPaints[I]);
    Window->removeEventFilter(&Wiper);
}

class DevicePixelRatio : public FormTest, public ::testing::WithParamInterface<qreal> {};

// Each canvas pixel becomes a block of device pixels of its exact colour.
TEST_P(DevicePixelRatio, CanvasIsShownPixelExactWithoutSmoothing) {
    const qreal Ratio = GetParam();
    Form->SetClientSize(40, 30);
    TCanvas* C = Form->Canvas();
    Form->Button1->SetParent(nullptr);
    Form->Button2->SetParent(nullptr);
    for (int Y = 0; Y < 30; ++Y)
        for (int X = 0; X < 40; ++X) C->SetPixel(X, Y, (X + Y) % 2 ? clBlack : clWhite);
    C->SetPixel(10, 10, clRed);

    QImage Target(QSize(qRound(40 * Ratio), qRound(30 * Ratio)), QImage::Format_RGB32);
    Target.setDevicePixelRatio(Ratio);
    Target.fill(Qt::blue);
    Window->render(&Target);

    int Reds = 0;
    for (int Y = 0; Y < Target.height(); ++Y)
        for (int X = 0; X < Target.width(); ++X) {
            const QRgb P = Target.pixel(X, Y) & 0xFFFFFFu;
            ASSERT_TRUE(P == 0x000000u || P == 0xFFFFFFu || P == 0xFF0000u)
                << X << "," << Y << " " << std::hex << P;
            if (P == 0xFF0000u) {
                ++Reds;
                EXPECT_NEAR((X + 0.5) / Ratio, 10.5, 1.0);
                EXPECT_NEAR((Y + 0.5) / Ratio, 10.5, 1.0);
            }
        }
    EXPECT_GE(Reds, 1);
    if (Ratio == 2) {
        EXPECT_EQ(Reds, 4);
    }
}

INSTANTIATE_TEST_SUITE_P(Ratios, DevicePixelRatio, ::testing::Values(1.0, 1.5, 2.0));

}  // namespace
