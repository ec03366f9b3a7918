// Seams for the Qt backend's tests: faults to inject, a clock to drive, and
// the native widgets behind the layer's objects. Not for use by the program.
#pragma once

#include <chrono>

#include "platform/forms/Testing.h"

class QWidget;
class QPushButton;
class TForm;
class TButton;

namespace Testing {

// The next wake-up timer asked of Qt fails as if the system had none left,
// so that arming a timer raises "Not enough timers available". Later timers
// are created normally.
void FailNextTimerCreation();

// The native window of a form (nullptr before HandleNeeded) and the native
// widget of a button (nullptr until its form has a native window).
QWidget* FormWidget(TForm& Form);
QPushButton* ButtonWidget(TButton& Button);

// Replaces the monotonic clock that the backend reports with a test clock.
// It starts where the real clock stands and then stands still, except when
// AdvanceTestClock moves it. UseSystemClock puts the real clock back; timers
// armed meanwhile keep their deadlines, on the real clock's scale.
void UseTestClock();
void AdvanceTestClock(std::chrono::microseconds By);
void UseSystemClock();

// How a window presents a frame, for measuring the ways side by side. Auto
// is the program's own choice, frame by frame. Bounds: Qt repaints the
// changes' bounds and the paint copies the changed tiles into the backing
// store, which Qt puts to the server whole; Rects: Qt repaints and puts the
// changed rectangles one by one. Points, Rectangles and Images draw the
// listed pixels through the X server (PolyPoint or PolyFillRectangle by
// colour, or PutImage of the changed rectangles) wherever Auto could;
// frames it could not draw so go as Auto's do.
enum class TPresentMethod { Auto, Bounds, Rects, Points, Rectangles, Images };
void PresentBy(TPresentMethod Method);
TPresentMethod PresentMethod();

}  // namespace Testing
