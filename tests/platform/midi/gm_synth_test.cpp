#include "platform/midi/GmSynth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/midi/SoundFonts.h"

namespace platform::midi {
namespace {

constexpr std::uint32_t noteOn(int note, int velocity = 127) { return 0x99 | (note << 8) | (velocity << 16); }
constexpr std::uint32_t drumKit(int kit) { return 0xC9 | (kit << 8); }

constexpr float kHeard = 1e-3f;  // a sample this loud is sound, not the synth's floor

struct Audio {
    std::vector<float> left, right;

    // Index of the first audible frame from `from` on, or -1 for silence.
    long firstHeard(std::size_t from = 0) const {
        for (std::size_t i = from; i < left.size(); ++i) {
            if (std::fabs(left[i]) > kHeard || std::fabs(right[i]) > kHeard) return static_cast<long>(i);
        }
        return -1;
    }
    // Frames where the sound rises through `level` after a quiet spell of `quiet` frames.
    std::vector<long> onsets(float level, long quiet) const {
        std::vector<long> found;
        long below = quiet;
        for (std::size_t i = 0; i < left.size(); ++i) {
            if (std::max(std::fabs(left[i]), std::fabs(right[i])) >= level) {
                if (below >= quiet) found.push_back(static_cast<long>(i));
                below = 0;
            } else {
                ++below;
            }
        }
        return found;
    }
    float peak() const {
        float p = 0;
        for (std::size_t i = 0; i < left.size(); ++i) p = std::max({p, std::fabs(left[i]), std::fabs(right[i])});
        return p;
    }
};

class GmSynthTest : public ::testing::Test {
protected:
    void SetUp() override {
        soundFonts = findSoundFonts();
        if (soundFonts.empty()) {
            GTEST_SKIP() << "no GM soundfont installed";
        }
        gm = fresh(false);
    }

    std::unique_ptr<GmSynth> fresh(bool load = true) {
        auto synth = GmSynth::create();
        EXPECT_NE(synth, nullptr);
        if (load) {
            EXPECT_TRUE(synth->loadSoundFonts(soundFonts));
        }
        // Frame 0 is heard at 0 ms.
        synth->anchor(0);
        return synth;
    }

    void load() { ASSERT_TRUE(gm->loadSoundFonts(soundFonts)); }

    double msPerFrame() const { return 1000.0 / gm->sampleRate(); }

    // Renders in blocks of `block` frames, as a stream's callbacks would ask for them.
    static void renderFrames(GmSynth& synth, Audio& audio, std::size_t frames, int block = 441) {
        while (frames > 0) {
            const std::size_t n = std::min<std::size_t>(frames, block);
            const std::size_t start = audio.left.size();
            audio.left.resize(start + n);
            audio.right.resize(start + n);
            synth.render(static_cast<int>(n), audio.left.data() + start, audio.right.data() + start);
            frames -= n;
        }
    }
    void renderUntil(double ms, int block = 441) {
        const auto frames = static_cast<std::size_t>(ms / msPerFrame());
        if (frames > audio.left.size()) renderFrames(*gm, audio, frames - audio.left.size(), block);
    }

    // Frames from a note's start to its first audible sample, on a fresh synth.
    long leadIn(int kit, int note) {
        auto synth = fresh();
        synth->apply(drumKit(kit));
        synth->apply(noteOn(note));
        Audio a;
        renderFrames(*synth, a, 4410);
        const long frame = a.firstHeard();
        EXPECT_GE(frame, 0) << "note " << note << " is silent";
        return frame;
    }

