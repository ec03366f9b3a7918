// How the Windows program presents its frames and keeps its ticks under
// wine: the drawing calls a frame (wine's relay trace of the drawing
// functions), the picture at fractional scales, and the ticks and frames in
// every loop the system runs for the window (wine's virtual desktop, where
// wine draws the frame and runs the caption buttons' loops itself). Ticks are
// read from the picture: the generator's samples land in a known order, so
// the latest sample showing tells how many ticks have run.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "PictureCheck.h"
#include "WineHarness.h"

// After gtest, whose names X11's macros (None) would take.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace picture;
using xh::Millis;
using Clock = std::chrono::steady_clock;

#ifdef QUADFILL_WINE_ARCH_WIN32
constexpr xh::TWineArch Arch = xh::TWineArch::Win32;
#else
constexpr xh::TWineArch Arch = xh::TWineArch::Win64;
#endif

// The samples one tick of the program paints (Timer1Timer), and the most the
// tests look for: 60 s of ticks at 1,000 a second.
constexpr std::int64_t SamplesPerTick = 101;
constexpr std::int64_t MostSamples = 60'000 * SamplesPerTick;

// The drawing functions of GDI and USER: what puts pixels into a window.
constexpr const char* DrawingFunctions[] = {
    "gdi32.BitBlt",        "gdi32.StretchBlt",    "gdi32.SetDIBitsToDevice",
    "gdi32.StretchDIBits", "gdi32.PatBlt",        "gdi32.MaskBlt",
    "gdi32.PlgBlt",        "gdi32.GdiAlphaBlend", "gdi32.GdiTransparentBlt",
    "gdi32.FillRgn",       "gdi32.PaintRgn",      "gdi32.SetPixel",
    "gdi32.SetPixelV",     "gdi32.ExtTextOutW",   "gdi32.Rectangle",
    "gdi32.Polyline",      "gdi32.LineTo",        "user32.FillRect"};
// What a frame needs first: a DC of the window.
constexpr const char* DcFunctions[] = {"user32.GetDC", "user32.GetDCEx", "user32.BeginPaint",
                                       "user32.GetWindowDC"};
// What the message loop calls between frames: each a call into the system,
// and under wine a round trip to its server.
constexpr const char* LoopFunctions[] = {"user32.MsgWaitForMultipleObjectsEx",
                                         "user32.MsgWaitForMultipleObjects",
                                         "user32.PeekMessageW",
                                         "user32.GetMessageW",
                                         "KERNEL32.SetWaitableTimer",
                                         "KERNEL32.SetWaitableTimerEx",
                                         "user32.SetTimer",
                                         "user32.KillTimer"};

std::filesystem::path ProgramPath() {
    const char* Given = std::getenv("QUADFILL_WINE_PROGRAM");
    return Given && *Given ? std::filesystem::path(Given)
                           : std::filesystem::path(QUADFILL_WINDOWS_PROGRAM);
}

std::string WindowsPath(const std::filesystem::path& Unix) {
    std::string Path = "Z:" + Unix.string();
    std::replace(Path.begin(), Path.end(), '/', '\\');
    return Path;
}

// Wine's relay trace restricted to the drawing functions, those that take a
// DC and those of the message loop, for the programs of this prefix started
// with WINEDEBUG=+relay.
void TraceDrawingCalls(xh::TWinePrefix& Prefix) {
    std::string List;
    for (const char* F : DrawingFunctions) List += std::string(List.empty() ? "" : ";") + F;
    for (const char* F : DcFunctions) List += std::string(";") + F;
    for (const char* F : LoopFunctions) List += std::string(";") + F;
    Prefix.StopServer();
    const std::optional<int> Code =
        Prefix.RunWithoutDisplay({"reg", "add", "HKCU\\Software\\Wine\\Debug", "/v", "RelayInclude",
                                  "/t", "REG_SZ", "/d", List, "/f"},
                                 Prefix.Dir() / "quadfill-relay.log", Millis(60000));
    ASSERT_EQ(Code, 0) << "setting RelayInclude failed";
}

// One call of the relay trace: when (wine's clock, seconds) and what.
struct TCall {
    double Time;
    std::string Function;
};

std::vector<TCall> TracedCalls(const std::string& Output) {
    std::vector<TCall> Calls;
    std::istringstream In(Output);
    std::string Line;
    while (std::getline(In, Line)) {
        const std::size_t Call = Line.find(":Call ");
        if (Call == std::string::npos) continue;
        const std::size_t Open = Line.find('(', Call);
        if (Open == std::string::npos) continue;
        try {
            Calls.push_back({std::stod(Line.substr(0, Line.find(':'))),
                             Line.substr(Call + 6, Open - Call - 6)});
        } catch (...) {
        }
    }
    return Calls;
}

bool IsOneOf(const std::string& Function, const auto& List) {
    return std::any_of(std::begin(List), std::end(List),
                       [&](const char* F) { return Function == F; });
}

