// A relay between one Wayland client and the compositor that holds back what
// the compositor says to the client's xdg_surface and xdg_toplevel objects,
// their first configure among it, until it is released: a compositor slow to
// configure a new window, which weston itself cannot be made into. All other
// messages, and the file descriptors sent with them, pass at once both ways.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

namespace xh {

class TConfigureGate {
public:
    // Listens for one client on Socket in RuntimeDir and relays it to the
    // compositor's socket there. Throws std::runtime_error when it cannot.
    TConfigureGate(const std::filesystem::path& RuntimeDir, const std::string& CompositorSocket,
                   const std::string& Socket);
    ~TConfigureGate();
    TConfigureGate(const TConfigureGate&) = delete;
    TConfigureGate& operator=(const TConfigureGate&) = delete;

    const std::string& SocketName() const { return FSocket; }
    // Whether the client has asked for a top-level window, and how many
    // messages to it are held back now.
    bool ToplevelAsked() const { return FToplevelAsked; }
    int Held() const { return FHeld; }
    // Passes on what was held back, in order, and everything from then on.
    void Release();

private:
    void Run();

    std::filesystem::path FCompositorPath;
    std::string FSocket;
    std::filesystem::path FPath;
    int FListen = -1;
    int FWake[2] = {-1, -1};  // 'r' releases, 'q' ends the relay
    std::atomic<bool> FToplevelAsked{false};
    std::atomic<int> FHeld{0};
    std::thread FThread;
};

}  // namespace xh