    std::vector<std::string> soundFonts;
    std::unique_ptr<GmSynth> gm;
    Audio audio;
};

// FluidSynth starts notes only on its 64-frame blocks; the lanes put every note on
// its own frame (to the nearest lane, 2 frames at most), wherever it falls in a block,
// however the callbacks cut the stream.
TEST_F(GmSynthTest, NotesLandOnTheirFrame) {
    const long lead = leadIn(0, 37);
    for (int block : {441, 64, 100}) {
        for (int offset : {0, 1, 2, 3, 6, 17, 31, 32, 45, 61, 62, 63}) {
            SCOPED_TRACE(testing::Message() << "block " << block << " offset " << offset);
            gm = fresh();
            audio = {};
            const std::int64_t due = 64 * 40 + offset;  // 58 ms in
            const double stamp = due * msPerFrame() - GmSynth::kLatencyMs;
            ASSERT_EQ(gm->frameOf(stamp), due);
            ASSERT_TRUE(gm->post(noteOn(37), stamp));
            renderUntil(300, block);
            const long onset = audio.firstHeard() - lead;
            EXPECT_LE(std::abs(onset - due), GmSynth::kLaneStep / 2);
        }
    }
}

// Notes every 64 ms stamped on the grid keep exact intervals, although the clock is
// read at each callback with the jitter and bursts a busy machine gives.
TEST_F(GmSynthTest, JitteryCallbacksLeaveNotesOnTheGrid) {
    load();
    const int period = 448;
    double next = 100;
    unsigned seed = 1;
    for (int cb = 0; cb < 300; ++cb) {
        const double ideal = cb * period * msPerFrame();
        seed = seed * 1103515245u + 12345u;
        const double late = (seed >> 16) % 6000 / 1000.0 + (cb % 7 == 0 ? 8 : 0);  // 0 to 14 ms
        gm->clockReading(ideal + late, period);
        while (next < ideal + late + 5) {
            gm->post(noteOn(75), next);
            next += 64;
        }
        renderFrames(*gm, audio, period, period);
    }
    // Claves: short, so each hit is quiet before the next.
    const std::vector<long> onsets = audio.onsets(0.05f, static_cast<long>(20 / msPerFrame()));
    ASSERT_GE(onsets.size(), 40u);
    const double framesApart = 64 / msPerFrame();
    for (std::size_t i = 1; i < onsets.size(); ++i) {
        EXPECT_NEAR(onsets[i] - onsets[i - 1], framesApart, GmSynth::kLaneStep) << "onset " << i;
    }
}

// The stream's clock runs apart from the monotonic one, or the callbacks come ever
// earlier as the sound server takes more: the map follows slowly, so that a message
// sent at any moment is still placed on a frame not yet rendered.
TEST_F(GmSynthTest, DriftOfTheStreamClockIsFollowedSlowly) {
    load();
    const int period = 448;
    for (double ppm : {0.0, -300.0, 150.0, -450.0}) {
        SCOPED_TRACE(ppm);
        gm = fresh();
        unsigned seed = 7;
        double lastCorrection = 0;
        std::int64_t nextSecond = 44100;
        for (int cb = 0; cb < 60 * 44100 / period; ++cb) {
            const double streamMs = cb * period * msPerFrame();
            seed = seed * 1103515245u + 12345u;
            const double clockMs = streamMs * (1 + ppm * 1e-6) + (seed >> 16) % 4000 / 1000.0;
            gm->clockReading(clockMs, period);
            // A message sent at the callback's moment lands after what it renders.
            ASSERT_GE(gm->frameOf(clockMs), gm->position() + period) << "at " << streamMs << " ms";
            Audio scratch;
            renderFrames(*gm, scratch, period, period);
            if (gm->position() >= nextSecond) {
                EXPECT_LE(std::abs(gm->correctionMs() - lastCorrection), 0.5 + 1e-9);
                lastCorrection = gm->correctionMs();
                nextSecond += 44100;
            }
        }
    }
}

TEST_F(GmSynthTest, ProgramChangeOnChannel10SelectsTheKitOnEveryLane) {
    load();
    struct Case {
        int program;
        int kit;
    };
    // 56, the SFX kit, comes from the GS soundfont; a number no soundfont has a kit
    // for gets the standard kit.
    const Case cases[] = {{8, 8}, {25, 25}, {56, 56}, {126, 0}, {16, 16}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        gm->apply(drumKit(c.program));
        for (int lane : {0, 7, GmSynth::kLanes - 1}) {
            fluid_preset_t* preset = fluid_synth_get_channel_preset(gm->synth(), lane);
            ASSERT_NE(preset, nullptr);
            EXPECT_EQ(fluid_preset_get_banknum(preset), GmSynth::kDrumBank);
            EXPECT_EQ(fluid_preset_get_num(preset), c.kit);
        }
    }
}

// The same key of the SFX kit and of the standard kit are different sounds.
TEST_F(GmSynthTest, SfxKitAnswersProgram56) {
    auto strike = [&](int kit) {
        auto synth = fresh();
        synth->apply(drumKit(kit));
        synth->apply(noteOn(60));
        Audio a;
        renderFrames(*synth, a, 22050);
        return a;
    };
    const Audio standard = strike(0), sfx = strike(56);
    ASSERT_GT(sfx.peak(), 0.05f);
    double difference = 0, energy = 0;
    for (std::size_t i = 0; i < sfx.left.size(); ++i) {
        difference += std::pow(sfx.left[i] - standard.left[i], 2);
        energy += std::pow(sfx.left[i], 2);
    }
    EXPECT_GT(difference, 0.5 * energy);
}

TEST_F(GmSynthTest, LevelsPeakNearMinus6AndNeverClip) {
    load();
    // Peak of notes struck at once, each on its lane.
    auto strike = [&](const std::vector<int>& notes, const std::vector<int>& lanes) {
        for (std::size_t i = 0; i < notes.size(); ++i) gm->apply(noteOn(notes[i]), lanes[i % lanes.size()]);
        Audio a;
        renderFrames(*gm, a, 22050);
        for (int lane = 0; lane < GmSynth::kLanes; ++lane) fluid_synth_all_sounds_off(gm->synth(), lane);
        renderFrames(*gm, a, 4410);
        return a.peak();
    };
    std::vector<std::pair<float, int>> peaks;
    for (int note = 27; note <= 87; ++note) peaks.push_back({strike({note}, {0}), note});
    std::sort(peaks.rbegin(), peaks.rend());
    const double loudestDb = 20 * std::log10(peaks[0].first);
    EXPECT_GT(loudestDb, -7.5) << "note " << peaks[0].second;
    EXPECT_LT(loudestDb, -4.5) << "note " << peaks[0].second;

    // The eight loudest, and the panel's first eight, on one lane or spread over lanes.
    std::vector<int> loudest;
    for (int i = 0; i < 8; ++i) loudest.push_back(peaks[i].second);
    const std::vector<int> panel = {35, 36, 37, 38, 39, 40, 41, 42};
    for (const std::vector<int>* notes : std::vector<const std::vector<int>*>{&loudest, &panel}) {
        for (const std::vector<int>& lanes : {std::vector<int>{0}, std::vector<int>{0, 3, 6, 9, 12, 15, 2, 5}}) {
            SCOPED_TRACE(lanes.size());
            const float peak = strike(*notes, lanes);
            EXPECT_LT(peak, 1.0f);
            EXPECT_GT(peak, 0.5f);
        }
    }
}

// A note on a delayed lane sounds whole, to its last sample, as the same note on the
// undelayed lane would a few frames later: also once its lane has fallen silent and
// been left out of the rendering, and when it is struck again after that, however the
// callbacks cut the stream. (Without the effects, which join the undelayed lane.)
TEST_F(GmSynthTest, DelayedLanesSoundWholeAcrossSilence) {
    const std::int64_t first = 64 * 40, again = 64 * 1400;  // 58 ms and 2 s in
    auto play = [&](int lane, int block) {
        auto synth = fresh();
        fluid_synth_reverb_on(synth->synth(), -1, 0);
        fluid_synth_chorus_on(synth->synth(), -1, 0);
        for (std::int64_t due : {first, again}) {
            EXPECT_TRUE(synth->post(noteOn(37), (due + lane * GmSynth::kLaneStep) * msPerFrame() - GmSynth::kLatencyMs));
        }
        Audio a;
        renderFrames(*synth, a, 64 * 2800, block);
        return a;
    };
    const Audio reference = play(0, 64);
    ASSERT_GE(reference.firstHeard(), first);
    // The side stick has died away long before it is struck again.
    ASSERT_GE(reference.firstHeard(first + 44100), again);
    for (int lane : {1, 7, 15}) {
        for (int block : {64, 441, 4096}) {
            SCOPED_TRACE(testing::Message() << "lane " << lane << " block " << block);
            const Audio heard = play(lane, block);
            const int shift = lane * GmSynth::kLaneStep;
            long differ = 0;
            for (std::size_t i = shift; i < heard.left.size(); ++i) {
                if (heard.left[i] != reference.left[i - shift] || heard.right[i] != reference.right[i - shift]) ++differ;
            }
            EXPECT_EQ(differ, 0);
        }
    }
}

// The chorus is off until something may be heard in it; a drum whose sound goes to
// it, or any drum once the chorus depth is turned up, sounds as with the chorus always on.
TEST_F(GmSynthTest, DrumsSentToTheChorusAreHeardInIt) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> messages;
    };
    const std::vector<Case> cases = {
        {"the SFX kit's laughing", {drumKit(56), noteOn(74)}},
        {"a snare after chorus depth", {0x6400B9 | (93 << 8), noteOn(38)}},
    };
    // chorus: forced on from the block the messages fall on, or off from the next one,
    // or -1 to leave it be.
    auto play = [&](const Case& c, int chorus) {
        auto synth = fresh();
        const int due = 64 * 40;
        for (std::uint32_t m : c.messages) EXPECT_TRUE(synth->post(m, due * msPerFrame() - GmSynth::kLatencyMs));
        Audio a;
        renderFrames(*synth, a, chorus == 0 ? due + 64 : due);
        if (chorus >= 0) fluid_synth_chorus_on(synth->synth(), -1, chorus);
        renderFrames(*synth, a, 44100 - a.left.size());
        return a;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Audio always = play(c, 1);
        ASSERT_NE(always.left, play(c, 0).left) << "the case does not reach the chorus";
        const Audio heard = play(c, -1);
        EXPECT_EQ(heard.left, always.left);
        EXPECT_EQ(heard.right, always.right);
    }
}