// A rectangle of a window's pixels, read at once (32 bits a pixel on the
// test's Xvfb; other depths through XGetPixel).
std::optional<xh::TImage> Capture(Display* Dpy, Window Win, int X, int Y, int Width, int Height) {
    XImage* Raw = XGetImage(Dpy, Win, X, Y, static_cast<unsigned>(Width),
                            static_cast<unsigned>(Height), AllPlanes, ZPixmap);
    if (!Raw) return std::nullopt;
    xh::TImage Image;
    Image.Width = Raw->width;
    Image.Height = Raw->height;
    Image.Pixels.resize(static_cast<std::size_t>(Image.Width) * Image.Height);
    const bool Direct = Raw->bits_per_pixel == 32 && Raw->red_mask == 0xFF0000 &&
                        Raw->green_mask == 0xFF00 && Raw->blue_mask == 0xFF &&
                        Raw->byte_order == LSBFirst;
    for (int Row = 0; Row < Image.Height; ++Row) {
        std::uint32_t* Out = Image.Pixels.data() + static_cast<std::size_t>(Row) * Image.Width;
        if (Direct) {
            std::memcpy(Out, Raw->data + static_cast<std::ptrdiff_t>(Row) * Raw->bytes_per_line,
                        static_cast<std::size_t>(Image.Width) * 4);
            for (int Col = 0; Col < Image.Width; ++Col) Out[Col] &= 0xFFFFFF;
        } else {
            for (int Col = 0; Col < Image.Width; ++Col)
                Out[Col] = static_cast<std::uint32_t>(XGetPixel(Raw, Col, Row)) & 0xFFFFFF;
        }
    }
    XDestroyImage(Raw);
    return Image;
}

// Reads the ticks that have run from the picture. Taken against a first look
// at the client area: its pixels not yet sampled (in the window colour, or
// white inside a frame) that later show their region's colour were painted
// since, and the latest
// of the samples that landed there first tells the ticks.
class TTickReader {
public:
    explicit TTickReader(const xh::TImage& First) : FFirstSample(FirstSamples()) {
        const TRegionMap& Map = TRegionMap::Get();
        // The bottom right corner, which no menu or box covers here.
        const std::uint32_t Margin = First.At(ClientWidth - 3, ClientHeight - 3);
        for (int Y = 0; Y < ClientHeight; ++Y)
            for (int X = 0; X < ClientWidth; ++X) {
                const std::optional<std::uint32_t> Colour = Map.SampleColour(X, Y);
                const std::uint32_t Was = First.At(X, Y);
                if (UnderAButton(X, Y) || !Colour || Was == *Colour ||
                    (Was != White && Was != Margin))
                    continue;
                const std::int64_t Index =
                    FFirstSample[static_cast<std::size_t>(Y * ClientWidth + X)];
                if (Index >= 0) FWatched.push_back({X, Y, *Colour, Index});
            }
    }

    // The ticks that had run when Image was taken; nothing when no watched
    // pixel was painted yet.
    std::optional<std::int64_t> Ticks(const xh::TImage& Image) const {
        std::int64_t Latest = -1;
        for (const TWatched& W : FWatched)
            if (W.Index > Latest && Image.At(W.X, W.Y) == W.Colour) Latest = W.Index;
        if (Latest < 0) return std::nullopt;
        return Latest / SamplesPerTick + 1;
    }
    std::size_t Watched() const { return FWatched.size(); }

private:
    struct TWatched {
        int X, Y;
        std::uint32_t Colour;
        std::int64_t Index;
    };
    static const std::vector<std::int64_t>& FirstSamples() {
        static const std::vector<std::int64_t> First = FirstSampleIndex(MostSamples);
        return First;
    }
    const std::vector<std::int64_t>& FFirstSample;
    std::vector<TWatched> FWatched;
};

// What a stretch of looking at the client area saw.
struct TWatch {
    double Seconds = 0;
    double TicksPerSecond = 0;
    double PicturesPerSecond = 0;  // distinct pictures in a row
    double LongestStill = 0;       // seconds the picture stood still, at most
    int Shots = 0;
};

class WineFramesTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (HasFailure() && App) std::cout << "quadfill's output (last part):\n" << Tail() << "\n";
        App.reset();
        Session.reset();
    }

    std::string Tail() const {
        const std::string Output = App->Output();
        return Output.size() > 4000 ? Output.substr(Output.size() - 4000) : Output;
    }

    Display* Dpy() const { return Session->Dpy(); }

    // The client area of the window in Win, where OriginX, OriginY is.
    std::optional<xh::TImage> Client() const {
        return Capture(Dpy(), Win, OriginX, OriginY, ClientWidth, ClientHeight);
    }

    // Looks at the client area for Seconds as often as it can: the tick rate
    // between the second look and the last, and how often the picture
    // changed.
    TWatch Watch(double Seconds) const {
        TWatch W;
        const std::optional<xh::TImage> First = Client();
        if (!First) return W;
        const TTickReader Reader(*First);
        std::optional<xh::TImage> Last = First;
        std::optional<std::int64_t> StartTicks;
        Clock::time_point Start{}, Changed = Clock::now();
        int Distinct = 0;
        const Clock::time_point Until =
            Clock::now() + std::chrono::milliseconds(static_cast<int>(Seconds * 1000));
        std::int64_t EndTicks = 0;
        Clock::time_point End{};
        while (Clock::now() < Until) {
            std::optional<xh::TImage> Shot = Client();
            const Clock::time_point Now = Clock::now();
            if (!Shot) break;
            ++W.Shots;
            if (Shot->Pixels != Last->Pixels) {
                ++Distinct;
                W.LongestStill =
                    std::max(W.LongestStill, std::chrono::duration<double>(Now - Changed).count());
                Changed = Now;
            }
            Last = std::move(Shot);
            const std::optional<std::int64_t> Ticks = Reader.Ticks(*Last);
            if (!Ticks) continue;
            if (!StartTicks) {
                StartTicks = Ticks;
                Start = Now;
            }
            // A pixel a box or menu covers for a moment reads as unpainted:
            // the ticks seen never go back.
            EndTicks = std::max(EndTicks, *Ticks);
            End = Now;
        }
        W.LongestStill =
            std::max(W.LongestStill, std::chrono::duration<double>(Clock::now() - Changed).count());
        W.Seconds = std::chrono::duration<double>(End - Start).count();
        if (StartTicks && W.Seconds > 0)
            W.TicksPerSecond = static_cast<double>(EndTicks - *StartTicks) / W.Seconds;
        W.PicturesPerSecond = Distinct / Seconds;
        return W;
    }

    // Whether the client area in Win has its corner at (X, Y): the window's
    // outline there is the margin's colour, the region colours start 25
    // pixels in, and the margin holds no sample.
    bool ClientAt(int X, int Y) {
        const std::optional<xh::TImage> Shot = Capture(Dpy(), Win, X, Y, ClientWidth, ClientHeight);
        if (!Shot) return false;
        const std::uint32_t Margin = Shot->At(2, 2);
        int Samples = 0;
        for (int I = 0; I < 24; ++I)
            for (int J = 0; J < ClientWidth; J += 7)
                if (Shot->At(J, I) != Margin) return false;
        for (int Y1 = 30; Y1 < 500; Y1 += 5)
            for (int X1 = 30; X1 < 500; X1 += 5) {
                const std::optional<std::uint32_t> Sample = TRegionMap::Get().SampleColour(X1, Y1);
                Samples += Sample && Shot->At(X1, Y1) == *Sample ? 1 : 0;
            }
        if (Samples < 100) return false;
        OriginX = X;
        OriginY = Y;
        return true;
    }

    std::unique_ptr<xh::TWineSession> Session;
    std::unique_ptr<xh::TProcess> App;
    Window Win = None;
    int OriginX = 0, OriginY = 0;
};

// While the timer runs, each frame reaches the window in a few drawing calls:
// over five seconds of the relay trace, at most four a frame on average,
// where a frame is a DC of the window taken, and no more than four for each
// display frame (60 a second).
TEST_F(WineFramesTest, AFrameTakesAtMostFourDrawingCalls) {
    xh::TWinePrefix& Prefix = xh::TWinePrefix::Shared(Arch);
    ASSERT_NO_FATAL_FAILURE(TraceDrawingCalls(Prefix));
    Session = std::make_unique<xh::TWineSession>(Prefix, 96);
    App = Session->Start(ProgramPath(), {}, "quadfill-relay.log", {"WINEDEBUG=+relay,+timestamp"});
    Win = xh::FindWindowByName(Dpy(), "Form1", Millis(30000));
    ASSERT_NE(Win, static_cast<Window>(None)) << "no window titled Form1 appeared";
    // The timer has run for a while: the frames are those of scattered samples.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const std::optional<xh::TImage> Before = xh::Screenshot(Dpy(), Win);
    std::this_thread::sleep_for(std::chrono::seconds(7));
    const std::optional<xh::TImage> After = xh::Screenshot(Dpy(), Win);
    ASSERT_TRUE(Before && After);
    EXPECT_NE(Before->Pixels, After->Pixels) << "the timer painted nothing";
    App->Stop();

    const std::vector<TCall> Calls = TracedCalls(App->Output());
    ASSERT_FALSE(Calls.empty()) << "no relay trace";
    // The five seconds from 4 s after the first call.
    const double From = Calls.front().Time + 4, To = From + 5;
    std::map<std::string, int> Drawing;
    int Total = 0, Dcs = 0;
    for (const TCall& C : Calls) {
        if (C.Time < From || C.Time >= To) continue;
        if (IsOneOf(C.Function, DrawingFunctions)) {
            ++Drawing[C.Function];
            ++Total;
        } else if (IsOneOf(C.Function, DcFunctions)) {
            ++Dcs;
        }
    }
    std::string Counts;
    for (const auto& [Function, Count] : Drawing)
        Counts += " " + Function + " " + std::to_string(Count);
    std::cout << "over 5 s: " << Dcs << " DCs taken, " << Total << " drawing calls:" << Counts
              << "\n";
    EXPECT_GE(Dcs, 5 * 30) << "fewer than 30 frames a second";
    EXPECT_LE(Total, 4 * Dcs) << "more than four drawing calls a frame:" << Counts;
    EXPECT_LE(Total, 4 * 60 * 5) << "more than four drawing calls a display frame:" << Counts;
}

