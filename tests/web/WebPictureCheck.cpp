// quadfill_web_picture_check CASE RATIO IMAGE... [--KEY=VALUE ...]
//
// The browser tests' verdicts (tests/web/driver.mjs hands the screenshots
// over): the end-to-end picture check of tests/e2e/PictureCheck.h, for the
// pictures it knows (startup, old-variant, new-variant, new-variant-again,
// old-after-new) and for those of the browser's cases, built from its
// single checks. Each IMAGE is the client area in device pixels at RATIO
// device pixels per client pixel, as a binary PPM (P6). Exit code 0 when the
// picture is right, 1 with a one-line reason when it is not, 2 for a usage or
// file error.
//
//   presses IMAGE                     the pressed points painted, their
//                                     neighbours not
//   ticks-go-on A B                   B shows more samples than A
//   tick-rate A B --apart-ms=N        the samples between A and B make
//                                     1,000 ticks a second of wall time
//   restored BEFORE AFTER --since-ms=N  AFTER, taken N ms after the page
//                                     started, shows the canvas erased since
//                                     BEFORE, and the samples as far on as
//                                     the wall time takes them
//   resized IMAGE --size=WxH          a client area of W by H: the start-up
//                                     picture, the new strips plain
//   new-variant-resized IMAGE --size=WxH  the regions laid out for that size
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "PictureCheck.h"
#include "geometry/Geometry.h"
#include "platform/Runtime.h"
#include "regions/Regions.h"

using namespace picture;

namespace {

constexpr int SamplesPerTick = 101;
// Screenshots, and the samples the tick-rate and restore cases look up.
constexpr std::int64_t SampleRange = 4'000'000;

std::optional<xh::TImage> ReadPpmFile(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    if (!In) return std::nullopt;
    return picture::ReadPpm(
        std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>()));
}

struct TShot {
    xh::TImage Device;
    xh::TImage Canvas;
    std::uint32_t Background = 0;
};

// The canvas pixels of a screenshot of a client area of Width by Height at
// Ratio, and the window colour, read in the top margin.
std::optional<TShot> Read(const std::string& Path, double Ratio, int Width, int Height,
                          std::string& Error) {
    std::optional<xh::TImage> Device = ReadPpmFile(Path);
    if (!Device) {
        Error = "cannot read " + Path + " as a binary PPM";
        return std::nullopt;
    }
    const int W = static_cast<int>(std::lround(Width * Ratio));
    const int H = static_cast<int>(std::lround(Height * Ratio));
    if (Device->Width != W || Device->Height != H) {
        Error = "the screenshot is " + std::to_string(Device->Width) + " by " +
                std::to_string(Device->Height) + " device pixels, not " + std::to_string(W) +
                " by " + std::to_string(H);
        return std::nullopt;
    }
    TShot Shot;
    Shot.Background = Device->At(DeviceAt(Width / 2, Ratio), DeviceAt(10, Ratio));
    std::optional<xh::TImage> Canvas = CanvasOf(*Device, Ratio, false, Shot.Background);
    if (!Canvas || Canvas->Width < Width || Canvas->Height < Height) {
        Error = "the screenshot does not hold the client area's canvas pixels";
        return std::nullopt;
    }
    Shot.Device = std::move(*Device);
    Shot.Canvas = std::move(*Canvas);
    return Shot;
}

// The client pixels in their region's colour, outside the buttons: samples
// (or presses).
int Coloured(const TShot& Shot) {
    int Count = 0;
    const TRegionMap& Map = TRegionMap::Get();
    for (int Y = 0; Y < ClientHeight; ++Y)
        for (int X = 0; X < ClientWidth; ++X) {
            const std::uint32_t P = Shot.Canvas.At(X, Y);
            if (UnderAButton(X, Y) || P == Shot.Background) continue;
            const std::optional<std::uint32_t> Sample = Map.SampleColour(X, Y);
            Count += Sample && P == *Sample ? 1 : 0;
        }
    return Count;
}

const std::vector<std::int64_t>& FirstIndex() {
    static const std::vector<std::int64_t> Index = FirstSampleIndex(SampleRange);
    return Index;
}

