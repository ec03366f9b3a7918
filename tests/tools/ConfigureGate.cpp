/*
 * Relays bytes between one client and the compositor on a thread of its own, and reads just enough
 * of the Wayland stream to learn which objects are xdg surfaces and toplevels. Client requests are
 * forwarded first and taken apart afterwards; compositor events are cut into whole messages, and
 * those to gated objects collect in Held until the release. Release and the destructor speak to
 * the thread through one-byte commands in the pipe FWake. The id sets and buffers belong to that
 * thread alone; other threads see its progress through the atomics FHeld and FToplevelAsked.
 */
#include "ConfigureGate.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <stdexcept>
#include <vector>

namespace xh {

namespace {

// A Wayland message starts with its object's id and a word holding the
// message's size in bytes, the header included, above its opcode. The
// requests by which the client makes the objects the gate follows:
constexpr std::uint32_t DisplayId = 1;
// Each interface numbers its requests separately, so GetRegistry and GetToplevel are both 1. An
// opcode means something only together with the kind of object its message is addressed to.
constexpr std::uint32_t GetRegistry = 1;    // wl_display.get_registry(new_id)
constexpr std::uint32_t Bind = 0;           // wl_registry.bind(name, interface, version, new_id)
constexpr std::uint32_t GetXdgSurface = 2;  // xdg_wm_base.get_xdg_surface(new_id, surface)
constexpr std::uint32_t GetToplevel = 1;    // xdg_surface.get_toplevel(new_id)
// The most descriptors one message of the socket can carry.
constexpr int MaxFds = 253;

// Reads a word in the machine's byte order, as Wayland sends it. The caller makes sure that four
// bytes follow At.
std::uint32_t WordAt(const std::vector<char>& Bytes, std::size_t At) {
    std::uint32_t Word = 0;
    std::memcpy(&Word, Bytes.data() + At, sizeof Word);
    return Word;
}

sockaddr_un AddressOf(const std::filesystem::path& Path) {
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    const std::string Name = Path.string();
    // The terminating zero needs a place too, so a name that exactly fills sun_path is refused: of
    // Linux's 108 bytes, 107 are for the name.
    if (Name.size() >= sizeof Address.sun_path)
        throw std::runtime_error("socket path too long: " + Name);
    std::memcpy(Address.sun_path, Name.c_str(), Name.size() + 1);
    return Address;
}

void CloseAll(std::vector<int>& Fds) {
    for (const int Fd : Fds) close(Fd);
    Fds.clear();
}

// Appends what Fd has to Bytes and the descriptors that came with it to
// Fds. False at the end of the stream or on an error.
bool Receive(int Fd, std::vector<char>& Bytes, std::vector<int>& Fds) {
    char Data[65536];
    // Large enough for a full set of descriptors, as the kernel drops those that find no room
    // here.
    alignas(cmsghdr) char Control[CMSG_SPACE(sizeof(int) * MaxFds)];
    iovec Io{Data, sizeof Data};
    msghdr Message{};
    Message.msg_iov = &Io;
    Message.msg_iovlen = 1;
    Message.msg_control = Control;
    Message.msg_controllen = sizeof Control;
    ssize_t Count = 0;
    do {
        Count = recvmsg(Fd, &Message, MSG_CMSG_CLOEXEC);
    } while (Count < 0 && errno == EINTR);
    if (Count <= 0) return false;
    for (cmsghdr* C = CMSG_FIRSTHDR(&Message); C != nullptr; C = CMSG_NXTHDR(&Message, C)) {
        if (C->cmsg_level != SOL_SOCKET || C->cmsg_type != SCM_RIGHTS) continue;
        // cmsg_len includes the header: for three 4-byte descriptors it is CMSG_LEN(0) + 12, which
        // gives 3.
        const std::size_t Received = (C->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t I = 0; I < Received; ++I) {
            int Passed = -1;
            std::memcpy(&Passed, CMSG_DATA(C) + I * sizeof(int), sizeof Passed);
            Fds.push_back(Passed);
        }
    }
    Bytes.insert(Bytes.end(), Data, Data + Count);
    return true;
}

// Sends Bytes to Fd, the descriptors Fds with its first part, and closes
// this side's copies of them. False on an error.
bool Send(int Fd, const std::vector<char>& Bytes, std::vector<int>& Fds) {
    // sendmsg may take only a part of the bytes, so each round goes on from Sent.
    std::size_t Sent = 0;
    while (Sent < Bytes.size()) {
        iovec Io{const_cast<char*>(Bytes.data() + Sent), Bytes.size() - Sent};
        msghdr Message{};
        Message.msg_iov = &Io;
        Message.msg_iovlen = 1;
        alignas(cmsghdr) char Control[CMSG_SPACE(sizeof(int) * MaxFds)];
        if (!Fds.empty()) {
            const std::size_t Count = std::min<std::size_t>(Fds.size(), MaxFds);
            Message.msg_control = Control;
            Message.msg_controllen = CMSG_SPACE(sizeof(int) * Count);
            cmsghdr* C = CMSG_FIRSTHDR(&Message);
            C->cmsg_level = SOL_SOCKET;
            C->cmsg_type = SCM_RIGHTS;
            C->cmsg_len = CMSG_LEN(sizeof(int) * Count);
            std::memcpy(CMSG_DATA(C), Fds.data(), sizeof(int) * Count);
        }
        // With MSG_NOSIGNAL a peer that has hung up makes the call fail; without it, SIGPIPE would
        // end the whole test process.
        const ssize_t Count = sendmsg(Fd, &Message, MSG_NOSIGNAL);
        if (Count < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // The kernel holds its own references by now. Emptying the list also keeps a second round
        // from sending the same descriptors again.
        CloseAll(Fds);
        Sent += static_cast<std::size_t>(Count);
    }
    return true;
}

}  // namespace

TConfigureGate::TConfigureGate(const std::filesystem::path& RuntimeDir,
                               const std::string& CompositorSocket, const std::string& Socket)
    : FCompositorPath(RuntimeDir / CompositorSocket), FSocket(Socket), FPath(RuntimeDir / Socket) {
    // Done before any descriptor is opened, so a path that is too long throws with nothing to
    // close.
    const sockaddr_un Address = AddressOf(FPath);
    FListen = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (FListen < 0 ||
        bind(FListen, reinterpret_cast<const sockaddr*>(&Address), sizeof Address) != 0 ||
        listen(FListen, 1) != 0 || pipe2(FWake, O_CLOEXEC) != 0) {
        // Taken before close, which may overwrite errno.
        const std::string Error = std::strerror(errno);
        if (FListen >= 0) close(FListen);
        throw std::runtime_error("cannot listen on " + FPath.string() + ": " + Error);
    }
    // Started last, since Run uses the listening socket and the pipe at once.
    FThread = std::thread([this] { Run(); });
}

TConfigureGate::~TConfigureGate() {
    const char Quit = 'q';
    if (write(FWake[1], &Quit, 1) != 1) std::perror("configure gate");
    // The thread polls FListen and FWake until it returns, so they may be closed only after the
    // join.
    FThread.join();
    close(FListen);
    close(FWake[0]);
    close(FWake[1]);
    // The socket's file outlives its descriptor, and a leftover would make a later bind to this
    // path fail. The error_code overload reports a failure without throwing, which a destructor
    // must not do.
    std::error_code Ignored;
    std::filesystem::remove(FPath, Ignored);
}

// Only queues the command: the thread sends the held messages later, so Held() may still be above
// zero on return. Called before a client connects, it makes the relay start with the gate open.
void TConfigureGate::Release() {
    const char Go = 'r';
    if (write(FWake[1], &Go, 1) != 1) std::perror("configure gate");
}

void TConfigureGate::Run() {
    // One client, once it connects.
    pollfd Waiting[2] = {{FListen, POLLIN, 0}, {FWake[0], POLLIN, 0}};
    // Turns false once and stays so; nothing closes the gate again.
    bool Holding = true;
    for (;;) {
        if (poll(Waiting, 2, -1) < 0 && errno != EINTR) return;
        if (Waiting[1].revents != 0) {
            char Command = 0;
            if (read(FWake[0], &Command, 1) != 1 || Command == 'q') return;
            Holding = false;
        }
        if (Waiting[0].revents != 0) break;
    }
    const int Client = accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (Client < 0) return;
    const int Compositor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un Address = AddressOf(FCompositorPath);
    if (Compositor < 0 ||
        connect(Compositor, reinterpret_cast<const sockaddr*>(&Address), sizeof Address) != 0) {
        // The client learns of the failed connection only by the end of its stream.
        close(Client);
        if (Compositor >= 0) close(Compositor);
        return;
    }

    // Filled in a chain: a registry's bind makes a wm base, that makes xdg surfaces, and those
    // make toplevels. Gated joins the last two kinds.
    std::set<std::uint32_t> Registries, WmBases, XdgSurfaces, Gated;
    std::vector<char> Requests, Events, Held;  // bytes not yet taken apart, and held back
    std::vector<int> RequestFds, EventFds;
    for (;;) {
        pollfd Ready[3] = {{Client, POLLIN, 0}, {Compositor, POLLIN, 0}, {FWake[0], POLLIN, 0}};
        if (poll(Ready, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (Ready[2].revents != 0) {
            char Command = 0;
            if (read(FWake[0], &Command, 1) != 1 || Command == 'q') break;
            // The held messages go out before this round reads new events, so the client gets each
            // gated object's messages in the compositor's order.
            Holding = false;
            std::vector<int> None;
            if (!Send(Client, Held, None)) break;
            Held.clear();
            FHeld = 0;
        }

        // Requests pass at once; the gate only notes which objects they make.
        if (Ready[0].revents != 0) {
            std::vector<char> Fresh;
            if (!Receive(Client, Fresh, RequestFds) || !Send(Compositor, Fresh, RequestFds)) break;
            // Requests may still begin with an unfinished message from an earlier read, whose
            // bytes were forwarded then; that is why Fresh, and not Requests, is what gets sent.
            Requests.insert(Requests.end(), Fresh.begin(), Fresh.end());
            std::size_t At = 0;
            while (Requests.size() - At >= 8) {
                const std::uint32_t Id = WordAt(Requests, At), Word = WordAt(Requests, At + 4);
                // For example, the word 0x000C0001 is a 12-byte message with opcode 1.
                const std::size_t Size = Word >> 16;
                const std::uint32_t Opcode = Word & 0xFFFF;
                // An unfinished message stays for the next read. A size below the header's 8 bytes
                // cannot be right, and 0 would keep At in place forever.
                if (Size < 8 || Requests.size() - At < Size) break;
                if (Id == DisplayId && Opcode == GetRegistry && Size >= 12) {
                    Registries.insert(WordAt(Requests, At + 8));
                } else if (Registries.count(Id) != 0 && Opcode == Bind && Size >= 16) {
                    // name, then the interface as a string, its version and the new id
                    const std::size_t Length = WordAt(Requests, At + 12);
                    // Length counts the string's final zero, and the string is padded to whole
                    // words. For xdg_wm_base Length and Padded are both 12, so the new id stands
                    // at 16 + 12 + 4 = 32 in a message of 36 bytes.
                    const std::size_t Padded = (Length + 3) & ~std::size_t{3};
                    if (Length > 0 && 16 + Padded + 8 <= Size) {
                        const std::string Interface(Requests.data() + At + 16, Length - 1);
                        if (Interface == "xdg_wm_base")
                            WmBases.insert(WordAt(Requests, At + 16 + Padded + 4));
                    }
                } else if (WmBases.count(Id) != 0 && Opcode == GetXdgSurface && Size >= 12) {
                    XdgSurfaces.insert(WordAt(Requests, At + 8));
                    // Noted before this thread next reads events, so even the compositor's first
                    // answer finds its object gated.
                    Gated.insert(WordAt(Requests, At + 8));
                } else if (XdgSurfaces.count(Id) != 0 && Opcode == GetToplevel && Size >= 12) {
                    Gated.insert(WordAt(Requests, At + 8));
                    FToplevelAsked = true;
                }
                At += Size;
            }
            Requests.erase(Requests.begin(), Requests.begin() + static_cast<std::ptrdiff_t>(At));
        }

        // Events pass in whole messages, but those to the gated objects wait
        // while the gate holds.
        if (Ready[1].revents != 0) {
            if (!Receive(Compositor, Events, EventFds)) break;
            std::vector<char> Out;
            std::size_t At = 0;
            while (Events.size() - At >= 8) {
                const std::uint32_t Id = WordAt(Events, At);
                const std::size_t Size = WordAt(Events, At + 4) >> 16;
                if (Size < 8 || Events.size() - At < Size) break;
                const auto Begin = Events.begin() + static_cast<std::ptrdiff_t>(At);
                const auto End = Begin + static_cast<std::ptrdiff_t>(Size);
                // Decided for each message, since one read can bring gated and other events
                // together.
                if (Holding && Gated.count(Id) != 0) {
                    Held.insert(Held.end(), Begin, End);
                    // Counts messages, not bytes.
                    ++FHeld;
                } else {
                    Out.insert(Out.end(), Begin, End);
                }
                At += Size;
            }
            Events.erase(Events.begin(), Events.begin() + static_cast<std::ptrdiff_t>(At));
            // Descriptors wait for the bytes of their message.
            if (!Out.empty() && !Send(Client, Out, EventFds)) break;
        }
    }
    // Descriptors that were received but not passed on are this side's to close.
    CloseAll(RequestFds);
    CloseAll(EventFds);
    close(Client);
    close(Compositor);
}

}  // namespace xh
