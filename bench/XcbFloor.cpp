// quadfill_xcbfloor: the floor the program's presentation on X11 is read
// against. A plain xcb window, no toolkit, that takes the same samples as the
// program (the same generator, the same regions for its size, the same sample
// painter, a 1 kHz rate of ticks) and, once a 60 Hz frame, sends the pixels
// whose colour they changed as one PolyPoint request per colour. It does
// nothing else: no expose handling, no buttons. It measures itself as the
// probe does and prints the same figures.
//
//   quadfill_xcbfloor [--seconds N] [--warmup N] [--size WxH] [--server-pid PID] [--json]
#include <xcb/xcb.h>

#include <poll.h>
#include <sys/resource.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/ProcessStats.h"
#include "platform/Runtime.h"
#include "regions/Regions.h"
#include "regions/SamplePainter.h"

namespace {

using Clock = std::chrono::steady_clock;

// User and system time together, read afresh from getrusage at each call; Take stores the running
// total and the report subtracts two of them.
double CpuSeconds() {
    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    return Seconds(Usage.ru_utime) + Seconds(Usage.ru_stime);
}

// A TColor holds red in its low byte and blue in the third, while the pixel written here has red
// highest, so the outer two bytes change places and green stays: 0x112233 becomes 0x332211. The
// top byte is dropped.
std::uint32_t PixelOf(TColor Color) {
    return ((Color & 0xFFu) << 16) | (Color & 0xFF00u) | ((Color >> 16) & 0xFFu);
}

// Running totals at one moment. Only the difference between two snapshots, divided by the
// difference of their Wall, means anything.
struct TSnap {
    Clock::time_point Wall;
    double Cpu = 0, Server = 0;
    std::uint64_t Ticks = 0, Frames = 0, Wakeups = 0, Changed = 0;
};

}  // namespace

