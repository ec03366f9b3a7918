// Value types shared by the forms, their handlers and the window backends.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "platform/Types.h"

class TObject {
public:
    virtual ~TObject() = default;
};

// Errors the platform raises; reported by the application in a message box.
class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class EOutOfResources : public Exception {
public:
    using Exception::Exception;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

enum TMouseButton { mbLeft, mbRight, mbMiddle };
using TShiftState = unsigned;
inline constexpr TShiftState ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16,
                             ssMiddle = 32, ssDouble = 64;
using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;

// Binds a method of Self as an event handler.
template <class T, class... Args>
std::function<void(Args...)> Bind(T* Self, void (T::*Method)(Args...)) {
    return [Self, Method](Args... A) { (Self->*Method)(A...); };
}

struct TFont {
    std::string Name = "Sans Serif";
    int Height = -11;  // negative: character height in pixels
    TColor Color = clWindowText;
};
