// The program's platform as the bench programs reach it. tools/bench builds
// these sources into older revisions of the program too, so both layouts of
// the platform are accepted: the forms layer with its Qt backend, and the
// earlier single Qt platform.
#pragma once

#if __has_include("platform/forms/Forms.h")
#include "platform/forms/Forms.h"
#include "platform/qt/QtTesting.h"

template <class TBody>
int RunBenchProgram(int argc, char** argv, TBody Body) {
    return RunProgram(argc, argv, CreateWindowSystemBackend, Body);
}
#else
#include "platform/Forms.h"
#include "platform/Testing.h"

template <class TBody>
int RunBenchProgram(int argc, char** argv, TBody Body) {
    return RunProgram(argc, argv, Body);
}
#endif