// While the timer runs and nothing else happens, the message loop's work for
// a frame is one wait: no timer armed anew for each frame (the own loop's
// timers are periodic; the backstop is pushed out every third frame), and no
// look into an empty queue after a wake-up of the timer alone.
TEST_F(WineFramesTest, AFrameIsOneWaitWithoutATimerArmedOrAnEmptyQueueRead) {
    xh::TWinePrefix& Prefix = xh::TWinePrefix::Shared(Arch);
    ASSERT_NO_FATAL_FAILURE(TraceDrawingCalls(Prefix));
    Session = std::make_unique<xh::TWineSession>(Prefix, 96);
    App = Session->Start(ProgramPath(), {}, "quadfill-relay.log", {"WINEDEBUG=+relay,+timestamp"});
    Win = xh::FindWindowByName(Dpy(), "Form1", Millis(30000));
    ASSERT_NE(Win, static_cast<Window>(None)) << "no window titled Form1 appeared";
    std::this_thread::sleep_for(std::chrono::seconds(10));
    App->Stop();

    const std::vector<TCall> Calls = TracedCalls(App->Output());
    ASSERT_FALSE(Calls.empty()) << "no relay trace";
    const double From = Calls.front().Time + 4, To = From + 5;
    std::map<std::string, int> Loop;
    int Frames = 0;
    for (const TCall& C : Calls) {
        if (C.Time < From || C.Time >= To) continue;
        if (IsOneOf(C.Function, LoopFunctions)) ++Loop[C.Function];
        if (C.Function == "user32.GetDC") ++Frames;
    }
    std::string Counts;
    for (const auto& [Function, Count] : Loop)
        Counts += " " + Function + " " + std::to_string(Count);
    std::cout << "over 5 s: " << Frames << " frames," << Counts << "\n";
    ASSERT_GE(Frames, 5 * 30) << "fewer than 30 frames a second:" << Counts;
    const int Waits =
        Loop["user32.MsgWaitForMultipleObjectsEx"] + Loop["user32.MsgWaitForMultipleObjects"];
    const int Armed = Loop["KERNEL32.SetWaitableTimer"] + Loop["KERNEL32.SetWaitableTimerEx"] +
                      Loop["user32.SetTimer"] + Loop["user32.KillTimer"];
    const int Reads = Loop["user32.PeekMessageW"] + Loop["user32.GetMessageW"];
    EXPECT_GE(Waits, Frames) << "a frame without a wait of the loop:" << Counts;
    EXPECT_LE(Waits, Frames + Frames / 4) << "more than one wait a frame:" << Counts;
    // The backstop's arming every third frame, and a few more for whatever
    // else the window does.
    EXPECT_LE(Armed, Frames / 3 + 10) << "a timer armed anew for frames:" << Counts;
    EXPECT_LE(Reads, Frames / 10) << "the queue read after frames that brought nothing:" << Counts;
}

// At 120, 144 and 168 DPI (scales 1.25, 1.5 and 1.75) every canvas pixel is a block of
// one colour, 1 or 2 device pixels wide and high, the blocks the same in
// every row and every column and the client area exactly the canvas scaled:
// frames of scattered samples, each presented through one stretch of the
// whole canvas, leave no seam and no pixel larger than the rule gives. Seen
// at canvas resolution, every pixel is the window colour or its region's.
class WineFractionalScaleTest : public WineFramesTest, public ::testing::WithParamInterface<int> {};

// Where the blocks of device pixels start along one axis (columns, or rows),
// from where the picture changes: a boundary wherever two neighbouring device
// columns (rows) differ anywhere within [AcrossFrom, AcrossTo) of the other
// axis, looked for in [From, To). Empty, with Why said, unless every block
// there is 1 or 2 device pixels and there are exactly as many blocks as
// canvas pixels between the first boundary and the last (a block starting at
// device pixel D is canvas pixel round(D / Scale)).
std::vector<int> BlockStarts(const xh::TImage& Image, bool Columns, int From, int To,
                             int AcrossFrom, int AcrossTo, double Scale, std::string& Why) {
    std::vector<int> Starts;
    for (int D = From; D < To; ++D) {
        bool Differs = false;
        for (int A = AcrossFrom; A < AcrossTo && !Differs; ++A)
            Differs = Columns ? Image.At(D, A) != Image.At(D - 1, A)
                              : Image.At(A, D) != Image.At(A, D - 1);
        if (Differs) Starts.push_back(D);
    }
    const std::string Axis = Columns ? "columns " : "rows ";
    if (Starts.size() < 2) {
        Why = Axis + "show no blocks";
        return {};
    }
    for (std::size_t I = 1; I < Starts.size(); ++I) {
        const int Size = Starts[I] - Starts[I - 1];
        if (Size > 2) {
            Why = Axis + std::to_string(Starts[I - 1]) + " to " + std::to_string(Starts[I] - 1) +
                  ": a block of " + std::to_string(Size) + " device pixels";
            return {};
        }
    }
    const long Canvas = std::lround(Starts.back() / Scale) - std::lround(Starts.front() / Scale);
    if (static_cast<long>(Starts.size()) - 1 != Canvas) {
        Why = Axis + std::to_string(Starts.front()) + " to " + std::to_string(Starts.back()) +
              ": " + std::to_string(Starts.size() - 1) + " blocks for " + std::to_string(Canvas) +
              " canvas pixels";
        return {};
    }
    return Starts;
}

