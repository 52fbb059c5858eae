// The cost of one playback tick as a user's machine pays it: the real program on the
// Qt backend (run it under X, e.g. Xvfb), playing 16 ms steps with a note on every
// step for a fixed number of ticks. Reports the UI thread's CPU time per tick (from
// CLOCK_THREAD_CPUTIME_ID), the whole process's CPU, and the pixels composed and sent
// to the screen per tick. With --system-midi device 0 is the built-in synthesizer,
// else a device that drops every message.
// Beside it, measured first in the same run, the floor no UI thread at this period
// goes below on this machine: a bare wake every 16 ms, and a wake that also puts one
// pixel on the same X connection and flushes it, which wakes the server.
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "app/Program.h"
#include "bench/FastestPlay.h"
#include "platform/Clock.h"
#include "platform/Midi.h"
#include "platform/midi/SystemMidi.h"
#include "platform/qt/QtBackend.h"
#include "state/Forms.h"
#include "wheel/Form1.h"

namespace {

constexpr int kWarmTicks = 60;
constexpr int kTicks = 1000;
constexpr int kFloorWakes = 300;
constexpr long kPeriodNs = 16'000'000;

double cpuMs(clockid_t id) {
    timespec t{};
    clock_gettime(id, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The UI thread's CPU time a wake, waking every 16 ms on the monotonic clock; with a
// connection, each wake also puts one pixel into a small window of its own and flushes.
double floorUs(xcb_connection_t* c) {
    xcb_window_t window = 0;
    xcb_gcontext_t gc = 0;
    std::uint8_t depth = 0;
    if (c) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        depth = screen->root_depth;
        window = xcb_generate_id(c);
        const std::uint32_t overrideRedirect = 1;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 8, 8, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_OVERRIDE_REDIRECT,
                          &overrideRedirect);
        xcb_map_window(c, window);
        gc = xcb_generate_id(c);
        const std::uint32_t noExposures = 0;
        xcb_create_gc(c, gc, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // all made before timing
    }
    timespec due{};
    clock_gettime(CLOCK_MONOTONIC, &due);
    const double t0 = cpuMs(CLOCK_THREAD_CPUTIME_ID);
    for (int i = 0; i < kFloorWakes; ++i) {
        due.tv_nsec += kPeriodNs;
        if (due.tv_nsec >= 1'000'000'000) {
            due.tv_nsec -= 1'000'000'000;
            ++due.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
        if (c) {
            const std::uint32_t pixel = 0xFF000000u | static_cast<std::uint32_t>(i);
            xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, 1, 1, static_cast<std::int16_t>(i % 8), 0, 0,
                          depth, 4, reinterpret_cast<const std::uint8_t*>(&pixel));
            xcb_flush(c);
        }
    }
    const double us = 1e3 * (cpuMs(CLOCK_THREAD_CPUTIME_ID) - t0) / kFloorWakes;
    if (c) {
        xcb_free_gc(c, gc);
        xcb_destroy_window(c, window);
        xcb_flush(c);
    }
    return us;
}

class Drop final : public platform::midi::OutputDevice {
public:
    void send(std::uint32_t, double) override {}
    int close() override { return 0; }
};
class DropProvider final : public platform::midi::DeviceProvider {
public:
    std::unique_ptr<platform::midi::OutputDevice> open(int, int& error) override {
        error = 0;
        return std::make_unique<Drop>();
    }
};

}  // namespace

int main(int argc, char** argv) {
    const bool systemMidi = argc > 1 && std::strcmp(argv[1], "--system-midi") == 0;
    platform::QtBackend backend(argc, argv);
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    const double bareWake = floorUs(nullptr);
    const double wakeAndPut = x11 ? floorUs(x11->connection()) : 0;
    if (systemMidi)
        platform::midi::setProvider(platform::midi::makeSystemMidiProvider());
    else
        platform::midi::setProvider(std::make_unique<DropProvider>());
    Program program;
    program.start();
    SetUpFastestPlay();
    Form1& wheel = form1();

    int ticks = 0;
    double ui0 = 0, proc0 = 0, wall0 = 0;
    std::uint64_t pixels0 = 0;
    auto tick = wheel.Timer1.onTimer;
    wheel.Timer1.onTimer = [&] {
        tick();
        ++ticks;
        if (ticks == kWarmTicks) {
            ui0 = cpuMs(CLOCK_THREAD_CPUTIME_ID);
            proc0 = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
            wall0 = platform::clock().nowMs();
            pixels0 = backend.shownPixels();
        }
        if (ticks == kWarmTicks + kTicks) platform::Desktop::get().end(0);
    };
    wheel.Image2_MouseDown();
    backend.run();
    const double ui = cpuMs(CLOCK_THREAD_CPUTIME_ID) - ui0, proc = cpuMs(CLOCK_PROCESS_CPUTIME_ID) - proc0;
    const double wall = platform::clock().nowMs() - wall0;
    std::printf("%d ticks at 16 ms in %.0f ms (%s)\n", kTicks, wall, systemMidi ? "built-in synthesizer" : "no MIDI");
    std::printf("floor: wake    %7.1f us a tick   %5.2f %% of a core\n", bareWake, bareWake / 160);
    if (x11) std::printf("floor: + put   %7.1f us a tick   %5.2f %% of a core\n", wakeAndPut, wakeAndPut / 160);
    std::printf("UI thread      %7.1f us a tick   %5.2f %% of a core", 1e3 * ui / kTicks, 100 * ui / wall);
    if (x11) std::printf("   %+.1f us above the floor", 1e3 * ui / kTicks - wakeAndPut);
    std::printf("\n");
    std::printf("whole process  %7.1f us a tick   %5.2f %% of a core\n", 1e3 * proc / kTicks, 100 * proc / wall);
    std::printf("repainted      %7.0f pixels a tick\n", static_cast<double>(backend.shownPixels() - pixels0) / kTicks);
    return 0;
}