// The latest of the generator's samples the picture shows: the highest first
// index among the pixels in their region's colour.
std::int64_t LatestSample(const TShot& Shot) {
    const TRegionMap& Map = TRegionMap::Get();
    std::int64_t Latest = -1;
    for (int Y = 0; Y < ClientHeight; ++Y)
        for (int X = 0; X < ClientWidth; ++X) {
            const std::uint32_t P = Shot.Canvas.At(X, Y);
            if (UnderAButton(X, Y) || P == Shot.Background) continue;
            const std::optional<std::uint32_t> Sample = Map.SampleColour(X, Y);
            if (!Sample || P != *Sample) continue;
            Latest = std::max(Latest, FirstIndex()[static_cast<std::size_t>(Y * ClientWidth + X)]);
        }
    return Latest;
}

struct TPress {
    int X, Y;
};

// The points driver.mjs presses: (10, 10) in the margin, (100, 100) inside
// region 0, (289, 317) on the side shared by regions 0 and 1, (546, 25) on the
// corner shared by regions 0 and 2, (308, 496) in regions 1 and 3, (700, 300)
// (a double click) in region 2. Each ends in the colour of the highest region
// that holds it, the margin's in the window colour.
const TPress Presses[] = {{10, 10}, {100, 100}, {289, 317}, {546, 25}, {308, 496}, {700, 300}};

std::vector<std::string> CheckPresses(const TShot& Shot) {
    TPictureCheck Check(Shot.Canvas, Shot.Background, &Shot.Device);
    for (const TPress& P : Presses) {
        const std::uint32_t Colour =
            TRegionMap::Get().SampleColour(P.X, P.Y).value_or(Shot.Background);
        if (Shot.Canvas.At(P.X, P.Y) != Colour)
            Check.Fail("(" + std::to_string(P.X) + ", " + std::to_string(P.Y) + ") is " +
                       Hex(Shot.Canvas.At(P.X, P.Y)) + " after its press, not " + Hex(Colour));
        Check.Area({P.X - 5, P.Y + 1, P.X + 6, P.Y + 6}, Shot.Background, "below a pressed point");
    }
    Check.StartUp();
    return Check.Failures();
}

// Resized to Width by Height from the start-up size: the old client area
// shows the start-up picture, the new strips only the window colour (the
// regions, and so the samples, are still those of the start-up size).
std::vector<std::string> CheckResized(const TShot& Shot, int Width, int Height) {
    TPictureCheck Check(Shot.Canvas, Shot.Background, &Shot.Device);
    Check.StartUp();
    int Bad = 0;
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X)
            if ((X >= ClientWidth || Y >= ClientHeight) &&
                Shot.Canvas.At(X, Y) != Shot.Background && Bad++ == 0)
                Check.Fail("the new strips are not plain: (" + std::to_string(X) + ", " +
                           std::to_string(Y) + ") = " + Hex(Shot.Canvas.At(X, Y)));
    return Check.Failures();
}

// «Новый вариант» at a client size of Width by Height lays the regions out
// for the outer size: the crossings, the shared sides and the outlines on
// column w and row h follow that layout; a pixel may also show the colour a
// sample of the new size leaves there.
std::vector<std::string> CheckNewVariantResized(const TShot& Shot, int Width, int Height) {
    const int Outer = Width + 16, OuterH = Height + 39;
    BuildRegions(Outer, OuterH);
    const std::vector<TQuad> Table(Quads.begin(), Quads.begin() + QuadCount);
    const TLayout L = LayoutFor(Outer, OuterH);
    const auto SampleColour = [&](TPoint P) -> std::optional<std::uint32_t> {
        std::optional<std::uint32_t> Colour;
        for (const TQuad& Q : Table)
            if (PointInQuad(Q.P0, Q.P1, Q.P2, Q.P3, P)) Colour = Rgb(Q.Color);
        return Colour;
    };
    std::vector<std::pair<TPoint, std::uint32_t>> Expected = {
        {Table[0].P2, Green},    {Table[2].P3, Blue}, {{L.w, 100}, Black},
        {{L.w, L.h - 10}, Blue}, {{100, L.h}, Green}, {{L.w - 10, L.h}, Blue},
    };
    for (const TPoint Q : LatticePointsBetween(Table[1].P0, Table[1].P1))
        Expected.push_back({Q, Green});
    for (const TPoint Q : LatticePointsBetween(Table[3].P0, Table[3].P1))
        Expected.push_back({Q, Blue});
    std::vector<std::string> Wrong;
    for (const auto& [P, Colour] : Expected) {
        if (P.X < 0 || P.Y < 0 || P.X >= Width || P.Y >= Height) {
            Wrong.push_back("an outline pixel outside the client area");
            continue;
        }
        const std::uint32_t Seen = Shot.Canvas.At(P.X, P.Y);
        if (Seen != Colour && Seen != SampleColour(P))
            Wrong.push_back("(" + std::to_string(P.X) + ", " + std::to_string(P.Y) +
                            ") = " + Hex(Seen) + ", not " + Hex(Colour));
    }
    for (const TPoint P : {TPoint{L.w + 2, 300}, TPoint{300, L.h + 2}})
        if (Shot.Canvas.At(P.X, P.Y) != Shot.Background)
            Wrong.push_back("the margin beyond the new layout is not plain");
    return Wrong;
}