TEST_P(WineFractionalScaleTest, EveryCanvasPixelIsABlockOfOneOrTwoDevicePixels) {
    const int Dpi = GetParam();
    const int DeviceWidth = static_cast<int>(std::lround(ClientWidth * Dpi / 96.0));
    const int DeviceHeight = static_cast<int>(std::lround(ClientHeight * Dpi / 96.0));
    Session = std::make_unique<xh::TWineSession>(xh::TWinePrefix::Shared(Arch), Dpi);
    App = Session->Start(ProgramPath(), {}, "quadfill.log");
    Win = xh::FindWindowByName(Dpy(), "Form1", Millis(30000));
    ASSERT_NE(Win, static_cast<Window>(None)) << "no window titled Form1 appeared";
    // Enough samples that every block boundary shows (two neighbouring
    // canvas pixels of one colour in every row are rare by then), and a
    // frame presented since each look.
    std::optional<xh::TImage> Shot;
    ASSERT_TRUE(xh::PollUntil(
        [&] {
            Shot = xh::Screenshot(Dpy(), Win);
            if (!Shot || Shot->Width != DeviceWidth || Shot->Height != DeviceHeight) return false;
            int Red = 0;
            for (const std::uint32_t P : Shot->Pixels) Red += P == picture::Red ? 1 : 0;
            return Red > 80000;
        },
        Millis(30000)))
        << "the window never showed " << DeviceWidth << " by " << DeviceHeight
        << " device pixels with samples";
    // Inside the regions, left of and below the buttons, where the samples
    // lie thick.
    const double Scale = Dpi / 96.0;
    const auto D = [Scale](int Client) { return static_cast<int>(std::lround(Client * Scale)); };
    std::string Why;
    const std::vector<int> Columns =
        BlockStarts(*Shot, true, D(27), D(800), D(110), D(560), Scale, Why);
    ASSERT_FALSE(Columns.empty()) << Why;
    const std::vector<int> Rows =
        BlockStarts(*Shot, false, D(27), D(560), D(27), D(505), Scale, Why);
    ASSERT_FALSE(Rows.empty()) << Why;
    // Each block is of one colour by construction (no boundary inside it):
    // the canvas at its own resolution, one pixel a block, shows samples in
    // their regions' colours on the window colour.
    const long FirstColumn = std::lround(Columns.front() / Scale);
    const long FirstRow = std::lround(Rows.front() / Scale);
    int Bad = 0, Seen = 0;
    std::string First;
    for (std::size_t J = 0; J + 1 < Rows.size(); ++J)
        for (std::size_t I = 0; I + 1 < Columns.size(); ++I) {
            const int X = static_cast<int>(FirstColumn + static_cast<long>(I));
            const int Y = static_cast<int>(FirstRow + static_cast<long>(J));
            if (UnderAButton(X, Y)) continue;
            const std::uint32_t P = Shot->At(Columns[I], Rows[J]);
            const std::uint32_t Margin = Shot->At(2, 2);
            const std::optional<std::uint32_t> Sample = TRegionMap::Get().SampleColour(X, Y);
            ++Seen;
            if (P == Margin || (Sample && P == *Sample)) continue;
            if (Bad++ == 0)
                First = "(" + std::to_string(X) + ", " + std::to_string(Y) + ") " + Hex(P);
        }
    EXPECT_GT(Seen, 300000);
    EXPECT_EQ(Bad, 0) << "canvas pixels neither the window colour nor their region's colour, first "
                      << First;
    // The blocks alternate as the scale gives: at 1.5, 1 and 2 by turns.
    if (Dpi == 144) {
        for (std::size_t I = 2; I < Columns.size(); ++I)
            EXPECT_EQ(Columns[I] - Columns[I - 2], 3) << "columns from " << Columns[I - 2];
        for (std::size_t I = 2; I < Rows.size(); ++I)
            EXPECT_EQ(Rows[I] - Rows[I - 2], 3) << "rows from " << Rows[I - 2];
    }
}

// The old variant at 120, 144 and 168 DPI passes the whole picture check:
// each canvas pixel read as the block of device pixels the scaling gives it,
// over a client area of the canvas's size times the scale rounded (1068 by
// 751 device pixels at 120 DPI, 1495 by 1052 at 168), the four areas filled,
// the dividers whole and the window's outline along row 0 and column 0. At
// 120 DPI the whole frame of the press and the frames of the samples after it
// must place every canvas pixel alike: the inner rectangle's bottom outline
// (row 564) on the device rows of row 564 alone, and the canvas's last row
// (600, black in column 0) in the client area's last device row.
class WineOldVariantScaleTest : public WineFractionalScaleTest {};

