// Test main for window-level tests: the Qt backend, behind the tests' controls
// (TestBackend.h), on Qt's offscreen platform, with a screen as large as the X
// tests' (tests/support/OffscreenScreen.json), unless another
// one is asked for, and one application object for the whole run, created
// only when tests actually run (listing them starts no GUI).
#include <gtest/gtest.h>

#include <cstdlib>

#include "TestBackend.h"
#include "platform/forms/Forms.h"
#include "platform/qt/QtBackend.h"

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
    // The Qt backend, with the tests' clock and refusals in front of it.
    const auto Factory = [] {
        auto Backend = std::make_unique<TTestBackend>(std::make_unique<TQtBackend>());
        TestBackend = Backend.get();
        return std::unique_ptr<TBackend>(std::move(Backend));
    };
    const int ExitCode = RunProgram(argc, argv, Factory, [&] { Failed = RUN_ALL_TESTS(); });
    return Failed != 0 ? Failed : ExitCode;
}
