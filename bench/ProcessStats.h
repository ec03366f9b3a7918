// What the benchmark programs read of their own process: CPU time, and the
// calling thread's wake-ups (its voluntary context switches); and the CPU
// time of another process, the display server.
#pragma once

#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

inline double Seconds(const timeval& T) {
    return static_cast<double>(T.tv_sec) + static_cast<double>(T.tv_usec) / 1e6;
}

// The CPU time (user and system, seconds) another process has used so far,
// from /proc; 0 when it cannot be read.
inline double ProcessCpuSeconds(long Pid) {
    std::ifstream Stat("/proc/" + std::to_string(Pid) + "/stat");
    std::string Text((std::istreambuf_iterator<char>(Stat)), std::istreambuf_iterator<char>());
    // The fields after the command name, which is in parentheses and may hold
    // spaces: state is the 3rd field, utime the 14th and stime the 15th.
    const std::size_t Close = Text.rfind(')');
    if (Close == std::string::npos) return 0;
    std::istringstream Fields(Text.substr(Close + 1));
    std::string Field;
    double Ticks = 0;
    for (int I = 3; I <= 15 && Fields >> Field; ++I)
        if (I >= 14) Ticks += std::strtod(Field.c_str(), nullptr);
    return Ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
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
