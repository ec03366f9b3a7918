#include "PictureCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <utility>

#include "platform/Runtime.h"

namespace picture {

std::uint32_t Rgb(TColor Color) {
    return ((Color & 0xFFu) << 16) | (Color & 0xFF00u) | ((Color >> 16) & 0xFFu);
}

std::string Hex(std::uint32_t Pixel) {
    char Text[16];
    std::snprintf(Text, sizeof(Text), "0x%06x", static_cast<unsigned>(Pixel));
    return Text;
}

bool UnderAButton(int X, int Y) {
    return Button1Area.Contains(X, Y) || Button2Area.Contains(X, Y);
}

// ---------------------------------------------------------------------------
// The region map and the samples

const TRegionMap& TRegionMap::Get() {
    static const TRegionMap Map;
    return Map;
}

std::optional<std::uint32_t> TRegionMap::SampleColour(int X, int Y) const {
    if (X < 0 || Y < 0 || X >= ClientWidth || Y >= ClientHeight) return std::nullopt;
    const int Region = FRegion[Index(X, Y)];
    if (Region < 0) return std::nullopt;
    return Rgb(Table[static_cast<std::size_t>(Region)].Color);
}

TRegionMap::TRegionMap() {
    BuildRegions(OuterWidth, OuterHeight);
    Layout = LayoutFor(OuterWidth, OuterHeight);
    Table.assign(Quads.begin(), Quads.begin() + QuadCount);
    X1 = Table[0].P2;
    X2 = Table[2].P3;
    // A region's points lie within the box around its corners, so only
    // that box is tested.
    FRegion.assign(static_cast<std::size_t>(ClientWidth * ClientHeight), -1);
    for (std::size_t I = 0; I < Table.size(); ++I) {
        const TQuad& Q = Table[I];
        const int Left = std::max(0, std::min({Q.P0.X, Q.P1.X, Q.P2.X, Q.P3.X}));
        const int Right = std::min(ClientWidth - 1, std::max({Q.P0.X, Q.P1.X, Q.P2.X, Q.P3.X}));
        const int Top = std::max(0, std::min({Q.P0.Y, Q.P1.Y, Q.P2.Y, Q.P3.Y}));
        const int Bottom = std::min(ClientHeight - 1, std::max({Q.P0.Y, Q.P1.Y, Q.P2.Y, Q.P3.Y}));
        for (int Y = Top; Y <= Bottom; ++Y)
            for (int X = Left; X <= Right; ++X)
                if (PointInQuad(Q.P0, Q.P1, Q.P2, Q.P3, TPoint{X, Y}))
                    FRegion[Index(X, Y)] = static_cast<int>(I);
    }
}

std::vector<std::int64_t> FirstSampleIndex(std::int64_t Count) {
    std::vector<std::int64_t> First(static_cast<std::size_t>(ClientWidth * ClientHeight), -1);
    RandSeed = 0;
    for (std::int64_t I = 0; I < Count; ++I) {
        const int X = Random(OuterWidth);
        const int Y = Random(OuterHeight);
        if (X >= ClientWidth || Y >= ClientHeight) continue;
        std::int64_t& Slot = First[static_cast<std::size_t>(Y * ClientWidth + X)];
        if (Slot < 0) Slot = I;
    }
    return First;
}

std::vector<TPoint> LinePixels(TPoint A, TPoint B) {
    const std::int64_t Dx = std::int64_t{B.X} - A.X, Dy = std::int64_t{B.Y} - A.Y;
    const bool XMajor = std::abs(Dx) >= std::abs(Dy);
    const std::int64_t N = std::abs(XMajor ? Dx : Dy), M = std::abs(XMajor ? Dy : Dx);
    const int MajorStep = (XMajor ? Dx : Dy) < 0 ? -1 : 1;
    const int MinorStep = (XMajor ? Dy : Dx) < 0 ? -1 : 1;
    std::vector<TPoint> Pixels;
    for (std::int64_t I = 0; I < N; ++I) {
        const std::int64_t Q = I * M / N, R = I * M % N;
        const int Offset = static_cast<int>(Q + (2 * R > N ? 1 : 0));
        const int Major = static_cast<int>(I) * MajorStep, Minor = Offset * MinorStep;
        Pixels.push_back(XMajor ? TPoint{A.X + Major, A.Y + Minor}
                                : TPoint{A.X + Minor, A.Y + Major});
    }
    return Pixels;
}

const TSampleLog& TSampleLog::Get() {
    static const TSampleLog Log;
    return Log;
}

TSampleLog::TSampleLog() {
    const std::uint32_t Seed = RandSeed;
    RandSeed = 0;
    FPixel.resize(static_cast<std::size_t>(Size));
    const std::size_t Pixels = static_cast<std::size_t>(ClientWidth) * ClientHeight;
    FStart.assign(Pixels + 1, 0);
    for (std::int64_t I = 0; I < Size; ++I) {
        const int X = Random(OuterWidth);
        const int Y = Random(OuterHeight);
        const bool Inside = X < ClientWidth && Y < ClientHeight;
        FPixel[static_cast<std::size_t>(I)] = Inside ? Y * ClientWidth + X : -1;
        if (Inside) ++FStart[static_cast<std::size_t>(Y * ClientWidth + X) + 1];
    }
    RandSeed = Seed;
    for (std::size_t P = 0; P < Pixels; ++P) FStart[P + 1] += FStart[P];
    FHits.resize(static_cast<std::size_t>(FStart[Pixels]));
    std::vector<std::int64_t> Next(FStart.begin(), FStart.end() - 1);
    for (std::int64_t I = 0; I < Size; ++I)
        if (const int P = FPixel[static_cast<std::size_t>(I)]; P >= 0)
            FHits[static_cast<std::size_t>(Next[static_cast<std::size_t>(P)]++)] =
                static_cast<std::int32_t>(I);
}

bool TSampleLog::HitBetween(int X, int Y, std::int64_t From, std::int64_t To) const {
    if (X < 0 || Y < 0 || X >= ClientWidth || Y >= ClientHeight || To < From) return false;
    const std::size_t P = static_cast<std::size_t>(Y * ClientWidth + X);
    const auto Begin = FHits.begin() + FStart[P], End = FHits.begin() + FStart[P + 1];
    const auto First = std::lower_bound(Begin, End, From);
    return First != End && *First <= To;
}

// ---------------------------------------------------------------------------
// The cases

namespace {

struct TNamedCase {
    TCase Case;
    const char* Name;
};

constexpr TNamedCase NamedCases[] = {
    {TCase::StartUp, "startup"},           {TCase::OldVariant, "old-variant"},
    {TCase::NewVariant, "new-variant"},    {TCase::NewVariantAgain, "new-variant-again"},
    {TCase::OldAfterNew, "old-after-new"},
};

}  // namespace

std::optional<TCase> CaseNamed(const std::string& Name) {
    for (const TNamedCase& C : NamedCases)
        if (Name == C.Name) return C.Case;
    return std::nullopt;
}

std::string CaseName(TCase Case) {
    for (const TNamedCase& C : NamedCases)
        if (C.Case == Case) return C.Name;
    return "?";
}

const std::vector<TCase>& AllCases() {
    static const std::vector<TCase> Cases = [] {
        std::vector<TCase> All;
        for (const TNamedCase& C : NamedCases) All.push_back(C.Case);
        return All;
    }();
    return Cases;
}

// ---------------------------------------------------------------------------
// Device pixels and canvas pixels

int CanvasAt(int D, double Ratio) {
    return static_cast<int>(std::floor((D + 0.5) / Ratio));
}

int DeviceAt(int X, double Ratio) {
    return static_cast<int>(std::floor((X + 0.5) * Ratio));
}

std::uint32_t Snapped(std::uint32_t Pixel, std::uint32_t Background) {
    constexpr int Tolerance = 12;
    for (const std::uint32_t C : {Background, Black, Red, Green, Blue, Yellow, White}) {
        bool Near = true;
        for (int Shift = 0; Shift < 24 && Near; Shift += 8) {
            const int A = static_cast<int>((Pixel >> Shift) & 0xFF);
            const int B = static_cast<int>((C >> Shift) & 0xFF);
            Near = std::abs(A - B) <= Tolerance;
        }
        if (Near) return C;
    }
    return Pixel;
}

std::optional<xh::TImage> CanvasBlocks(const xh::TImage& Device, int Left, int Top, int Width,
                                       int Height, int S, bool Snap, std::uint32_t Background) {
    if (Left < 0 || Top < 0 || S < 1 || Left + Width * S > Device.Width ||
        Top + Height * S > Device.Height)
        return std::nullopt;
    xh::TImage Image;
    Image.Width = Width;
    Image.Height = Height;
    Image.Pixels.reserve(static_cast<std::size_t>(Width * Height));
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X) {
            const int DX = Left + X * S, DY = Top + Y * S;
            const std::uint32_t Pixel = Device.At(DX, DY);
            bool Alike = true;
            for (int J = 0; J < S; ++J)
                for (int I = 0; I < S; ++I) Alike = Alike && Device.At(DX + I, DY + J) == Pixel;
            Image.Pixels.push_back(!Alike ? Mixed : Snap ? Snapped(Pixel, Background) : Pixel);
        }
    return Image;
}

