// The one check of what the program's window shows, for the end-to-end tests
// of every build (X11, Wayland, the Windows program under wine, the browser):
// the sizes and colours of the 870 by 640 layout, the rectangles of the
// buttons, the colour a sample ends in at each client pixel, where the
// generator's samples land first, and the pictures the buttons draw.
//
// The 1 ms timer keeps painting samples over everything, so a pixel drawn in
// some colour may instead show the colour of the highest-numbered region that
// contains it; every check allows exactly that, by this project's region
// table and point test. The lines drawn are followed pixel by pixel, and
// there only a sample that the picture shows painted since the press (the
// generator's samples land in a known order) may stand for a line's pixel,
// however long after the press the screenshot was taken. At a ratio that is
// not whole each canvas pixel is read as the block of device pixels the
// window system's own scaling gives it, found in the screenshot. Screenshot
// pixels are 0xRRGGBB.
//
// In a test: take a screenshot of the client area in device pixels, then
//
//     const std::vector<std::string> Wrong =
//         picture::CheckScreenshot(picture::TCase::OldVariant, Device, Ratio, Options);
//
// which is empty when the screenshot shows that picture; or build a
// TPictureCheck over its canvas pixels (CanvasOf) and call the pictures and
// the single checks it needs. Each failure is one line that says where and
// what.
//
// From a program in another language (a browser driver), hand the screenshot
// to the command-line wrapper, tests/tools/PictureCheckTool.cpp:
//
//     quadfill_picture_check CASE RATIO IMAGE [--background=RRGGBB] [--snap]
//
// CASE is a case name below (startup, old-variant, new-variant,
// new-variant-again, old-after-new), RATIO the device pixels per client pixel
// each way (1, 2, 1.5 ...), IMAGE a binary PPM (P6) or, where the wrapper is
// built with Qt, a PNG of exactly the client area; --background gives the
// window colour (by default the top margin's, which no sample reaches), and
// --snap takes colours within a few units of the program's as them. It exits
// with 0 when the picture is right, 1 with a one-line reason on standard
// output ("CASE: N problems, the first: ...") when it is not, and 2 for a
// usage or file error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Image.h"
#include "geometry/Geometry.h"
#include "platform/Types.h"
#include "regions/Regions.h"

namespace picture {

// The window's outer size, from which the region table and the sample range
// are taken, and its client area.
inline constexpr int OuterWidth = 870, OuterHeight = 640;
inline constexpr int ClientWidth = 854, ClientHeight = 601;

inline constexpr std::uint32_t Black = 0x000000, Red = 0xFF0000, Green = 0x008000, Blue = 0x0000FF,
                               Yellow = 0xFFFF00, White = 0xFFFFFF;
// A block of device pixels that are not all alike: no colour the checks accept.
inline constexpr std::uint32_t Mixed = 0x123456;

// A TColor (0x00BBGGRR) as a screenshot pixel.
std::uint32_t Rgb(TColor Color);
std::string Hex(std::uint32_t Pixel);

// A rectangle of client pixels; Right and Bottom are exclusive.
struct TArea {
    int Left, Top, Right, Bottom;
    bool Contains(int X, int Y) const { return X >= Left && X < Right && Y >= Top && Y < Bottom; }
};

inline constexpr TArea Button1Area{520, 48, 657, 73};
inline constexpr TArea Button2Area{520, 80, 657, 105};
inline constexpr TArea WholeClient{0, 0, ClientWidth, ClientHeight};

bool UnderAButton(int X, int Y);

// The region table of the window's outer size, and for every client pixel the
// colour a sample there ends in: that of the highest-numbered region whose
// point test holds, or none. Built once, on first use (it takes a moment).
class TRegionMap {
public:
    static const TRegionMap& Get();

    std::optional<std::uint32_t> SampleColour(int X, int Y) const;
    int RegionAt(int X, int Y) const { return FRegion[Index(X, Y)]; }

    TLayout Layout;
    std::vector<TQuad> Table;
    TPoint X1, X2;  // where the long divider crosses the left and the right divider

private:
    TRegionMap();
    static std::size_t Index(int X, int Y) { return static_cast<std::size_t>(Y * ClientWidth + X); }
    std::vector<int> FRegion;
};

// For every client pixel, the index of the first of the program's first Count
// samples that lands on it, or -1. The samples come from the shared generator
// from its start: x with the outer width as range, then y with the outer
// height. Leaves the generator where those draws leave it.
std::vector<std::int64_t> FirstSampleIndex(std::int64_t Count);

// The interior lattice points of the segment from A to B.
std::vector<TPoint> LatticePointsBetween(TPoint A, TPoint B);

// The pixels of the line the canvas draws from A to B, B left out: one for
// each step along the axis of the larger difference (x when both are equal),
// the other coordinate offset from A's by the step's share of the other
// difference, rounded to the nearest, an exact half towards A.
std::vector<TPoint> LinePixels(TPoint A, TPoint B);

// The program's first samples, from the generator's start (x with the outer
// width as range, then y with the outer height), and for every client pixel
// which of them land on it. Built once, on first use; leaves the generator
// as it found it.
class TSampleLog {
public:
    static constexpr std::int64_t Size = 4'000'000;
    static const TSampleLog& Get();

