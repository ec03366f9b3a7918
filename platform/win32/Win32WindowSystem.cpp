// The window system the Windows program is built for: the Win32 backend as
// it is. Its own library (quadfill_win32_system), so that the test builds can
// make theirs with other options or wrapped (tests/win32/FaultHooks.cpp).
#include "platform/win32/Win32Backend.h"

std::unique_ptr<TBackend> CreateWindowSystemBackend() {
    return std::make_unique<win32::TWin32Backend>();
}
