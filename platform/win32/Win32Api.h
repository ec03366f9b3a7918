// The Win32 functions the backend uses that Windows 7 does not have, looked
// up once at run time (GetProcAddress), each with the fallback the backend
// takes where it is missing. The program imports only what Windows 7 exports.
#pragma once

#include <windows.h>

namespace win32 {

// A DPI awareness context, as Windows 10 1607 and later take it.
using TDpiAwarenessContext = HANDLE;

struct TNewerApi {
    // user32, Windows 10 1607 and later.
    UINT(WINAPI* GetDpiForWindow)(HWND) = nullptr;
    BOOL(WINAPI* AdjustWindowRectExForDpi)(RECT*, DWORD, BOOL, DWORD, UINT) = nullptr;
    int(WINAPI* GetSystemMetricsForDpi)(int, UINT) = nullptr;
    BOOL(WINAPI* EnableNonClientDpiScaling)(HWND) = nullptr;
    TDpiAwarenessContext(WINAPI* GetThreadDpiAwarenessContext)() = nullptr;
    BOOL(WINAPI* AreDpiAwarenessContextsEqual)
    (TDpiAwarenessContext, TDpiAwarenessContext) = nullptr;
    // shcore, Windows 8.1 and later: the DPI of a monitor (MDT_EFFECTIVE_DPI).
    HRESULT(WINAPI* GetDpiForMonitor)(HMONITOR, int, UINT*, UINT*) = nullptr;
};

// The functions found on this system; those it lacks stay null.
const TNewerApi& NewerApi();

// Whether a waitable timer of high resolution can be made here (Windows 10
// 1803 and later take CREATE_WAITABLE_TIMER_HIGH_RESOLUTION).
inline constexpr DWORD CreateWaitableTimerHighResolution = 0x00000002;

}  // namespace win32
