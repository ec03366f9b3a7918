// Readable GoogleTest output for points.
#pragma once

#include <ostream>

#include "platform/Types.h"

inline void PrintTo(TPoint P, std::ostream* Os) {
    *Os << "(" << P.X << ", " << P.Y << ")";
}
