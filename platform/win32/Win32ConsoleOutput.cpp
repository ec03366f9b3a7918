// The console output of the Windows program, a program of the GUI subsystem:
// the standard handle when it leads to a file or a pipe, else the console the
// program was started from, else a message box.
#include <windows.h>

#include <algorithm>

#include "platform/forms/ConsoleOutput.h"

namespace {

std::wstring Widen(const std::string& Utf8) {
    if (Utf8.empty()) return {};
    const int Size = static_cast<int>(Utf8.size());
    const int Length = MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), Size, nullptr, 0);
    std::wstring Wide(static_cast<std::size_t>(std::max(Length, 0)), L'\0');
    if (Length > 0) MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), Size, Wide.data(), Length);
    return Wide;
}

class TWin32ConsoleOutput final : public TConsoleOutput {
public:
    void Show(const std::string& Text, bool Error) override;
};

void TWin32ConsoleOutput::Show(const std::string& Text, bool Error) {
    const HANDLE Standard = GetStdHandle(Error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    const DWORD Type =
        Standard && Standard != INVALID_HANDLE_VALUE ? GetFileType(Standard) : FILE_TYPE_UNKNOWN;
    if (Type == FILE_TYPE_DISK || Type == FILE_TYPE_PIPE) {
        DWORD Written = 0;
        WriteFile(Standard, Text.data(), static_cast<DWORD>(Text.size()), &Written, nullptr);
        return;
    }
    if (Type == FILE_TYPE_CHAR || AttachConsole(ATTACH_PARENT_PROCESS)) {
        const HANDLE Console =
            CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (Console != INVALID_HANDLE_VALUE) {
            // The prompt came back when the program started: a new line first.
            std::wstring Wide = L"\r\n";
            for (const wchar_t C : Widen(Text)) {
                if (C == L'\n') Wide += L'\r';
                Wide += C;
            }
            DWORD Written = 0;
            WriteConsoleW(Console, Wide.data(), static_cast<DWORD>(Wide.size()), &Written, nullptr);
            CloseHandle(Console);
            return;
        }
    }
    MessageBoxW(nullptr, Widen(Text).c_str(), L"quadfill",
                MB_OK | (Error ? MB_ICONERROR : MB_ICONINFORMATION));
}

}  // namespace

std::unique_ptr<TConsoleOutput> CreateConsoleOutput() {
    return std::make_unique<TWin32ConsoleOutput>();
}