// A closed hi-hat cuts the open one off, and a key struck again cuts its last stroke,
// on whichever lanes they fall; also after another lane has fallen silent and the
// lanes were looked over for voices.
TEST_F(GmSynthTest, ExclusiveClassCutsAcrossLanes) {
    struct Case {
        int first, firstLane, then, thenLane;
    };
    const Case cases[] = {{46, 3, 42, 9}, {46, 0, 42, 9}, {46, 9, 42, 0}, {46, 3, 46, 12}, {49, 0, 49, 15}};
    auto sounding = [&](int key, int lane) {
        fluid_voice_t* voices[256] = {};
        fluid_synth_get_voicelist(gm->synth(), voices, 256, -1);
        int n = 0;
        for (fluid_voice_t* v : voices) {
            if (v != nullptr && fluid_voice_get_key(v) == key && fluid_voice_get_channel(v) == lane &&
                fluid_voice_is_on(v)) {
                ++n;
            }
        }
        return n;
    };
    for (const Case& c : cases) {
        for (bool retired : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.first << " on " << c.firstLane << ", " << c.then << " on "
                                            << c.thenLane << (retired ? ", a lane retired between" : ""));
            gm = fresh();
            Audio a;
            gm->apply(noteOn(c.first), c.firstLane);
            // A side stick has died away 1.7 s later; the cymbals and hats still ring.
            if (retired) gm->apply(noteOn(37), 6);
            renderFrames(*gm, a, retired ? 75000 : 64);
            ASSERT_GT(sounding(c.first, c.firstLane), 0);
            gm->apply(noteOn(c.then), c.thenLane);
            renderFrames(*gm, a, 64);
            EXPECT_EQ(sounding(c.first, c.firstLane), 0);
            EXPECT_GT(sounding(c.then, c.thenLane), 0);
        }
    }
}

