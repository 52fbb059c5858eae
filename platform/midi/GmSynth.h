#pragma once
// The built-in General MIDI synthesizer: one FluidSynth synth that can be rendered by
// an audio driver's thread or offline, with messages scheduled at their stamps.
#include <fluidsynth.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform::midi {

// The GM soundfont to load: the first of the system's paths that exists, or "".
std::string findGmSoundFont();

class GmSynth {
public:
    // A message plays this long after its stamp, so one sent a little late by the UI
    // thread still lands on its time.
    static constexpr double kLatencyMs = 30.0;
    // A note-on that cannot start until this long after it was due (it waited for the
    // soundfont, or the audio stalled) is dropped rather than heard out of time.
    // Every other message is always applied, in order, as it changes state.
    static constexpr double kStaleNoteMs = 150.0;
    static constexpr int kDrumChannel = 9;
    static constexpr int kDrumBank = 128;

    // nullptr when FluidSynth cannot make a synth.
    static std::unique_ptr<GmSynth> create();
    ~GmSynth();
    GmSynth(const GmSynth&) = delete;
    GmSynth& operator=(const GmSynth&) = delete;

    fluid_settings_t* settings() { return settings_; }
    fluid_synth_t* synth() { return synth_; }
    double sampleRate() const { return sampleRate_; }

    // Blocking; called once, from any thread, while render() only waits for it. Reads
    // the samples of every drum kit and selects the standard kit on the drum channel.
    // Melodic channels get their instrument at their first program change, so that
    // only the samples in use take memory.
    bool loadSoundFont(const std::string& path);
    bool loaded() const { return state_.load(std::memory_order_acquire) == State::Loaded; }

    // Applies a short message at once. Only on the thread that renders.
    void apply(std::uint32_t message);

    // Queues a message for render() without blocking. One producer thread at a time.
    // False when the queue is full and the message is dropped.
    bool post(std::uint32_t message, double stampMs);

    // Renders frames of stereo audio into left and right (non-interleaved), applying
    // the queued messages that fall due in them at their sample offsets. nowMs is the
    // clock's reading as the block is asked for; it is smoothed into a steady map from
    // clock time to samples. Silent, holding the queue, until the soundfont is loaded.
    void render(int frames, float* left, float* right, double nowMs);

private:
    enum class State { Loading, Loaded, Failed };
    struct Event {
        double stampMs;
        std::uint32_t message;
    };
    static constexpr std::size_t kQueueSize = 4096;  // a power of two

    GmSynth() = default;
    void selectDrumKit(int program);
    void advanceBlockStart(double nowMs);
    void write(int frames, float* left, float* right, int offset);

    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    double sampleRate_ = 44100;
    int sfontId_ = -1;
    std::atomic<State> state_{State::Loading};

    // Single-producer single-consumer ring: the producer owns tail_, the renderer head_.
    std::array<Event, kQueueSize> queue_{};
    std::atomic<std::size_t> head_{0};
    std::atomic<std::size_t> tail_{0};

    // Renderer's map from clock time to the first sample of the next block.
    bool haveBlockStart_ = false;
    double nextBlockStartMs_ = 0;
};

}  // namespace platform::midi
