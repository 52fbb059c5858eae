// Plays the fastest setting (tempo 240, 16 steps a beat: a tick every 16 ms) on the
// real clock through the Qt main loop, with a note on every step, and reports how far
// each note-on lies from the ideal grid: by its stamp (what the synthesizer plays)
// and by the moment the UI thread sent it (which the synthesizer's latency absorbs).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "state/Forms.h"
#include "app/Program.h"
#include "bench/FastestPlay.h"
#include "platform/Clock.h"
#include "platform/Midi.h"
#include "platform/qt/QtBackend.h"
#include "wheel/Form1.h"

namespace {

constexpr int kTicks = 1200;

struct Note {
    double stampMs, sentMs;
};

class TimingDevice final : public platform::midi::OutputDevice {
public:
    explicit TimingDevice(std::vector<Note>& notes) : notes_(notes) {}
    void send(std::uint32_t message, double stampMs) override {
        if ((message & 0xFF) != 0x99) return;
        notes_.push_back({stampMs, platform::clock().nowMs()});
        if (notes_.size() >= kTicks) platform::Desktop::get().end(0);
    }
    int close() override { return 0; }

private:
    std::vector<Note>& notes_;
};

class TimingProvider final : public platform::midi::DeviceProvider {
public:
    explicit TimingProvider(std::vector<Note>& notes) : notes_(notes) {}
    std::unique_ptr<platform::midi::OutputDevice> open(int, int& error) override {
        error = 0;
        return std::make_unique<TimingDevice>(notes_);
    }

private:
    std::vector<Note>& notes_;
};

void report(const char* what, std::vector<double> d) {
    std::sort(d.begin(), d.end());
    auto at = [&](double q) { return d[static_cast<std::size_t>(q * (d.size() - 1))]; };
    std::printf("%-28s median %7.3f ms   p99 %7.3f ms   max %7.3f ms\n", what, at(0.5), at(0.99), d.back());
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::vector<Note> notes;
    platform::QtBackend backend(argc, argv);
    platform::midi::setProvider(std::make_unique<TimingProvider>(notes));
    Program program;
    program.start();
    SetUpFastestPlay();
    Form1& wheel = form1();
    wheel.Image2_MouseDown();
    backend.run();

    const double t0 = notes.front().stampMs;
    std::vector<double> stampOff, sentLate;
    for (std::size_t k = 0; k < notes.size(); ++k) {
        const double ideal = t0 + 16.0 * k;
        stampOff.push_back(std::abs(notes[k].stampMs - ideal));
        sentLate.push_back(notes[k].sentMs - ideal);
    }
    std::printf("%zu note-ons at a 16 ms interval\n", notes.size());
    report("stamp vs ideal grid", stampOff);
    report("send moment vs ideal grid", sentLate);
    std::printf("drift at the end: %.3f ms\n", notes.back().stampMs - (t0 + 16.0 * (notes.size() - 1)));
    return 0;
}