TEST_P(WineOldVariantScaleTest, OldVariantFillsTheFourAreasAndKeepsTheDividersWhole) {
    const int Dpi = GetParam();
    const double Scale = Dpi / 96.0;
    const int DeviceWidth = static_cast<int>(std::lround(ClientWidth * Scale));
    const int DeviceHeight = static_cast<int>(std::lround(ClientHeight * Scale));
    Session = std::make_unique<xh::TWineSession>(xh::TWinePrefix::Shared(Arch), Dpi);
    App = Session->Start(ProgramPath(), {}, "quadfill.log");
    Win = xh::FindWindowByName(Dpy(), "Form1", Millis(30000));
    ASSERT_NE(Win, static_cast<Window>(None)) << "no window titled Form1 appeared";
    ASSERT_TRUE(xh::PollUntil(
        [&] {
            const std::optional<xh::TImage> Shot = xh::Screenshot(Dpy(), Win);
            return Shot && Shot->Width == DeviceWidth && Shot->Height == DeviceHeight;
        },
        Millis(30000)))
        << "the window never showed " << DeviceWidth << " by " << DeviceHeight << " device pixels";
    // Button1, at the middle of its device pixels.
    ASSERT_TRUE(Session->Server().Xdotool(
        {"mousemove", "--window", std::to_string(Win), std::to_string(std::lround(588 * Scale)),
         std::to_string(std::lround(60 * Scale)), "click", "--delay", "0", "1"}));
    std::vector<std::string> Failures{"no screenshot"};
    std::optional<xh::TImage> Shot;
    xh::PollUntil(
        [&] {
            Shot = xh::Screenshot(Dpy(), Win);
            if (!Shot) return false;
            Failures = CheckScreenshot(TCase::OldVariant, *Shot, Scale);
            return Failures.empty();
        },
        Millis(10000));
    EXPECT_EQ(Summary(Failures), "the picture is right");
    if (!Failures.empty() && Shot) {
        const std::filesystem::path Path =
            std::filesystem::current_path() / "wine-screenshots" / xh::ArchName(Arch) /
            ("WineOldVariantScaleTest.OldVariant-" + std::to_string(Dpi) + ".ppm");
        if (xh::WritePpm(*Shot, Path)) std::cout << "screenshot saved: " << Path << "\n";
    }
}

