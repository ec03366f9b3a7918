// quadfill_wine_barewindow.exe: the reference the Windows tick probe is read
// against under wine (tools/bench). A bare Win32 window doing the same pixel
// work as the program the plainest way: once a display frame a periodic
// waitable timer wakes its loop, it takes the samples of the ticks due (101
// a tick at 1,000 ticks a second: the same generator, the same regions for
// its size, the same sample painter) into a DIB section of the client area
// and blits the whole of it to the window's own DC. What it costs is what any
// program pays under wine for a frame woken by a timer and blitted to a
// window, beside its pixel work.
//
//   quadfill_wine_barewindow [--seconds N] [--warmup N]
//
// As the tick probe: "measuring" after --warmup seconds (default 1), one JSON
// line after --seconds more (default 10), and a second later it ends.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/Runtime.h"
#include "regions/Regions.h"
#include "regions/SamplePainter.h"

namespace {

constexpr int OuterWidth = 870, OuterHeight = 640;
constexpr int ClientWidth = OuterWidth - 16, ClientHeight = OuterHeight - 39;

std::uint32_t* GBits = nullptr;

LRESULT CALLBACK WindowProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
    if (Message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    if (Message == WM_ERASEBKGND) return 1;
    return DefWindowProcW(Window, Message, WParam, LParam);
}

// One tick: 101 samples of the outer size, each painted in the colour of the
// highest region it lies in.
void Tick() {
    for (int I = 0; I < 101; ++I) {
        const int X = Random(OuterWidth);
        const int Y = Random(OuterHeight);
        if (X >= ClientWidth || Y >= ClientHeight) continue;
        const TPoint P{X, Y};
        for (std::int32_t Q = 0; Q < QuadCount; ++Q) {
            const TQuad& Quad = Quads[static_cast<std::size_t>(Q)];
            if (!SampleInQuad(SamplePainter, Q, Quad, P)) continue;
            const std::uint32_t C = Quad.Color;
            GBits[static_cast<std::size_t>(Y) * ClientWidth + X] =
                (C & 0xFFu) << 16 | (C & 0xFF00u) | (C >> 16 & 0xFFu);
        }
    }
}

std::int64_t Now(std::int64_t Frequency) {
    LARGE_INTEGER Counter;
    QueryPerformanceCounter(&Counter);
    return Counter.QuadPart / Frequency * 1'000'000'000 +
           Counter.QuadPart % Frequency * 1'000'000'000 / Frequency;
}

}  // namespace

