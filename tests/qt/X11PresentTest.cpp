// The Qt backend's presentation on a real X server: a form window of this
// process on a private Xvfb, its frames presented each way the window knows
// (TQtPresentMethod), and what the X server shows and what Qt's
// backing store holds compared with the canvas, pixel for pixel. Registered
// twice, at Qt's scale factors 1 and 2.
#include <gtest/gtest.h>

#include <QBackingStore>
#include <QImage>
#include <QPaintDevice>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "QtWidgets.h"
#include "platform/qt/QtBackend.h"
#include "tests/qt/RunLoop.h"
#include "tests/support/TestForm.h"
// After Qt's headers, whose names Xlib's macros would replace; and the form's
// buttons are called as two of those macros.
#include "XHarness.h"
#undef Button1
#undef Button2

namespace {

std::unique_ptr<xh::TXServer> GServer;

using TPresentMethod = TQtPresentMethod;
TQtBackend* GBackend = nullptr;

std::string MethodName(TPresentMethod Method) {
    switch (Method) {
        case TPresentMethod::Auto:
            return "Auto";
        case TPresentMethod::Bounds:
            return "Bounds";
        case TPresentMethod::Rects:
            return "Rects";
        case TPresentMethod::Points:
            return "Points";
        case TPresentMethod::Rectangles:
            return "Rectangles";
        case TPresentMethod::Images:
            return "Images";
    }
    return "?";
}

}  // namespace

void PrintTo(TPresentMethod Method, std::ostream* Out) {
    *Out << MethodName(Method);
}

namespace {

// Whether the method draws the listed pixels through the X server at this
// scale (PutImage only at scale 1).
bool DrawsPixels(TPresentMethod Method, int Scale) {
    switch (Method) {
        case TPresentMethod::Bounds:
        case TPresentMethod::Rects:
            return false;
        case TPresentMethod::Images:
            return Scale == 1;
        default:
            return true;
    }
}

class X11PresentTest : public ::testing::TestWithParam<TPresentMethod> {
protected:
    void SetUp() override {
        GBackend->Options().Present = GetParam();
        Application->CreateForm(TestForm);
        Form = TestForm;
        Form->Timer1->SetEnabled(false);
        Window = FormWidget(*Form);
        ASSERT_NE(Window, nullptr);
        Form->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window));
        RunLoopFor(100);
        Scale = static_cast<int>(Window->devicePixelRatio());
        ASSERT_EQ(Scale, Window->devicePixelRatio()) << "a whole device pixel ratio";
    }
    void TearDown() override {
        Form->OnTick = nullptr;
        delete TestForm;
        TestForm = nullptr;
        GBackend->Options().Present = TPresentMethod::Auto;
    }

    // Samples as the program's timer paints them: Count a tick, in the four
    // region colours, all over the client area and right beside the buttons;
    // the canvas leaves out those that fall on a button.
    void TickSamples(int Count) {
        Form->OnTick = [this, Count] {
            static const TColor Colors[] = {clRed, clGreen, clBlue, clBlack};
            TCanvas* C = Form->Canvas();
            for (int I = 0; I < Count; ++I) {
                Seed = Seed * 134775813u + 1u;
                const int X = static_cast<int>((Seed >> 4) % 854u);
                const int Y = static_cast<int>((Seed >> 14) % 601u);
                C->SetPixel(X, Y, Colors[(Seed >> 28) % 4u]);
            }
        };
    }

    // Runs the timer for about Milliseconds, then waits for what it drew to
    // be presented.
    void RunTimer(int Milliseconds) {
        Form->Timer1->SetEnabled(true);
        RunLoopFor(Milliseconds);
        Form->Timer1->SetEnabled(false);
        RunLoopFor(100);
    }

    // Every client pixel outside the buttons, as the X server shows it and as
    // the backing store holds it (each a block of Scale by Scale device
    // pixels), is the canvas's.
    void ExpectShowsTheCanvas() {
        const QRect Buttons[] = {ButtonWidget(*Form->Button1)->geometry(),
                                 ButtonWidget(*Form->Button2)->geometry()};
        const auto UnderAButton = [&](int X, int Y) {
            return Buttons[0].contains(X, Y) || Buttons[1].contains(X, Y);
        };
        const std::optional<xh::TImage> Shown = xh::Screenshot(
            GServer->Connection(), static_cast<::Window>(Window->windowHandle()->winId()));
        ASSERT_TRUE(Shown.has_value());
        QPaintDevice* Device = Window->backingStore()->paintDevice();
        ASSERT_EQ(Device->devType(), QInternal::Image);
        const QImage& Store = *static_cast<QImage*>(Device);
        const TCanvas& C = *Form->Canvas();
        ASSERT_EQ(Shown->Width, C.ClientWidth() * Scale);
        ASSERT_EQ(Shown->Height, C.ClientHeight() * Scale);
        ASSERT_GE(Store.width(), C.ClientWidth() * Scale);
        int WrongOnScreen = 0, WrongInStore = 0;
        std::string First;
        for (int Y = 0; Y < C.ClientHeight(); ++Y)
            for (int X = 0; X < C.ClientWidth(); ++X) {
                if (UnderAButton(X, Y)) continue;
                const std::uint32_t Pixel = ColorToPixel(C.GetPixel(X, Y)) & 0xFFFFFFu;
                for (int J = 0; J < Scale; ++J)
                    for (int I = 0; I < Scale; ++I) {
                        const int DX = X * Scale + I, DY = Y * Scale + J;
                        if (Shown->At(DX, DY) != Pixel && WrongOnScreen++ == 0)
                            First = "(" + std::to_string(X) + ", " + std::to_string(Y) + ")";
                        WrongInStore += (Store.pixel(DX, DY) & 0xFFFFFFu) != Pixel ? 1 : 0;
                    }
            }
        EXPECT_EQ(WrongOnScreen, 0) << "device pixels the X server shows wrong, first at " << First;
        EXPECT_EQ(WrongInStore, 0) << "device pixels of the backing store not the canvas's";
    }

    TTestForm* Form = nullptr;
    QWidget* Window = nullptr;
    int Scale = 1;
    std::uint32_t Seed = 2024;
};

