#include "Unit1.h"

#include "geometry/Geometry.h"
#include "geometry/Int32.h"
#include "platform/Runtime.h"
#include "regions/Regions.h"
#include "regions/SamplePainter.h"

TForm1* Form1 = nullptr;

namespace {

// Random points a tick samples; each takes two draws of the generator.
constexpr int SamplesPerTick = 101;

}  // namespace

// The form description: the window's properties, its components and the
// bindings of their events, applied in this order.
TForm1::TForm1(TComponent* Owner) : TForm(Owner) {
    SetBounds(192, 124, 870, 640);
    SetCaption("Form1");
    SetColor(clBtnFace);
    SetFont(TFont{.Name = "MS Sans Serif", .Height = -11, .Color = clWindowText});
    OnCreate = Bind(this, &TForm1::FormCreate);
    OnMouseDown = Bind(this, &TForm1::FormMouseDown);

    Button1 = new TButton(this);
    Button1->SetParent(this);
    Button1->SetBounds(520, 48, 137, 25);
    Button1->SetCaption("Старый вариант");
    Button1->SetTabOrder(0);
    Button1->OnClick = Bind(this, &TForm1::Button1Click);

    Button2 = new TButton(this);
    Button2->SetParent(this);
    Button2->SetBounds(520, 80, 137, 25);
    Button2->SetCaption("Новый вариант");
    Button2->SetTabOrder(1);
    Button2->OnClick = Bind(this, &TForm1::Button2Click);

    Timer1 = new TTimer(this);
    Timer1->SetInterval(1);
    Timer1->SetOnTimer(Bind(this, &TForm1::Timer1Timer));
    // A tick changes nothing but the canvas and the generator, which it
    // advances by two draws a sample: ticks that no one can see only skip.
    Timer1->OnTicksUnseen = [](std::uint64_t Ticks) { SkipRandom(Ticks * 2 * SamplesPerTick); };
}

// Builds the region table from the window's current outer size.
void TForm1::FormCreate(TObject* /*Sender*/) {
    BuildRegions(Width(), Height());
}

// The window-sized background, the white inner rectangle and the three
// dividers, all outlined in whatever colour the pen has.
void TForm1::DrawFrame() {
    TCanvas* C = Canvas();
    const TLayout L = LayoutFor(Width(), Height());

    C->Brush.Style = bsSolid;
    C->Brush.Color = clBtnFace;
    C->Rectangle(0, 0, Width(), Height());
    C->Brush.Color = clWhite;
    C->Rectangle(25, 25, L.w, L.h);
    C->MoveTo(L.w3, L.h);  // the long divider
    C->LineTo(WrapMul(2, L.w3), 25);
    C->MoveTo(25, L.h3);  // the left divider
    C->LineTo(L.mx, WrapMul(2, L.h3));
    C->MoveTo(L.w, WrapMul(2, L.h3));  // the right divider
    C->LineTo(L.mx, L.h3);
}

// The old variant: the frame, then the four areas between the dividers
// flood-filled from a seed near each corner of the inner rectangle.
void TForm1::Button1Click(TObject* /*Sender*/) {
    TCanvas* C = Canvas();
    const int W = Width();
    const int H = Height();

    DrawFrame();
    C->Brush.Style = bsSolid;
    C->Brush.Color = clRed;
    C->FloodFill(26, 26, clBlack, fsBorder);
    C->Brush.Color = clGreen;
    C->FloodFill(26, H - 80, clBlack, fsBorder);
    C->Brush.Color = clBlue;
    C->FloodFill(W - 75, H - 80, clBlack, fsBorder);
    C->Brush.Color = clYellow;
    C->FloodFill(W - 75, 26, clBlack, fsBorder);
}

// The new variant: rebuild the regions for the current size, draw the frame,
// then outline each region in its colour, in table order.
void TForm1::Button2Click(TObject* /*Sender*/) {
    TCanvas* C = Canvas();

    FormCreate(nullptr);
    DrawFrame();
    for (std::int32_t i = 0; i < QuadCount; ++i) {
        const TQuad& Q = Quads[static_cast<std::size_t>(i)];
        C->Pen.Color = Q.Color;
        C->MoveTo(Q.P0.X, Q.P0.Y);
        C->LineTo(Q.P1.X, Q.P1.Y);
        C->LineTo(Q.P2.X, Q.P2.Y);
        C->LineTo(Q.P3.X, Q.P3.Y);
        C->LineTo(Q.P0.X, Q.P0.Y);
    }
}

// Paints (X, Y) in the colour of every region that contains it, in table
// order, so that the highest-numbered match shows.
void TForm1::PaintPoint(int X, int Y) {
    const TPoint P{X, Y};
    PaintPoints(std::span<const TPoint>(&P, 1));
}

// PaintPoint for each point in turn. The regions are asked about every
// point first, and the canvas then sets the pixels of the matches in the same
// order, so that it can fetch the scattered pixels together. MatchSamples
// answers as PointInQuad does, by exact side tests wherever they decide.
void TForm1::PaintPoints(std::span<const TPoint> Points) {
    FWrites.clear();
    MatchSamples(SamplePainter, Quads, QuadCount, Points, [this](TPoint P, std::int32_t i) {
        FWrites.push_back(TPixelWrite{P.X, P.Y, Quads[static_cast<std::size_t>(i)].Color});
    });
    Canvas()->SetPixels(FWrites);
}

// 101 random points of the window's current outer size, x drawn before y,
// then painted.
void TForm1::Timer1Timer(TObject* /*Sender*/) {
    TPoint Samples[SamplesPerTick];
    for (TPoint& P : Samples) {
        P.X = Random(Width());
        P.Y = Random(Height());
    }
    PaintPoints(Samples);
}

// A press of any mouse button paints the pressed point, whatever the button
// and the modifier keys.
void TForm1::FormMouseDown(TObject* /*Sender*/, TMouseButton /*Button*/, TShiftState /*Shift*/,
                           int X, int Y) {
    PaintPoint(X, Y);
}
