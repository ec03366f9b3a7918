// Seams for the window tests: faults to inject and the native widgets behind
// the platform's objects. Not for use by the program itself.
#pragma once

#include <chrono>
#include <string>

class QWidget;
class QPushButton;
class TForm;
class TButton;
class TTimer;

namespace Testing {

// The next system timer to be created fails as if the system had none left,
// so that arming a timer raises "Not enough timers available". Later timers
// are created normally.
void FailNextTimerCreation();

// The next handler run through Application->Dispatch raises an Exception with
// this message instead of running.
void ThrowInNextHandler(const std::string& Message);

// The native window of a form (nullptr before HandleNeeded) and the native
// widget of a button (nullptr until its form has a native window).
QWidget* FormWidget(TForm& Form);
QPushButton* ButtonWidget(TButton& Button);

// Whether the timer currently has an armed system timer behind it.
bool TimerArmed(const TTimer& Timer);

// Replaces the monotonic clock that the timers read with a test clock. It
// starts where the real clock stands and then stands still, except when
// AdvanceTestClock moves it. UseSystemClock puts the real clock back; timers
// armed meanwhile keep their deadlines, on the real clock's scale.
void UseTestClock();
void AdvanceTestClock(std::chrono::microseconds By);
void UseSystemClock();

}  // namespace Testing
