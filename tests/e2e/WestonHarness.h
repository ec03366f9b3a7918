// A private weston compositor for a test, next to the X harness: the headless
// backend for exact screenshots of the whole output, or the x11 backend in a
// private X server for real input through xdotool. The window of a client is
// found in weston's scene graph, which its debug protocol reports.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "XHarness.h"

namespace xh {

// A rectangle in the compositor's global coordinates; Right and Bottom are
// exclusive.
struct TBox {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
};

// A top-level surface as the scene graph shows it: where the whole surface is
// (the client's own decoration included), and the part it declares opaque.
struct TToplevel {
    TBox Surface;
    std::optional<TBox> Opaque;
};

// The top-level window titled Title in a scene-graph dump, if there is one.
std::optional<TToplevel> ParseToplevel(const std::string& SceneGraph, const std::string& Title);
// Where the pointer's sprite is in a scene-graph dump, if it shows.
std::optional<TBox> ParsePointerSprite(const std::string& SceneGraph);

class TWeston {
public:
    // A headless output of Width by Height output pixels at Scale.
    TWeston(int Width, int Height, int Scale);
    // An output of Width by Height in a window of X, which must outlive this.
    TWeston(TXServer& X, int Width, int Height);
    ~TWeston();
    TWeston(const TWeston&) = delete;
    TWeston& operator=(const TWeston&) = delete;

    const std::string& SocketName() const { return FSocket; }
    const std::filesystem::path& RuntimeDir() const { return FRuntime; }
    std::string Log() const;
    int Scale() const { return FScale; }
    // Ends the compositor with Signal, as when it is shut down (SIGTERM) or
    // crashes (SIGKILL), and waits for it to go. Returns whether it went
    // within 10 s.
    bool Kill(int Signal);

    // Starts a program as a client of this compositor: WAYLAND_DISPLAY and
    // XDG_RUNTIME_DIR are set, DISPLAY is not. Environment entries override.
    std::unique_ptr<TProcess> Spawn(const std::vector<std::string>& Argv,
                                    const std::vector<std::string>& Environment,
                                    const std::string& LogName);
    // The scene graph now, or nothing when it cannot be read.
    std::optional<std::string> SceneGraph();
    // Waits until a top-level window titled Title shows on the output.
    std::optional<TToplevel> FindToplevel(const std::string& Title, Millis Timeout);
    // The whole output, in output pixels (Scale per unit of the global
    // coordinates); nothing when no screenshot could be taken.
    std::optional<TImage> Screenshot();

private:
    void Start(std::vector<std::string> Argv, std::vector<std::string> Environment);
    // Runs a weston client tool to its end (at most 10 s); its output, or
    // nothing when it failed.
    std::optional<std::string> RunTool(const std::vector<std::string>& Argv,
                                       const std::string& LogName);

    std::filesystem::path FScratch;
    std::filesystem::path FRuntime;
    std::string FSocket = "quadfill-wayland";
    int FScale = 1;
    int FShots = 0;
    std::unique_ptr<TProcess> FServer;
};

}  // namespace xh
