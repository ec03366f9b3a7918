// A backend that hands every request to another one: the base of the test
// builds' backends, which change a request or two of a real window system's
// (its clock, a refusal) and leave the rest as they are.
#pragma once

#include <memory>
#include <utility>

#include "platform/forms/Backend.h"

class TBackendWrapper : public TBackend {
public:
    explicit TBackendWrapper(std::unique_ptr<TBackend> Inner) : FInner(std::move(Inner)) {}

    void Open(int& Argc, char** Argv, TApplicationInput& Input) override {
        FInner->Open(Argc, Argv, Input);
    }
    std::unique_ptr<TNativeWindow> CreateWindow(const TWindowDesc& Desc, const TCanvas& Canvas,
                                                TWindowInput& Input) override {
        return FInner->CreateWindow(Desc, Canvas, Input);
    }
    std::int64_t Now() const override { return FInner->Now(); }
    std::int64_t FrameInterval() const override { return FInner->FrameInterval(); }
    bool StartWakeups(std::int64_t Interval) override { return FInner->StartWakeups(Interval); }
    void StopWakeups() override { FInner->StopWakeups(); }
    void MessageBox(const std::string& Caption, const std::string& Text,
                    TNativeWindow* Owner) override {
        FInner->MessageBox(Caption, Text, Owner);
    }
    bool InEventLoop() const override { return FInner->InEventLoop(); }
    void Run() override { FInner->Run(); }
    void ProcessEvents() override { FInner->ProcessEvents(); }
    void Quit() override { FInner->Quit(); }
    void Ending(int ExitCode) override { FInner->Ending(ExitCode); }

    TBackend& Inner() const { return *FInner; }

private:
    std::unique_ptr<TBackend> FInner;
};
