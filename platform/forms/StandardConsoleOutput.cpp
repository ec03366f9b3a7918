// The console output where a program's answers go to its standard streams:
// Linux and every system but Windows.
#include <cstdio>

#include "platform/forms/ConsoleOutput.h"

namespace {

class TStandardConsoleOutput final : public TConsoleOutput {
public:
    void Show(const std::string& Text, bool Error) override {
        std::FILE* Stream = Error ? stderr : stdout;
        std::fputs(Text.c_str(), Stream);
        std::fflush(Stream);
    }
};

}  // namespace

std::unique_ptr<TConsoleOutput> CreateConsoleOutput() {
    return std::make_unique<TStandardConsoleOutput>();
}
