#include "platform/midi/GmSynth.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

namespace platform::midi {
namespace {

const char* const kSoundFontPaths[] = {
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
};

// The audio thread is woken in bursts, so the clock reading at each block jitters by a
// few ms around the true pace of the samples; following it over this span keeps the
// map steady while still tracking drift between the two clocks.
constexpr double kSmoothingMs = 75.0;
// A reading this far from the map (a stall, an underrun, the first block) resets it.
constexpr double kResyncMs = 50.0;

bool isFile(const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string findGmSoundFont() {
    for (const char* path : kSoundFontPaths) {
        if (isFile(path)) return path;
    }
    return {};
}

std::unique_ptr<GmSynth> GmSynth::create() {
    std::unique_ptr<GmSynth> gm(new GmSynth());
    gm->settings_ = new_fluid_settings();
    if (gm->settings_ == nullptr) return nullptr;
    // Only the presets selected on a channel have their samples read into memory.
    fluid_settings_setint(gm->settings_, "synth.dynamic-sample-loading", 1);
    gm->synth_ = new_fluid_synth(gm->settings_);
    if (gm->synth_ == nullptr) return nullptr;
    fluid_settings_getnum(gm->settings_, "synth.sample-rate", &gm->sampleRate_);
    return gm;
}

GmSynth::~GmSynth() {
    if (synth_ != nullptr) delete_fluid_synth(synth_);
    if (settings_ != nullptr) delete_fluid_settings(settings_);
}

bool GmSynth::loadSoundFont(const std::string& path) {
    // No preset reset: that would select a piano on every melodic channel and load it.
    int id = fluid_synth_sfload(synth_, path.c_str(), 0);
    if (id == FLUID_FAILED) {
        state_.store(State::Failed, std::memory_order_release);
        return false;
    }
    sfontId_ = id;
    // Read every drum kit's samples now, off the audio thread: a kit chosen later by a
    // program change then starts at once instead of stalling the audio to read them.
    // The kits share most samples, so this costs little beside the whole soundfont.
    fluid_sfont_t* sfont = fluid_synth_get_sfont_by_id(synth_, id);
    fluid_sfont_iteration_start(sfont);
    while (fluid_preset_t* preset = fluid_sfont_iteration_next(sfont)) {
        if (fluid_preset_get_banknum(preset) == kDrumBank) {
            fluid_synth_pin_preset(synth_, id, kDrumBank, fluid_preset_get_num(preset));
        }
    }
    selectDrumKit(0);
    state_.store(State::Loaded, std::memory_order_release);
    return true;
}

void GmSynth::selectDrumKit(int program) {
    if (sfontId_ < 0) return;
    fluid_sfont_t* sfont = fluid_synth_get_sfont_by_id(synth_, sfontId_);
    if (sfont == nullptr) return;
    // GS kit numbers; a number the soundfont has no kit for gets the standard kit.
    int kit = fluid_sfont_get_preset(sfont, kDrumBank, program) != nullptr ? program : 0;
    fluid_synth_program_select(synth_, kDrumChannel, sfontId_, kDrumBank, kit);
}

void GmSynth::apply(std::uint32_t message) {
    const int status = message & 0xFF;
    const int data1 = (message >> 8) & 0x7F;
    const int data2 = (message >> 16) & 0x7F;
    const int channel = status & 0x0F;
    switch (status & 0xF0) {
    case 0x80:
        fluid_synth_noteoff(synth_, channel, data1);
        break;
    case 0x90:
        // Velocity 0 is a note-off; FluidSynth takes it so.
        fluid_synth_noteon(synth_, channel, data1, data2);
        break;
    case 0xA0:
        fluid_synth_key_pressure(synth_, channel, data1, data2);
        break;
    case 0xB0:
        fluid_synth_cc(synth_, channel, data1, data2);
        break;
    case 0xC0:
        if (channel == kDrumChannel) {
            selectDrumKit(data1);
        } else {
            fluid_synth_program_change(synth_, channel, data1);
        }
        break;
    case 0xD0:
        fluid_synth_channel_pressure(synth_, channel, data1);
        break;
    case 0xE0:
        fluid_synth_pitch_bend(synth_, channel, data1 | (data2 << 7));
        break;
    default:
        // Data bytes without a status, and system messages: nothing to play.
        break;
    }
}

bool GmSynth::post(std::uint32_t message, double stampMs) {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) == kQueueSize) return false;
    queue_[tail % kQueueSize] = Event{stampMs, message};
    tail_.store(tail + 1, std::memory_order_release);
    return true;
}

void GmSynth::advanceBlockStart(double nowMs) {
    if (!haveBlockStart_ || std::abs(nowMs - nextBlockStartMs_) > kResyncMs) {
        nextBlockStartMs_ = nowMs;
        haveBlockStart_ = true;
    }
}

void GmSynth::write(int frames, float* left, float* right, int offset) {
    if (frames > 0) fluid_synth_write_float(synth_, frames, left, offset, 1, right, offset, 1);
}

void GmSynth::render(int frames, float* left, float* right, double nowMs) {
    if (frames <= 0) return;
    const double msPerFrame = 1000.0 / sampleRate_;
    const double blockMs = frames * msPerFrame;

    advanceBlockStart(nowMs);
    const double blockStartMs = nextBlockStartMs_;
    const double weight = std::min(1.0, blockMs / kSmoothingMs);
    nextBlockStartMs_ = blockStartMs + blockMs + (nowMs - blockStartMs) * weight;

    const State state = state_.load(std::memory_order_acquire);
    if (state != State::Loaded) {
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
        if (state == State::Failed) {
            // Nothing will ever play them; keep the queue from filling up.
            head_.store(tail_.load(std::memory_order_acquire), std::memory_order_release);
        }
        return;
    }

    int done = 0;
    std::size_t head = head_.load(std::memory_order_relaxed);
    const std::size_t tail = tail_.load(std::memory_order_acquire);
    // Messages are taken in the order sent; one stamped earlier than the one before
    // it plays with it.
    while (head != tail) {
        const Event& event = queue_[head % kQueueSize];
        const double dueMs = event.stampMs + kLatencyMs;
        const double at = (dueMs - blockStartMs) / msPerFrame;
        if (at >= frames) break;
        const int offset = std::max(done, static_cast<int>(std::floor(std::max(at, 0.0))));
        write(offset - done, left, right, done);
        done = offset;
        const bool noteOn = (event.message & 0xF0) == 0x90 && ((event.message >> 16) & 0x7F) != 0;
        const double startMs = blockStartMs + done * msPerFrame;
        if (!(noteOn && startMs - dueMs > kStaleNoteMs)) apply(event.message);
        ++head;
        head_.store(head, std::memory_order_release);
    }
    write(frames - done, left, right, done);
}

}  // namespace platform::midi