TAxisScale AxisScale(int Device, int Canvas, double Scale, double Phase, bool TiesDown) {
    TAxisScale Axis;
    Axis.Scale = Scale;
    Axis.Phase = Phase;
    Axis.TiesDown = TiesDown;
    Axis.Of.resize(static_cast<std::size_t>(std::max(Device, 0)));
    Axis.First.assign(static_cast<std::size_t>(std::max(Canvas, 0)) + 1, Device);
    // At the ratio of the sizes, (D + Phase) / Scale without the rounding of
    // Scale: a centre that falls on a boundary stays on it.
    const bool BySize = Canvas > 0 && Scale == static_cast<double>(Device) / Canvas;
    for (int D = Device - 1; D >= 0; --D) {
        const double At = BySize ? (D + Phase) * Canvas / Device : (D + Phase) / Scale;
        const double Below = TiesDown ? std::ceil(At) - 1 : std::floor(At);
        const int C = std::min(Canvas - 1, static_cast<int>(Below));
        Axis.Of[static_cast<std::size_t>(D)] = C;
        if (C >= 0) Axis.First[static_cast<std::size_t>(C)] = D;
    }
    // A canvas pixel no device pixel shows starts where the next one does.
    for (int C = Canvas - 1; C >= 0; --C)
        Axis.First[static_cast<std::size_t>(C)] = std::min(
            Axis.First[static_cast<std::size_t>(C)], Axis.First[static_cast<std::size_t>(C) + 1]);
    return Axis;
}

