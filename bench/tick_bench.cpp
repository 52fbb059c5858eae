// The cost of one playback tick as a user's machine pays it: the real program on the
// Qt backend (run it under X, e.g. Xvfb), playing 16 ms steps with a note on every
// step for a fixed number of ticks. Reports the UI thread's CPU time per tick (from
// CLOCK_THREAD_CPUTIME_ID), the whole process's CPU, and the pixels composed and sent
// to the screen per tick. With --system-midi device 0 is the built-in synthesizer,
// else a device that drops every message.
#include <cstdio>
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

double cpuMs(clockid_t id) {
    timespec t{};
    clock_gettime(id, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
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
    std::printf("UI thread      %7.1f us a tick   %5.2f %% of a core\n", 1e3 * ui / kTicks, 100 * ui / wall);
    std::printf("whole process  %7.1f us a tick   %5.2f %% of a core\n", 1e3 * proc / kTicks, 100 * proc / wall);
    std::printf("repainted      %7.0f pixels a tick\n", static_cast<double>(backend.shownPixels() - pixels0) / kTicks);
    return 0;
}
