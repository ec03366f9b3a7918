// A small form for the backend's tests, laid out like a main window: two
// buttons, a 1 ms timer and a mouse handler, each recording what reached it.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "platform/forms/Forms.h"

// Handlers append what reaches them to public fields, which a test reads after letting the event
// loop run. The constructor sets the properties and binds the handlers, FormCreate takes a
// snapshot of the form's state when OnCreate fires, and clicks, presses and ticks accumulate from
// then on. RunLoopFor gives Qt time to deliver those events, and RunLoopUntil repeats it in short
// slices until a condition holds.
struct TPress {
    TObject* Sender;
    TMouseButton Button;
    TShiftState Shift;
    int X, Y;
};

class TTestForm;
extern TTestForm* TestForm;

class TTestForm : public TForm {
public:
    explicit TTestForm(TComponent* Owner) : TForm(Owner) {
        // True only if the creator stored the pointer before running the constructor; a plain
        // assignment from new would still leave the old value here.
        ReferenceSetBeforeConstruction = TestForm == this;
        SetBounds(192, 124, 870, 640);
        SetCaption("Test form");
        SetColor(clBtnFace);
        SetFont(TFont{.Name = "MS Sans Serif", .Height = -11, .Color = clWindowText});
        OnCreate = Bind(this, &TTestForm::FormCreate);
        OnMouseDown = Bind(this, &TTestForm::FormMouseDown);

        Button1 = new TButton(this);
        Button1->SetParent(this);
        Button1->SetBounds(520, 48, 137, 25);
        Button1->SetCaption("Старый вариант");
        Button1->SetTabOrder(0);
        Button1->OnClick = [this](TObject* Sender) { Clicks.push_back(Sender); };

        Button2 = new TButton(this);
        Button2->SetParent(this);
        Button2->SetBounds(520, 80, 137, 25);
        Button2->SetCaption("Новый вариант");
        Button2->SetTabOrder(1);
        Button2->OnClick = [this](TObject* Sender) { Clicks.push_back(Sender); };

        Timer1 = new TTimer(this);
        Timer1->SetInterval(1);
        Timer1->SetOnTimer(Bind(this, &TTestForm::Timer1Timer));
    }

    void FormCreate(TObject* Sender) {
        CreateSender = Sender;
        ++CreateCount;
        // Being static, this count outlives a form whose creation failed.
        ++CreateCalls;
        HandleAtCreate = HandleAllocated();
        CaptionAtCreate = Caption();
        WidthAtCreate = Width();
        // The pointers start null, so this holds only if OnCreate fired after the constructor had
        // made both buttons.
        ButtonsAtCreate = Button1 != nullptr && Button2 != nullptr;
        // Thrown last, so the snapshot above is complete even when creation fails.
        if (ThrowInCreate) throw Exception("create failed");
    }
    void FormMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
        Presses.push_back(TPress{Sender, Button, Shift, X, Y});
    }
    void Timer1Timer(TObject* /*Sender*/) {
        ++Ticks;
        // Called after the increment: on the first tick the hook reads Ticks as 1.
        if (OnTick) OnTick();
    }

    TButton* Button1 = nullptr;
    TButton* Button2 = nullptr;
    TTimer* Timer1 = nullptr;

    static inline bool ThrowInCreate = false;
    static inline int CreateCalls = 0;  // over all instances
    bool ReferenceSetBeforeConstruction = false;
    TObject* CreateSender = nullptr;
    int CreateCount = 0;
    // Starts true, so false shows that FormCreate ran and found no handle.
    bool HandleAtCreate = true;
    std::string CaptionAtCreate;
    int WidthAtCreate = 0;
    bool ButtonsAtCreate = false;

    std::vector<TObject*> Clicks;
    std::vector<TPress> Presses;
    int Ticks = 0;
    std::function<void()> OnTick;
};

// Runs the event loop for about Milliseconds.
inline void RunLoopFor(int Milliseconds) {
    Application->ProcessMessages();
    QEventLoop Loop;
    QTimer::singleShot(Milliseconds, &Loop, &QEventLoop::quit);
    Loop.exec();
}

// Runs the event loop until Done() holds or Milliseconds have passed.
inline bool RunLoopUntil(const std::function<bool()>& Done, int Milliseconds = 5000) {
    QElapsedTimer Clock;
    Clock.start();
    while (!Done()) {
        // Checked only after Done() fails and between 5 ms slices, so the wait can overrun the
        // limit slightly.
        if (Clock.elapsed() > Milliseconds) return false;
        RunLoopFor(5);
    }
    return true;
}