    // The client pixel sample I lands on, Y * ClientWidth + X, or -1.
    int PixelOf(std::int64_t I) const { return FPixel[static_cast<std::size_t>(I)]; }
    // Whether a sample with an index in [From, To] lands on (X, Y).
    bool HitBetween(int X, int Y, std::int64_t From, std::int64_t To) const;

private:
    TSampleLog();
    std::vector<std::int32_t> FPixel;
    // The samples on client pixel P, in order: FHits[FStart[P]] to
    // FHits[FStart[P + 1] - 1].
    std::vector<std::int64_t> FStart;
    std::vector<std::int32_t> FHits;
};

// The samples a picture shows, by index: [First, Last], empty when Last is
// below First. Last is the largest index when the picture may show samples
// beyond the log.
struct TSampleSpan {
    std::int64_t First = 0, Last = -1;
    bool Holds(std::int64_t I) const { return I >= First && I <= Last; }
};

// The pictures a screenshot may be checked against.
enum class TCase {
    StartUp,          // "startup": only samples on the window colour
    OldVariant,       // "old-variant": the first press of «Старый вариант»
    NewVariant,       // "new-variant": «Новый вариант» with the pen still black
    NewVariantAgain,  // "new-variant-again": its second press, the frame drawn in blue
    OldAfterNew,  // "old-after-new": «Старый вариант» after «Новый вариант», all yellow
};
std::optional<TCase> CaseNamed(const std::string& Name);
std::string CaseName(TCase Case);
const std::vector<TCase>& AllCases();

// The device pixel under the centre of canvas pixel X, and the canvas pixel
// under device pixel D, at a device pixel ratio that need not be whole (the
// canvas is scaled without smoothing).
int DeviceAt(int X, double Ratio);
int CanvasAt(int D, double Ratio);

// How a window system scales the canvas along one axis, without smoothing:
// device pixel D shows canvas pixel Of[D], and canvas pixel C covers device
// pixels First[C] to First[C + 1] - 1, one at least.
struct TAxisScale {
    // Device pixels per canvas pixel, and where in a device pixel its canvas
    // pixel is read: 0.5 its centre, 0 its top or left edge.
    double Scale = 1;
    double Phase = 0;
    // A device pixel read exactly on the boundary of two canvas pixels shows
    // the one before it, not the one after.
    bool TiesDown = false;
    std::vector<int> Of;
    std::vector<int> First;
};
// The scaling of Canvas canvas pixels onto Device device pixels at Scale:
// device pixel D shows canvas pixel floor((D + Phase) / Scale) (with
// TiesDown, the canvas pixel before where that is whole), the last one
// beyond the canvas.
TAxisScale AxisScale(int Device, int Canvas, double Scale, double Phase, bool TiesDown = false);
struct TDeviceScale {
    TAxisScale Columns, Rows;
};
// How a screenshot of a Width by Height canvas at Ratio was scaled, taken
// from the screenshot itself: of the ways window systems scale (each device
// pixel read at its centre or at its top-left corner, at Ratio or at the
// ratio of the screenshot's size to the canvas's), along each axis the one
// under which the canvas pixels outside the buttons are each one colour
// across their device pixels, or the nearest to it.
TDeviceScale ScaleOf(const xh::TImage& Device, double Ratio, int Width, int Height);

// Colours near those the program draws (the window colour Background among
// them), within a few units each way, taken as them: for screenshots that
// shift colours a little (weston's x11 backend).
std::uint32_t Snapped(std::uint32_t Pixel, std::uint32_t Background);

// The Width by Height canvas pixels of a picture of S by S device pixels
// each, from device pixel (Left, Top) of Device on: each block must be one
// colour, or it reads as Mixed; with Snap, colours near the program's are
// taken as them. Nothing when the blocks do not fit into Device.
std::optional<xh::TImage> CanvasBlocks(const xh::TImage& Device, int Left, int Top, int Width,
                                       int Height, int S, bool Snap = false,
                                       std::uint32_t Background = 0);
// The canvas pixels of a screenshot through Scale: each the colour of its
// device pixels, or Mixed when they are not all alike.
xh::TImage CanvasThrough(const xh::TImage& Device, const TDeviceScale& Scale, bool Snap = false,
                         std::uint32_t Background = 0);
// The canvas pixels of a screenshot of the client area at Ratio: itself at
// 1, blocks at a whole ratio, and at a ratio that is not whole the blocks of
// one or two device pixels each way its own scaling gives (ScaleOf).
std::optional<xh::TImage> CanvasOf(const xh::TImage& Device, double Ratio, bool Snap = false,
                                   std::uint32_t Background = 0);

// Checks over one screenshot, collecting what is wrong. Image has one pixel
// for each canvas pixel; Device, where there is one, is the same picture in
// device pixels, Ratio of them each way for a canvas pixel. Background is the
// window colour, on which the program starts.
class TPictureCheck {
public:
    explicit TPictureCheck(const xh::TImage& Image, std::uint32_t Background,
                           const xh::TImage* Device = nullptr, double Ratio = 1)
        : FImage(Image), FBackground(Background), FDevice(Device), FRatio(Ratio) {}

