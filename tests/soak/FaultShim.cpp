// A preloadable library (LD_PRELOAD) that makes chosen system services fail
// inside an unmodified program, so that its failure paths can be driven end to
// end. Nothing fails unless asked for through the environment:
//
//   QUADFILL_FAULT_TIMER=1          every Qt timer that the program's own code
//                                   starts (QObject::startTimer called from
//                                   outside Qt's libraries) is refused, as
//                                   when the system has no timers left; Qt's
//                                   own timers are left alone
//   QUADFILL_FAULT_NEW_SIZE=N       the first operator new of exactly N bytes
//                                   throws std::bad_alloc, as when memory runs
//                                   out; every other allocation goes through
//   QUADFILL_FAULT_LOG=PATH         each refusal appends one line to PATH
//
// The library keeps no other state and changes nothing else.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Appends one line to the log named by QUADFILL_FAULT_LOG, with plain system
// calls: this may run inside an allocation.
void LogRefusal(const char* Line) {
    const char* Path = std::getenv("QUADFILL_FAULT_LOG");
    if (!Path || !*Path) return;
    const int Fd = ::open(Path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (Fd < 0) return;
    const ssize_t Written = ::write(Fd, Line, std::strlen(Line));
    static_cast<void>(Written);
    ::close(Fd);
}

// The size whose first allocation fails, read once; 0 for none.
std::size_t FailingNewSize() {
    static const std::size_t Size = [] {
        const char* Value = std::getenv("QUADFILL_FAULT_NEW_SIZE");
        return Value ? static_cast<std::size_t>(std::strtoull(Value, nullptr, 10)) : 0;
    }();
    return Size;
}

std::atomic<bool> GNewFailed{false};

using TNewFunction = void* (*)(std::size_t);

// Whether a return address lies outside Qt's own libraries.
bool CalledFromOutsideQt(const void* Address) {
    Dl_info Info{};
    if (!dladdr(Address, &Info) || !Info.dli_fname) return true;
    return std::strstr(Info.dli_fname, "libQt6") == nullptr;
}

}  // namespace

// int QObject::startTimer(int Interval, Qt::TimerType Type), by its mangled
// name: the object arrives as the first argument.
extern "C" int _ZN7QObject10startTimerEiN2Qt9TimerTypeE(void* Object, int Interval, int Type) {
    using TFunction = int (*)(void*, int, int);
    static const TFunction Next =
        reinterpret_cast<TFunction>(dlsym(RTLD_NEXT, "_ZN7QObject10startTimerEiN2Qt9TimerTypeE"));
    const char* Fail = std::getenv("QUADFILL_FAULT_TIMER");
    if (Fail && std::strcmp(Fail, "1") == 0 && CalledFromOutsideQt(__builtin_return_address(0))) {
        LogRefusal("startTimer refused\n");
        return 0;
    }
    if (!Next) return 0;
    return Next(Object, Interval, Type);
}

void* operator new(std::size_t Size) {
    const std::size_t Failing = FailingNewSize();
    if (Failing != 0 && Size == Failing && !GNewFailed.exchange(true)) {
        LogRefusal("operator new refused\n");
        throw std::bad_alloc();
    }
    // The allocator this library stands in front of: the C++ runtime's, or a
    // sanitizer's.
    static const TNewFunction Next = reinterpret_cast<TNewFunction>(dlsym(RTLD_NEXT, "_Znwm"));
    if (!Next) std::abort();
    return Next(Size);
}
