// A small form for the tests of the forms layer and of each backend, laid out
// like a main window: two buttons, a 1 ms timer and a mouse handler, each
// recording what reached it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/forms/Forms.h"

// Records what the forms layer does to a form, so that a test can inspect it afterwards. The
// constructor builds the controls and binds the handlers; when OnCreate fires, FormCreate takes a
// snapshot of the form's state before it runs the test's hooks. The button, mouse and timer
// handlers then add to Clicks, Presses and Ticks. ThrowInCreate, DuringCreate and CreateCalls are
// static and outlive each form, so a test that changes them affects forms made later until they
// are reset.
struct TPress {
    TObject* Sender;
    TMouseButton Button;
    TShiftState Shift;
    int X, Y;
};

class TTestForm;
// The reference CreateForm fills in, as a program's form variable.
inline TTestForm* TestForm = nullptr;

class TTestForm : public TForm {
public:
    explicit TTestForm(TComponent* Owner) : TForm(Owner) {
        // True only when the creator stored this object's address in TestForm before the
        // constructor body ran.
        ReferenceSetBeforeConstruction = TestForm == this;
        SetBounds(192, 124, 870, 640);
        SetCaption("Test form");
        SetFont(TFont{.Name = "MS Sans Serif", .Height = -11, .Color = clWindowText});
        OnCreate = Bind(this, &TTestForm::FormCreate);
        OnMouseDown = Bind(this, &TTestForm::FormMouseDown);

        Button1 = MakeButton(520, 48, "Старый вариант", 0);
        Button2 = MakeButton(520, 80, "Новый вариант", 1);

        Timer1 = new TTimer(this);
        Timer1->SetInterval(1);
        Timer1->SetOnTimer(Bind(this, &TTestForm::Timer1Timer));
    }
    ~TTestForm() override {
        // Called while the form's own members and its TForm base still exist, so the callback may
        // read them.
        if (OnDestroy) OnDestroy();
    }

    void FormCreate(TObject* Sender) {
        CreateSender = Sender;
        ++CreateCount;
        ++CreateCalls;
        HandleAtCreate = HandleAllocated();
        CaptionAtCreate = Caption();
        WidthAtCreate = Width();
        HeightAtCreate = Height();
        ButtonsAtCreate = Button1 != nullptr && Button2 != nullptr;
        TimerArmedAtCreate = Timer1 != nullptr && Timer1->Armed();
        // The hook runs after the snapshot, so what it changes does not show in the AtCreate
        // fields. The throw comes last, with both counters already raised.
        if (DuringCreate) DuringCreate(*this);
        if (ThrowInCreate) throw Exception("create failed");
    }
    void FormMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
        Presses.push_back(TPress{Sender, Button, Shift, X, Y});
    }
    void Timer1Timer(TObject* /*Sender*/) {
        ++Ticks;
        // The tick is counted first: during the first call OnTick sees Ticks at 1.
        if (OnTick) OnTick();
    }

    TButton* Button1 = nullptr;
    TButton* Button2 = nullptr;
    TTimer* Timer1 = nullptr;

    static inline bool ThrowInCreate = false;
    static inline std::function<void(TTestForm&)> DuringCreate;
    static inline int CreateCalls = 0;  // over all instances
    bool ReferenceSetBeforeConstruction = false;
    TObject* CreateSender = nullptr;
    int CreateCount = 0;
    // Starts true, so that false proves FormCreate ran and found no handle allocated.
    bool HandleAtCreate = true;
    std::string CaptionAtCreate;
    int WidthAtCreate = 0;
    int HeightAtCreate = 0;
    bool ButtonsAtCreate = false;
    bool TimerArmedAtCreate = false;

    std::vector<TObject*> Clicks;
    std::vector<TPress> Presses;
    int Ticks = 0;
    std::function<void()> OnTick;
    std::function<void()> OnDestroy;

private:
    TButton* MakeButton(int Left, int Top, const char* Caption, int TabOrder) {
        auto* Button = new TButton(this);
        Button->SetParent(this);
        Button->SetBounds(Left, Top, 137, 25);
        Button->SetCaption(Caption);
        Button->SetTabOrder(TabOrder);
        // Both buttons add to one list, which keeps the order of clicks across them.
        Button->OnClick = [this](TObject* Sender) { Clicks.push_back(Sender); };
        return Button;
    }
};