// Frame after frame of scattered samples: presented the method's way where
// it applies, and the window shows the canvas exactly.
TEST_P(X11PresentTest, FramesOfScatteredSamplesShowTheCanvasExactly) {
    const std::uint64_t Before = Form->PresentCounts().PixelFrames;
    TickSamples(20);
    RunTimer(400);
    const std::uint64_t Drawn = Form->PresentCounts().PixelFrames - Before;
    if (DrawsPixels(GetParam(), Scale))
        EXPECT_GE(Drawn, 5u) << "frames drawn pixel by pixel";
    else
        EXPECT_EQ(Drawn, 0u);
    ExpectShowsTheCanvas();
}

// After frames drawn pixel by pixel, a frame of so many changes that it goes
// through Qt's copy instead puts the backing store's pixels to the server:
// those of the earlier frames must be there too. A press of a button (its
// repaint put from the backing store) changes nothing either.
TEST_P(X11PresentTest, CopiesAfterDrawnPixelsShowTheCanvasToo) {
    TickSamples(20);
    RunTimer(300);
    const std::uint64_t Before = Form->PresentCounts().PixelFrames;
    Application->Dispatch([this] {
        TCanvas* C = Form->Canvas();
        for (int Y = 30; Y < 590; Y += 2)
            for (int X = 30 + Y % 4; X < 840; X += 4) C->SetPixel(X, Y, clYellow);
    });
    RunLoopFor(100);
    if (GetParam() == TPresentMethod::Auto) {
        EXPECT_EQ(Form->PresentCounts().PixelFrames, Before) << "so many changes are copied";
    }
    QPushButton* Button = ButtonWidget(*Form->Button2);
    QTest::mousePress(Button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseRelease(Button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    RunLoopFor(100);
    ExpectShowsTheCanvas();
}

INSTANTIATE_TEST_SUITE_P(Methods, X11PresentTest,
                         ::testing::Values(TPresentMethod::Auto, TPresentMethod::Bounds,
                                           TPresentMethod::Rects, TPresentMethod::Points,
                                           TPresentMethod::Rectangles, TPresentMethod::Images),
                         [](const ::testing::TestParamInfo<TPresentMethod>& Info) {
                             return MethodName(Info.param);
                         });

// The X server and the application object, made only when tests run (listing
// them starts neither); the server outlives the application.
class X11Environment : public ::testing::Environment {
public:
    void SetUp() override {
        GServer = std::make_unique<xh::TXServer>(3600, 2600);
        setenv("DISPLAY", GServer->DisplayName().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        unsetenv("WAYLAND_DISPLAY");
        // No session bus (the D-Bus library, left to look for one and failing,
        // leaks a buffer the leak checker reports), and a runtime directory of
        // this run's own.
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        const std::filesystem::path Runtime = GServer->ScratchDir() / "runtime";
        std::filesystem::create_directory(Runtime);
        std::filesystem::permissions(Runtime, std::filesystem::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", Runtime.c_str(), 1);
        Application->Initialize();
    }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new X11Environment);
    int Failed = 0;
    const auto Factory = [] {
        auto Backend = std::make_unique<TQtBackend>();
        GBackend = Backend.get();
        return std::unique_ptr<TBackend>(std::move(Backend));
    };
    const int ExitCode = RunProgram(argc, argv, Factory, [&] { Failed = RUN_ALL_TESTS(); });
    GServer.reset();
    return Failed != 0 ? Failed : ExitCode;
}
