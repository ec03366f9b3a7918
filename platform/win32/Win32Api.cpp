#include "platform/win32/Win32Api.h"

namespace win32 {

namespace {

template <class T>
void Find(HMODULE Module, const char* Name, T& Function) {
    if (Module == nullptr) return;
    // GetProcAddress returns a generic function pointer; each is cast to the
    // type Windows documents for it.
    Function = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(Module, Name)));
}

TNewerApi Load() {
    TNewerApi Api;
    const HMODULE User32 = GetModuleHandleW(L"user32.dll");
    Find(User32, "GetDpiForWindow", Api.GetDpiForWindow);
    Find(User32, "AdjustWindowRectExForDpi", Api.AdjustWindowRectExForDpi);
    Find(User32, "GetSystemMetricsForDpi", Api.GetSystemMetricsForDpi);
    Find(User32, "EnableNonClientDpiScaling", Api.EnableNonClientDpiScaling);
    Find(User32, "GetThreadDpiAwarenessContext", Api.GetThreadDpiAwarenessContext);
    Find(User32, "AreDpiAwarenessContextsEqual", Api.AreDpiAwarenessContextsEqual);
    // shcore.dll is not on Windows 7; only the system directory's is loaded
    // (by its full path: Windows 7 without updates has no flag for that).
    wchar_t Path[MAX_PATH + 16];
    const UINT Length = GetSystemDirectoryW(Path, MAX_PATH);
    if (Length > 0 && Length < MAX_PATH) {
        lstrcpyW(Path + Length, L"\\shcore.dll");
        Find(LoadLibraryW(Path), "GetDpiForMonitor", Api.GetDpiForMonitor);
    }
    return Api;
}

}  // namespace

const TNewerApi& NewerApi() {
    static const TNewerApi Api = Load();
    return Api;
}

}  // namespace win32
