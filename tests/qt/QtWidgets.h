// The Qt widgets behind the layer's objects, for the Qt backend's tests: the
// native window of a form (nullptr before HandleNeeded) and the native widget
// of a button (nullptr until its form has a native window).
#pragma once

#include <QPushButton>
#include <QWidget>

#include "platform/forms/Forms.h"

inline QWidget* FormWidget(TForm& Form) {
    return dynamic_cast<QWidget*>(Form.NativeWindow());
}

inline QPushButton* ButtonWidget(TButton& Button) {
    return dynamic_cast<QPushButton*>(Button.NativeButton());
}