int main(int argc, char** argv) {
    double Seconds = 10, Warmup = 1;
    int Width = 870, Height = 640;
    bool Json = false;
    long ServerPid = 0;
    // An argument that isn't known, or an option whose value is missing at the end, is passed over
    // silently.
    for (int i = 1; i < argc; ++i) {
        const std::string A = argv[i];
        if (A == "--seconds" && i + 1 < argc) {
            Seconds = std::atof(argv[++i]);
        } else if (A == "--warmup" && i + 1 < argc) {
            Warmup = std::atof(argv[++i]);
        } else if (A == "--size" && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &Width, &Height) != 2) return 2;
        } else if (A == "--server-pid" && i + 1 < argc) {
            ServerPid = std::atol(argv[++i]);
        } else if (A == "--json") {
            Json = true;
        }
    }
    // The regions and samples use the outer size, the window and pixel buffer this smaller one:
    // 870 by 640 gives 854 by 601.
    const int ClientWidth = Width - 16, ClientHeight = Height - 39;

    xcb_connection_t* C = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(C)) {
        std::fprintf(stderr, "quadfill_xcbfloor: cannot open the display\n");
        return 1;
    }
    xcb_screen_t* Screen = xcb_setup_roots_iterator(xcb_get_setup(C)).data;
    const xcb_window_t Window = xcb_generate_id(C);
    const std::uint32_t Background = 0xEFEFEFu;
    // xcb reads these values in the order of the mask's bits, lowest first, so the background
    // pixel must come before the event mask.
    const std::uint32_t Values[] = {Background, XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(C, XCB_COPY_FROM_PARENT, Window, Screen->root, 0, 0,
                      static_cast<std::uint16_t>(ClientWidth),
                      static_cast<std::uint16_t>(ClientHeight), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      Screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, Values);
    const xcb_gcontext_t Gc = xcb_generate_id(C);
    const std::uint32_t NoExposures = 0;
    xcb_create_gc(C, Gc, Window, XCB_GC_GRAPHICS_EXPOSURES, &NoExposures);
    xcb_map_window(C, Window);
    xcb_flush(C);

    BuildRegions(Width, Height);
    // What the window should now show, row by row, starting as the background the server fills it
    // with. Comparing against it finds changed pixels without asking the server.
    std::vector<std::uint32_t> Pixels(static_cast<std::size_t>(ClientWidth) * ClientHeight,
                                      Background);
    struct TGroup {
        std::uint32_t Pixel;
        std::vector<xcb_point_t> Points;
    };
    // Kept from frame to frame, so that each colour's point list reuses its memory.
    std::vector<TGroup> Groups;

    const int Fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    itimerspec Spec{};
    Spec.it_interval.tv_nsec = 16666667;
    // The first expiry must be non-zero, since zero would leave the timer disarmed.
    Spec.it_value.tv_nsec = 16666667;
    ::timerfd_settime(Fd, 0, &Spec, nullptr);

    const Clock::time_point Begin = Clock::now();
    std::uint64_t Ticks = 0, Frames = 0, Changed = 0;
    const auto Take = [&] {
        TSnap S;
        S.Wall = Clock::now();
        S.Cpu = CpuSeconds();
        S.Server = ServerPid > 0 ? ProcessCpuSeconds(ServerPid) : 0;
        S.Ticks = Ticks;
        S.Frames = Frames;
        S.Wakeups = VoluntarySwitches();
        S.Changed = Changed;
        return S;
    };
    TSnap Start, End;
    bool Measuring = false;
    // The X connection is polled too, so that arriving events are drained and freed; only the
    // timer starts a frame.
    pollfd Fds[2] = {{Fd, POLLIN, 0}, {xcb_get_file_descriptor(C), POLLIN, 0}};
    for (;;) {
        if (::poll(Fds, 2, -1) < 0) continue;
        while (xcb_generic_event_t* Event = xcb_poll_for_event(C)) std::free(Event);
        if (!(Fds[0].revents & POLLIN)) continue;
        std::uint64_t Expirations = 0;
        // Reading resets the timer's readiness; without it poll would return at once, over and
        // over. The number of expirations isn't used, so late ones merge into one frame.
        if (::read(Fd, &Expirations, sizeof Expirations) != sizeof Expirations) continue;

        // The ticks due by now, each 101 samples, the changed pixels by colour.
        const double Elapsed = std::chrono::duration<double>(Clock::now() - Begin).count();
        // Ticks follow the elapsed time, not the frames, so a late frame catches up: at 0.050 s 50
        // ticks are due, and an ordinary frame adds 16 or 17, about 1,700 samples.
        const auto Due = static_cast<std::uint64_t>(Elapsed * 1000);
        for (; Ticks < Due; ++Ticks)
            for (int I = 0; I < 101; ++I) {
                const int X = Random(Width);
                const int Y = Random(Height);
                // Skipped only after both draws, so a sample outside the client area still
                // advances the generator by two.
                if (X >= ClientWidth || Y >= ClientHeight) continue;
                const TPoint P{X, Y};
                for (std::int32_t Q = 0; Q < QuadCount; ++Q) {
                    const TQuad& Quad = Quads[static_cast<std::size_t>(Q)];
                    if (!SampleInQuad(SamplePainter, Q, Quad, P)) continue;
                    std::uint32_t& Slot = Pixels[static_cast<std::size_t>(Y) * ClientWidth + X];
                    const std::uint32_t Pixel = PixelOf(Quad.Color);
                    // A pixel that already has the colour is neither sent nor counted.
                    if (Slot == Pixel) continue;
                    Slot = Pixel;
                    ++Changed;
                    TGroup* Group = nullptr;
                    for (TGroup& G : Groups)
                        if (G.Pixel == Pixel) Group = &G;
                    // Adding a group may move the others in memory, so the pointer is looked up
                    // anew for each changed pixel.
                    if (!Group) Group = &Groups.emplace_back(TGroup{Pixel, {}});
                    Group->Points.push_back(
                        xcb_point_t{static_cast<std::int16_t>(X), static_cast<std::int16_t>(Y)});
                }
            }
        for (TGroup& G : Groups) {
            if (G.Points.empty()) continue;
            // The points take the context's foreground, so it must be set before each colour's
            // request.
            xcb_change_gc(C, Gc, XCB_GC_FOREGROUND, &G.Pixel);
            xcb_poly_point(C, XCB_COORD_MODE_ORIGIN, Window, Gc,
                           static_cast<std::uint32_t>(G.Points.size()), G.Points.data());
            G.Points.clear();
        }
        xcb_flush(C);
        // Counted even when no pixel changed and nothing was drawn.
        ++Frames;

        // Both limits run from Begin: by default the snapshots come at the first frames at or
        // after 1 s and 11 s. The rates divide by the time really between them.
        if (!Measuring && Elapsed >= Warmup) {
            Start = Take();
            Measuring = true;
        } else if (Measuring && Elapsed >= Warmup + Seconds) {
            End = Take();
            break;
        }
    }
    ::close(Fd);
    xcb_disconnect(C);

    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    const double Wall = std::chrono::duration<double>(End.Wall - Start.Wall).count();
    // Percent of one core: 0.25 s of CPU over 10 s gives 2.5.
    const double Cpu = (End.Cpu - Start.Cpu) / Wall * 100;
    const double Server = (End.Server - Start.Server) / Wall * 100;
    const double TickRate = static_cast<double>(End.Ticks - Start.Ticks) / Wall;
    const double FrameRate = static_cast<double>(End.Frames - Start.Frames) / Wall;
    const double Wakeups = static_cast<double>(End.Wakeups - Start.Wakeups) / Wall;
    // At least one frame is assumed, to avoid dividing by zero.
    const double ChangedPerFrame =
        static_cast<double>(End.Changed - Start.Changed) /
        static_cast<double>(std::max<std::uint64_t>(End.Frames - Start.Frames, 1));
    char ServerField[64] = "";
    if (ServerPid > 0)
        std::snprintf(ServerField, sizeof ServerField, ", \"server_cpu_percent\": %.3f", Server);
    if (Json)
        std::printf(
            "{\"platform\": \"xcb\", \"client_width\": %d, \"client_height\": %d, "
            "\"seconds\": %.3f, \"ticks_per_second\": %.1f, \"cpu_percent\": %.2f, "
            "\"frames_per_second\": %.1f, \"wakeups_per_second\": %.1f, "
            "\"changed_pixels_per_frame\": %.0f, \"minimised\": false, \"peak_rss_mb\": %.1f%s}\n",
            ClientWidth, ClientHeight, Wall, TickRate, Cpu, FrameRate, Wakeups, ChangedPerFrame,
            static_cast<double>(Usage.ru_maxrss) / 1024.0, ServerField);
    else
        std::printf(
            "xcb floor: %dx%d, %.1f ticks/s, %.2f %% CPU, %.1f frames/s, %.1f wake-ups/s, "
            "%.0f changed pixels a frame, %.1f MB, display server %.2f %%\n",
            ClientWidth, ClientHeight, TickRate, Cpu, FrameRate, Wakeups, ChangedPerFrame,
            static_cast<double>(Usage.ru_maxrss) / 1024.0, Server);
    return 0;
}
