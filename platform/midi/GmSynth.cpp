#include "platform/midi/GmSynth.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <malloc.h>

namespace platform::midi {
namespace {

// Melodic MIDI channel c plays on synth channel 16 * (c + 1) (skipping the drum
// channel), which lies in audio group 0 with the undelayed lane; the synth's channels
// 0 to 15 are the drum lanes, lane k in audio group k.
constexpr int kSynthChannels = 256;

// The map from the clock to frames holds still while every callback leaves a message
// sent at that moment this much time before its frame is rendered, and up to
// kSpareMarginMs more. Outside that band (the two clocks drift apart, or the sound
// server buffers more or less) it moves by at most kSlewMs a second: 500 ppm, more than
// a sound card drifts and twice what a timer-driven sink was seen to run off, which
// changes a 100 ms interval between two notes by 0.05 ms.
constexpr double kMinMarginMs = 4.0;
constexpr double kSpareMarginMs = 6.0;
constexpr double kSlewMs = 0.5;

int synthChannel(int channel) {
    return 16 * ((channel < GmSynth::kDrumChannel ? channel : channel - 1) + 1);
}

}  // namespace

std::unique_ptr<GmSynth> GmSynth::create(double sampleRate) {
    std::unique_ptr<GmSynth> gm(new GmSynth());
    gm->settings_ = new_fluid_settings();
    if (gm->settings_ == nullptr) return nullptr;
    // Only the presets selected on a channel have their samples read into memory.
    fluid_settings_setint(gm->settings_, "synth.dynamic-sample-loading", 1);
    // One thread renders and applies messages; the loader only works before it starts.
    fluid_settings_setint(gm->settings_, "synth.threadsafe-api", 0);
    fluid_settings_setint(gm->settings_, "synth.midi-channels", kSynthChannels);
    fluid_settings_setint(gm->settings_, "synth.audio-groups", kLanes);
    fluid_settings_setint(gm->settings_, "synth.audio-channels", kLanes);
    fluid_settings_setnum(gm->settings_, "synth.sample-rate", sampleRate);
    fluid_settings_setnum(gm->settings_, "synth.gain", kGain);
    // The chorus costs a sixth of the rendering, and no drum sends to it but a few of
    // the SFX kit's: it is switched on before the first note that may be heard in it.
    fluid_settings_setint(gm->settings_, "synth.chorus.active", 0);
    gm->synth_ = new_fluid_synth(gm->settings_);
    if (gm->synth_ == nullptr) return nullptr;
    fluid_settings_getnum(gm->settings_, "synth.sample-rate", &gm->sampleRate_);
    gm->framesPerMs_ = gm->sampleRate_ / 1000.0;
    gm->idleFrames_ = static_cast<std::int64_t>(kIdleAfterMs * gm->framesPerMs_);
    gm->release_ = static_cast<float>(std::exp(-1.0 / (kReleaseMs * gm->framesPerMs_)));
    for (int lane = 0; lane < kLanes; ++lane) fluid_synth_set_channel_type(gm->synth_, lane, CHANNEL_TYPE_DRUM);
    gm->voices_.resize(static_cast<std::size_t>(fluid_synth_get_polyphony(gm->synth_)) + 1);
    return gm;
}

GmSynth::~GmSynth() {
    if (synth_ != nullptr) delete_fluid_synth(synth_);
    if (settings_ != nullptr) delete_fluid_settings(settings_);
}

bool GmSynth::loadSoundFonts(const std::vector<std::string>& paths) {
    std::vector<int> ids;
    for (const std::string& path : paths) {
        // No preset reset: that would select a piano on every melodic channel and load it.
        const int id = fluid_synth_sfload(synth_, path.c_str(), 0);
        if (id != FLUID_FAILED) ids.push_back(id);
    }
    if (ids.empty()) {
        state_.store(State::Failed, std::memory_order_release);
        return false;
    }
    // Every drum kit, from the soundfont on top that has it.
    for (int program = 0; program < kKeys; ++program) {
        for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
            fluid_sfont_t* sfont = fluid_synth_get_sfont_by_id(synth_, *id);
            if (sfont != nullptr && fluid_sfont_get_preset(sfont, kDrumBank, program) != nullptr) {
                Kit kit;
                kit.program = program;
                kit.sfontId = *id;
                kits_.push_back(std::move(kit));
                break;
            }
        }
    }
    learnKits();
    prepareKit(0);
    selectDrumKit(0);
    // Learning read every kit's samples and let them go again.
    malloc_trim(0);
    state_.store(State::Loaded, std::memory_order_release);
    return true;
}