    // The pictures.
    void Picture(TCase Case);
    // Only samples, in their regions' colours, on the window colour.
    void StartUp();
    // The four areas flood-filled between black lines, the first press after
    // start-up with the pen still black, and the three dividers whole.
    void OldVariant();
    // The white frame outlined in Pen, the regions' outlines in their colours.
    void NewVariant(std::uint32_t Pen);
    // The whole client area yellow, but for the buttons.
    void OldAfterNew();

    // The single checks.
    //
    // Every canvas pixel outside the buttons came out of one colour across
    // its whole block of device pixels.
    void Crisp();
    // The line the canvas draws from A to B in Colour: each of its pixels
    // outside the buttons Colour, or shown by a sample since (ShownSince).
    void LineShown(TPoint A, TPoint B, std::uint32_t Colour, const std::string& What);
    // A black divider over the old variant's fills, by LineShown.
    void Divider(TPoint A, TPoint B, const std::string& What);
    // The pixel at (X, Y) shows the colour of a sample that the picture shows
    // painted (Samples) and that lands there; in a picture of another size
    // than the layout's, where the samples land elsewhere, its region's
    // colour.
    bool ShownSince(int X, int Y);
    // The samples a picture of a variant shows painted since its press: the
    // longest run of the generator's samples into the top-right area whose
    // pixels all show black on the yellow or white drawn there, from just
    // after the one
    // before it that shows none to a frame's worth of samples (a picture
    // taken while a frame is being shown) before the one after it. In a
    // picture of another size than the layout's, all of them.
    TSampleSpan Samples();
    // Every pixel of A, outside the buttons, is Drawn or the colour a sample
    // may have left there.
    void Area(const TArea& A, std::uint32_t Drawn, const std::string& What);
    void Point(int X, int Y, std::uint32_t Drawn, const std::string& What);
    // No pixel of A outside the buttons is Colour.
    void NoneOf(const TArea& A, std::uint32_t Colour, const std::string& What);
    // At least Fraction of the pixels of A are exactly Colour or shown by a
    // sample since. For lines that neighbouring outlines may partly cover.
    void Mostly(const TArea& A, std::uint32_t Colour, double Fraction, const std::string& What);
    // A shallow line from A to B (|slope| < 1) in Colour (or shown by a
    // sample since), with Around four rows above and below it (or their
    // region's colour).
    void Line(TPoint A, TPoint B, std::uint32_t Colour, std::uint32_t Around, double Fraction,
              const std::string& What);
    // No pixel under the buttons has one of Colours: the canvas never paints
    // over a button.
    void ButtonsFreeOf(const std::vector<std::uint32_t>& Colours);
    // The pixel at (X, Y) is Drawn or the colour a sample leaves there.
    bool Allowed(int X, int Y, std::uint32_t Drawn) const;

    const std::vector<std::string>& Failures() const { return FFailures; }
    void Fail(const std::string& Message) { FFailures.push_back(Message); }

private:
    // The margin outside the inner rectangle, and the outline of the
    // window-sized rectangle (row 0 and column 0).
    void Margins();
    void WindowOutline(std::uint32_t Pen);
    std::string At(int X, int Y) const;

    const xh::TImage& FImage;
    std::uint32_t FBackground;
    const xh::TImage* FDevice;
    double FRatio;
    std::vector<std::string> FFailures;
    std::optional<TSampleSpan> FSamples;
};

// How a screenshot is read. Background is the window colour; without one it
// is taken from the top margin, which no sample reaches. Snap takes colours
// near the program's as them.
struct TReading {
    std::optional<std::uint32_t> Background;
    bool Snap = false;
};

// The whole check of one screenshot of the client area in device pixels at
// Ratio against Case: its size, crisp blocks at a ratio above 1, and the
// picture. Empty when it shows the picture.
std::vector<std::string> CheckScreenshot(TCase Case, const xh::TImage& Device, double Ratio,
                                         const TReading& Reading = {});

// The failures in one line: how many, and the first few.
std::string Summary(const std::vector<std::string>& Failures);

// A binary PPM (P6, comments allowed) with a maximum value of 255, as the
// screenshot tools write it; nullopt when Bytes is none.
std::optional<xh::TImage> ReadPpm(const std::string& Bytes);

}  // namespace picture