namespace {

// Where the picture changes from one device pixel to the next along one
// axis, anywhere across the other, outside the buttons (and a canvas pixel
// around them, which the window system draws at device resolution): for
// each device pixel D, whether it differs from D - 1. Within one canvas
// pixel's block nothing changes.
std::vector<char> Changes(const xh::TImage& Device, bool Columns, double Ratio) {
    const int Along = Columns ? Device.Width : Device.Height;
    const int Across = Columns ? Device.Height : Device.Width;
    std::vector<char> Changed(static_cast<std::size_t>(std::max(Along, 0)), 0);
    for (int A = 0; A < Across; ++A) {
        const int CanvasAcross = static_cast<int>(A / Ratio);
        for (int D = 1; D < Along; ++D) {
            if (Changed[static_cast<std::size_t>(D)]) continue;
            const std::uint32_t Here = Columns ? Device.At(D, A) : Device.At(A, D);
            const std::uint32_t Before = Columns ? Device.At(D - 1, A) : Device.At(A, D - 1);
            if (Here == Before) continue;
            const int C = static_cast<int>(D / Ratio);
            bool NearAButton = false;
            for (int J = -1; J <= 1 && !NearAButton; ++J)
                for (int I = -1; I <= 1 && !NearAButton; ++I)
                    NearAButton = Columns ? UnderAButton(C + I, CanvasAcross + J)
                                          : UnderAButton(CanvasAcross + J, C + I);
            if (!NearAButton) Changed[static_cast<std::size_t>(D)] = 1;
        }
    }
    return Changed;
}

// Window systems read a device pixel's canvas pixel at its centre, at its
// top or left edge, or, stretching with whole numbers, a little off either,
// a centre on a boundary going to the canvas pixel after it or to the one
// before: the phases tried, in 128ths of a device pixel, each both ways.
constexpr int Phases = 128;

TAxisScale AxisScaleOf(const xh::TImage& Device, double Ratio, int Canvas, bool Columns) {
    const int Along = Columns ? Device.Width : Device.Height;
    if (Ratio == std::floor(Ratio) || Canvas <= 0) return AxisScale(Along, Canvas, Ratio, 0.5);
    const std::vector<char> Changed = Changes(Device, Columns, Ratio);
    std::optional<TAxisScale> Best;
    std::int64_t Fewest = 0;
    for (const double Scale : {Ratio, static_cast<double>(Along) / Canvas})
        for (int K = 0; K < Phases; ++K) {
            // From the centre outwards: the first of equally good is the
            // nearest to it.
            const int Step = (K + 1) / 2 * (K % 2 ? 1 : -1);
            const double Phase = static_cast<double>(Phases / 2 + Step) / Phases;
            for (const bool TiesDown : {false, true}) {
                TAxisScale Axis = AxisScale(Along, Canvas, Scale, Phase, TiesDown);
                std::int64_t Inside = 0;
                for (int D = 1; D < Along; ++D)
                    Inside += Changed[static_cast<std::size_t>(D)] &&
                              Axis.Of[static_cast<std::size_t>(D)] ==
                                  Axis.Of[static_cast<std::size_t>(D) - 1];
                if (!Best || Inside < Fewest) {
                    Best = std::move(Axis);
                    Fewest = Inside;
                }
            }
        }
    return std::move(*Best);
}

}  // namespace

TDeviceScale ScaleOf(const xh::TImage& Device, double Ratio, int Width, int Height) {
    return {AxisScaleOf(Device, Ratio, Width, true), AxisScaleOf(Device, Ratio, Height, false)};
}

xh::TImage CanvasThrough(const xh::TImage& Device, const TDeviceScale& Scale, bool Snap,
                         std::uint32_t Background) {
    xh::TImage Image;
    Image.Width = static_cast<int>(Scale.Columns.First.size()) - 1;
    Image.Height = static_cast<int>(Scale.Rows.First.size()) - 1;
    Image.Pixels.reserve(static_cast<std::size_t>(Image.Width) * Image.Height);
    for (int Y = 0; Y < Image.Height; ++Y)
        for (int X = 0; X < Image.Width; ++X) {
            const int Left = Scale.Columns.First[static_cast<std::size_t>(X)];
            const int Right = Scale.Columns.First[static_cast<std::size_t>(X) + 1];
            const int Top = Scale.Rows.First[static_cast<std::size_t>(Y)];
            const int Bottom = Scale.Rows.First[static_cast<std::size_t>(Y) + 1];
            if (Left >= Right || Top >= Bottom) {
                Image.Pixels.push_back(Mixed);
                continue;
            }
            // The buttons are drawn at device resolution: beside one, a
            // device pixel of the block that reaches into the button's own
            // device pixels may show the button's edge.
            bool BesideAButton = false;
            for (int J = -1; J <= 1; ++J)
                for (int I = -1; I <= 1; ++I) BesideAButton |= UnderAButton(X + I, Y + J);
            const auto OnAButton = [&](int DX, int DY) {
                if (!BesideAButton) return false;
                for (const TArea& B : {Button1Area, Button2Area})
                    if (DX + 1 > B.Left * Scale.Columns.Scale &&
                        DX < B.Right * Scale.Columns.Scale && DY + 1 > B.Top * Scale.Rows.Scale &&
                        DY < B.Bottom * Scale.Rows.Scale)
                        return true;
                return false;
            };
            std::optional<std::uint32_t> Pixel;
            bool Alike = true;
            for (int DY = Top; DY < Bottom && Alike; ++DY)
                for (int DX = Left; DX < Right && Alike; ++DX) {
                    if (OnAButton(DX, DY)) continue;
                    if (!Pixel) Pixel = Device.At(DX, DY);
                    Alike = Device.At(DX, DY) == *Pixel;
                }
            if (!Pixel) Pixel = Device.At(Left, Top);
            Image.Pixels.push_back(!Alike ? Mixed : Snap ? Snapped(*Pixel, Background) : *Pixel);
        }
    return Image;
}