int main(int argc, char** argv) {
    double Seconds = 10, Warmup = 1;
    for (int I = 1; I + 1 < argc; ++I) {
        const std::string A = argv[I];
        if (A == "--seconds")
            Seconds = std::atof(argv[++I]);
        else if (A == "--warmup")
            Warmup = std::atof(argv[++I]);
    }
    LARGE_INTEGER Frequency;
    QueryPerformanceFrequency(&Frequency);
    const std::int64_t Hz = Frequency.QuadPart > 0 ? Frequency.QuadPart : 1;
    BuildRegions(OuterWidth, OuterHeight);

    const HINSTANCE Instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW Class{};
    Class.cbSize = sizeof(Class);
    Class.style = CS_OWNDC;
    Class.lpfnWndProc = WindowProc;
    Class.hInstance = Instance;
    Class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    Class.lpszClassName = L"quadfill.bare";
    RegisterClassExW(&Class);
    RECT Outer{0, 0, ClientWidth, ClientHeight};
    AdjustWindowRectEx(&Outer, WS_OVERLAPPEDWINDOW, FALSE, 0);
    const HWND Window = CreateWindowExW(0, L"quadfill.bare", L"bare", WS_OVERLAPPEDWINDOW, 192, 124,
                                        Outer.right - Outer.left, Outer.bottom - Outer.top, nullptr,
                                        nullptr, Instance, nullptr);
    if (!Window) return 1;

    BITMAPINFO Info{};
    Info.bmiHeader.biSize = sizeof(Info.bmiHeader);
    Info.bmiHeader.biWidth = ClientWidth;
    Info.bmiHeader.biHeight = -ClientHeight;
    Info.bmiHeader.biPlanes = 1;
    Info.bmiHeader.biBitCount = 32;
    Info.bmiHeader.biCompression = BI_RGB;
    void* Bits = nullptr;
    const HBITMAP Bitmap = CreateDIBSection(nullptr, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
    const HDC Memory = CreateCompatibleDC(nullptr);
    if (!Bitmap || !Memory || !Bits) return 1;
    SelectObject(Memory, Bitmap);
    GBits = static_cast<std::uint32_t*>(Bits);
    const COLORREF Face = GetSysColor(COLOR_BTNFACE);
    const std::uint32_t FacePixel = static_cast<std::uint32_t>(GetRValue(Face)) << 16 |
                                    static_cast<std::uint32_t>(GetGValue(Face)) << 8 |
                                    GetBValue(Face);
    for (int I = 0; I < ClientWidth * ClientHeight; ++I) GBits[I] = FacePixel;
    ShowWindow(Window, SW_SHOW);
    UpdateWindow(Window);
    const HDC Dc = GetDC(Window);

    // Periodic, 50 ms apart and a frame of 60 Hz after one another: a wake-up
    // each frame, never armed again.
    HANDLE Timers[3];
    for (int K = 0; K < 3; ++K) {
        Timers[K] = CreateWaitableTimerW(nullptr, FALSE, nullptr);
        if (!Timers[K]) return 1;
        LARGE_INTEGER Due;
        Due.QuadPart = -(K + 1) * 166'667;
        SetWaitableTimer(Timers[K], &Due, 50, nullptr, nullptr, FALSE);
    }

    const std::int64_t Begun = Now(Hz);
    std::int64_t Start = 0;
    std::uint64_t Ticks = 0, Frames = 0, StartTicks = 0, StartFrames = 0;
    std::int64_t Reported = 0;
    bool Measuring = false, Quit = false;
    while (!Quit) {
        const DWORD Result =
            MsgWaitForMultipleObjectsEx(3, Timers, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (Result == WAIT_OBJECT_0 + 3) {
            MSG Message;
            while (PeekMessageW(&Message, nullptr, 0, 0, PM_REMOVE)) {
                if (Message.message == WM_QUIT) Quit = true;
                TranslateMessage(&Message);
                DispatchMessageW(&Message);
            }
            continue;
        }
        // The ticks due by now, one a millisecond, then the frame.
        const std::int64_t Time = Now(Hz);
        const std::uint64_t Due = static_cast<std::uint64_t>((Time - Begun) / 1'000'000);
        for (; Ticks < Due; ++Ticks) Tick();
        BitBlt(Dc, 0, 0, ClientWidth, ClientHeight, Memory, 0, 0, SRCCOPY);
        ++Frames;
        if (!Measuring && Time - Begun >= static_cast<std::int64_t>(Warmup * 1e9)) {
            Measuring = true;
            Start = Time;
            StartTicks = Ticks;
            StartFrames = Frames;
            std::printf("measuring\n");
            std::fflush(stdout);
        } else if (Measuring && Reported == 0 &&
                   Time - Start >= static_cast<std::int64_t>(Seconds * 1e9)) {
            const double Wall = static_cast<double>(Time - Start) / 1e9;
            std::printf(
                "{\"client_width\": %d, \"client_height\": %d, \"seconds\": %.3f, "
                "\"ticks_per_second\": %.1f, \"samples_per_second\": %.0f, "
                "\"frames_per_second\": %.1f}\n",
                ClientWidth, ClientHeight, Wall, static_cast<double>(Ticks - StartTicks) / Wall,
                static_cast<double>(Ticks - StartTicks) * 101 / Wall,
                static_cast<double>(Frames - StartFrames) / Wall);
            std::fflush(stdout);
            Reported = Time;
        } else if (Reported != 0 && Time - Reported >= 1'000'000'000) {
            DestroyWindow(Window);
        }
    }
    return 0;
}