// At 120 DPI a press on a device pixel paints the canvas pixel shown there.
// Canvas pixel C covers device pixels from round(1.25 C) on, so for C = 4k + 1
// its first device pixel, 5k + 1, lies below 1.25 C: a press there is on C,
// though 5k + 1 device pixels are not yet C client pixels. Each press is on
// such a first device pixel, once along each axis and once along both, of a
// point the timer reaches only after 20 s or more; the canvas pixel before
// it (the one a client coordinate rounded down would name), as late, stays
// as it was.
TEST_F(WineFramesTest, At120DpiAPressPaintsTheCanvasPixelShownUnderIt) {
    const double Scale = 1.25;
    const std::vector<std::int64_t> FirstIndex = FirstSampleIndex(4'000'000);
    const TRegionMap& Map = TRegionMap::Get();
    const auto Late = [&](int X, int Y) {
        const std::int64_t I = FirstIndex[static_cast<std::size_t>(Y * ClientWidth + X)];
        return I < 0 || I > 2'000'000;
    };
    struct TTry {
        int Dx, Dy;  // 1 along the axes tried: X (Y) of the form 4k + 1
        int Region;
        const char* What;
    };
    const TTry Tries[] = {{1, 0, 0, "a column's first device pixel"},
                          {0, 1, 1, "a row's first device pixel"},
                          {1, 1, 3, "the first device pixel of both"}};
    std::vector<TPoint> Points;
    for (const TTry& T : Tries) {
        TPoint Found{-1, -1};
        for (int Y = 40; Y < ClientHeight - 40 && Found.X < 0; ++Y)
            for (int X = 40; X < ClientWidth - 40 && Found.X < 0; ++X) {
                if ((X % 4 == 1) != (T.Dx == 1) || (Y % 4 == 1) != (T.Dy == 1)) continue;
                bool Deep = true;
                for (int D = -3; D <= 3 && Deep; ++D)
                    Deep = Map.RegionAt(X + D, Y) == T.Region && Map.RegionAt(X, Y + D) == T.Region;
                if (Deep && !UnderAButton(X, Y) && Late(X, Y) && Late(X - T.Dx, Y - T.Dy))
                    Found = TPoint{X, Y};
            }
        ASSERT_GE(Found.X, 0) << "no point for " << T.What;
        Points.push_back(Found);
    }
    const int DeviceWidth = static_cast<int>(std::lround(ClientWidth * Scale));
    const int DeviceHeight = static_cast<int>(std::lround(ClientHeight * Scale));
    Session = std::make_unique<xh::TWineSession>(xh::TWinePrefix::Shared(Arch), 120);
    App = Session->Start(ProgramPath(), {}, "quadfill.log");
    Win = xh::FindWindowByName(Dpy(), "Form1", Millis(30000));
    ASSERT_NE(Win, static_cast<Window>(None)) << "no window titled Form1 appeared";
    ASSERT_TRUE(xh::PollUntil(
        [&] {
            const std::optional<xh::TImage> Shot = xh::Screenshot(Dpy(), Win);
            return Shot && Shot->Width == DeviceWidth && Shot->Height == DeviceHeight;
        },
        Millis(30000)))
        << "the window never showed " << DeviceWidth << " by " << DeviceHeight << " device pixels";
    std::vector<std::string> Commands;
    for (std::size_t I = 0; I < Points.size(); ++I) {
        // The first device pixel of the canvas pixel: round(1.25 C), below
        // 1.25 C along the axes tried.
        const TPoint P = Points[I];
        const long DX = std::lround(P.X * Scale), DY = std::lround(P.Y * Scale);
        ASSERT_EQ(static_cast<double>(DX) < P.X * Scale, Tries[I].Dx == 1) << Tries[I].What;
        ASSERT_EQ(static_cast<double>(DY) < P.Y * Scale, Tries[I].Dy == 1) << Tries[I].What;
        Commands.insert(Commands.end(),
                        {"mousemove", "--window", std::to_string(Win), std::to_string(DX),
                         std::to_string(DY), "click", "--delay", "0", "1"});
    }
    ASSERT_TRUE(Session->Server().Xdotool(Commands));
    std::optional<xh::TImage> Canvas;
    xh::PollUntil(
        [&] {
            const std::optional<xh::TImage> Shot = xh::Screenshot(Dpy(), Win);
            if (!Shot) return false;
            Canvas = CanvasOf(*Shot, Scale);
            if (!Canvas) return false;
            for (const TPoint P : Points)
                if (Canvas->At(P.X, P.Y) != *Map.SampleColour(P.X, P.Y)) return false;
            return true;
        },
        Millis(10000));
    ASSERT_TRUE(Canvas.has_value()) << "no screenshot after the presses";
    // The window colour, from the top margin, which no sample reaches.
    const std::uint32_t Margin = Canvas->At(2, 2);
    EXPECT_NE(Hex(Margin), Hex(Black)) << "the margin is not painted";
    for (std::size_t I = 0; I < Points.size(); ++I) {
        const TPoint P = Points[I];
        const std::string Where = std::string(Tries[I].What) + " at (" + std::to_string(P.X) +
                                  ", " + std::to_string(P.Y) + ")";
        EXPECT_EQ(Hex(Canvas->At(P.X, P.Y)), Hex(*Map.SampleColour(P.X, P.Y)))
            << "the pressed canvas pixel, " << Where;
        const TPoint B{P.X - Tries[I].Dx, P.Y - Tries[I].Dy};
        EXPECT_EQ(Hex(Canvas->At(B.X, B.Y)), Hex(Margin))
            << "the canvas pixel before it, (" << B.X << ", " << B.Y << "), beside " << Where;
    }
}

INSTANTIATE_TEST_SUITE_P(Dpi, WineFractionalScaleTest, ::testing::Values(120, 144, 168));
INSTANTIATE_TEST_SUITE_P(Dpi, WineOldVariantScaleTest, ::testing::Values(120, 144, 168));

// In wine's virtual desktop wine draws the window's frame and runs the loops
// of the caption and its buttons itself. While the close box is held down,
// the minimise box, the caption, while the window menu is open and while a
// message box is up, the ticks keep 1,000 a second of wall time, and the
// picture changes at the frame rate.
class WineModalLoopTest : public WineFramesTest {
protected:
    // Starts Program in a virtual desktop and finds its client area there.
    void StartInDesktop(const std::filesystem::path& Program,
                        const std::vector<std::string>& Environment = {}) {
        Session = std::make_unique<xh::TWineSession>(xh::TWinePrefix::Shared(Arch), 96);
        App = Session->Start("explorer", {"/desktop=quadfill,1280x1024", WindowsPath(Program)},
                             "quadfill.log", Environment);
        Win = xh::FindWindowByName(Dpy(), "quadfill - Wine desktop", Millis(30000));
        ASSERT_NE(Win, static_cast<Window>(None)) << "no virtual desktop appeared";
        // The window at (192, 124), in a frame of 8, 31, 8 and 8 pixels (the
        // prefix's metrics), drawn by wine.
        ASSERT_TRUE(xh::PollUntil([&] { return ClientAt(192 + 8, 124 + 31); }, Millis(20000)))
            << "no client area with samples at (200, 155) in the desktop";
    }

    bool Mouse(const std::vector<std::string>& Commands) {
        std::vector<std::string> Args;
        for (const std::string& C : Commands) Args.push_back(C);
        return Session->Server().Xdotool(Args);
    }
    // xdotool's mousemove to a point of the desktop, client pixels from the
    // client area's corner.
    std::vector<std::string> MoveTo(int X, int Y) const {
        return {"mousemove", "--window", std::to_string(Win), std::to_string(OriginX + X),
                std::to_string(OriginY + Y)};
    }

