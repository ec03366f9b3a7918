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
//   QUADFILL_DPI_CHANGE_WHEN=PATH once the file PATH exists, the main window
//                                 is sent WM_DPICHANGED for 192 DPI with the
//                                 rectangle the system would suggest, as when
//                                 it is moved to a screen of scale 2
//
// Everything else is the program itself: the same main.cpp, layer, backend
// and resources. The backend is the program's own, made here with the
// options and in front of it the refusal the environment asks for, in place
// of the program's CreateWindowSystemBackend (platform/win32/
// Win32WindowSystem.cpp, which this build does not link).
// windows.h first through the backend's header, which takes back the macros
// that name the backend's members.
#include "platform/win32/Win32Backend.h"

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "BackendWrapper.h"

namespace {

// The Win32 backend whose first wake-up request is refused.
class TRefusingBackend final : public TBackendWrapper {
public:
    using TBackendWrapper::TBackendWrapper;

    bool StartWakeups(std::int64_t Interval) override {
        if (!FRefused) {
            FRefused = true;
            Inner().StopWakeups();
            return false;
        }
        return Inner().StartWakeups(Interval);
    }

private:
    bool FRefused = false;
};

bool Set(const char* Name) {
    const char* Value = std::getenv(Name);
    return Value && Value[0] == '1';
}

std::wstring GDpiChangeWhen;

// Waits for the file, then sends the message from this thread to the main
// window's, which handles it in its own message loop.
DWORD WINAPI SendDpiChange(void*) {
    while (GetFileAttributesW(GDpiChangeWhen.c_str()) == INVALID_FILE_ATTRIBUTES) Sleep(20);
    const HWND Window = FindWindowW(L"quadfill.form", nullptr);
    if (!Window) return 1;
    constexpr UINT Dpi = 192;
    RECT Client{};
    GetClientRect(Window, &Client);
    RECT Outer{0, 0, Client.right * 2, Client.bottom * 2};
    using TAdjust = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    const auto Adjust = reinterpret_cast<TAdjust>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    const DWORD Style = static_cast<DWORD>(GetWindowLongPtrW(Window, GWL_STYLE));
    if (Adjust)
        Adjust(&Outer, Style, FALSE, 0, Dpi);
    else
        AdjustWindowRectEx(&Outer, Style, FALSE, 0);
    RECT Now{};
    GetWindowRect(Window, &Now);
    static RECT Suggested;
    Suggested = RECT{Now.left, Now.top, Now.left + Outer.right - Outer.left,
                     Now.top + Outer.bottom - Outer.top};
    SendMessageW(Window, 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(Dpi, Dpi),
                 reinterpret_cast<LPARAM>(&Suggested));
    return 0;
}

std::size_t FailingNewSize = 0;
bool NewFailed = false;

// Before main: the static constructors of the program's own modules do not
// allocate N bytes.
const bool FaultsRead = [] {
    if (const wchar_t* When = _wgetenv(L"QUADFILL_DPI_CHANGE_WHEN")) {
        GDpiChangeWhen = When;
        CloseHandle(CreateThread(nullptr, 0, SendDpiChange, nullptr, 0, nullptr));
    }
    if (const char* Size = std::getenv("QUADFILL_FAULT_NEW_SIZE"))
        FailingNewSize = static_cast<std::size_t>(std::strtoull(Size, nullptr, 10));
    return true;
}();

}  // namespace

std::unique_ptr<TBackend> CreateWindowSystemBackend() {
    win32::TWin32Options Options;
    Options.SetTimerWakeups = Set("QUADFILL_SETTIMER_WAKEUPS");
    std::unique_ptr<TBackend> Backend = std::make_unique<win32::TWin32Backend>(Options);
    if (Set("QUADFILL_FAULT_TIMER"))
        Backend = std::make_unique<TRefusingBackend>(std::move(Backend));
    return Backend;
}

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
