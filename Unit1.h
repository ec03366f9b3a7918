// The main window: an inner rectangle cut by three dividers into four regions,
// two ways of colouring them, and a timer that paints random samples.
#pragma once

#include <span>
#include <vector>

#include "platform/forms/Forms.h"

class TForm1 : public TForm {
public:
    explicit TForm1(TComponent* Owner);

    TButton* Button1;
    TButton* Button2;
    TTimer* Timer1;

    void FormCreate(TObject* Sender);
    void Button1Click(TObject* Sender);
    void Button2Click(TObject* Sender);
    void Timer1Timer(TObject* Sender);
    void FormMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);

private:
    void DrawFrame();
    void PaintPoint(int X, int Y);
    void PaintPoints(std::span<const TPoint> Points);

    // The pixels PaintPoints sets, kept from call to call.
    std::vector<TPixelWrite> FWrites;
};

extern TForm1* Form1;