int Usage(const std::string& Why) {
    std::fprintf(stderr, "quadfill_web_picture_check: %s\n", Why.c_str());
    return 2;
}

}  // namespace

// A screenshot of the page from its origin, where the client area of Width
// by Height CSS pixels sits: nothing of the window shows beyond it but its
// resize handle, the 12 CSS pixels square just past its lower right corner.
// Every other device pixel is the page's own colour, read at the
// screenshot's far corner.
std::vector<std::string> CheckClipped(const xh::TImage& Page, double Ratio, int Width, int Height) {
    const int Right = static_cast<int>(std::lround(Width * Ratio));
    const int Bottom = static_cast<int>(std::lround(Height * Ratio));
    const int GripRight = static_cast<int>(std::ceil((Width + 12) * Ratio));
    const int GripBottom = static_cast<int>(std::ceil((Height + 12) * Ratio));
    if (Page.Width <= GripRight || Page.Height <= GripBottom)
        return {"the screenshot of " + std::to_string(Page.Width) + " by " +
                std::to_string(Page.Height) + " device pixels does not reach past the client area"};
    const std::uint32_t PageColour = Page.At(Page.Width - 1, Page.Height - 1);
    int Shown = 0, FirstX = -1, FirstY = -1;
    for (int Y = 0; Y < Page.Height; ++Y)
        for (int X = 0; X < Page.Width; ++X) {
            const bool Client = X < Right && Y < Bottom;
            const bool Grip = X >= Right && X < GripRight && Y >= Bottom && Y < GripBottom;
            if (Client || Grip || Page.At(X, Y) == PageColour) continue;
            if (Shown++ == 0) FirstX = X, FirstY = Y;
        }
    if (Shown == 0) return {};
    return {std::to_string(Shown) + " device pixels beyond the client area of " +
            std::to_string(Width) + " by " + std::to_string(Height) +
            " are not the page's colour, the first at (" + std::to_string(FirstX) + ", " +
            std::to_string(FirstY) + ")"};
}

