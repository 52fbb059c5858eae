#pragma once
// The built-in General MIDI synthesizer's engine: one FluidSynth synth rendered block by
// block on the audio thread, or offline, with every message played on the frame its
// stamp maps to.
//
// Time: a stamp (ms on the monotonic clock) plus kLatencyMs becomes a frame of the
// output through a map fixed when the stream starts (anchor) and corrected only slowly
// for the drift between the two clocks, never by when a callback happened to wake.
//
// Frames: FluidSynth starts notes only at its 64-frame block boundaries, so the drum
// channel is played on kLanes drum channels ("lanes"), each rendered to its own audio
// group and delayed by a fixed number of frames; a note goes to the lane whose delay
// matches its place inside the block. Every other message of the drum channel goes to
// every lane.
#include <fluidsynth.h>

#include <array>
#include <atomic>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::midi {

class GmSynth {
public:
    // From a stamp to the frame in the stream map: covers the stream's buffer (21.8 ms)
    // and a tick sent a few ms late by the UI thread.
    static constexpr double kLatencyMs = 29.5;
    // A note-on that cannot start until this long after it was due (it waited for the
    // soundfonts, or the audio stalled) is dropped rather than heard out of time.
    // Every other message is always applied, in order, as it changes state.
    static constexpr double kStaleNoteMs = 150.0;
    static constexpr int kDrumChannel = 9;
    static constexpr int kDrumBank = 128;
    static constexpr int kBlock = 64;  // FluidSynth's block
    static constexpr int kLanes = 16;
    static constexpr int kLaneStep = kBlock / kLanes;  // frames between two lanes' delays
    // The loudest drum of the standard kit at full velocity peaks near -6 dBFS.
    static constexpr double kGain = 0.70;
    // Louder than this, the output is turned down at once and back up over
    // kReleaseMs, so that many drums struck together never clip.
    static constexpr float kCeiling = 0.89f;  // -1 dBFS
    static constexpr double kReleaseMs = 80.0;
    // With nothing queued and no voice sounding for this long the engine is idle.
    static constexpr double kIdleAfterMs = 1000.0;

    // nullptr when FluidSynth cannot make a synth.
    static std::unique_ptr<GmSynth> create(double sampleRate = 44100);
    ~GmSynth();
    GmSynth(const GmSynth&) = delete;
    GmSynth& operator=(const GmSynth&) = delete;

    fluid_synth_t* synth() { return synth_; }
    double sampleRate() const { return sampleRate_; }

    // Blocking; called once, from any thread, while render() only waits for it. Loads
    // the soundfonts in order, each over the ones before (see findSoundFonts), and
    // selects the standard kit on the drum channel. Only the samples in use take
    // memory: the standard kit's, those of a kit prepared, and those of the kit and
    // instruments selected by program changes.
    //
    // A program change to a kit not prepared reads its samples on the rendering
    // thread, a stall of some ms; prepareKit reads them beforehand.
    bool loadSoundFonts(const std::vector<std::string>& paths);
    bool loaded() const { return state_.load(std::memory_order_acquire) == State::Loaded; }

    // Reads a drum kit's samples and keeps them, so that selecting it later costs
    // nothing. Not while render() runs.
    void prepareKit(int program);

    // Applies a short message at once, a drum note on the lane with the given delay.
    // Only on the thread that renders.
    void apply(std::uint32_t message, int lane = 0);

    // Queues a message without blocking. One producer thread at a time.
    // False when the queue is full and the message is dropped.
    bool post(std::uint32_t message, double stampMs);
    // Messages posted and not yet rendered; any thread.
    bool pending() const;

    // Audio thread (or a test): the next frame rendered is heard at nowMs on the map.
    // Called when the stream (re)starts.
    void anchor(double nowMs);
    // Audio thread: the clock read as `frames` frames from the current one are asked
    // for. Follows the drift of the stream's clock, slowly, keeping every message sent
    // on time on its frame.
    void clockReading(double nowMs, int frames);
    // How far the map has moved from its anchor; for tests.
    double correctionMs() const { return correctionMs_; }
    // The frame a message stamped stampMs plays on.
    std::int64_t frameOf(double stampMs) const;
    std::int64_t position() const { return position_; }

