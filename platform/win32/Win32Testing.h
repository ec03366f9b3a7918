// Seams for the Win32 backend's test builds: faults to inject. Not for use by
// the program itself.
#pragma once

#include "platform/forms/Testing.h"

namespace Testing {

// The next wake-up timer asked of the system fails as if it had none left,
// so that arming a timer raises "Not enough timers available".
void FailNextTimerCreation();

// The wake-ups come from SetTimer with the timer resolution raised, as on a
// system without high-resolution waitable timers.
void UseSetTimerWakeups();

}  // namespace Testing
