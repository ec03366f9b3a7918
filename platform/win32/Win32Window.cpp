// The native window of a form and the BUTTON controls of its buttons. The
// client area shows the form's canvas, one blit a frame from the window's
// surface (Win32Present.cpp); what the system reports of the window goes to
// the layer.
#include <windowsx.h>

#include <algorithm>
#include <cmath>

#include "platform/win32/Win32Api.h"
#include "platform/win32/Win32Backend.h"

// Messages of Windows 8.1 and 10, sent only where the system has them.
#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif
#ifndef WM_GETDPISCALEDSIZE
#define WM_GETDPISCALEDSIZE 0x02E4
#endif

namespace win32 {

namespace {

constexpr wchar_t FormClassName[] = L"quadfill.form";
constexpr DWORD FormStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD FormExStyle = 0;
constexpr int ProgramIcon = 1;  // the icon resource

ATOM GFormClass = 0;

// What a message may do, as the layer sorts events.
TEventKind KindOf(UINT Message) {
    if ((Message >= WM_MOUSEFIRST && Message <= WM_MOUSELAST) ||
        (Message >= WM_KEYFIRST && Message <= WM_KEYLAST) || Message == WM_COMMAND)
        return TEventKind::Input;
    switch (Message) {
        case WM_SIZE:
        case WM_WINDOWPOSCHANGED:
        case WM_SHOWWINDOW:
        case WM_CLOSE:
        case WM_ACTIVATE:
        case WM_DPICHANGED:
        case WM_SYSCOMMAND:
        case WM_ENTERSIZEMOVE:
        case WM_EXITSIZEMOVE:
            return TEventKind::Window;
        case WM_TIMER:
        case WM_SYSCOLORCHANGE:
            return TEventKind::Call;
        default:
            return Message >= WM_APP ? TEventKind::Call : TEventKind::Other;
    }
}

UINT SystemDpi() {
    const HDC Screen = GetDC(nullptr);
    const int Dpi = Screen ? GetDeviceCaps(Screen, LOGPIXELSY) : 96;
    if (Screen) ReleaseDC(nullptr, Screen);
    return Dpi > 0 ? static_cast<UINT>(Dpi) : 96;
}

UINT WindowDpi(HWND Window) {
    if (const auto GetDpi = NewerApi().GetDpiForWindow) {
        const UINT Dpi = GetDpi(Window);
        if (Dpi > 0) return Dpi;
    }
    return SystemDpi();
}

ATOM RegisterFormClass(HINSTANCE Instance, WNDPROC Proc) {
    WNDCLASSEXW Class{};
    Class.cbSize = sizeof(Class);
    // The second press of a double click comes as WM_LBUTTONDBLCLK, a press.
    Class.style = CS_DBLCLKS;
    Class.lpfnWndProc = Proc;
    Class.hInstance = Instance;
    Class.hIcon = static_cast<HICON>(LoadImageW(Instance, MAKEINTRESOURCEW(ProgramIcon), IMAGE_ICON,
                                                GetSystemMetrics(SM_CXICON),
                                                GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
    Class.hIconSm = static_cast<HICON>(LoadImageW(Instance, MAKEINTRESOURCEW(ProgramIcon),
                                                  IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                  GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    Class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // No background brush: erasing is the layer's (WM_ERASEBKGND is answered).
    Class.hbrBackground = nullptr;
    Class.lpszClassName = FormClassName;
    return RegisterClassExW(&Class);
}

TShiftState ShiftStateOf(WPARAM Keys) {
    TShiftState State = 0;
    if (Keys & MK_SHIFT) State |= ssShift;
    if (Keys & MK_CONTROL) State |= ssCtrl;
    if (GetKeyState(VK_MENU) < 0) State |= ssAlt;
    if (Keys & MK_LBUTTON) State |= ssLeft;
    if (Keys & MK_RBUTTON) State |= ssRight;
    if (Keys & MK_MBUTTON) State |= ssMiddle;
    return State;
}

}  // namespace

ATOM TWin32Window::ClassAtom() {
    return GFormClass;
}

// ---------------------------------------------------------------------------
// TWin32Window

TWin32Window::TWin32Window(TWin32Backend& Backend, const TWindowDesc& Desc, const TCanvas& Canvas,
                           TWindowInput& Input)
    : FBackend(Backend),
      FCanvas(Canvas),
      FInput(Input),
      FFontDesc(Desc.Font),
      FBackground(Desc.Background) {
    if (!GFormClass) GFormClass = RegisterFormClass(Backend.Instance(), WindowProc);

    // Made at the system's DPI; the window's own, once it has one, may differ.
    FDpi = SystemDpi();
    FScale = FDpi / 96.0;
    const RECT Outer = OuterForClient(Desc.ClientWidth, Desc.ClientHeight);
    FHandle = CreateWindowExW(FormExStyle, FormClassName, Widen(Desc.Caption).c_str(), FormStyle,
                              ToDevice(Desc.Left), ToDevice(Desc.Top), Outer.right - Outer.left,
                              Outer.bottom - Outer.top, nullptr, nullptr, Backend.Instance(), this);
    if (!FHandle)
        Backend.Input().InputDisplayLost("cannot create a window (error " +
                                         std::to_string(GetLastError()) +
                                         "): no window can be shown");
    const UINT Dpi = WindowDpi(FHandle);
    if (Dpi != FDpi) {
        FDpi = Dpi;
        FScale = FDpi / 96.0;
        const RECT Again = OuterForClient(Desc.ClientWidth, Desc.ClientHeight);
        SetWindowPos(FHandle, nullptr, ToDevice(Desc.Left), ToDevice(Desc.Top),
                     Again.right - Again.left, Again.bottom - Again.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    UpdateFont();
    UpdateIcons();
    FInput.InputScale(FScale);
    // What is copied to the window stays there until copied again; what the
    // system loses it asks back with WM_PAINT, which copies it from the canvas.
    FInput.InputRetained(true);
    CheckMonitor(true);
    // Where the system hides keyboard cues until the keyboard is used (the
    // setting "Underline access keys"), focus rectangles start hidden, as in
    // the system's dialogs opened with the mouse.
    BOOL Cues = TRUE;
    if (SystemParametersInfoW(SPI_GETKEYBOARDCUES, 0, &Cues, 0) && !Cues)
        SendMessageW(FHandle, WM_CHANGEUISTATE,
                     MAKEWPARAM(UIS_SET, UISF_HIDEFOCUS | UISF_HIDEACCEL), 0);
}

TWin32Window::~TWin32Window() {
    if (FHandle) {
        SetWindowLongPtrW(FHandle, GWLP_USERDATA, 0);
        DestroyWindow(FHandle);
    }
    if (FFont) DeleteObject(FFont);
    if (FIcon) DestroyIcon(FIcon);
    if (FSmallIcon) DestroyIcon(FSmallIcon);
}

int TWin32Window::ToDevice(int Client) const {
    return static_cast<int>(std::lround(Client * FScale));
}

int TWin32Window::FromDevice(int Device) const {
    return static_cast<int>(std::floor(Device / FScale + 1e-9));
}

RECT TWin32Window::OuterForClient(int ClientWidth, int ClientHeight) const {
    RECT R{0, 0, ToDevice(ClientWidth), ToDevice(ClientHeight)};
    if (const auto Adjust = NewerApi().AdjustWindowRectExForDpi)
        Adjust(&R, FormStyle, FALSE, FormExStyle, FDpi);
    else
        AdjustWindowRectEx(&R, FormStyle, FALSE, FormExStyle);
    return R;
}

std::unique_ptr<TNativeButton> TWin32Window::CreateButton(TButtonInput& Input) {
    auto Button = std::make_unique<TWin32Button>(*this, Input);
    FButtons.push_back(Button.get());
    return Button;
}

void TWin32Window::ButtonGone(TWin32Button* Button) {
    FButtons.erase(std::remove(FButtons.begin(), FButtons.end(), Button), FButtons.end());
}

// The first time in the state the system asks the program to start in
// (normal, minimised or maximised): the show command of the process's start-up
// information, which SW_SHOWDEFAULT means but not every system applies.
void TWin32Window::Show() {
    int Command = SW_SHOW;
    if (!FShown) {
        STARTUPINFOW Startup{};
        Startup.cb = sizeof(Startup);
        GetStartupInfoW(&Startup);
        Command = (Startup.dwFlags & STARTF_USESHOWWINDOW) ? Startup.wShowWindow : SW_SHOWDEFAULT;
    }
    ShowWindow(FHandle, Command);
    FShown = true;
    UpdateWindow(FHandle);
    FInput.InputExposed(IsWindowVisible(FHandle) != FALSE);
}

void TWin32Window::Raise() {
    SetForegroundWindow(FHandle);
}

void TWin32Window::Hide() {
    ShowWindow(FHandle, SW_HIDE);
    FInput.InputExposed(false);
}

TPoint TWin32Window::Position() const {
    RECT R{};
    GetWindowRect(FHandle, &R);
    return TPoint{FromDevice(R.left), FromDevice(R.top)};
}

void TWin32Window::Move(int Left, int Top) {
    SetWindowPos(FHandle, nullptr, ToDevice(Left), ToDevice(Top), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWin32Window::ResizeClient(int ClientWidth, int ClientHeight) {
    const RECT Outer = OuterForClient(ClientWidth, ClientHeight);
    SetWindowPos(FHandle, nullptr, 0, 0, Outer.right - Outer.left, Outer.bottom - Outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWin32Window::SetCaption(const std::string& Utf8) {
    SetWindowTextW(FHandle, Widen(Utf8).c_str());
}

namespace {

// Client pixels for a device coordinate of the screen: the first client pixel
// at or after it (Up), or the last at or before it.
int ScreenToClientPixels(LONG Device, double Scale, bool Up) {
    const double Pixels = Device / Scale;
    return static_cast<int>(Up ? std::ceil(Pixels - 1e-9) : std::floor(Pixels + 1e-9));
}

}  // namespace

// The monitor's work area, the screen less the taskbar and the desktop's
// toolbars, in the client pixels of Position.
bool TWin32Window::WorkArea(TRect& Area) const {
    MONITORINFO Info{};
    Info.cbSize = sizeof(Info);
    const HMONITOR Monitor = MonitorFromWindow(FHandle, MONITOR_DEFAULTTONEAREST);
    if (!Monitor || !GetMonitorInfoW(Monitor, &Info)) return false;
    const RECT& W = Info.rcWork;
    Area =
        TRect{ScreenToClientPixels(W.left, FScale, true), ScreenToClientPixels(W.top, FScale, true),
              ScreenToClientPixels(W.right, FScale, false),
              ScreenToClientPixels(W.bottom, FScale, false)};
    return Area.Right > Area.Left && Area.Bottom > Area.Top;
}

// The frame the system draws around this window's client area, as it is now.
bool TWin32Window::FrameExtents(TFrameExtents& Frame) const {
    RECT Outer{}, Client{};
    if (!GetWindowRect(FHandle, &Outer) || !GetClientRect(FHandle, &Client)) return false;
    MapWindowPoints(FHandle, nullptr, reinterpret_cast<POINT*>(&Client), 2);
    const auto Pixels = [this](LONG Device) {
        return static_cast<int>(std::lround(std::max<LONG>(Device, 0) / FScale));
    };
    Frame = TFrameExtents{Pixels(Client.left - Outer.left), Pixels(Client.top - Outer.top),
                          Pixels(Outer.right - Client.right), Pixels(Outer.bottom - Client.bottom)};
    return true;
}

// As a dialog does on Tab: the focus rectangles are shown from now on.
void TWin32Window::ShowFocusCues() {
    SendMessageW(FHandle, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
}

// The large and small icons for the window's DPI, from the icon resource's
// images; the class's icons are those of the system's DPI.
void TWin32Window::UpdateIcons() {
    const auto Size = [this](int Metric) {
        if (const auto ForDpi = NewerApi().GetSystemMetricsForDpi) {
            const int Pixels = ForDpi(Metric, FDpi);
            if (Pixels > 0) return Pixels;
        }
        return MulDiv(GetSystemMetrics(Metric), static_cast<int>(FDpi),
                      static_cast<int>(SystemDpi()));
    };
    const HINSTANCE Instance = FBackend.Instance();
    const auto Load = [Instance](int Width, int Height) {
        return static_cast<HICON>(LoadImageW(Instance, MAKEINTRESOURCEW(ProgramIcon), IMAGE_ICON,
                                             Width, Height, LR_DEFAULTCOLOR));
    };
    const HICON Icon = Load(Size(SM_CXICON), Size(SM_CYICON));
    const HICON Small = Load(Size(SM_CXSMICON), Size(SM_CYSMICON));
    if (Icon) SendMessageW(FHandle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(Icon));
    if (Small) SendMessageW(FHandle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(Small));
    if (Icon) {
        if (FIcon) DestroyIcon(FIcon);
        FIcon = Icon;
    }
    if (Small) {
        if (FSmallIcon) DestroyIcon(FSmallIcon);
        FSmallIcon = Small;
    }
}

void TWin32Window::CheckMonitor(bool Anew) {
    const HMONITOR Monitor = MonitorFromWindow(FHandle, MONITOR_DEFAULTTONEAREST);
    if (Monitor == FMonitor && !Anew) return;
    FMonitor = Monitor;
    MONITORINFOEXW Info{};
    Info.cbSize = sizeof(Info);
    const bool Known = Monitor && GetMonitorInfoW(Monitor, &Info);
    FInput.InputFrameInterval(DisplayFrameInterval(Known ? Info.szDevice : nullptr));
}

void TWin32Window::SetFont(const TFont& Font) {
    FFontDesc = Font;
    UpdateFont();
}

// The form's font at the window's DPI. A face that is only a bitmap font
// here (such as the old "MS Sans Serif" of Windows before 2000) is replaced
// by the outline face Windows maps it to, which scales and has every script.
void TWin32Window::UpdateFont() {
    const int Height =
        FFontDesc.Height < 0 ? -ToDevice(-FFontDesc.Height) : ToDevice(FFontDesc.Height);
    const auto Make = [Height](const std::wstring& Face) {
        return CreateFontW(Height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                           DEFAULT_PITCH | FF_SWISS, Face.c_str());
    };
    HFONT Font = Make(Widen(FFontDesc.Name));
    if (Font) {
        const HDC Dc = GetDC(FHandle);
        const HGDIOBJ Old = SelectObject(Dc, Font);
        TEXTMETRICW Metrics{};
        GetTextMetricsW(Dc, &Metrics);
        SelectObject(Dc, Old);
        ReleaseDC(FHandle, Dc);
        if (!(Metrics.tmPitchAndFamily & (TMPF_VECTOR | TMPF_TRUETYPE))) {
            if (const HFONT Outline = Make(L"Microsoft Sans Serif")) {
                DeleteObject(Font);
                Font = Outline;
            }
        }
    }
    const HFONT Old = FFont;
    FFont = Font;
    for (TWin32Button* Button : FButtons)
        SendMessageW(Button->Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(FFont), TRUE);
    if (Old) DeleteObject(Old);
}

// The frame's damage, from the window's surface in one blit (Win32Present.cpp).
// The buttons are clipped out (WS_CLIPCHILDREN); nothing else is drawn.
void TWin32Window::Present(const TDamage& Damage) {
    const HDC Dc = GetDC(FHandle);
    if (!Dc) return;
    FSurface.Present(Dc, FCanvas, Damage, FScale);
    if (Damage.Whole) {
        RECT Client{};
        GetClientRect(FHandle, &Client);
        PaintBeyondCanvas(Dc, Client);
    }
    ReleaseDC(FHandle, Dc);
}

void TWin32Window::PaintBeyondCanvas(HDC Dc, const RECT& P) const {
    const int Right = ToDevice(FCanvas.ClientWidth()), Bottom = ToDevice(FCanvas.ClientHeight());
    if (P.right <= Right && P.bottom <= Bottom) return;
    const HBRUSH Brush = CreateSolidBrush(
        RGB((FBackground >> 16) & 0xFF, (FBackground >> 8) & 0xFF, FBackground & 0xFF));
    if (P.right > Right) {
        const RECT Strip{std::max<LONG>(P.left, Right), P.top, P.right, P.bottom};
        FillRect(Dc, &Strip, Brush);
    }
    if (P.bottom > Bottom) {
        const RECT Strip{P.left, std::max<LONG>(P.top, Bottom), P.right, P.bottom};
        FillRect(Dc, &Strip, Brush);
    }
    DeleteObject(Brush);
}

// What the system lost of the client area comes back from the surface, which
// holds the frames presented; where the client area reaches beyond the
// canvas, in the background.
void TWin32Window::Paint() {
    PAINTSTRUCT Paint;
    const HDC Dc = BeginPaint(FHandle, &Paint);
    if (!Dc) return;
    const RECT& P = Paint.rcPaint;
    FSurface.Repaint(Dc, FCanvas, P, FScale);
    PaintBeyondCanvas(Dc, P);
    EndPaint(FHandle, &Paint);
}

// The client area as the window shows it (the surface), into the system's
// device context for the rectangle it clips to.
void TWin32Window::PrintClient(HDC Dc) {
    RECT Box{};
    if (GetClipBox(Dc, &Box) == NULLREGION) return;
    if (Box.right <= Box.left || Box.bottom <= Box.top) GetClientRect(FHandle, &Box);
    FSurface.Repaint(Dc, FCanvas, Box, FScale);
    PaintBeyondCanvas(Dc, Box);
}

// A minimised window's 0 by 0 is never taken for its size.
void TWin32Window::Resized(UINT Kind, int DeviceWidth, int DeviceHeight) {
    if (FDpiChanging && Kind != SIZE_MINIMIZED) return;
    if (Kind == SIZE_MINIMIZED) {
        if (!FMinimised) {
            FMinimised = true;
            FInput.InputMinimised(true);
        }
        return;
    }
    if (FMinimised) {
        FMinimised = false;
        FInput.InputMinimised(false);
    }
    FInput.InputClientSize(FromDevice(DeviceWidth), FromDevice(DeviceHeight));
}

// A move to a screen of another scale: the system's suggested place, the
// buttons and the font for the new DPI, and the whole client area again.
void TWin32Window::DpiChanged(UINT Dpi, const RECT* Suggested) {
    // Wine sends it also when nothing changed (as the window is maximised,
    // with the normal rectangle): only a new DPI is one.
    if (Dpi == 0 || Dpi == FDpi) return;
    // The client area keeps its size in client pixels; the sizes the system
    // reports on the way are not taken for new ones.
    const int ClientWidth = FCanvas.ClientWidth(), ClientHeight = FCanvas.ClientHeight();
    FDpiChanging = true;
    FDpi = Dpi;
    FScale = FDpi / 96.0;
    for (TWin32Button* Button : FButtons) Button->Place();
    UpdateFont();
    UpdateIcons();
    FInput.InputScale(FScale);
    if (Suggested)
        SetWindowPos(FHandle, nullptr, Suggested->left, Suggested->top,
                     Suggested->right - Suggested->left, Suggested->bottom - Suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    FitClient(ClientWidth, ClientHeight);
    FDpiChanging = false;
    RECT Client{};
    GetClientRect(FHandle, &Client);
    if (!FMinimised) FInput.InputClientSize(FromDevice(Client.right), FromDevice(Client.bottom));
    InvalidateRect(FHandle, nullptr, FALSE);
}

// Makes the client area exactly ClientWidth by ClientHeight client pixels,
// whatever frame the system drew around the rectangle it was given.
void TWin32Window::FitClient(int ClientWidth, int ClientHeight) {
    if (FMinimised || IsZoomed(FHandle)) return;
    RECT Client{}, Outer{};
    GetClientRect(FHandle, &Client);
    GetWindowRect(FHandle, &Outer);
    const int Dx = ToDevice(ClientWidth) - Client.right;
    const int Dy = ToDevice(ClientHeight) - Client.bottom;
    if (Dx == 0 && Dy == 0) return;
    SetWindowPos(FHandle, nullptr, 0, 0, Outer.right - Outer.left + Dx,
                 Outer.bottom - Outer.top + Dy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Every key goes to the layer, before the system's dialog keys or a
// control's own keys could act on it; the system keys (Alt and F10, for the
// window menu and closing) are the system's.
bool TWin32Window::TakeKey(const MSG& Message) {
    switch (Message.message) {
        case WM_KEYDOWN:
        case WM_KEYUP:
            break;
        case WM_CHAR:
        case WM_DEADCHAR:
            return true;
        default:
            return false;
    }
    const bool Down = Message.message == WM_KEYDOWN;
    const bool Repeat = Down && (Message.lParam & (1L << 30)) != 0;
    TKey Key = TKey::Other;
    switch (Message.wParam) {
        case VK_TAB:
            Key = TKey::Tab;
            break;
        case VK_SPACE:
            Key = TKey::Space;
            break;
        case VK_RETURN:
            // The keypad's Enter is the extended Return.
            Key = (Message.lParam & (1L << 24)) ? TKey::Enter : TKey::Return;
            break;
        default:
            break;
    }
    TShiftState Shift = 0;
    if (GetKeyState(VK_SHIFT) < 0) Shift |= ssShift;
    if (GetKeyState(VK_CONTROL) < 0) Shift |= ssCtrl;
    if (GetKeyState(VK_MENU) < 0) Shift |= ssAlt;
    FBackend.Input().InputEvent(TEventKind::Input);
    FInput.InputKey(Key, Shift, Down, Repeat);
    return true;
}

LRESULT CALLBACK TWin32Window::WindowProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
    if (Message == WM_NCCREATE) {
        const auto* Create = reinterpret_cast<const CREATESTRUCTW*>(LParam);
        auto* Self = static_cast<TWin32Window*>(Create->lpCreateParams);
        Self->FHandle = Window;
        SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Self));
        // Per-monitor DPI awareness of the first version scales the frame
        // only when asked.
        if (const auto Enable = NewerApi().EnableNonClientDpiScaling) Enable(Window);
    }
    auto* Self = reinterpret_cast<TWin32Window*>(GetWindowLongPtrW(Window, GWLP_USERDATA));
    if (!Self) return DefWindowProcW(Window, Message, WParam, LParam);
    // The layer's calls let nothing out; what the backend's own work raises
    // goes to the layer too, not through the system's callback.
    try {
        Self->FBackend.Input().InputEvent(KindOf(Message));
        return Self->Receive(Message, WParam, LParam);
    } catch (...) {
        Self->FBackend.Input().InputFailure(std::current_exception());
        return 0;
    }
}

LRESULT TWin32Window::Receive(UINT Message, WPARAM WParam, LPARAM LParam) {
    switch (Message) {
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            Paint();
            return 0;
        case WM_PRINTCLIENT:
            PrintClient(reinterpret_cast<HDC>(WParam));
            return 0;
        case WM_MOVE:
            CheckMonitor(false);
            break;
        case WM_DISPLAYCHANGE:
            CheckMonitor(true);
            break;
        case WM_SIZE:
            Resized(static_cast<UINT>(WParam), LOWORD(LParam), HIWORD(LParam));
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK: {
            const bool Double = Message == WM_LBUTTONDBLCLK || Message == WM_RBUTTONDBLCLK ||
                                Message == WM_MBUTTONDBLCLK;
            const TMouseButton Button =
                Message == WM_LBUTTONDOWN || Message == WM_LBUTTONDBLCLK   ? mbLeft
                : Message == WM_RBUTTONDOWN || Message == WM_RBUTTONDBLCLK ? mbRight
                                                                           : mbMiddle;
            FInput.InputMouseDown(Button, ShiftStateOf(WParam) | (Double ? ssDouble : 0),
                                  FromDevice(GET_X_LPARAM(LParam)),
                                  FromDevice(GET_Y_LPARAM(LParam)));
            return 0;
        }
        case WM_COMMAND:
            if (HIWORD(WParam) == BN_CLICKED && LParam != 0) {
                auto* Button = reinterpret_cast<TWin32Button*>(
                    GetWindowLongPtrW(reinterpret_cast<HWND>(LParam), GWLP_USERDATA));
                if (Button) Button->Input().InputClick();
                return 0;
            }
            break;
        case WM_ACTIVATE: {
            // The system gives the focus to the window itself; the layer puts
            // it where it belongs.
            const LRESULT Result = DefWindowProcW(FHandle, Message, WParam, LParam);
            FInput.InputActivated(LOWORD(WParam) != WA_INACTIVE);
            return Result;
        }
        case WM_SETFOCUS:
            FInput.InputActivated(true);
            return 0;
        case WM_CLOSE:
            FInput.InputClose();
            return 0;
        case WM_ENTERSIZEMOVE:
        case WM_ENTERMENULOOP:
            FBackend.ModalLoopBegins();
            break;
        case WM_NCLBUTTONDOWN:
        case WM_NCLBUTTONDBLCLK:
        case WM_NCRBUTTONDOWN:
        case WM_NCMBUTTONDOWN: {
            // The system's own handling of a press on the frame may hold the
            // thread in a loop of its own until the pointer lets go (a
            // caption button held), which announces itself to no one. The
            // backstop brings the wake-ups from the start. (The system
            // commands' loops, moving, sizing and the window menu, announce
            // themselves.)
            FBackend.ModalLoopBegins();
            struct TEnd {
                TWin32Backend& Backend;
                ~TEnd() { Backend.ModalLoopEnds(); }
            } End{FBackend};
            return DefWindowProcW(FHandle, Message, WParam, LParam);
        }
        case WM_EXITSIZEMOVE:
        case WM_EXITMENULOOP:
            FBackend.ModalLoopEnds();
            break;
        case WM_DPICHANGED:
            DpiChanged(HIWORD(WParam), reinterpret_cast<const RECT*>(LParam));
            return 0;
        case WM_GETDPISCALEDSIZE: {
            // The client area keeps its size in client pixels.
            RECT Client{};
            GetClientRect(FHandle, &Client);
            const UINT Dpi = static_cast<UINT>(WParam);
            const double Scale = Dpi / 96.0;
            RECT R{0, 0, static_cast<LONG>(std::lround(FromDevice(Client.right) * Scale)),
                   static_cast<LONG>(std::lround(FromDevice(Client.bottom) * Scale))};
            const auto Adjust = NewerApi().AdjustWindowRectExForDpi;
            if (!Adjust || !Adjust(&R, FormStyle, FALSE, FormExStyle, Dpi)) return FALSE;
            auto* Size = reinterpret_cast<SIZE*>(LParam);
            Size->cx = R.right - R.left;
            Size->cy = R.bottom - R.top;
            return TRUE;
        }
        case WM_SYSCOLORCHANGE:
            FBackend.ReportSystemColors();
            for (TWin32Button* Button : FButtons)
                SendMessageW(Button->Handle(), WM_SYSCOLORCHANGE, WParam, LParam);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(FHandle, Message, WParam, LParam);
}

// ---------------------------------------------------------------------------
// TWin32Button

TWin32Button::TWin32Button(TWin32Window& Window, TButtonInput& Input)
    : FWindow(Window), FInput(Input) {
    FHandle = CreateWindowExW(
        0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0, 0,
        Window.Handle(), nullptr,
        reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(Window.Handle(), GWLP_HINSTANCE)), nullptr);
    if (!FHandle) throw EOutOfResources("cannot create a button");
    SetWindowLongPtrW(FHandle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    FClassProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(FHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ButtonProc)));
    SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(Window.Font()), FALSE);
}

TWin32Button::~TWin32Button() {
    FWindow.ButtonGone(this);
    if (FHandle) {
        SetWindowLongPtrW(FHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FClassProc));
        SetWindowLongPtrW(FHandle, GWLP_USERDATA, 0);
        DestroyWindow(FHandle);
    }
}

void TWin32Button::SetBounds(const TRect& Bounds) {
    FBounds = Bounds;
    Place();
}

void TWin32Button::Place() {
    const int Left = FWindow.ToDevice(FBounds.Left), Top = FWindow.ToDevice(FBounds.Top);
    SetWindowPos(FHandle, nullptr, Left, Top, FWindow.ToDevice(FBounds.Right) - Left,
                 FWindow.ToDevice(FBounds.Bottom) - Top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWin32Button::SetCaption(const std::string& Utf8) {
    SetWindowTextW(FHandle, Widen(Utf8).c_str());
}

void TWin32Button::SetFocus() {
    ::SetFocus(FHandle);
}

void TWin32Button::SetDown(bool Down) {
    SendMessageW(FHandle, BM_SETSTATE, Down ? TRUE : FALSE, 0);
}

// The control's own procedure, after the layer has seen the message; a focus
// it takes (by a press of the pointer) goes to the layer.
LRESULT CALLBACK TWin32Button::ButtonProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
    auto* Self = reinterpret_cast<TWin32Button*>(GetWindowLongPtrW(Window, GWLP_USERDATA));
    if (!Self) return DefWindowProcW(Window, Message, WParam, LParam);
    const WNDPROC ClassProc = Self->FClassProc;
    TWin32Backend* Backend = TWin32Backend::Current();
    if (Backend) Backend->Input().InputEvent(KindOf(Message));
    const LRESULT Result = CallWindowProcW(ClassProc, Window, Message, WParam, LParam);
    if (Message == WM_SETFOCUS) Self->FInput.InputFocused();
    return Result;
}

}  // namespace win32
