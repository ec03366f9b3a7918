// What the benchmark programs read of their own process: CPU time, and the
// calling thread's wake-ups (its voluntary context switches).
#pragma once

#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

inline double Seconds(const timeval& T) {
    return static_cast<double>(T.tv_sec) + static_cast<double>(T.tv_usec) / 1e6;
}

// The voluntary context switches of the calling thread so far.
inline std::uint64_t VoluntarySwitches() {
    const long Tid = ::syscall(SYS_gettid);
    std::ifstream Status("/proc/self/task/" + std::to_string(Tid) + "/status");
    std::string Line;
    while (std::getline(Status, Line))
        if (Line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::strtoull(Line.c_str() + std::strlen("voluntary_ctxt_switches:"), nullptr,
                                 10);
    return 0;
}
