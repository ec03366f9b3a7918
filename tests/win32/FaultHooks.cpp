// Fault hooks of the Windows program's test build (quadfill_faults.exe):
// under wine nothing from outside can make the system refuse a timer or an
// allocation fail inside the program, so this build brings the faults in
// itself, and only when the environment asks for them:
//
//   QUADFILL_FAULT_TIMER=1        the first wake-up timer the backend asks
//                                 the system for is refused
//   QUADFILL_FAULT_NEW_SIZE=N     the first operator new of exactly N bytes
//                                 throws std::bad_alloc
//   QUADFILL_SETTIMER_WAKEUPS=1   the wake-ups come from SetTimer, as on a
//                                 system without high-resolution waitable
//                                 timers (before Windows 10 1803)
//
// Everything else is the program itself: the same main.cpp, layer, backend
// and resources.
#include <cstddef>
#include <cstdlib>
#include <new>

#include "platform/win32/Win32Testing.h"

namespace {

std::size_t FailingNewSize = 0;
bool NewFailed = false;

// Before main: the static constructors of the program's own modules do not
// allocate N bytes.
const bool FaultsRead = [] {
    const char* Timer = std::getenv("QUADFILL_FAULT_TIMER");
    if (Timer && Timer[0] == '1') Testing::FailNextTimerCreation();
    const char* SetTimerWakeups = std::getenv("QUADFILL_SETTIMER_WAKEUPS");
    if (SetTimerWakeups && SetTimerWakeups[0] == '1') Testing::UseSetTimerWakeups();
    if (const char* Size = std::getenv("QUADFILL_FAULT_NEW_SIZE"))
        FailingNewSize = static_cast<std::size_t>(std::strtoull(Size, nullptr, 10));
    return true;
}();

}  // namespace

void* operator new(std::size_t Size) {
    if (FailingNewSize != 0 && Size == FailingNewSize && !NewFailed) {
        NewFailed = true;
        throw std::bad_alloc();
    }
    if (void* Block = std::malloc(Size == 0 ? 1 : Size)) return Block;
    throw std::bad_alloc();
}

void operator delete(void* Block) noexcept {
    std::free(Block);
}

void operator delete(void* Block, std::size_t /*Size*/) noexcept {
    std::free(Block);
}