std::optional<xh::TImage> CanvasOf(const xh::TImage& Device, double Ratio, bool Snap,
                                   std::uint32_t Background) {
    if (!(Ratio >= 1) || Ratio > 8) return std::nullopt;
    if (Ratio == std::floor(Ratio)) {
        const int S = static_cast<int>(Ratio);
        return CanvasBlocks(Device, 0, 0, Device.Width / S, Device.Height / S, S, Snap, Background);
    }
    const int Width = static_cast<int>(std::lround(Device.Width / Ratio));
    const int Height = static_cast<int>(std::lround(Device.Height / Ratio));
    return CanvasThrough(Device, ScaleOf(Device, Ratio, Width, Height), Snap, Background);
}

// ---------------------------------------------------------------------------
// The pictures

void TPictureCheck::Picture(TCase Case) {
    switch (Case) {
        case TCase::StartUp:
            StartUp();
            return;
        case TCase::OldVariant:
            OldVariant();
            return;
        case TCase::NewVariant:
            NewVariant(Black);
            return;
        case TCase::NewVariantAgain:
            NewVariant(Blue);
            return;
        case TCase::OldAfterNew:
            OldAfterNew();
            return;
    }
}

void TPictureCheck::StartUp() {
    // Taken from the picture, the window colour may be a fill's: that is no
    // start-up.
    for (const std::uint32_t Drawn : {Black, Red, Green, Blue, Yellow})
        if (FBackground == Drawn) {
            Fail("the window colour " + Hex(FBackground) + " is one the program fills with");
            return;
        }
    Area(WholeClient, FBackground, "samples on the window colour");
    ButtonsFreeOf({Red, Green, Blue, Yellow});
}

// The margin outside the inner rectangle, beyond row 0 and column 0 and
// beyond the column w and row h that region outlines may use.
void TPictureCheck::Margins() {
    const TLayout& L = TRegionMap::Get().Layout;
    Area({1, 1, ClientWidth, 25}, FBackground, "top margin");
    Area({1, 25, 25, ClientHeight}, FBackground, "left margin");
    Area({L.w + 1, 25, ClientWidth, ClientHeight}, FBackground, "right margin");
    Area({25, L.h + 1, ClientWidth, ClientHeight}, FBackground, "bottom margin");
}

void TPictureCheck::WindowOutline(std::uint32_t Pen) {
    Area({0, 0, ClientWidth, 1}, Pen, "window outline, row 0");
    Area({0, 0, 1, ClientHeight}, Pen, "window outline, column 0");
}

std::vector<TPoint> LatticePointsBetween(TPoint A, TPoint B) {
    const int Dx = B.X - A.X, Dy = B.Y - A.Y;
    const int Steps = std::gcd(Dx, Dy);
    std::vector<TPoint> Points;
    for (int I = 1; I < Steps; ++I) Points.push_back({A.X + Dx / Steps * I, A.Y + Dy / Steps * I});
    return Points;
}

