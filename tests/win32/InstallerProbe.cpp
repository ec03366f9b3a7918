// Drives the installer and the uninstaller under wine the way a user would
// see them, for the Windows package tests:
//   installer_probe dump            every visible dialog window (the wizard,
//                                   a message box) with its controls, then
//                                   every window of the program with the
//                                   path of the process that owns it
//   installer_probe click ID        presses the button ID of the enabled
//                                   dialog that has one (1 Next/Install/
//                                   Finish, 2 Cancel, 4 Retry in a message box)
//   installer_probe close-program   asks every window of the program to close
//   installer_probe hold FILE STOP  keeps FILE open so that nobody can write
//                                   or delete it, as Windows keeps a running
//                                   program's file, until the file STOP exists
// dump writes UTF-8, one line a window or control; a control's text has its
// line breaks written as \n. Exit code 0 when it did what it was asked.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr wchar_t ProgramClass[] = L"quadfill.form";

std::string Utf8(const std::wstring& Text) {
    if (Text.empty()) return {};
    const int Size = WideCharToMultiByte(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string Result(static_cast<std::size_t>(Size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), Result.data(), Size,
                        nullptr, nullptr);
    return Result;
}

void Write(const std::string& Line) {
    std::fwrite(Line.data(), 1, Line.size(), stdout);
    std::fputc('\n', stdout);
}

std::wstring ClassOf(HWND Window) {
    wchar_t Name[256] = {};
    GetClassNameW(Window, Name, 256);
    return Name;
}

// A window's text, asked of its own process, so that edit and rich edit
// controls answer too; a hung process gives an empty text after a second.
std::wstring TextOf(HWND Window) {
    DWORD_PTR Length = 0;
    if (!SendMessageTimeoutW(Window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 1000, &Length))
        return {};
    std::vector<wchar_t> Buffer(Length + 1, L'\0');
    DWORD_PTR Copied = 0;
    if (!SendMessageTimeoutW(Window, WM_GETTEXT, Buffer.size(),
                             reinterpret_cast<LPARAM>(Buffer.data()), SMTO_ABORTIFHUNG, 1000,
                             &Copied))
        return {};
    return std::wstring(Buffer.data(), Copied);
}

std::string Escaped(const std::wstring& Text) {
    std::wstring Out;
    for (wchar_t C : Text) {
        if (C == L'\r') continue;
        if (C == L'\n')
            Out += L"\\n";
        else
            Out += C;
    }
    return Utf8(Out);
}

BOOL CALLBACK Collect(HWND Window, LPARAM Param) {
    reinterpret_cast<std::vector<HWND>*>(Param)->push_back(Window);
    return TRUE;
}

std::vector<HWND> TopLevelWindows() {
    std::vector<HWND> Windows;
    EnumWindows(Collect, reinterpret_cast<LPARAM>(&Windows));
    return Windows;
}

std::vector<HWND> Descendants(HWND Parent) {
    std::vector<HWND> Windows;
    EnumChildWindows(Parent, Collect, reinterpret_cast<LPARAM>(&Windows));
    return Windows;
}

bool IsDialog(HWND Window) {
    return ClassOf(Window) == L"#32770" && IsWindowVisible(Window);
}

// Visible with every window it lies in: the wizard's hidden pages drop out.
bool Shown(HWND Control) {
    return IsWindowVisible(Control) != FALSE;
}

std::wstring ImageOf(HWND Window) {
    DWORD Process = 0;
    GetWindowThreadProcessId(Window, &Process);
    HANDLE Handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, Process);
    if (!Handle) return L"?";
    wchar_t Path[MAX_PATH] = {};
    DWORD Size = MAX_PATH;
    if (!QueryFullProcessImageNameW(Handle, 0, Path, &Size)) Path[0] = 0;
    CloseHandle(Handle);
    return Path;
}

int Dump() {
    for (HWND Window : TopLevelWindows()) {
        if (IsDialog(Window)) {
            Write("window enabled=" + std::to_string(IsWindowEnabled(Window) ? 1 : 0) + " " +
                  Escaped(TextOf(Window)));
            for (HWND Control : Descendants(Window)) {
                if (!Shown(Control)) continue;
                const std::wstring Class = ClassOf(Control);
                std::string Checked = "-";
                if (_wcsicmp(Class.c_str(), L"Button") == 0) {
                    const LONG Style = GetWindowLongW(Control, GWL_STYLE) & BS_TYPEMASK;
                    if (Style == BS_CHECKBOX || Style == BS_AUTOCHECKBOX)
                        Checked =
                            SendMessageW(Control, BM_GETCHECK, 0, 0) == BST_CHECKED ? "1" : "0";
                }
                Write("  control " + std::to_string(GetDlgCtrlID(Control)) + " " + Utf8(Class) +
                      " checked=" + Checked + " " + Escaped(TextOf(Control)));
            }
        } else if (ClassOf(Window) == ProgramClass) {
            Write("program " + Escaped(TextOf(Window)) + " " + Utf8(ImageOf(Window)));
        }
    }
    return 0;
}

int Click(int Id) {
    for (HWND Window : TopLevelWindows()) {
        if (!IsDialog(Window) || !IsWindowEnabled(Window)) continue;
        for (HWND Control : Descendants(Window)) {
            if (GetDlgCtrlID(Control) != Id || !Shown(Control) || !IsWindowEnabled(Control))
                continue;
            // As the button itself tells its dialog when it is pressed.
            PostMessageW(GetParent(Control), WM_COMMAND, MAKEWPARAM(Id, BN_CLICKED),
                         reinterpret_cast<LPARAM>(Control));
            return 0;
        }
    }
    std::fprintf(stderr, "installer_probe: no enabled dialog has an enabled button %d\n", Id);
    return 1;
}

int CloseProgram() {
    int Closed = 0;
    for (HWND Window : TopLevelWindows())
        if (ClassOf(Window) == ProgramClass) {
            PostMessageW(Window, WM_CLOSE, 0, 0);
            ++Closed;
        }
    return Closed > 0 ? 0 : 1;
}

int Hold(const wchar_t* File, const wchar_t* Stop) {
    HANDLE Handle =
        CreateFileW(File, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (Handle == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "installer_probe: cannot open the file (error %lu)\n", GetLastError());
        return 1;
    }
    Write("holding");
    std::fflush(stdout);
    while (GetFileAttributesW(Stop) == INVALID_FILE_ATTRIBUTES) Sleep(50);
    CloseHandle(Handle);
    return 0;
}

}  // namespace

int wmain(int Count, wchar_t** Arguments) {
    _setmode(_fileno(stdout), _O_BINARY);
    const std::wstring Command = Count > 1 ? Arguments[1] : L"";
    if (Command == L"dump" && Count == 2) return Dump();
    if (Command == L"click" && Count == 3) return Click(_wtoi(Arguments[2]));
    if (Command == L"close-program" && Count == 2) return CloseProgram();
    if (Command == L"hold" && Count == 4) return Hold(Arguments[2], Arguments[3]);
    std::fprintf(stderr,
                 "usage: installer_probe dump | click ID | close-program | hold FILE STOP\n");
    return 2;
}