void GmSynth::learnKits() {
    // Strike every key of every kit on one lane and read its voices' classes and
    // chorus sends.
    std::array<fluid_voice_t*, 64> voices{};
    std::array<float, kBlock> scratch{};
    for (Kit& kit : kits_) {
        fluid_synth_program_select(synth_, 0, kit.sfontId, kDrumBank, kit.program);
        std::array<int, kKeys> classOf{};
        for (int key = 0; key < kKeys; ++key) {
            fluid_synth_noteon(synth_, 0, key, 127);
            voices.fill(nullptr);
            fluid_synth_get_voicelist(synth_, voices.data(), static_cast<int>(voices.size()), -1);
            for (fluid_voice_t* v : voices) {
                if (v == nullptr) break;
                const int c = static_cast<int>(fluid_voice_gen_get(v, GEN_EXCLUSIVECLASS));
                if (c != 0) classOf[key] = c;
                if (fluid_voice_gen_get(v, GEN_CHORUSSEND) > 0) kit.chorus.set(key);
            }
            fluid_synth_all_sounds_off(synth_, 0);
            fluid_synth_write_float(synth_, kBlock, scratch.data(), 0, 1, scratch.data(), 0, 1);
        }
        for (int key = 0; key < kKeys; ++key) {
            kit.cuts[key].push_back(static_cast<std::uint8_t>(key));
            if (classOf[key] == 0) continue;
            for (int other = 0; other < kKeys; ++other) {
                if (other != key && classOf[other] == classOf[key]) {
                    kit.cuts[key].push_back(static_cast<std::uint8_t>(other));
                }
            }
        }
    }
}

void GmSynth::prepareKit(int program) {
    for (Kit& kit : kits_) {
        if (kit.program == program && !kit.pinned) {
            fluid_synth_pin_preset(synth_, kit.sfontId, kDrumBank, kit.program);
            kit.pinned = true;
        }
    }
}

void GmSynth::selectDrumKit(int program) {
    // GS kit numbers; a number no soundfont has a kit for gets the standard kit.
    const Kit* chosen = nullptr;
    for (const Kit& kit : kits_) {
        if (kit.program == program) chosen = &kit;
        if (kit.program == 0 && chosen == nullptr) chosen = &kit;
    }
    if (chosen == nullptr) return;
    kit_ = chosen;
    for (int lane = 0; lane < kLanes; ++lane) {
        fluid_synth_program_select(synth_, lane, kit_->sfontId, kDrumBank, kit_->program);
    }
}

void GmSynth::noteOnDrum(int key, int velocity, int lane) {
    if (velocity != 0 && kit_ != nullptr) {
        for (int other = 0; other < kLanes; ++other) {
            if (other == lane || (liveLanes_ >> other & 1) == 0) continue;
            for (std::uint8_t cut : kit_->cuts[key]) {
                if (struck_[other].test(cut)) fluid_synth_noteoff(synth_, other, cut);
            }
        }
    }
    // Velocity 0 is a note-off; FluidSynth takes it so.
    fluid_synth_noteon(synth_, lane, key, velocity);
    if (velocity != 0) {
        liveLanes_ |= 1u << lane;
        struck_[lane].set(static_cast<std::size_t>(key));
    }
}

bool GmSynth::sendsToChorus(int status, int data1, int data2) const {
    switch (status & 0xF0) {
    case 0x90:
        // A melodic instrument may, and so may a drum whose kit says so.
        if (data2 == 0) return false;
        if ((status & 0x0F) != kDrumChannel) return true;
        return kit_ == nullptr || kit_->chorus.test(static_cast<std::size_t>(data1));
    case 0xB0:
        // The chorus depth, and the parameter selects through which any send can be set.
        return (data1 == 93 && data2 > 0) || data1 == 98 || data1 == 99;
    default:
        return false;
    }
}

void GmSynth::retireSilentLanes() {
    // Reading every voice touches memory the cache has long dropped; only once a lane
    // has rendered a silent block is it worth asking whether any voice still plays on it.
    if (quietLanes_ == 0) return;
    quietLanes_ = 0;
    // A voice plays from its note-on until its last sample is rendered, release included.
    std::uint32_t sounding = 0;
    const int n = static_cast<int>(voices_.size()) - 1;
    voices_[0] = nullptr;
    fluid_synth_get_voicelist(synth_, voices_.data(), n, -1);
    for (int i = 0; i < n && voices_[i] != nullptr; ++i) {
        const int channel = fluid_voice_get_channel(voices_[i]);
        if (channel >= 0 && channel < kLanes) sounding |= 1u << channel;
    }
    liveLanes_ &= sounding | 1;  // the undelayed lane is always rendered
    for (int lane = 0; lane < kLanes; ++lane) {
        if ((sounding >> lane & 1) == 0) struck_[lane].reset();
    }
}

