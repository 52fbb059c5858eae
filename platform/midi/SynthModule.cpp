// Device 0's engine behind an RtAudio stream: the PulseAudio (or PipeWire) server, or
// else ALSA directly.
#include "platform/midi/SynthModule.h"

#include <RtAudio.h>
#include <dirent.h>
#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/midi/SynthPlayer.h"

namespace platform::midi {
namespace {

// 7 FluidSynth blocks, 10.2 ms at 44.1 kHz, two of them buffered: GmSynth::kLatencyMs
// covers the buffer with room for a tick sent a few ms late.
constexpr unsigned kPeriodFrames = 7 * GmSynth::kBlock;
constexpr unsigned kPeriods = 2;
constexpr int kRealtimePriority = SynthPlayer::kRealtimePriority;

class RtStream final : public AudioStream {
public:
    bool open(RtAudio::Api api, SynthPlayer& player, unsigned rate, std::string& error) {
        try {
            audio_ = std::make_unique<RtAudio>(api);
            audio_->showWarnings(false);
            if (audio_->getDeviceCount() == 0) {
                error = "no audio device";
                return false;
            }
            RtAudio::StreamParameters out;
            out.deviceId = audio_->getDefaultOutputDevice();
            out.nChannels = 2;
            RtAudio::StreamOptions options;
            options.numberOfBuffers = kPeriods;
            options.streamName = "Omnel Quillet";
            unsigned frames = kPeriodFrames;
            audio_->openStream(&out, nullptr, RTAUDIO_FLOAT32, rate, &frames, &RtStream::render, &player,
                               &options);
            if (api == RtAudio::LINUX_PULSE) raiseServerThreads();
            return true;
        } catch (const RtAudioError& e) {
            error = e.getMessage();
            audio_.reset();
            return false;
        }
    }

    ~RtStream() override {
        if (!audio_) return;
        try {
            if (audio_->isStreamRunning()) audio_->abortStream();
            if (audio_->isStreamOpen()) audio_->closeStream();
        } catch (const RtAudioError&) {
        }
    }

    bool start() override {
        try {
            if (!audio_->isStreamRunning()) audio_->startStream();
            return true;
        } catch (const RtAudioError&) {
            return false;
        }
    }

    void stop() override {
        try {
            if (audio_->isStreamRunning()) audio_->stopStream();
        } catch (const RtAudioError&) {
        }
    }

private:
    // The PulseAudio client thread that carries the stream's data to the server must
    // keep up as well as the thread that renders, or a busy machine starves it.
    static void raiseServerThreads() {
        DIR* tasks = ::opendir("/proc/self/task");
        if (tasks == nullptr) return;
        while (dirent* e = ::readdir(tasks)) {
            const std::string comm = "/proc/self/task/" + std::string(e->d_name) + "/comm";
            char name[32] = {};
            if (FILE* f = std::fopen(comm.c_str(), "r")) {
                if (std::fgets(name, sizeof name, f) == nullptr) name[0] = 0;
                std::fclose(f);
            }
            if (std::strncmp(name, "threaded-ml", 11) != 0) continue;
            sched_param param{};
            param.sched_priority = kRealtimePriority;
            // Refused without the right to: the render thread tells it once.
            ::sched_setscheduler(static_cast<pid_t>(std::atoi(e->d_name)), SCHED_FIFO, &param);
        }
        ::closedir(tasks);
    }

    static int render(void* out, void*, unsigned frames, double, RtAudioStreamStatus, void* user) {
        static_cast<SynthPlayer*>(user)->callback(static_cast<float*>(out), static_cast<int>(frames));
        return 0;
    }

    std::unique_ptr<RtAudio> audio_;
};

class SynthDevice final : public OutputDevice {
public:
    SynthDevice(std::unique_ptr<SynthPlayer> player, std::unique_ptr<RtStream> stream)
        : player_(std::move(player)), stream_(std::move(stream)) {
        player_->attach(stream_.get());
    }
    // The stream's users go first: the supervisor, then the stream's own thread.
    ~SynthDevice() override {
        player_->shutdown();
        stream_.reset();
    }

    void send(std::uint32_t message, double stampMs) override { player_->send(message, stampMs); }
    int close() override { return kOk; }

private:
    std::unique_ptr<SynthPlayer> player_;
    std::unique_ptr<RtStream> stream_;
};

}  // namespace
}  // namespace platform::midi

using namespace platform::midi;

platform::midi::OutputDevice* quillet_synth_open(const char* const* soundFonts, int count, char* error,
                                                 int errorSize) {
    auto fail = [&](const std::string& why) -> OutputDevice* {
        std::snprintf(error, errorSize, "%s", why.c_str());
        return nullptr;
    };
    constexpr unsigned kRate = 44100;
    std::unique_ptr<GmSynth> engine = GmSynth::create(kRate);
    if (!engine) return fail("FluidSynth makes no synthesizer");
    auto player = std::make_unique<SynthPlayer>(std::move(engine), true);
    auto stream = std::make_unique<RtStream>();
    std::string why;
    // The user's sound server first, then the sound card directly.
    if (!stream->open(RtAudio::LINUX_PULSE, *player, kRate, why) &&
        !stream->open(RtAudio::LINUX_ALSA, *player, kRate, why)) {
        return fail("no audio output (" + why + ")");
    }
    std::vector<std::string> paths(soundFonts, soundFonts + count);
    if (!player->engine().loadSoundFonts(paths)) return fail("the soundfonts do not load");
    return new SynthDevice(std::move(player), std::move(stream));
}