int main(int argc, char** argv) {
    if (argc < 4) return Usage("usage: quadfill_web_picture_check CASE RATIO IMAGE...");
    const std::string Case = argv[1];
    char* End = nullptr;
    const double Ratio = std::strtod(argv[2], &End);
    if (End == argv[2] || !(Ratio >= 1) || Ratio > 8)
        return Usage("no ratio in " + std::string(argv[2]));
    std::vector<std::string> Images;
    std::map<std::string, std::string> Options;
    for (int I = 3; I < argc; ++I) {
        const std::string A = argv[I];
        if (A.rfind("--", 0) == 0) {
            const std::size_t Eq = A.find('=');
            if (Eq == std::string::npos) return Usage("an option without a value: " + A);
            Options[A.substr(2, Eq - 2)] = A.substr(Eq + 1);
        } else {
            Images.push_back(A);
        }
    }
    int Width = ClientWidth, Height = ClientHeight;
    if (Options.count("size") &&
        std::sscanf(Options["size"].c_str(), "%dx%d", &Width, &Height) != 2)
        return Usage("a size is WIDTHxHEIGHT");
    const auto Number = [&](const std::string& Key) {
        return Options.count(Key) ? std::strtod(Options[Key].c_str(), nullptr) : -1.0;
    };

    if (Case == "clipped") {
        if (Images.size() != 1) return Usage("clipped takes one screenshot");
        const std::optional<xh::TImage> Page = ReadPpmFile(Images[0]);
        if (!Page) {
            std::printf("cannot read %s as a binary PPM\n", Images[0].c_str());
            return 1;
        }
        const std::vector<std::string> Failures = CheckClipped(*Page, Ratio, Width, Height);
        std::printf("%s\n", Failures.empty() ? "nothing shows beyond the client area"
                                             : Summary(Failures).c_str());
        return Failures.empty() ? 0 : 1;
    }

    std::vector<TShot> Shots;
    for (const std::string& Path : Images) {
        std::string Error;
        std::optional<TShot> Shot = Read(Path, Ratio, Width, Height, Error);
        if (!Shot) {
            std::printf("%s\n", Error.c_str());
            return 1;
        }
        Shots.push_back(std::move(*Shot));
    }
    const auto Need = [&](std::size_t Count) { return Shots.size() == Count; };

    std::vector<std::string> Failures;
    std::string Measured;
    if (const std::optional<TCase> Known = CaseNamed(Case)) {
        if (!Need(1)) return Usage(Case + " takes one screenshot");
        const std::optional<xh::TImage> Device = ReadPpmFile(Images[0]);
        Failures = CheckScreenshot(*Known, *Device, Ratio);
    } else if (Case == "presses") {
        if (!Need(1)) return Usage("presses takes one screenshot");
        Failures = CheckPresses(Shots[0]);
    } else if (Case == "ticks-go-on") {
        if (!Need(2)) return Usage("ticks-go-on takes two screenshots");
        const int A = Coloured(Shots[0]), B = Coloured(Shots[1]);
        Measured = "samples shown: " + std::to_string(A) + ", then " + std::to_string(B);
        if (B < A + 1000) Failures.push_back("the samples did not go on: " + Measured);
    } else if (Case == "tick-rate") {
        const double Apart = Number("apart-ms");
        if (!Need(2) || Apart <= 0) return Usage("tick-rate takes two screenshots and --apart-ms");
        const std::int64_t A = LatestSample(Shots[0]), B = LatestSample(Shots[1]);
        const double Rate = static_cast<double>(B - A) / SamplesPerTick / (Apart / 1000);
        char Text[160];
        std::snprintf(Text, sizeof(Text), "%.0f ticks a second (samples #%lld to #%lld in %.0f ms)",
                      Rate, static_cast<long long>(A), static_cast<long long>(B), Apart);
        Measured = Text;
        if (A < 0 || B >= SampleRange || Rate < 900 || Rate > 1100)
            Failures.push_back("not 1,000 ticks a second: " + Measured);
    } else if (Case == "restored") {
        const double Since = Number("since-ms");
        if (!Need(2) || Since <= 0) return Usage("restored takes two screenshots and --since-ms");
        // Erased: most pixels the samples had coloured before are plain again.
        const TShot &Before = Shots[0], &After = Shots[1];
        int Had = 0, Kept = 0;
        for (int Y = 0; Y < ClientHeight; ++Y)
            for (int X = 0; X < ClientWidth; ++X) {
                if (UnderAButton(X, Y) || Before.Canvas.At(X, Y) == Before.Background) continue;
                ++Had;
                Kept += After.Canvas.At(X, Y) == Before.Canvas.At(X, Y) ? 1 : 0;
            }
        // The ticks that fell due unseen were counted: the samples shown come
        // from as far in the generator's sequence as the wall time takes them.
        const std::int64_t Latest = LatestSample(After);
        const double Expected = Since * SamplesPerTick;
        char Text[200];
        std::snprintf(Text, sizeof(Text),
                      "%d of %d pixels coloured before kept; latest sample #%lld, %.0f ms of "
                      "ticks make #%.0f",
                      Kept, Had, static_cast<long long>(Latest), Since, Expected);
        Measured = Text;
        if (Had == 0 || Kept * 2 > Had) Failures.push_back("not erased when shown: " + Measured);
        if (static_cast<double>(Latest) < 0.8 * Expected ||
            static_cast<double>(Latest) > 1.1 * Expected)
            Failures.push_back("the unseen ticks were not counted from the wall time: " + Measured);
        TPictureCheck Check(After.Canvas, After.Background, &After.Device);
        Check.StartUp();
        for (const std::string& F : Check.Failures()) Failures.push_back(F);
    } else if (Case == "resized") {
        if (!Need(1)) return Usage("resized takes one screenshot");
        Failures = CheckResized(Shots[0], Width, Height);
    } else if (Case == "new-variant-resized") {
        if (!Need(1)) return Usage("new-variant-resized takes one screenshot");
        Failures = CheckNewVariantResized(Shots[0], Width, Height);
    } else {
        return Usage("no case " + Case);
    }
    if (!Failures.empty()) {
        std::printf("%s\n", Summary(Failures).c_str());
        return 1;
    }
    std::printf("%s\n", Measured.empty() ? "the picture is right" : Measured.c_str());
    return 0;
}
