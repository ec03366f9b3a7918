// The Qt 6 Widgets backend of the forms layer: a QApplication, a QWidget per
// form window and a QPushButton per button, translating between Qt's events
// and the layer's interface. Only this folder includes Qt.
#pragma once

#include <QApplication>
#include <QFont>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QRegion>
#include <QScreen>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/forms/Backend.h"
#include "platform/qt/QtOptions.h"
#include "platform/qt/QtPresentation.h"

// The GUI application object. Reports the system colours whenever the
// application palette changes.
class TQtApplication : public QApplication {
public:
    TQtApplication(int& Argc, char** Argv, TApplicationInput& Input);

    // Qt's boundary for the backend's own work: an exception that escapes
    // an event's handling is handed to the layer, not to Qt's loop.
    bool notify(QObject* Receiver, QEvent* Event) override;

protected:
    bool event(QEvent* Event) override;

private:
    TApplicationInput& FInput;
};

// Constructs the GUI application object on whichever window system Qt
// chooses and can open (QT_QPA_PLATFORM or -platform, else Qt's own choice
// among Wayland and X11). When none opens, Qt would abort; instead the layer
// is told what was tried, and the process ends there.
std::unique_ptr<TQtApplication> StartGui(int& Argc, char** Argv, TApplicationInput& Input);

// The Qt font for a form's font. A face the system lacks falls back to the
// nearest sans-serif face; a negative height is a pixel height.
QFont QFontFor(const TFont& Font);

// Reports the colours of a palette as the canvas's system colours.
void ReportSystemColors(const QPalette& Palette, TApplicationInput& Input);

// About one display frame of Screen (60 Hz when it has none or does not
// say), in whole milliseconds, at least 1.
int FrameIntervalMs(const QScreen* Screen);

class TQtWake;

class TQtBackend final : public TBackend {
public:
    explicit TQtBackend(TQtOptions Options = {});
    ~TQtBackend() override;

    void Open(int& Argc, char** Argv, TApplicationInput& Input) override;
    std::unique_ptr<TNativeWindow> CreateWindow(const TWindowDesc& Desc, const TCanvas& Canvas,
                                                TWindowInput& Input) override;
    std::int64_t Now() const override;
    std::int64_t FrameInterval() const override;
    bool StartWakeups(std::int64_t Interval) override;
    void StopWakeups() override;
    void MessageBox(const std::string& Caption, const std::string& Text,
                    TNativeWindow* Owner) override;
    bool InEventLoop() const override;
    void Run() override;
    void ProcessEvents() override;
    void Quit() override;
    void Ending(int ExitCode) override;

    TApplicationInput* Input() const { return FInput; }
    bool IsWake(const QObject* Object) const;
    // The options the windows made from now on take.
    TQtOptions& Options() { return FOptions; }

private:
    TQtOptions FOptions;
    TApplicationInput* FInput = nullptr;
    std::unique_ptr<TQtApplication> FApp;
    std::unique_ptr<QObject> FFilter;
    std::unique_ptr<TQtWake> FWake;
    int FWakeId = 0;
};

// The native window of a form. Its client area shows the form's canvas,
// pixel for pixel.
class TQtWindow final : public QWidget, public TNativeWindow {
public:
    TQtWindow(const TWindowDesc& Desc, const TCanvas& Canvas, TWindowInput& Input,
              TQtPresentMethod PresentMethod);
    ~TQtWindow() override;

    std::unique_ptr<TNativeButton> CreateButton(TButtonInput& Input) override;
    void Show() override;
    void Raise() override;
    void Hide() override;
    TPoint Position() const override;
    void Move(int Left, int Top) override;
    void ResizeClient(int ClientWidth, int ClientHeight) override;
    void SetCaption(const std::string& Utf8) override;
    void SetFont(const TFont& Font) override;
    bool WorkArea(TRect& Area) const override;
    bool FrameExtents(TFrameExtents& Frame) const override;
    void ShowFocusCues() override;
    void SetBackground(std::uint32_t Pixel) override { FBackground = Pixel; }
    void Present(const TDamage& Damage) override;
    // Draws them through the X server where that is possible and cheaper
    // (QtPresentation.cpp).
    bool PresentPixels(const std::vector<TPoint>& Pixels) override;

    TWindowInput& Input() const { return FInput; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    bool event(QEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    bool focusNextPrevChild(bool Next) override;

private:
    QRegion VisibleButtons() const;
    void MousePressed(QMouseEvent* Event, bool Double);
    // Reports the display frame of the screen the window is on, and follows
    // that screen's refresh rate.
    void FollowScreen(QScreen* Screen);

    const TCanvas& FCanvas;
    TWindowInput& FInput;
    const TQtPresentMethod FPresentMethod;
    std::uint32_t FBackground;
    TQtPresentation FPresentation;
    bool FMinimised = false;
    qreal FScale = 0;
    std::vector<QPointer<QPushButton>> FButtons;
    QPointer<QScreen> FScreen;
    QMetaObject::Connection FRateConnection;
    // Hidden and not framed yet: the frame's place, once asked for.
    bool Unframed() const;
    std::optional<QPoint> FFramePlace;
};

// The native widget of a button.
class TQtButton final : public QPushButton, public TNativeButton {
public:
    TQtButton(TQtWindow* Window, TButtonInput& Input);

    void SetBounds(const TRect& Bounds) override;
    void SetCaption(const std::string& Utf8) override;
    void SetFocus() override;
    void SetDown(bool Down) override;

protected:
    bool event(QEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;

private:
    TQtWindow* FWindow;
    TButtonInput& FInput;
};

// Reports a key event to the layer: true, and the event taken, for a key
// press or release; false for every other event.
bool ReportKey(QEvent* Event, TWindowInput& Input);