// What the new variant draws beyond the frame, with Pen the frame's pen.
void TPictureCheck::NewVariant(std::uint32_t Pen) {
    const TRegionMap& M = TRegionMap::Get();
    const TLayout& L = M.Layout;
    WindowOutline(Pen);
    Margins();
    // The region outlines along the rectangle's sides, later regions on top.
    Area({25, 25, 2 * L.w3, 26}, Red, "region 0 top side");
    Area({2 * L.w3, 25, L.w + 1, 26}, Black, "region 2 top side");
    Area({25, 26, 26, L.h3}, Red, "region 0 left side");
    Area({25, L.h3, 26, L.h + 1}, Green, "region 1 left side");
    Area({L.w, 26, L.w + 1, 2 * L.h3}, Black, "region 2 right side, column w");
    Area({L.w, 2 * L.h3, L.w + 1, L.h + 1}, Blue, "region 3 right side, column w");
    Area({26, L.h, L.w3, L.h + 1}, Green, "region 1 bottom side, row h");
    Area({L.w3, L.h, L.w + 1, L.h + 1}, Blue, "region 3 bottom side, row h");
    // The frame's own right and bottom sides beside them.
    Mostly({L.w - 1, 26, L.w, L.h - 1}, Pen, 0.8, "frame's right side, column w - 1");
    Mostly({26, L.h - 1, L.w - 1, L.h}, Pen, 0.8, "frame's bottom side, row h - 1");
    // Shared sides: region 1 drawn after region 0, region 3 after region 2.
    for (const TPoint Q : LatticePointsBetween(M.Table[1].P0, M.Table[1].P1))
        Area({Q.X, Q.Y, Q.X + 1, Q.Y + 1}, Green, "side shared by regions 0 and 1");
    for (const TPoint Q : LatticePointsBetween(M.Table[3].P0, M.Table[3].P1))
        Area({Q.X, Q.Y, Q.X + 1, Q.Y + 1}, Blue, "side shared by regions 2 and 3");
    // The dividers' stretches beyond the crossings keep the frame's pen.
    Line(M.X2, {L.mx, L.h3}, Pen, White, 0.8, "right divider beyond its crossing");
    Line(M.X1, {L.mx, 2 * L.h3}, Pen, White, 0.8, "left divider beyond its crossing");
    // Inside the regions, white with samples.
    Area({30, 30, 250, 150}, White, "inside region 0");
    Area({30, 420, 200, L.h - 5}, White, "inside region 1");
    Area({700, 30, L.w - 5, 200}, White, "inside region 2");
    Area({520, 106, 657, 140}, White, "inside region 2, below Button2");
    Area({600, 420, L.w - 5, L.h - 5}, White, "inside region 3");
    ButtonsFreeOf({Red, Green, Blue, Yellow});
}

// What the old variant draws with a black frame pen.
void TPictureCheck::OldVariant() {
    const TRegionMap& M = TRegionMap::Get();
    const TLayout& L = M.Layout;
    WindowOutline(Black);
    Margins();
    // Column w and row h lie outside the rectangle; only the first pixels
    // of the right and the long divider fall there.
    Area({L.w, 25, L.w + 1, 2 * L.h3}, FBackground, "column w");
    Area({L.w, 2 * L.h3, L.w + 1, 2 * L.h3 + 1}, Black, "right divider's first pixel");
    Area({L.w, 2 * L.h3 + 1, L.w + 1, L.h + 1}, FBackground, "column w");
    Area({25, L.h, L.w3, L.h + 1}, FBackground, "row h");
    Area({L.w3, L.h, L.w3 + 1, L.h + 1}, Black, "long divider's first pixel");
    Area({L.w3 + 1, L.h, L.w + 1, L.h + 1}, FBackground, "row h");
    // The inner rectangle's black outline, which bounds the fills.
    for (const TArea& Side : {TArea{25, 25, L.w, 26}, TArea{25, L.h - 1, L.w, L.h},
                              TArea{25, 25, 26, L.h}, TArea{L.w - 1, 25, L.w, L.h}}) {
        Area(Side, Black, "inner rectangle's outline");
        Mostly(Side, Black, 0.8, "inner rectangle's outline");
    }
    for (const auto& [From, To] : {std::pair{TPoint{25, 25}, TPoint{L.w - 1, 25}},
                                   std::pair{TPoint{L.w - 1, 25}, TPoint{L.w - 1, L.h - 1}},
                                   std::pair{TPoint{L.w - 1, L.h - 1}, TPoint{25, L.h - 1}},
                                   std::pair{TPoint{25, L.h - 1}, TPoint{25, 25}}})
        LineShown(From, To, Black, "inner rectangle's outline");
    // The four areas, each around its seed.
    Area({26, 26, 250, 150}, Red, "top-left area");
    Area({480, 50, 516, 72}, Red, "top-left area, left of Button1");
    Area({26, 420, 200, L.h - 1}, Green, "bottom-left area");
    Area({600, 420, L.w - 1, L.h - 1}, Blue, "bottom-right area");
    Area({660, 26, L.w - 1, 200}, Yellow, "top-right area");
    Area({530, 73, 657, 80}, Yellow, "top-right area, between the buttons");
    Area({520, 106, 657, 140}, Yellow, "top-right area, below Button2");
    // The dividers' stretches beyond the crossings: black lines inside the
    // filled areas.
    Line(M.X2, {L.mx, L.h3}, Black, Red, 0.8, "right divider beyond its crossing");
    Line(M.X1, {L.mx, 2 * L.h3}, Black, Blue, 0.8, "left divider beyond its crossing");
    ButtonsFreeOf({Red, Green, Blue, Yellow});
    // Each divider pixel is black, or shows a sample painted since.
    Divider({L.w3, L.h}, {2 * L.w3, 25}, "long divider");
    Divider({25, L.h3}, {L.mx, 2 * L.h3}, "left divider");
    Divider({L.w, 2 * L.h3}, {L.mx, L.h3}, "right divider");
}

void TPictureCheck::OldAfterNew() {
    Area(WholeClient, Yellow, "client area");
    ButtonsFreeOf({Red, Green, Blue, Yellow});
}

// ---------------------------------------------------------------------------
// The single checks

