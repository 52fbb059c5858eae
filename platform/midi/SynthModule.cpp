// Device 0's engine behind a PulseAudio stream (the PulseAudio or PipeWire server),
// written from the stream's own thread as the server asks for frames.
#include "platform/midi/SynthModule.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/midi/SynthPlayer.h"

namespace platform::midi {
namespace {

// The server asks for a period (5 FluidSynth blocks, 7.3 ms at 44.1 kHz) whenever the
// buffer has room for one. The buffer holds two periods and the sink's share, the
// rest of tlength, which the sink takes ahead of time; GmSynth::kLatencyMs covers it
// and a tick sent a little late. The sink's share is a period too: the sink then takes
// a whole period at a time, and the server hands back the memory of the period it has
// played with the same wake-up that asks for the next one, not with one of its own.
constexpr std::uint32_t kPeriodFrames = 5 * GmSynth::kBlock;
constexpr std::uint32_t kPeriods = 2;
constexpr std::uint32_t kSinkFrames = kPeriodFrames;
constexpr std::uint32_t kFrameBytes = 2 * sizeof(float);

class PulseStream final : public AudioStream {
public:
    bool open(SynthPlayer& player, unsigned rate, std::string& error) {
        player_ = &player;
        loop_ = pa_threaded_mainloop_new();
        if (loop_ == nullptr) return fail("no main loop", error);
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
        context_ = pa_context_new(api, "Omnel Quillet");
        if (context_ == nullptr) return fail("no context", error);
        pa_context_set_state_callback(context_, &PulseStream::wakeWaiter, loop_);
        // The user's server, or none: starting one is the desktop's business.
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
            pa_threaded_mainloop_start(loop_) < 0) {
            return fail(pa_strerror(pa_context_errno(context_)), error);
        }
        pa_threaded_mainloop_lock(loop_);
        const bool ok = connect(api, rate);
        if (!ok) error = pa_strerror(pa_context_errno(context_));
        pa_threaded_mainloop_unlock(loop_);
        return ok;
    }

    ~PulseStream() override {
        if (loop_ == nullptr) return;
        pa_threaded_mainloop_stop(loop_);
        if (kick_ != nullptr) pa_threaded_mainloop_get_api(loop_)->defer_free(kick_);
        if (stream_ != nullptr) {
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
        }
        if (context_ != nullptr) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        pa_threaded_mainloop_free(loop_);
    }

    bool start() override {
        pa_threaded_mainloop_lock(loop_);
        const bool ok = pa_stream_get_state(stream_) == PA_STREAM_READY;
        if (ok) {
            running_ = true;
            done(pa_stream_cork(stream_, 0, nullptr, nullptr));
            // The server asked for frames while the stream was stopped; they are
            // written on the stream's thread at once.
            pa_threaded_mainloop_get_api(loop_)->defer_enable(kick_, 1);
        }
        pa_threaded_mainloop_unlock(loop_);
        return ok;
    }

    // What is buffered is silence by now: dropped, so that the first note after a
    // pause does not wait behind it.
    void stop() override {
        pa_threaded_mainloop_lock(loop_);
        running_ = false;
        done(pa_stream_cork(stream_, 1, nullptr, nullptr));
        done(pa_stream_flush(stream_, nullptr, nullptr));
        pa_threaded_mainloop_unlock(loop_);
    }

private:
    bool fail(const char* why, std::string& error) {
        error = why;
        return false;
    }
    static void done(pa_operation* op) {
        if (op != nullptr) pa_operation_unref(op);
    }
    // State changes wake open(), which waits for the connection on the loop.
    static void wakeWaiter(pa_context*, void* loop) {
        pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
    }
    static void wakeStreamWaiter(pa_stream*, void* loop) {
        pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
    }

    // Under the loop's lock.
    bool connect(pa_mainloop_api* api, unsigned rate) {
        for (;;) {
            const pa_context_state_t s = pa_context_get_state(context_);
            if (s == PA_CONTEXT_READY) break;
            if (!PA_CONTEXT_IS_GOOD(s)) return false;
            pa_threaded_mainloop_wait(loop_);
        }
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, rate, 2};
        stream_ = pa_stream_new(context_, "Built-in synthesizer", &spec, nullptr);
        if (stream_ == nullptr) return false;
        pa_stream_set_state_callback(stream_, &PulseStream::wakeStreamWaiter, loop_);
        pa_stream_set_write_callback(stream_, &PulseStream::onWrite, this);
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength = (kPeriods * kPeriodFrames + kSinkFrames) * kFrameBytes;
        attr.minreq = kPeriodFrames * kFrameBytes;
        // Plays from the first frame written and never waits to refill: a frame is
        // heard when the frames before it say, even after the stream ran dry.
        attr.prebuf = 0;
        attr.fragsize = static_cast<std::uint32_t>(-1);
        if (pa_stream_connect_playback(stream_, nullptr, &attr, PA_STREAM_START_CORKED, nullptr, nullptr) < 0) {
            return false;
        }
        for (;;) {
            const pa_stream_state_t s = pa_stream_get_state(stream_);
            if (s == PA_STREAM_READY) break;
            if (!PA_STREAM_IS_GOOD(s)) return false;
            pa_threaded_mainloop_wait(loop_);
        }
        kick_ = api->defer_new(api, &PulseStream::onKick, this);
        if (kick_ == nullptr) return false;
        api->defer_enable(kick_, 0);
        return true;
    }

    static void onWrite(pa_stream*, std::size_t, void* self) { static_cast<PulseStream*>(self)->write(); }
    static void onKick(pa_mainloop_api* api, pa_defer_event* e, void* self) {
        api->defer_enable(e, 0);
        static_cast<PulseStream*>(self)->write();
    }

    // The stream's thread, under the loop's lock: renders exactly what the server
    // asked for, into the server's own memory.
    void write() {
        if (!running_) return;
        std::size_t wanted = pa_stream_writable_size(stream_);
        if (wanted == static_cast<std::size_t>(-1)) return;
        wanted -= wanted % kFrameBytes;
        while (wanted > 0) {
            void* data = nullptr;
            std::size_t bytes = wanted;
            if (pa_stream_begin_write(stream_, &data, &bytes) < 0 || data == nullptr) return;
            bytes = std::min(bytes, wanted);
            bytes -= bytes % kFrameBytes;
            if (bytes == 0) {
                pa_stream_cancel_write(stream_);
                return;
            }
            player_->callback(static_cast<float*>(data), static_cast<int>(bytes / kFrameBytes));
            if (pa_stream_write(stream_, data, bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
            wanted -= bytes;
        }
    }

    SynthPlayer* player_ = nullptr;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    pa_defer_event* kick_ = nullptr;
    bool running_ = false;  // under the loop's lock
};

class SynthDevice final : public OutputDevice {
public:
    SynthDevice(std::unique_ptr<SynthPlayer> player, std::unique_ptr<PulseStream> stream)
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
    std::unique_ptr<PulseStream> stream_;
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
    auto stream = std::make_unique<PulseStream>();
    std::string why;
    if (!stream->open(*player, kRate, why)) return fail("no audio output (sound server: " + why + ")");
    std::vector<std::string> paths(soundFonts, soundFonts + count);
    if (!player->engine().loadSoundFonts(paths)) return fail("the soundfonts do not load");
    return new SynthDevice(std::move(player), std::move(stream));
}
