// Test main for window-level tests: Qt's offscreen platform, with a screen as
// large as the X tests' (tests/support/OffscreenScreen.json), unless another
// platform is asked for, and one application object for the whole run, created
// only when tests actually run (listing them starts no GUI).
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/forms/Forms.h"

namespace {

class ApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override { Application->Initialize(); }
};

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", QUADFILL_OFFSCREEN_PLATFORM, /*overwrite=*/0);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);
    int Failed = 0;
    const int ExitCode =
        RunProgram(argc, argv, CreateWindowSystemBackend, [&] { Failed = RUN_ALL_TESTS(); });
    return Failed != 0 ? Failed : ExitCode;
}