// Every canvas pixel outside the buttons came out of one colour across
// its whole block of device pixels.
void TPictureCheck::Crisp() {
    int Bad = 0;
    std::string First;
    for (int Y = 0; Y < FImage.Height; ++Y)
        for (int X = 0; X < FImage.Width; ++X)
            if (!UnderAButton(X, Y) && FImage.At(X, Y) == Mixed && Bad++ == 0) First = At(X, Y);
    if (Bad > 0)
        Fail(std::to_string(Bad) +
             " canvas pixels not one colour over their device pixels, first " + First);
}

// The line from A to B as the canvas draws it in Colour. A sample may have
// painted any of its pixels in its region's colour since; only a sample the
// picture shows painted, by the generator's sequence, can explain a pixel
// that is not Colour.
void TPictureCheck::LineShown(TPoint A, TPoint B, std::uint32_t Colour, const std::string& What) {
    const TRegionMap& Map = TRegionMap::Get();
    int Pixels = 0, Covered = 0, Bad = 0;
    std::string First;
    std::optional<TPoint> FirstBad;
    for (const TPoint P : LinePixels(A, B)) {
        if (UnderAButton(P.X, P.Y)) continue;
        ++Pixels;
        const std::uint32_t Pixel = FImage.At(P.X, P.Y);
        if (Pixel == Colour) continue;
        if (ShownSince(P.X, P.Y)) {
            ++Covered;
            continue;
        }
        if (Bad++ == 0) {
            FirstBad = P;
            First = At(P.X, P.Y);
            const std::optional<std::uint32_t> Sample = Map.SampleColour(P.X, P.Y);
            First += !Sample || Pixel != *Sample ? ", not a sample's colour there"
                                                 : ", and no sample shown painted lands there";
        }
    }
    if (Bad == 0) return;
    // Where the screenshot is in device pixels, those of the first.
    if (FDevice && FRatio > 1) {
        const TDeviceScale Scale = ScaleOf(*FDevice, FRatio, FImage.Width, FImage.Height);
        const std::size_t X = static_cast<std::size_t>(FirstBad->X);
        const std::size_t Y = static_cast<std::size_t>(FirstBad->Y);
        First += ", device pixels (" + std::to_string(Scale.Columns.First[X]) + ", " +
                 std::to_string(Scale.Rows.First[Y]) + ") to (" +
                 std::to_string(Scale.Columns.First[X + 1] - 1) + ", " +
                 std::to_string(Scale.Rows.First[Y + 1] - 1) + ")";
    }
    Fail(What + ": " + std::to_string(Bad) + " of its " + std::to_string(Pixels) +
         " pixels neither " + Hex(Colour) + " nor a sample shown since (" +
         std::to_string(Covered) + " are), first " + First);
}

void TPictureCheck::Divider(TPoint A, TPoint B, const std::string& What) {
    LineShown(A, B, Black, What);
}

bool TPictureCheck::ShownSince(int X, int Y) {
    const std::optional<std::uint32_t> Sample = TRegionMap::Get().SampleColour(X, Y);
    if (!Sample || FImage.At(X, Y) != *Sample) return false;
    // In a window of another size the samples are drawn from another range
    // and land elsewhere than the log says: any may be shown.
    if (FImage.Width != ClientWidth || FImage.Height != ClientHeight) return true;
    const TSampleSpan Span = Samples();
    return TSampleLog::Get().HitBetween(X, Y, Span.First, Span.Last);
}

TSampleSpan TPictureCheck::Samples() {
    if (FSamples) return *FSamples;
    // The samples' range follows the window's size: in a window of another
    // size they land elsewhere.
    if (FImage.Width != ClientWidth || FImage.Height != ClientHeight) {
        FSamples = TSampleSpan{0, std::numeric_limits<std::int64_t>::max()};
        return *FSamples;
    }
    const TRegionMap& Map = TRegionMap::Get();
    const TLayout& L = Map.Layout;
    // The top-right region's pixels that the button's drawing leaves in
    // another colour than black (the old variant's yellow, the new one's
    // white) and a sample paints black: inside region 2 with all their
    // neighbours, at least two pixels from every line drawn and clear of the
    // buttons.
    std::vector<char> Near(static_cast<std::size_t>(ClientWidth * ClientHeight), 0);
    const auto Mark = [&](TPoint P) {
        for (int J = -2; J <= 2; ++J)
            for (int I = -2; I <= 2; ++I)
                if (P.X + I >= 0 && P.Y + J >= 0 && P.X + I < ClientWidth && P.Y + J < ClientHeight)
                    Near[static_cast<std::size_t>((P.Y + J) * ClientWidth + P.X + I)] = 1;
    };
    for (const auto& [From, To] : {std::pair{TPoint{L.w3, L.h}, TPoint{2 * L.w3, 25}},
                                   std::pair{TPoint{25, L.h3}, TPoint{L.mx, 2 * L.h3}},
                                   std::pair{TPoint{L.w, 2 * L.h3}, TPoint{L.mx, L.h3}}})
        for (const TPoint P : LinePixels(From, To)) Mark(P);
    const auto Observed = [&](int P) {
        const int X = P % ClientWidth, Y = P / ClientWidth;
        if (Map.RegionAt(X, Y) != 2 || Near[static_cast<std::size_t>(P)] || Y <= 27 || X >= L.w - 3)
            return false;
        for (int J = -2; J <= 2; ++J)
            for (int I = -2; I <= 2; ++I)
                if (UnderAButton(X + I, Y + J)) return false;
        for (int J = -1; J <= 1; ++J)
            for (int I = -1; I <= 1; ++I)
                if (Map.RegionAt(X + I, Y + J) != 2) return false;
        return true;
    };
    // Runs of the samples that land there, each between two that show none.
    const TSampleLog& Log = TSampleLog::Get();
    constexpr std::int64_t FrameSlack = 20000;
    TSampleSpan Best;
    std::int64_t BestLength = 0, Length = 0, Start = 0;
    std::vector<signed char> Seen(static_cast<std::size_t>(ClientWidth * ClientHeight), -1);
    for (std::int64_t I = 0; I < TSampleLog::Size; ++I) {
        const int P = Log.PixelOf(I);
        if (P < 0) continue;
        signed char& Known = Seen[static_cast<std::size_t>(P)];
        if (Known < 0) Known = Observed(P) ? 1 : 0;
        if (Known == 0) continue;
        if (FImage.At(P % ClientWidth, P / ClientWidth) == Black) {
            ++Length;
            continue;
        }
        if (Length > BestLength) {
            BestLength = Length;
            Best = {Start, I - 1 + FrameSlack};
        }
        Length = 0;
        Start = I + 1;
    }
    // A run to the log's end: the picture may show samples beyond it.
    if (Length > BestLength) Best = {Start, std::numeric_limits<std::int64_t>::max()};
    FSamples = Best;
    return Best;
}

