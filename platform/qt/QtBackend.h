// The Qt side of forms, buttons, timers and the application object. Only the
// platform's own .cpp files include this header.
#pragma once

#include <QApplication>
#include <QFont>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QRegion>
#include <QScreen>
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

    // Hands what handlers drew on each form's canvas to its presentation pump;
    // with Now, presents it at once on every window not minimised.
    void PresentChanges(bool Now = false);
};

// Constructs the GUI application object on whichever window system Qt
// chooses and can open (QT_QPA_PLATFORM or -platform, else Qt's own choice
// among Wayland and X11). When none opens, Qt would abort; instead, one line
// naming what was tried goes to stderr and the process exits with code 1.
std::unique_ptr<TQtApplication> StartGui(int& Argc, char** Argv);

// About one display frame of Screen (60 Hz when it has none or does not
// say), in whole milliseconds, at least 1.
int FrameIntervalMs(const QScreen* Screen);

// The native window of a form. Its client area shows the form's canvas.
struct TFormWindow : QWidget {
    explicit TFormWindow(TForm* Owner);
    ~TFormWindow() override;

    // If the canvas has changed: with Now, presents it at once (a frame of
    // the timers' frame clock); otherwise makes sure one presentation is
    // scheduled within about one display frame.
    void CollectDirty(bool Now = false);
    // Creates the native window without showing it, and follows its
    // exposure from then on.
    void CreateHidden();
    // Whether the window can be presented now: the window system shows it
    // (mapped and exposed, or configured on Wayland) and nothing since a
    // change of screen or scale has left its backing store to be remade by
    // the next paint. Until then nothing is presented and nothing is asked
    // of the backing store; the canvas keeps every change, and the whole
    // client area is repainted from it once the window can be presented.
    bool CanPresent() const;

    TForm* Form;
    // Whether the window was minimised when the timers last looked: kept
    // apart from windowState() so that ticks due before a restore are still
    // handled as unseen ones.
    bool SeenMinimised = false;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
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
    QRegion VisibleButtons() const;
    // Whether the backing store keeps what was painted into it, as seen at
    // the last paint (false before the first).
    bool RetainsBackingStore() const { return FRetainedAtLastPaint; }
    bool BackingStoreRetainedNow() const;
    // Drops what the canvas marked as changed and has the whole client
    // area repainted once the window can be presented again.
    void PresentWholeLater();
    bool CopyToBackingStore(const QRegion& Region);
    void MousePressed(QMouseEvent* Event, bool Double);

    QTimer FPresentTimer;
    // Where the backing store is retained: the canvas's changed rectangles
    // and their bounds since the last paint that covered them, and the
    // region asked for (the bounds without the visible buttons unless the
    // canvas under them changed); the list is given up (FPresentWhole) when
    // it grows beyond use.
    std::vector<TRect> FPresented;
    QRect FPresentBounds;
    QRegion FPresentRegion;
    bool FPresentWhole = false;
    bool FPresentUnderButtons = false;
    // Set when the window's backing store may no longer hold what the canvas
    // showed at the last paint (new size, new screen, shown again).
    bool FRepaintAll = true;
    QSize FPaintedDeviceSize;
    bool FRetainedAtLastPaint = false;
    // Shown by the window system, as its last expose event said.
    bool FExposed = false;
    // A change of screen or scale since the last paint: the backing store
    // is remade at the next paint, which must cover the whole client area.
    bool FScreenChanged = false;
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

class TTimerWake;

// The system side of a TTimer: fixed deadlines on a monotonic clock, one every
// interval from the moment it is armed, and a Qt timer that wakes the event
// loop about once a display frame while it is armed (twice a second while the
// timer's form is minimised, once an interval for intervals longer than that).
// The ticks that have fallen due run together at each wake-up and before any
// other event is handled; see RunDueTicks.
struct TTimerSource {
    explicit TTimerSource(TTimer* Owner);
    ~TTimerSource();
    TTimerSource(const TTimerSource&) = delete;
    TTimerSource& operator=(const TTimerSource&) = delete;

    // Fixes new deadlines from now. Throws EOutOfResources, leaving the
    // timer disarmed, when the system refuses the Qt timer.
    void Arm(unsigned Milliseconds);
    void Disarm();

    TTimer* Timer;
    bool Armed = false;

    // Runs every armed timer's due ticks, in order, unless a handler is
    // running or no event loop is. True if any tick ran.
    static bool RunDueTicks();
    // Every handler run by TApplication::Dispatch is bracketed by these:
    // ticks that fall due while a handler runs are delivered as one.
    static void HandlerBegins();
    static void HandlerEnds();
    // Bracket ProcessMessages, which counts as the event loop.
    static void MessagesBegin();
    static void MessagesEnd();
    // Makes sure what the ticks drew is presented within a frame.
    static void ScheduleFrame();
    // Starts, restarts or stops the Qt timer for how often this timer needs
    // waking now. False when the system refused it.
    bool Replan();

private:
    friend class TTimerWake;
    // One frame: the due ticks, then the presentation of every window.
    static void Frame();
    std::int64_t DeadlinesBy(std::int64_t Time) const;
    std::uint64_t PendingAt(std::int64_t Time) const;
    // Counts the deadlines in (From, To] beyond the first as delivered.
    void MergeDeadlines(std::int64_t From, std::int64_t To);
    bool RunDue();
    // False when the timer went while its handler ran.
    bool RunOne();
    bool RunUnseen(std::uint64_t Ticks);
    bool Minimised() const;

    std::int64_t Start = 0;      // the clock when armed, in nanoseconds
    std::int64_t Period = 0;     // the interval, in nanoseconds
    std::uint64_t Consumed = 0;  // deadlines delivered or merged since armed
    std::uint64_t Arming = 0;    // counts Arm calls, to notice a handler re-arming
    bool Ticking = false;        // this timer's tick, or its error report, is running
    bool* AliveWhileTicking = nullptr;
    int WakeId = 0;  // the Qt timer, 0 when none
    int WakeMs = 0;
    QPointer<TTimerWake> Wake;  // owned here; the application deletes it if it goes first
};

// Test seams shared between the backend's files.
bool TakeTimerFailure();
// Whether the next handler run through Dispatch is to raise instead of running.
bool NextHandlerThrows();
