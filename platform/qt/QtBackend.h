// The Qt side of forms, buttons, timers and the application object. Only the
// platform's own .cpp files include this header.
#pragma once

#include <QApplication>
#include <QFont>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QRegion>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Forms.h"

// Runs a handler through the application's Dispatch when there is an
// application object, directly otherwise.
void RunHandler(const std::function<void()>& Handler);

// The GUI application object. Keeps the system colours of the canvas in step
// with the application palette.
class TQtApplication : public QApplication {
public:
    TQtApplication(int& Argc, char** Argv);

protected:
    bool event(QEvent* Event) override;
};

// The Qt font for a form's font. A face the system lacks falls back to the
// nearest sans-serif face; a negative height is a pixel height.
QFont QFontFor(const TFont& Font);

// Copies the colours of a palette into the canvas's system colour table.
void UpdateSystemColors(const QPalette& Palette);

struct TApplicationBackend {
    std::unique_ptr<TQtApplication> App;
    std::vector<TFormWindow*> Windows;  // every native form window, for presentation

    // Hands what handlers drew on each form's canvas to its presentation pump.
    void PresentChanges();
};

// Constructs the GUI application object on whichever window system Qt
// chooses and can open (QT_QPA_PLATFORM or -platform, else Qt's own choice
// among Wayland and X11). When none opens, Qt would abort; instead, one line
// naming what was tried goes to stderr and the process exits with code 1.
std::unique_ptr<TQtApplication> StartGui(int& Argc, char** Argv);

// The native window of a form. Its client area shows the form's canvas.
struct TFormWindow : QWidget {
    explicit TFormWindow(TForm* Owner);
    ~TFormWindow() override;

    // If the canvas has changed, makes sure one presentation is scheduled
    // within about one display frame.
    void CollectDirty();
    // Creates the native window without showing it.
    void CreateHidden() { create(); }

    TForm* Form;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    bool focusNextPrevChild(bool Next) override;

private:
    bool event(QEvent* Event) override;

    void Present();
    bool RetainsBackingStore() const;
    bool CopyToBackingStore(const QRegion& Region);
    void MousePressed(QMouseEvent* Event, bool Double);
    int FrameInterval() const;

    QTimer FPresentTimer;
    // Where the backing store is retained: the canvas's changed rectangles
    // and their bounds since the last paint that covered them; the list is
    // given up (FPresentWhole) when it grows beyond use.
    std::vector<TRect> FPresented;
    QRect FPresentBounds;
    bool FPresentWhole = false;
    // Set when the window's backing store may no longer hold what the canvas
    // showed at the last paint (new size, new screen, shown again).
    bool FRepaintAll = true;
    QSize FPaintedDeviceSize;
};

// The native widget of a button.
struct TButtonWidget : QPushButton {
    TButtonWidget(TButton* Owner, QWidget* Parent);

    TButton* Button;

protected:
    // Space, Return and keypad Enter press the focused button; Tab and
    // Shift+Tab reach the window's focus chain before these; every other key
    // is left alone.
    void keyPressEvent(QKeyEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;
};

// A periodic system timer with fixed deadlines, watched by the event loop.
struct TTimerSource {
    explicit TTimerSource(TTimer* Owner);  // throws EOutOfResources
    ~TTimerSource();
    TTimerSource(const TTimerSource&) = delete;
    TTimerSource& operator=(const TTimerSource&) = delete;

    void Arm(unsigned Milliseconds);
    void Disarm();

    TTimer* Timer;
    int Fd = -1;
    bool Armed = false;
    // Owned here; the application deletes it too if it goes first.
    QPointer<QSocketNotifier> Notifier;
    bool* AliveWhileTicking = nullptr;  // set while the timer's handler runs

private:
    void EnsureNotifier();
    void Expired();
};

// Test seams shared between the backend's files.
bool TakeTimerFailure();