void GmSynth::apply(std::uint32_t message, int lane) {
    const int status = message & 0xFF;
    const int data1 = (message >> 8) & 0x7F;
    const int data2 = (message >> 16) & 0x7F;
    const int channel = status & 0x0F;
    const bool drum = channel == kDrumChannel;
    if (!chorusOn_ && sendsToChorus(status, data1, data2)) {
        fluid_synth_chorus_on(synth_, -1, 1);
        chorusOn_ = true;
    }
    if (drum && (status & 0xF0) == 0x90) {
        noteOnDrum(data1, data2, lane);
        return;
    }
    if (drum && (status & 0xF0) == 0xC0) {
        selectDrumKit(data1);
        return;
    }
    // Every other drum message holds for the whole drum channel: every lane.
    const int first = drum ? 0 : synthChannel(channel);
    const int last = drum ? kLanes - 1 : first;
    for (int c = first; c <= last; ++c) {
        switch (status & 0xF0) {
        case 0x80:
            fluid_synth_noteoff(synth_, c, data1);
            break;
        case 0x90:
            fluid_synth_noteon(synth_, c, data1, data2);
            break;
        case 0xA0:
            fluid_synth_key_pressure(synth_, c, data1, data2);
            break;
        case 0xB0:
            fluid_synth_cc(synth_, c, data1, data2);
            break;
        case 0xC0:
            fluid_synth_program_change(synth_, c, data1);
            break;
        case 0xD0:
            fluid_synth_channel_pressure(synth_, c, data1);
            break;
        case 0xE0:
            fluid_synth_pitch_bend(synth_, c, data1 | (data2 << 7));
            break;
        default:
            // Data bytes without a status, and system messages: nothing to play.
            return;
        }
    }
}

bool GmSynth::post(std::uint32_t message, double stampMs) {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) == kQueueSize) return false;
    queue_[tail % kQueueSize] = Event{stampMs, message};
    tail_.store(tail + 1, std::memory_order_seq_cst);
    return true;
}

bool GmSynth::pending() const {
    return head_.load(std::memory_order_seq_cst) != tail_.load(std::memory_order_seq_cst);
}

void GmSynth::anchor(double nowMs) {
    anchorMs_ = nowMs;
    anchorFrame_ = position_;
    correctionMs_ = 0;
    targetMs_ = 0;
    windowMargin_ = std::numeric_limits<double>::infinity();
    windowEnd_ = position_ + static_cast<std::int64_t>(1000 * framesPerMs_);
}

void GmSynth::clockReading(double nowMs, int frames) {
    // A message sent now is on time if its frame is not yet rendered when this
    // callback has rendered its frames.
    const double margin = (frameOf(nowMs) - position_ - frames) / framesPerMs_;
    windowMargin_ = std::min(windowMargin_, margin);
    // Towards the target a little with every frame, never in a step.
    const double step = kSlewMs * frames / (1000 * framesPerMs_);
    correctionMs_ += std::clamp(targetMs_ - correctionMs_, -step, step);
    if (position_ < windowEnd_) return;
    if (windowMargin_ < kMinMarginMs) {
        targetMs_ = correctionMs_ + std::min(kSlewMs, kMinMarginMs - windowMargin_);
    } else if (windowMargin_ > kMinMarginMs + kSpareMarginMs) {
        targetMs_ = correctionMs_ - std::min(kSlewMs, windowMargin_ - kMinMarginMs - kSpareMarginMs);
    } else {
        targetMs_ = correctionMs_;
    }
    windowMargin_ = std::numeric_limits<double>::infinity();
    windowEnd_ = position_ + static_cast<std::int64_t>(1000 * framesPerMs_);
}

std::int64_t GmSynth::frameOf(double stampMs) const {
    const double at = (stampMs + kLatencyMs + correctionMs_ - anchorMs_) * framesPerMs_;
    return anchorFrame_ + static_cast<std::int64_t>(std::llround(at));
}

