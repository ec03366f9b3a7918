// The Qt side of forms, buttons, timers and the application object. Only the
// platform's own .cpp files include this header.
#pragma once

#include <QApplication>
#include <QFont>
#include <QPointer>
#include <QPushButton>
#include <QRect>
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

// Checks before Qt starts that the window system it will use can be reached,
// as far as that can be told without Qt. Throws EDisplayUnavailable.
void CheckDisplay(int Argc, char** Argv);

// Constructs the GUI application object. A platform plugin that cannot start
// makes Qt abort; instead, one line goes to stderr and the process exits
// with code 1.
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
    bool CopyToBackingStore(const std::vector<QRect>& Rects, const QRect& Surface);
    void MousePressed(QMouseEvent* Event, bool Double);
    int FrameInterval() const;

    QTimer FPresentTimer;
    // What the last presentation asked to repaint: the canvas's changed
    // rectangles and their bounds, until a paint has covered them.
    std::vector<QRect> FPresented;
    QRect FPresentBounds;
    // Set when the window's backing store may no longer hold what the canvas
    // showed at the last paint (new size, new screen, shown again).
    bool FRepaintAll = true;
    QSize FPaintedDeviceSize;
};

// The native widget of a button.
struct TButtonWidget : QPushButton {
    TButtonWidget(TButton* Owner, QWidget* Parent);

    TButton* Button;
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
