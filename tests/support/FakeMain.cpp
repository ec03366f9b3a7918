// Test main for tests of the forms layer and the main window over the fake
// window system: one application object for the whole run, opened only when
// tests actually run.
#include <gtest/gtest.h>

#include "FakeBackend.h"
#include "platform/forms/Forms.h"

namespace {

class ApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override { Application->Initialize(); }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);
    int Failed = 0;
    const auto Factory = [] {
        auto Backend = std::make_unique<TFakeBackend>();
        FakeBackend = Backend.get();
        return std::unique_ptr<TBackend>(std::move(Backend));
    };
    const int ExitCode = RunProgram(argc, argv, Factory, [&] { Failed = RUN_ALL_TESTS(); });
    return Failed != 0 ? Failed : ExitCode;
}
