// A plain Win32 window for trying the wine harness on: it paints a pattern
// that gives every client pixel a colour of its own, writes one line to
// standard output for everything it is told (its DPI, its frame, each press,
// double click and key), and ends, when closed, with the exit code it was
// given.
//   wine_probe [--title TEXT] [--exit-code N] [--message-box]
// --message-box opens a message box captioned "Probe message" once the
// window is shown, and says when it is closed.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <vector>

namespace {

constexpr int ClientWidth = 854, ClientHeight = 601;
int ExitCode = 0;

void Say(const char* Format, ...) {
    va_list Args;
    va_start(Args, Format);
    std::vprintf(Format, Args);
    va_end(Args);
    std::printf("\n");
    std::fflush(stdout);
}

// Pixel (x, y) is red x mod 256, green y mod 256, and blue 0x40 plus 0x10 for
// each 256 columns and 0x40 for each 256 rows: no two pixels of the client
// area alike.
void PaintPattern(HDC Dc, int Width, int Height) {
    std::vector<DWORD> Pixels(static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height));
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X) {
            const DWORD Blue =
                0x40 + 0x10 * static_cast<DWORD>(X / 256) + 0x40 * static_cast<DWORD>(Y / 256);
            Pixels[static_cast<std::size_t>(Y) * Width + X] =
                (static_cast<DWORD>(X & 0xFF) << 16) | (static_cast<DWORD>(Y & 0xFF) << 8) | Blue;
        }
    BITMAPINFO Info{};
    Info.bmiHeader.biSize = sizeof(Info.bmiHeader);
    Info.bmiHeader.biWidth = Width;
    Info.bmiHeader.biHeight = -Height;  // top-down rows
    Info.bmiHeader.biPlanes = 1;
    Info.bmiHeader.biBitCount = 32;
    Info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(Dc, 0, 0, static_cast<DWORD>(Width), static_cast<DWORD>(Height), 0, 0, 0,
                      static_cast<UINT>(Height), Pixels.data(), &Info, DIB_RGB_COLORS);
}

LRESULT CALLBACK WindowProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
    const int X = static_cast<short>(LOWORD(LParam)), Y = static_cast<short>(HIWORD(LParam));
    switch (Message) {
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT Paint;
            const HDC Dc = BeginPaint(Window, &Paint);
            RECT Client;
            GetClientRect(Window, &Client);
            PaintPattern(Dc, Client.right, Client.bottom);
            EndPaint(Window, &Paint);
            return 0;
        }
        case WM_LBUTTONDOWN:
            Say("press left %d %d", X, Y);
            return 0;
        case WM_MBUTTONDOWN:
            Say("press middle %d %d", X, Y);
            return 0;
        case WM_RBUTTONDOWN:
            Say("press right %d %d", X, Y);
            return 0;
        case WM_LBUTTONDBLCLK:
            Say("double left %d %d", X, Y);
            return 0;
        case WM_KEYDOWN:
            Say("key %u", static_cast<unsigned>(WParam));
            return 0;
        case WM_CLOSE:
            Say("close");
            DestroyWindow(Window);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(ExitCode);
            return 0;
        default:
            return DefWindowProcW(Window, Message, WParam, LParam);
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE Instance, HINSTANCE, PWSTR, int Show) {
    const wchar_t* Title = L"Wine probe";
    bool MessageBoxWanted = false;
    for (int I = 1; I < __argc; ++I) {
        if (std::wcscmp(__wargv[I], L"--title") == 0 && I + 1 < __argc)
            Title = __wargv[++I];
        else if (std::wcscmp(__wargv[I], L"--exit-code") == 0 && I + 1 < __argc)
            ExitCode = static_cast<int>(std::wcstol(__wargv[++I], nullptr, 10));
        else if (std::wcscmp(__wargv[I], L"--message-box") == 0)
            MessageBoxWanted = true;
    }

    WNDCLASSEXW Class{};
    Class.cbSize = sizeof(Class);
    Class.style = CS_DBLCLKS;
    Class.lpfnWndProc = WindowProc;
    Class.hInstance = Instance;
    Class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    Class.lpszClassName = L"WineProbe";
    RegisterClassExW(&Class);

    const DWORD Style = WS_OVERLAPPEDWINDOW;
    RECT Outer{0, 0, ClientWidth, ClientHeight};
    AdjustWindowRectEx(&Outer, Style, FALSE, 0);
    const HWND Window =
        CreateWindowExW(0, Class.lpszClassName, Title, Style, 192, 124, Outer.right - Outer.left,
                        Outer.bottom - Outer.top, nullptr, nullptr, Instance, nullptr);
    if (Window == nullptr) return 2;

    const HDC Screen = GetDC(nullptr);
    Say("dpi %d", GetDeviceCaps(Screen, LOGPIXELSX));
    ReleaseDC(nullptr, Screen);
    Say("frame %ld %ld %ld %ld", -Outer.left, -Outer.top, Outer.right - ClientWidth,
        Outer.bottom - ClientHeight);
#ifdef WINE_PROBE_NEWER_IMPORT
    // Windows 10 1607 and later only: the imports check must find it.
    Say("window dpi %u", GetDpiForWindow(Window));
#endif

    ShowWindow(Window, Show);
    UpdateWindow(Window);
    Say("shown");
    if (MessageBoxWanted) {
        MessageBoxW(Window, L"Probe text", L"Probe message", MB_OK);
        Say("message box closed");
    }

    MSG Msg;
    while (GetMessageW(&Msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&Msg);
        DispatchMessageW(&Msg);
    }
    return static_cast<int>(Msg.wParam);
}
