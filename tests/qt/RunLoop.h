// Running Qt's event loop for a while in the Qt backend's tests.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

#include "platform/forms/Forms.h"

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
        if (Clock.elapsed() > Milliseconds) return false;
        RunLoopFor(5);
    }
    return true;
}