int GmSynth::renderBlocks(int maxBlocks, float* left, float* right) {
    const std::int64_t first = rendered_;
    const std::int64_t blockEnd = first + kBlock;
    const std::int64_t staleFrames = static_cast<std::int64_t>(kStaleNoteMs * framesPerMs_);
    std::size_t head = head_.load(std::memory_order_relaxed);
    const std::size_t tail = tail_.load(std::memory_order_acquire);
    // Messages are taken in the order sent; one stamped earlier than the one before it
    // plays with it. A note is placed on the nearest lane, every kLaneStep frames.
    int blocks = maxBlocks;
    while (head != tail) {
        const Event& event = queue_[head % kQueueSize];
        const std::int64_t due = frameOf(event.stampMs);
        const std::int64_t placed = (due + kLaneStep / 2) / kLaneStep * kLaneStep;
        if (placed >= blockEnd) {
            // FluidSynth takes a message only between blocks: the rendering stops
            // before the next message's block.
            blocks = static_cast<int>(std::min<std::int64_t>(blocks, (placed - first) / kBlock));
            break;
        }
        const bool noteOn = (event.message & 0xF0) == 0x90 && ((event.message >> 16) & 0x7F) != 0;
        if (!(noteOn && first - due > staleFrames)) {
            const int lane = placed > first ? static_cast<int>((placed - first) / kLaneStep) : 0;
            apply(event.message, lane);
        }
        ++head;
        head_.store(head, std::memory_order_release);
    }
    const int frames = blocks * kBlock;

    // The undelayed group, with reverb and chorus, goes straight to the output.
    // Audio groups of silent lanes are left out: FluidSynth mixes nothing into them.
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
    std::array<float*, 2 * kLanes> out{left, right};
    for (int lane = 1; lane < kLanes; ++lane) {
        if ((liveLanes_ >> lane & 1) == 0) continue;
        for (int side = 0; side < 2; ++side) {
            std::fill_n(groups_[2 * lane + side].begin(), frames, 0.0f);
            out[2 * lane + side] = groups_[2 * lane + side].data();
        }
    }
    float* fx[2] = {left, right};
    fluid_synth_process(synth_, frames, 2, fx, 2 * kLanes, out.data());

    for (int lane = 1; lane < kLanes; ++lane) {
        const bool live = (liveLanes_ >> lane & 1) != 0;
        if (!live && (tailLanes_ >> lane & 1) == 0) continue;
        const int delay = lane * kLaneStep;
        unsigned quiet = 0;
        for (int side = 0; side < 2; ++side) {
            auto& tail = tails_[2 * lane + side];
            float* dst = side == 0 ? left : right;
            for (int i = 0; i < delay; ++i) dst[i] += tail[kBlock - delay + i];
            if (live) {
                const float* now = groups_[2 * lane + side].data();
                for (int i = delay; i < frames; ++i) dst[i] += now[i - delay];
                std::copy(now + frames - kBlock, now + frames, tail.begin());
                if (std::all_of(now, now + frames, [](float v) { return v == 0.0f; })) quiet |= 1u << side;
            } else {
                tail.fill(0.0f);
            }
        }
        if (quiet == 3) quietLanes_ |= 1u << lane;
        // A lane's tail is sound while it is live, and once more after.
        if (live) {
            tailLanes_ |= 1u << lane;
        } else {
            tailLanes_ &= ~(1u << lane);
        }
    }
    // The envelope is never below the sample, so the sample times the gain never
    // exceeds the ceiling.
    for (int i = 0; i < frames; ++i) {
        const float level = std::max(std::fabs(left[i]), std::fabs(right[i]));
        envelope_ = std::max(level, envelope_ * release_);
        if (envelope_ > kCeiling) {
            const float gain = kCeiling / envelope_;
            left[i] *= gain;
            right[i] *= gain;
        }
    }
    rendered_ += frames;
    return blocks;
}

void GmSynth::render(int frames, float* left, float* right) {
    if (frames <= 0) return;
    const State state = state_.load(std::memory_order_acquire);
    if (state != State::Loaded) {
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
        if (state == State::Failed) {
            // Nothing will ever play them; keep the queue from filling up.
            head_.store(tail_.load(std::memory_order_acquire), std::memory_order_release);
        }
        position_ += frames;
        rendered_ += frames;
        silentFrames_ = pending() ? 0 : silentFrames_ + frames;
        return;
    }
    retireSilentLanes();
    int done = 0;
    while (done < frames) {
        int n = 0;
        if (blockUsed_ < kBlock) {
            // What is left of the block rendered last time.
            n = std::min(frames - done, kBlock - blockUsed_);
            std::memcpy(left + done, blockLeft_.data() + blockUsed_, n * sizeof(float));
            std::memcpy(right + done, blockRight_.data() + blockUsed_, n * sizeof(float));
            blockUsed_ += n;
        } else if (frames - done >= kBlock) {
            const int blocks = std::min((frames - done) / kBlock, kMaxBlocks);
            n = kBlock * renderBlocks(blocks, left + done, right + done);
        } else {
            renderBlocks(1, blockLeft_.data(), blockRight_.data());
            blockUsed_ = 0;
            continue;
        }
        done += n;
        position_ += n;
    }
    const bool quiet = !pending() && fluid_synth_get_active_voice_count(synth_) == 0;
    silentFrames_ = quiet ? silentFrames_ + frames : 0;
}

}  // namespace platform::midi