// Every pixel of Area, outside the buttons, is Drawn or the colour a sample
// may have left there.
void TPictureCheck::Area(const TArea& A, std::uint32_t Drawn, const std::string& What) {
    int Bad = 0;
    std::string First;
    for (int Y = A.Top; Y < A.Bottom; ++Y)
        for (int X = A.Left; X < A.Right; ++X) {
            if (UnderAButton(X, Y) || Allowed(X, Y, Drawn)) continue;
            if (Bad++ == 0) First = At(X, Y);
        }
    if (Bad > 0)
        Fail(What + ": " + std::to_string(Bad) + " pixels neither " + Hex(Drawn) +
             " nor their region's colour, first " + First);
}

// At least Fraction of the pixels of Area are exactly Colour or shown by a
// sample since. For lines that neighbouring outlines may partly cover.
void TPictureCheck::Mostly(const TArea& A, std::uint32_t Colour, double Fraction,
                           const std::string& What) {
    int Total = 0, Matching = 0;
    for (int Y = A.Top; Y < A.Bottom; ++Y)
        for (int X = A.Left; X < A.Right; ++X) {
            ++Total;
            Matching += FImage.At(X, Y) == Colour || ShownSince(X, Y) ? 1 : 0;
        }
    if (Matching < Fraction * Total)
        Fail(What + ": only " + std::to_string(Matching) + " of " + std::to_string(Total) +
             " pixels are " + Hex(Colour) + " or a sample shown since");
}

// A shallow line from A to B (|slope| < 1) in Colour: in at least Fraction
// of the columns more than three away from its ends, a pixel within one row
// of the ideal line has Colour or is shown by a sample since, and the pixels
// four rows above and below it are Around (or their region's colour).
void TPictureCheck::Line(TPoint A, TPoint B, std::uint32_t Colour, std::uint32_t Around,
                         double Fraction, const std::string& What) {
    const int Left = std::min(A.X, B.X) + 4, Right = std::max(A.X, B.X) - 4;
    int Seen = 0;
    for (int X = Left; X <= Right; ++X) {
        const double Ideal = A.Y + (X - A.X) * static_cast<double>(B.Y - A.Y) / (B.X - A.X);
        const int Row = static_cast<int>(std::lround(Ideal));
        bool Found = false;
        for (int Y = Row - 1; Y <= Row + 1; ++Y)
            Found = Found || FImage.At(X, Y) == Colour || ShownSince(X, Y);
        Seen += Found ? 1 : 0;
        for (const int Y : {Row - 4, Row + 4})
            if (!Allowed(X, Y, Around))
                Fail(What + ": beside the line, " + At(X, Y) + " instead of " + Hex(Around));
    }
    if (Seen < Fraction * (Right - Left + 1))
        Fail(What + ": a " + Hex(Colour) + " pixel or a sample shown since near the line in only " +
             std::to_string(Seen) + " of " + std::to_string(Right - Left + 1) + " columns");
}

// No pixel under the buttons has one of Colours.
void TPictureCheck::ButtonsFreeOf(const std::vector<std::uint32_t>& Colours) {
    for (const TArea& A : {Button1Area, Button2Area})
        for (int Y = A.Top; Y < A.Bottom; ++Y)
            for (int X = A.Left; X < A.Right; ++X)
                for (const std::uint32_t C : Colours)
                    if (FImage.At(X, Y) == C) {
                        Fail("a button shows a drawn colour at " + At(X, Y));
                        return;
                    }
}

void TPictureCheck::Point(int X, int Y, std::uint32_t Drawn, const std::string& What) {
    if (!Allowed(X, Y, Drawn)) Fail(What + ": " + At(X, Y) + " instead of " + Hex(Drawn));
}