TEST_F(GmSynthTest, MessagesWaitForTheSoundFonts) {
    gm->post(drumKit(8), -GmSynth::kLatencyMs);
    gm->post(noteOn(38), -GmSynth::kLatencyMs);
    renderUntil(100);
    EXPECT_EQ(audio.firstHeard(), -1);
    EXPECT_TRUE(gm->pending());
    load();
    const long start = static_cast<long>(audio.left.size());
    renderUntil(400);
    EXPECT_NEAR(audio.firstHeard(), start + leadIn(8, 38), 64);
    int bank = 0, program = 0, sfont = 0;
    fluid_synth_get_program(gm->synth(), GmSynth::kDrumChannel, &sfont, &bank, &program);
    EXPECT_EQ(program, 8);
}

TEST_F(GmSynthTest, StaleNotesAreDroppedButStateIsKept) {
    gm->post(drumKit(8), 0);
    gm->post(noteOn(38), 0);
    renderUntil(GmSynth::kLatencyMs + GmSynth::kStaleNoteMs + 50);
    load();
    renderUntil(600);
    EXPECT_EQ(audio.firstHeard(), -1);
    int bank = 0, program = 0, sfont = 0;
    fluid_synth_get_program(gm->synth(), 0, &sfont, &bank, &program);
    EXPECT_EQ(program, 8);
}

// Idle once a second has passed with nothing queued and every voice finished.
TEST_F(GmSynthTest, IdleAfterASecondOfSilence) {
    load();
    renderUntil(1100);
    EXPECT_TRUE(gm->idle());
    gm->post(noteOn(37), 1100);
    EXPECT_FALSE(gm->idle() && !gm->pending());
    renderUntil(1200);
    EXPECT_FALSE(gm->idle());
    const long onset = audio.firstHeard();
    ASSERT_GT(onset, 0);
    // The side stick rings for well under a second.
    renderUntil(1100 + 1000);
    EXPECT_FALSE(gm->idle());
    renderUntil(1100 + 2500);
    EXPECT_TRUE(gm->idle());
}

}  // namespace
}  // namespace platform::midi
