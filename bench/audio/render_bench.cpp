// Device 0's engine alone, offline: renders SECONDS of audio in the stream's periods
// with one drum note every INTERVAL ms, and reports the thread's CPU per second of
// audio and a hash of the output, so that two builds can be shown to sound the same.
//   synth_render SECONDS INTERVAL_MS NOTE [PERIOD_FRAMES]
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/midi/GmSynth.h"
#include "platform/midi/SoundFonts.h"

namespace {

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: synth_render SECONDS INTERVAL_MS NOTE [PERIOD_FRAMES]\n");
        return 2;
    }
    using platform::midi::GmSynth;
    const double seconds = std::atof(argv[1]);
    const double interval = std::atof(argv[2]);
    const std::uint32_t note = 0x99 | (std::atoi(argv[3]) << 8) | (127 << 16);
    const int period = argc > 4 ? std::atoi(argv[4]) : 320;
    auto gm = GmSynth::create(44100);
    if (!gm || !gm->loadSoundFonts(platform::midi::findSoundFonts())) {
        std::fprintf(stderr, "no synthesizer or no soundfont\n");
        return 1;
    }
    gm->anchor(0);
    std::vector<float> left(period), right(period);
    const auto total = static_cast<std::int64_t>(seconds * gm->sampleRate());
    const double msPerFrame = 1000.0 / gm->sampleRate();
    // FNV-1a over the samples' bits.
    std::uint64_t hash = 1469598103934665603ull;
    double due = 0;
    const double cpu0 = threadCpuMs();
    for (std::int64_t done = 0; done < total; done += period) {
        // Each note is posted one period ahead of its frame, as the tick sends it.
        const double now = done * msPerFrame - GmSynth::kLatencyMs;
        while (due <= now + period * msPerFrame) {
            gm->post(note, due);
            due += interval;
        }
        gm->render(period, left.data(), right.data());
        for (int i = 0; i < period; ++i) {
            for (float v : {left[i], right[i]}) {
                std::uint32_t bits;
                std::memcpy(&bits, &v, sizeof bits);
                hash = (hash ^ bits) * 1099511628211ull;
            }
        }
    }
    const double cpu = threadCpuMs() - cpu0;
    std::printf("render_cpu_percent %.3f\n", cpu / (seconds * 1000) * 100);
    std::printf("output_hash %016llx\n", static_cast<unsigned long long>(hash));
    return 0;
}