void TPictureCheck::NoneOf(const TArea& A, std::uint32_t Colour, const std::string& What) {
    int Bad = 0;
    std::string First;
    for (int Y = A.Top; Y < A.Bottom; ++Y)
        for (int X = A.Left; X < A.Right; ++X) {
            if (UnderAButton(X, Y) || FImage.At(X, Y) != Colour) continue;
            if (Bad++ == 0) First = At(X, Y);
        }
    if (Bad > 0)
        Fail(What + ": " + std::to_string(Bad) + " pixels " + Hex(Colour) + ", first " + First);
}

bool TPictureCheck::Allowed(int X, int Y, std::uint32_t Drawn) const {
    const std::uint32_t Pixel = FImage.At(X, Y);
    const std::optional<std::uint32_t> Sample = TRegionMap::Get().SampleColour(X, Y);
    return Pixel == Drawn || (Sample && Pixel == *Sample);
}

std::string TPictureCheck::At(int X, int Y) const {
    return "(" + std::to_string(X) + ", " + std::to_string(Y) + ") = " + Hex(FImage.At(X, Y));
}

// ---------------------------------------------------------------------------
// A whole screenshot

std::vector<std::string> CheckScreenshot(TCase Case, const xh::TImage& Device, double Ratio,
                                         const TReading& Reading) {
    if (!(Ratio >= 1) || Ratio > 8)
        return {"a device pixel ratio of " + std::to_string(Ratio) + " is outside 1 to 8"};
    const bool Whole = Ratio == std::floor(Ratio);
    // The client area in device pixels, as the window system rounds it.
    const int Width = Whole ? ClientWidth * static_cast<int>(Ratio)
                            : static_cast<int>(std::lround(ClientWidth * Ratio));
    const int Height = Whole ? ClientHeight * static_cast<int>(Ratio)
                             : static_cast<int>(std::lround(ClientHeight * Ratio));
    if (Device.Width != Width || Device.Height != Height ||
        Device.Pixels.size() != static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height))
        return {"the screenshot is " + std::to_string(Device.Width) + " by " +
                std::to_string(Device.Height) + " device pixels, the client area at ratio " +
                std::to_string(Ratio) + " " + std::to_string(Width) + " by " +
                std::to_string(Height)};
    // The window colour where none is given: the top margin's, which no sample
    // and no drawing but the window outline's row 0 reaches.
    std::uint32_t Background = 0;
    if (Reading.Background) {
        Background = *Reading.Background;
    } else {
        Background = Device.At(DeviceAt(ClientWidth / 2, Ratio), DeviceAt(10, Ratio));
        if (Reading.Snap) Background = Snapped(Background, Background);
    }
    const std::optional<xh::TImage> Canvas = CanvasOf(Device, Ratio, Reading.Snap, Background);
    if (!Canvas || Canvas->Width < ClientWidth || Canvas->Height < ClientHeight)
        return {"the screenshot does not hold the client area's canvas pixels"};
    TPictureCheck Check(*Canvas, Background, &Device, Ratio);
    if (Ratio > 1) Check.Crisp();
    Check.Picture(Case);
    return Check.Failures();
}

std::string Summary(const std::vector<std::string>& Failures) {
    if (Failures.empty()) return "the picture is right";
    std::string Text = std::to_string(Failures.size()) +
                       (Failures.size() == 1 ? " problem: " : " problems, the first: ");
    Text += Failures.front();
    return Text;
}

std::optional<xh::TImage> ReadPpm(const std::string& Bytes) {
    std::size_t At = 0;
    const auto SkipSpace = [&] {
        while (At < Bytes.size()) {
            if (Bytes[At] == '#') {
                while (At < Bytes.size() && Bytes[At] != '\n') ++At;
            } else if (Bytes[At] == ' ' || Bytes[At] == '\t' || Bytes[At] == '\r' ||
                       Bytes[At] == '\n') {
                ++At;
            } else {
                return;
            }
        }
    };
    const auto Number = [&]() -> long {
        SkipSpace();
        long Value = 0;
        std::size_t Digits = 0;
        while (At < Bytes.size() && Bytes[At] >= '0' && Bytes[At] <= '9' && Digits < 9) {
            Value = Value * 10 + (Bytes[At++] - '0');
            ++Digits;
        }
        return Digits == 0 ? -1 : Value;
    };
    if (Bytes.size() < 2 || Bytes[0] != 'P' || Bytes[1] != '6') return std::nullopt;
    At = 2;
    const long Width = Number(), Height = Number(), Max = Number();
    if (Width <= 0 || Height <= 0 || Max != 255 || Width > 65536 || Height > 65536)
        return std::nullopt;
    ++At;  // the single white space after the maximum value
    const std::size_t Count = static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height);
    if (Bytes.size() < At || Bytes.size() - At < Count * 3) return std::nullopt;
    xh::TImage Image;
    Image.Width = static_cast<int>(Width);
    Image.Height = static_cast<int>(Height);
    Image.Pixels.resize(Count);
    for (std::size_t I = 0; I < Count; ++I) {
        const auto Byte = [&](std::size_t K) {
            return static_cast<std::uint32_t>(static_cast<unsigned char>(Bytes[At + I * 3 + K]));
        };
        Image.Pixels[I] = Byte(0) << 16 | Byte(1) << 8 | Byte(2);
    }
    return Image;
}

}  // namespace picture