    // Renders frames of stereo audio (non-interleaved), applying the queued messages
    // due in them. Silent, holding the queue, until the soundfonts are loaded.
    void render(int frames, float* left, float* right);

    // True once nothing was queued and no voice sounded for kIdleAfterMs of rendering.
    bool idle() const { return silentFrames_ >= idleFrames_; }

private:
    enum class State { Loading, Loaded, Failed };
    struct Event {
        double stampMs;
        std::uint32_t message;
    };
    static constexpr std::size_t kQueueSize = 4096;  // a power of two
    static constexpr int kKeys = 128;

    GmSynth() = default;
    void selectDrumKit(int program);
    void learnKits();
    // Whether the message may make a voice heard in the chorus.
    bool sendsToChorus(int status, int data1, int data2) const;
    void noteOnDrum(int key, int velocity, int lane);
    void retireSilentLanes();
    // Applies the messages due in the block at rendered_ and renders up to maxBlocks
    // blocks from it in one go, as far as the next message's block; returns how many.
    int renderBlocks(int maxBlocks, float* left, float* right);

    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    double sampleRate_ = 44100;
    double framesPerMs_ = 44.1;
    std::atomic<State> state_{State::Loading};

    // Single-producer single-consumer ring: the producer owns tail_, the renderer head_.
    std::array<Event, kQueueSize> queue_{};
    std::atomic<std::size_t> head_{0};
    std::atomic<std::size_t> tail_{0};

    // The map from the clock to frames: a stamp plus the latency is heard at the
    // frame the stream reached at anchorMs_ plus the frames since, plus a correction
    // that follows the drift of the stream's clock, learned per second of frames.
    double anchorMs_ = 0;
    std::int64_t anchorFrame_ = 0;
    double correctionMs_ = 0;
    double targetMs_ = 0;  // where the correction is going, set once a second
    double windowMargin_ = 0;
    std::int64_t windowEnd_ = 0;

    // Blocks rendered in one call to FluidSynth at most: each call costs a pass over
    // its effects and their thread barriers, so a period goes in as few as its
    // messages allow.
    static constexpr int kMaxBlocks = 8;

    std::int64_t position_ = 0;  // frames handed out
    std::int64_t rendered_ = 0;  // frames rendered: position_, or the end of blockLeft_
    // A block rendered for the frames a callback asked for beyond its whole blocks,
    // and how much of it is handed out.
    std::array<float, kBlock> blockLeft_{}, blockRight_{};
    int blockUsed_ = kBlock;
    // Each lane's audio group and the tail of its previous rendering, for its delay.
    std::array<std::array<float, kMaxBlocks * kBlock>, 2 * kLanes> groups_{};
    std::array<std::array<float, kBlock>, 2 * kLanes> tails_{};
    // Lanes rendered, one bit each: those a note was struck on and that may still
    // sound, and the undelayed lane, which also carries the effects and the melodic
    // channels. A lane no voice plays on any more hands out its tail once, then its
    // audio group is left out of the rendering.
    std::uint32_t liveLanes_ = 1;
    std::uint32_t tailLanes_ = 0;   // lanes whose tail still holds sound
    std::uint32_t quietLanes_ = 0;  // live lanes that rendered a silent block
    std::vector<fluid_voice_t*> voices_;  // room for every voice, for retireSilentLanes
    // Per lane, the keys struck on it since it was last found without a voice: a note
    // cuts off only those, since each note-off FluidSynth takes reads every voice.
    std::array<std::bitset<kKeys>, kLanes> struck_{};

    // The drum kits by program, each from the first soundfont that has it, and per
    // key the keys its note cuts off (the same key, and the others of its exclusive
    // class): a lane's note ends them on the other lanes, as one drum channel would.
    struct Kit {
        int program = 0;
        int sfontId = -1;
        bool pinned = false;
        std::array<std::vector<std::uint8_t>, kKeys> cuts;
        std::bitset<kKeys> chorus;  // keys whose sound goes to the chorus too
    };
    std::vector<Kit> kits_;
    const Kit* kit_ = nullptr;

    bool chorusOn_ = false;  // once on, it stays on
    float envelope_ = 0;  // the limiter's
    float release_ = 0.999f;
    std::int64_t silentFrames_ = 0;
    std::int64_t idleFrames_ = 44100;
};

}  // namespace platform::midi
