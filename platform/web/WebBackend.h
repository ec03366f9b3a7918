// The browser backend of the forms layer, built with Emscripten: the page's
// client element for each form window, a canvas showing the form's canvas
// and a <button> for each button, translating between the page's events and
// the layer's interface. Only this folder includes emscripten.h.
//
// The program runs as one WebAssembly module under Asyncify: its event loops
// suspend the module once a display frame, until the browser's next
// animation frame (or, in a hidden tab, its next timer), and resume it then.
// While it is suspended the browser's callbacks cannot enter it, so the page
// side (WebLibrary.js) keeps the browser's events in a queue of its own, and
// the loops here take them from it when the module runs again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/forms/Backend.h"

class TWebWindow;

class TWebBackend final : public TBackend {
public:
    TWebBackend();
    ~TWebBackend() override;

    void Open(int& Argc, char** Argv, TApplicationInput& Input) override;
    std::unique_ptr<TNativeWindow> CreateWindow(const TWindowDesc& Desc, const TCanvas& Canvas,
                                                TWindowInput& Input) override;
    std::int64_t Now() const override;
    std::int64_t FrameInterval() const override;
    bool StartWakeups(std::int64_t Interval) override;
    void StopWakeups() override;
    void MessageBox(const std::string& Caption, const std::string& Text,
                    TNativeWindow* Owner) override;
    bool InEventLoop() const override { return FLoopDepth > 0; }
    void Run() override;
    void ProcessEvents() override;
    void Quit() override { FQuit = true; }

    void Forget(TWebWindow* Window);

private:
    // Waits for the next display frame, then handles the waiting events and
    // gives the layer its wake-up when one is due.
    void Frame();
    void FrameWork();
    // Runs the backend's own Work, reporting what it raises to the layer.
    template <typename F>
    void Guarded(F&& Work);
    // Handles the events the page has queued.
    void Drain();
    void Dispatch(const std::int32_t* Event);
    void ReportSystemColors();
    TWebWindow* WindowOf(int Id) const;

    TApplicationInput* FInput = nullptr;
    std::vector<TWebWindow*> FWindows;
    int FLoopDepth = 0;
    bool FQuit = false;
    std::int64_t FWakeInterval = 0;
    std::int64_t FNextWake = 0;
    // The boxes closed since they were shown, by their number.
    std::vector<int> FClosedBoxes;
};

// A button of a form window: a <button> element over the canvas.
class TWebButton final : public TNativeButton {
public:
    TWebButton(TWebWindow& Window, int Id, TButtonInput& Input);
    ~TWebButton() override;

    void SetBounds(const TRect& Bounds) override;
    void SetCaption(const std::string& Utf8) override;
    void SetFocus() override;
    void SetDown(bool Down) override;

    int Id() const { return FId; }
    TButtonInput& Input() const { return FInput; }
    // Lays the button's element over the device pixels of its bounds at the
    // window's current ratio.
    void Place();

private:
    TWebWindow& FWindow;
    int FId;
    TButtonInput& FInput;
    TRect FBounds{};
};

// A form window: the page's client element, its canvas and buttons.
class TWebWindow final : public TNativeWindow {
public:
    TWebWindow(TWebBackend& Backend, int Id, const TWindowDesc& Desc, const TCanvas& Canvas,
               TWindowInput& Input);
    ~TWebWindow() override;

    std::unique_ptr<TNativeButton> CreateButton(TButtonInput& Input) override;
    void Show() override;
    void Raise() override {}
    void Hide() override;
    TPoint Position() const override { return FPosition; }
    void Move(int Left, int Top) override { FPosition = TPoint{Left, Top}; }
    void ResizeClient(int ClientWidth, int ClientHeight) override;
    void SetCaption(const std::string& Utf8) override;
    void SetFont(const TFont& Font) override;
    void ShowFocusCues() override;
    void SetBackground(std::uint32_t Pixel) override;
    void Present(const TDamage& Damage) override;
    bool PresentPixels(const std::vector<TPoint>& Pixels) override;

    int Id() const { return FId; }
    TWindowInput& Input() const { return FInput; }
    // The device pixels per client pixel the window is shown at.
    double Ratio() const { return FRatio > 0 ? FRatio : 1; }
    TWebButton* ButtonOf(int Id) const;
    void Forget(TWebButton* Button);
    // The page's reports about this window.
    void Resized(int ClientWidth, int ClientHeight);
    void Hidden(bool Hidden);
    void RatioChanged();
    // The page gained or lost the keyboard focus.
    void Activated(bool Active);
    // The display's frame, as the page's animation frames measure it.
    void FrameMeasured(std::int64_t Interval);

private:
    // Lays every button anew over its device pixels, once the ratio changed.
    void PlaceButtons();
    // Fits the canvas's backing store to the client size at the current
    // ratio; true when it was replaced (and so cleared). Raises what making
    // the new device picture raised, once for each size: the window then
    // presents nothing (FFitted) until a later size or ratio fits.
    bool FitBackingStore();
    // The device picture of a client area of Width by Height at the current
    // ratio, made ahead in FSpare (it raises when the module cannot hold it).
    void ReserveDevice(int Width, int Height);
    // Copies the client rectangle R of the canvas into the device picture,
    // each client pixel as its block of device pixels, and returns the block.
    TRect CopyToDevice(const TRect& R);
    // The block of device pixels of the client rectangle R.
    TRect DeviceRect(const TRect& R) const;
    // What putting these client rectangles costs the page; Changed, if
    // given, is told their device pixels.
    std::int64_t PutCost(const std::vector<TRect>& Rects, std::int64_t* Changed = nullptr) const;
    // Copies these client rectangles (unless Copy is false: the device
    // picture holds them already) and puts their device rectangles into the
    // page's canvas.
    void Put(const std::vector<TRect>& Rects, bool Copy = true);

    TWebBackend& FBackend;
    int FId;
    const TCanvas& FCanvas;
    TWindowInput& FInput;
    TPoint FPosition{};
    bool FShown = false;
    bool FHidden = false;
    bool FActive = false;
    double FRatio = 0;
    std::int64_t FFrameInterval = 0;
    // The canvas in device pixels, as the page's ImageData (RGBA), with the
    // client column and row under each device column and row, and the first
    // device column and row of each client column and row (one more at the
    // end).
    int FDeviceWidth = 0, FDeviceHeight = 0;
    int FClientWidth = 0, FClientHeight = 0;
    std::vector<std::uint32_t> FDevice;
    // The device picture made ahead for a new client size.
    std::vector<std::uint32_t> FSpare;
    // Whether the device picture fits the canvas, and the sizes (client and
    // device) whose picture could not be made.
    bool FFitted = false;
    int FUnfit[4] = {};
    std::vector<int> FColumnOf, FRowOf, FFirstColumn, FFirstRow;
    std::vector<TWebButton*> FButtons;
};
