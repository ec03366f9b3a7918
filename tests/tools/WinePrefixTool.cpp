// Makes and removes the wine prefixes that the tests of one CTest run share:
//   quadfill_wineprefix create DIR win32|win64   a fresh prefix in DIR
//   quadfill_wineprefix remove DIR               ends its server, removes it
// CTest runs `create` as a fixture's set-up before the first wine test and
// `remove` after the last, so that every run starts from a prefix of its own.
#include <cstdio>
#include <exception>
#include <string>

#include "WineHarness.h"

int main(int argc, char** argv) {
    const std::string Command = argc > 1 ? argv[1] : "";
    try {
        if (Command == "create" && argc == 4 &&
            (std::string(argv[3]) == "win32" || std::string(argv[3]) == "win64")) {
            const xh::TWineArch Arch =
                std::string(argv[3]) == "win32" ? xh::TWineArch::Win32 : xh::TWineArch::Win64;
            xh::TWinePrefix::Create(argv[2], Arch);
            xh::TWinePrefix Check(argv[2], Arch);
            std::printf("wine prefix ready: %s (%s)\n", argv[2], argv[3]);
            return 0;
        }
        if (Command == "remove" && argc == 3) {
            xh::TWinePrefix::Remove(argv[2]);
            return 0;
        }
    } catch (const std::exception& E) {
        std::fprintf(stderr, "quadfill_wineprefix: %s\n", E.what());
        return 1;
    }
    std::fprintf(stderr, "usage: quadfill_wineprefix create DIR win32|win64 | remove DIR\n");
    return 2;
}
