// A preloadable library (LD_PRELOAD) that makes chosen system services fail
// inside an unmodified program, so that its failure paths can be driven end to
// end. Nothing fails unless asked for through the environment:
//
//   QUADFILL_FAULT_TIMERFD=1        every timerfd_create fails with EMFILE, as
//                                   when the process has no descriptors left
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

}  // namespace

extern "C" int timerfd_create(int ClockId, int Flags) {
    const char* Fail = std::getenv("QUADFILL_FAULT_TIMERFD");
    if (Fail && std::strcmp(Fail, "1") == 0) {
        LogRefusal("timerfd_create refused\n");
        errno = EMFILE;
        return -1;
    }
    using TFunction = int (*)(int, int);
    static const TFunction Next = reinterpret_cast<TFunction>(dlsym(RTLD_NEXT, "timerfd_create"));
    if (!Next) {
        errno = ENOSYS;
        return -1;
    }
    return Next(ClockId, Flags);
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
