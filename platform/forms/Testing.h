// Seams for tests of the forms layer: faults to inject. Not for use by the
// program itself.
#pragma once

#include <string>

namespace Testing {

// The next handler run through Application->Dispatch raises an Exception with
// this message instead of running.
void ThrowInNextHandler(const std::string& Message);
bool NextHandlerThrows();

}  // namespace Testing