    void ExpectTicking(const std::string& While) {
        const TWatch W = Watch(3.0);
        std::cout << While << ": " << W.TicksPerSecond << " ticks a second over " << W.Seconds
                  << " s, " << W.PicturesPerSecond << " pictures a second (" << W.Shots
                  << " looks), the picture still for " << W.LongestStill << " s at most\n";
        EXPECT_GE(W.TicksPerSecond, 900) << While;
        EXPECT_LE(W.TicksPerSecond, 1100) << While;
        EXPECT_GE(W.PicturesPerSecond, 40) << While;
        // A loop the program is not told of is found by its backstop within
        // about four frames (some 60 ms at 60 Hz); the looks themselves come
        // late by tens of milliseconds on a busy machine. A picture still for
        // longer than that means the ticks stopped in the loop.
        EXPECT_LE(W.LongestStill, 0.2) << While;
    }
};

// The caption buttons' positions, from the client area's corner, with the
// prefix's window metrics (a caption of 23 pixels above the client area).
constexpr int CaptionY = -12;
constexpr int CloseBoxX = 844, MinimiseBoxX = 810, IconX = 9;

// The program's own loop woken by its high-resolution waitable timer, and by
// SetTimer as on systems without one (the test build takes that path on
// request).
enum class TWakeups { WaitableTimer, SetTimer };

class WineCaptionLoopTest : public WineModalLoopTest,
                            public ::testing::WithParamInterface<TWakeups> {};

TEST_P(WineCaptionLoopTest, TicksAndFramesGoOnWhileACaptionButtonOrTheCaptionIsHeld) {
    if (GetParam() == TWakeups::SetTimer)
        ASSERT_NO_FATAL_FAILURE(
            StartInDesktop(QUADFILL_WINDOWS_FAULTS, {"QUADFILL_SETTIMER_WAKEUPS=1"}));
    else
        ASSERT_NO_FATAL_FAILURE(StartInDesktop(ProgramPath()));
    ExpectTicking("in the program's own loop");
    struct TCase {
        const char* What;
        int X;
    };
    for (const TCase& C :
         {TCase{"the close box held down", CloseBoxX},
          TCase{"the minimise box held down", MinimiseBoxX}, TCase{"the caption held", 300}}) {
        std::vector<std::string> Press = MoveTo(C.X, CaptionY);
        Press.insert(Press.end(), {"mousedown", "1"});
        ASSERT_TRUE(Mouse(Press));
        ExpectTicking(C.What);
        // Released away from the button, so that it does nothing.
        std::vector<std::string> Release = MoveTo(C.X, CaptionY);
        if (C.X != 300) Release = MoveTo(400, 300);
        Release.insert(Release.end(), {"mouseup", "1"});
        ASSERT_TRUE(Mouse(Release));
        ASSERT_TRUE(App->Running()) << "the program ended after " << C.What;
    }
    // The window menu, opened by a click on the caption's icon.
    std::vector<std::string> Open = MoveTo(IconX, CaptionY);
    Open.insert(Open.end(), {"click", "1"});
    ASSERT_TRUE(Mouse(Open));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ExpectTicking("the window menu open");
    ASSERT_TRUE(Session->Server().Xdotool({"key", "Escape"}));
    ExpectTicking("back in the program's own loop");
    ASSERT_TRUE(App->Running());
}

INSTANTIATE_TEST_SUITE_P(Wakeups, WineCaptionLoopTest,
                         ::testing::Values(TWakeups::WaitableTimer, TWakeups::SetTimer),
                         [](const ::testing::TestParamInfo<TWakeups>& Info) {
                             return Info.param == TWakeups::SetTimer ? "SetTimer" : "WaitableTimer";
                         });

// The message box of a failing handler (the test build's fault hook).
TEST_F(WineModalLoopTest, TicksAndFramesGoOnWhileAMessageBoxIsUp) {
    ASSERT_NO_FATAL_FAILURE(
        StartInDesktop(QUADFILL_WINDOWS_FAULTS,
                       {"QUADFILL_FAULT_NEW_SIZE=" + std::to_string(ClientWidth * ClientHeight)}));
    // The active caption's colour, from the window's caption before the box.
    const std::optional<xh::TImage> Caption =
        Capture(Dpy(), Win, OriginX + 300, OriginY - 12, 1, 1);
    ASSERT_TRUE(Caption.has_value());
    const std::uint32_t Active = Caption->At(0, 0);
    std::vector<std::string> Press = MoveTo(588, 60);
    Press.insert(Press.end(), {"click", "1"});
    ASSERT_TRUE(Mouse(Press));
    // The press draws the frame (white inside), then fails: the box, with
    // the active caption, comes up over the client area.
    ASSERT_TRUE(xh::PollUntil(
        [&] {
            const std::optional<xh::TImage> Shot = Client();
            if (!Shot) return false;
            int Captioned = 0, Whites = 0;
            for (const std::uint32_t P : Shot->Pixels) {
                Captioned += P == Active ? 1 : 0;
                Whites += P == White ? 1 : 0;
            }
            return Captioned > 1000 && Whites > 100000;
        },
        Millis(20000)))
        << "no message box came up over the client area";
    ExpectTicking("a message box up");
}

}  // namespace
