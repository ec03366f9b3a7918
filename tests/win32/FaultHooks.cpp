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
//   QUADFILL_PRINT_WHEN=PATH      once the file PATH exists, the main window
//                                 is asked for its background under its first
//                                 button as a themed button asks for it
//                                 (WM_ERASEBKGND, then WM_PRINTCLIENT, into a
//                                 bitmap of the button's size filled with
//                                 magenta first), which is then written to
//                                 PATH.ppm
//   QUADFILL_RESIZE_WHEN=PATH     once the file PATH exists, the main window
//   QUADFILL_RESIZE_CLIENT=WxH    is given a client area of W by H pixels, as
//                                 a user sizing it would (from a thread of
//                                 this build's own: under wine a size given
//                                 through the X server comes while an X event
//                                 is handled, when a message box could take
//                                 no input)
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
#include <cstdint>
#include <cstdio>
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

std::wstring GPrintWhen;

// As a themed button with transparent parts draws its parent's background
// before itself (DrawThemeParentBackground): the parent draws into a device
// context whose origin is moved to the button's place, clipped to it.
DWORD WINAPI PrintUnderButton(void*) {
    while (GetFileAttributesW(GPrintWhen.c_str()) == INVALID_FILE_ATTRIBUTES) Sleep(20);
    const HWND Window = FindWindowW(L"quadfill.form", nullptr);
    const HWND Button = Window ? FindWindowExW(Window, nullptr, L"BUTTON", nullptr) : nullptr;
    if (!Button) return 1;
    RECT R{};
    GetWindowRect(Button, &R);
    MapWindowPoints(nullptr, Window, reinterpret_cast<POINT*>(&R), 2);
    const int Width = R.right - R.left, Height = R.bottom - R.top;
    BITMAPINFO Info{};
    Info.bmiHeader.biSize = sizeof(Info.bmiHeader);
    Info.bmiHeader.biWidth = Width;
    Info.bmiHeader.biHeight = -Height;
    Info.bmiHeader.biPlanes = 1;
    Info.bmiHeader.biBitCount = 32;
    Info.bmiHeader.biCompression = BI_RGB;
    const HDC Dc = CreateCompatibleDC(nullptr);
    void* Bits = nullptr;
    const HBITMAP Bitmap = CreateDIBSection(Dc, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
    if (!Bitmap || !Bits) return 1;
    const HGDIOBJ Old = SelectObject(Dc, Bitmap);
    auto* Pixels = static_cast<std::uint32_t*>(Bits);
    const std::size_t Count = static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height);
    for (std::size_t I = 0; I < Count; ++I) Pixels[I] = 0x00FF00FF;
    SetViewportOrgEx(Dc, -R.left, -R.top, nullptr);
    IntersectClipRect(Dc, R.left, R.top, R.right, R.bottom);
    SendMessageW(Window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(Dc), 0);
    SendMessageW(Window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(Dc), PRF_CLIENT);
    GdiFlush();
    std::string Ppm = "P6\n" + std::to_string(Width) + " " + std::to_string(Height) + "\n255\n";
    for (std::size_t I = 0; I < Count; ++I) {
        Ppm += static_cast<char>((Pixels[I] >> 16) & 0xFF);
        Ppm += static_cast<char>((Pixels[I] >> 8) & 0xFF);
        Ppm += static_cast<char>(Pixels[I] & 0xFF);
    }
    SelectObject(Dc, Old);
    DeleteObject(Bitmap);
    DeleteDC(Dc);
    // Written whole under another name first, so that it appears complete.
    const std::wstring Part = GPrintWhen + L".part", Done = GPrintWhen + L".ppm";
    const HANDLE File = CreateFileW(Part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (File == INVALID_HANDLE_VALUE) return 1;
    DWORD Written = 0;
    WriteFile(File, Ppm.data(), static_cast<DWORD>(Ppm.size()), &Written, nullptr);
    CloseHandle(File);
    MoveFileW(Part.c_str(), Done.c_str());
    return 0;
}

std::wstring GResizeWhen;
int GResizeWidth = 0, GResizeHeight = 0;

// Waits for the file, then resizes the main window from this thread: the
// messages of the new size reach the window's thread in its own loop.
DWORD WINAPI Resize(void*) {
    while (GetFileAttributesW(GResizeWhen.c_str()) == INVALID_FILE_ATTRIBUTES) Sleep(20);
    const HWND Window = FindWindowW(L"quadfill.form", nullptr);
    if (!Window) return 1;
    RECT Client{}, Outer{};
    GetClientRect(Window, &Client);
    GetWindowRect(Window, &Outer);
    SetWindowPos(Window, nullptr, 0, 0, Outer.right - Outer.left + GResizeWidth - Client.right,
                 Outer.bottom - Outer.top + GResizeHeight - Client.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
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
    if (const wchar_t* When = _wgetenv(L"QUADFILL_PRINT_WHEN")) {
        GPrintWhen = When;
        CloseHandle(CreateThread(nullptr, 0, PrintUnderButton, nullptr, 0, nullptr));
    }
    const wchar_t* ResizeWhen = _wgetenv(L"QUADFILL_RESIZE_WHEN");
    const char* ResizeClient = std::getenv("QUADFILL_RESIZE_CLIENT");
    if (ResizeWhen && ResizeClient &&
        std::sscanf(ResizeClient, "%dx%d", &GResizeWidth, &GResizeHeight) == 2) {
        GResizeWhen = ResizeWhen;
        CloseHandle(CreateThread(nullptr, 0, Resize, nullptr, 0, nullptr));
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
