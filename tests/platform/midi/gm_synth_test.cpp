#include "platform/midi/GmSynth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace platform::midi {
namespace {

constexpr std::uint32_t noteOn(int note) { return 0x99 | (note << 8) | (127 << 16); }
constexpr std::uint32_t drumKit(int kit) { return 0xC9 | (kit << 8); }

constexpr float kHeard = 1e-3f;  // a sample this loud is sound, not the synth's floor

// Index of the first audible frame, or -1 for silence.
long firstHeard(const std::vector<float>& left, const std::vector<float>& right) {
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (std::fabs(left[i]) > kHeard || std::fabs(right[i]) > kHeard) return static_cast<long>(i);
    }
    return -1;
}

class GmSynthTest : public ::testing::Test {
protected:
    void SetUp() override {
        soundFont = findGmSoundFont();
        if (soundFont.empty()) GTEST_SKIP() << "no GM soundfont installed";
        gm = GmSynth::create();
        ASSERT_NE(gm, nullptr);
    }

    void load() { ASSERT_TRUE(gm->loadSoundFont(soundFont)); }

    double msPerFrame() const { return 1000.0 / gm->sampleRate(); }
    double nowMs() const { return left.size() * msPerFrame(); }

    // Renders straight from the synth, as a driver without scheduling would.
    void renderDirect(double ms) {
        const std::size_t frames = static_cast<std::size_t>(ms / msPerFrame());
        const std::size_t start = left.size();
        left.resize(start + frames);
        right.resize(start + frames);
        fluid_synth_write_float(gm->synth(), static_cast<int>(frames), left.data(), start, 1, right.data(),
                                start, 1);
    }

    // Renders through the scheduler in driver-sized blocks, each burst of blocks asked
    // for at the moment its first block is due.
    void renderUntil(double ms, std::size_t burst = 1) {
        constexpr int kBlock = 64;
        while (nowMs() < ms) {
            const std::size_t start = left.size();
            const std::size_t block = start / kBlock;
            const double blockStart = (block - block % burst) * kBlock * msPerFrame();
            left.resize(start + kBlock);
            right.resize(start + kBlock);
            gm->render(kBlock, left.data() + start, right.data() + start, blockStart);
        }
    }

    // How long after its start a note is first heard: the sample's own lead-in.
    double leadInMs(int kit, int note) {
        auto fresh = GmSynth::create();
        EXPECT_TRUE(fresh->loadSoundFont(soundFont));
        fresh->apply(drumKit(kit));
        fresh->apply(noteOn(note));
        std::vector<float> l(4410), r(4410);
        fluid_synth_write_float(fresh->synth(), 4410, l.data(), 0, 1, r.data(), 0, 1);
        const long frame = firstHeard(l, r);
        EXPECT_GE(frame, 0) << "note " << note << " is silent";
        return frame * msPerFrame();
    }

    // Time of the first audible sample, or -1 for silence.
    double onsetMs() const {
        const long frame = firstHeard(left, right);
        return frame < 0 ? -1 : frame * msPerFrame();
    }

    std::string soundFont;
    std::unique_ptr<GmSynth> gm;
    std::vector<float> left, right;
};

TEST_F(GmSynthTest, DrumNotesSoundOnChannel10) {
    load();
    for (int note : {36, 38}) {
        SCOPED_TRACE(note);
        left.clear();
        right.clear();
        gm->apply(noteOn(note));
        renderDirect(1000);
        float peak = 0;
        double sumSquares = 0;
        for (std::size_t i = 0; i < left.size(); ++i) {
            peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
            sumSquares += left[i] * left[i] + right[i] * right[i];
        }
        const double rms = std::sqrt(sumSquares / (2.0 * left.size()));
        EXPECT_GT(peak, 0.05f);
        EXPECT_GT(rms, 0.002);
    }
}

TEST_F(GmSynthTest, ProgramChangeOnChannel10SelectsTheKit) {
    load();
    fluid_sfont_t* sfont = fluid_synth_get_sfont(gm->synth(), 0);
    ASSERT_NE(sfont, nullptr);
    int missing = 127;
    while (missing > 0 && fluid_sfont_get_preset(sfont, GmSynth::kDrumBank, missing) != nullptr) --missing;
    ASSERT_GT(missing, 0);

    struct Case {
        int program;
        int kit;
    };
    // A number the soundfont has no kit for gets the standard kit.
    const Case cases[] = {{8, 8}, {25, 25}, {missing, 0}, {16, 16}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        gm->apply(drumKit(c.program));
        fluid_preset_t* preset = fluid_synth_get_channel_preset(gm->synth(), GmSynth::kDrumChannel);
        ASSERT_NE(preset, nullptr);
        EXPECT_EQ(fluid_preset_get_banknum(preset), GmSynth::kDrumBank);
        EXPECT_EQ(fluid_preset_get_num(preset), c.kit);
    }
}

TEST_F(GmSynthTest, KitChosenByProgramChangeSounds) {
    load();
    gm->apply(drumKit(8));
    gm->apply(noteOn(38));
    renderDirect(300);
    EXPECT_GE(onsetMs(), 0);
}

// A note posted for stamp 100 starts at 100 plus the latency, however late it was
// posted within that latency; posted later still, it starts at once.
TEST_F(GmSynthTest, ScheduledNoteStartsAtItsStampPlusLatency) {
    const double due = 100 + GmSynth::kLatencyMs;
    const double leadIn = leadInMs(0, 36);
    for (double postedAt : {0.0, 100.0, 115.0, due + 20}) {
        SCOPED_TRACE(postedAt);
        gm = GmSynth::create();
        load();
        left.clear();
        right.clear();
        renderUntil(postedAt);
        const double start = std::max(due, nowMs());
        ASSERT_TRUE(gm->post(noteOn(36), 100));
        renderUntil(400);
        // FluidSynth starts voices on its 64-frame block boundaries.
        const double onset = onsetMs() - leadIn;
        EXPECT_GE(onset, start - msPerFrame());
        EXPECT_LE(onset, start + 65 * msPerFrame());
    }
}

TEST_F(GmSynthTest, MessagesWaitForTheSoundFont) {
    gm->post(drumKit(8), 0);
    gm->post(noteOn(38), 0);
    renderUntil(100);
    EXPECT_EQ(onsetMs(), -1);
    load();
    const double start = nowMs();
    renderUntil(300);
    const double expected = start + leadInMs(8, 38);
    EXPECT_GE(onsetMs(), expected - msPerFrame());
    EXPECT_LE(onsetMs(), expected + 65 * msPerFrame());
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
    EXPECT_EQ(onsetMs(), -1);
    int bank = 0, program = 0, sfont = 0;
    fluid_synth_get_program(gm->synth(), GmSynth::kDrumChannel, &sfont, &bank, &program);
    EXPECT_EQ(program, 8);
}

// The audio thread is woken in bursts: here every eight blocks are asked for at
// once, so the clock reads the same for all of them. Notes must still keep their
// spacing, whatever their place in a burst.
TEST_F(GmSynthTest, BurstyCallbacksKeepNotesEvenlySpaced) {
    double minLag = 1e9, maxLag = -1e9;
    for (double stamp : {300.0, 303.0, 306.0, 309.0, 312.0}) {
        SCOPED_TRACE(stamp);
        gm = GmSynth::create();
        load();
        left.clear();
        right.clear();
        renderUntil(stamp, 8);
        ASSERT_TRUE(gm->post(noteOn(36), stamp));
        renderUntil(stamp + 100, 8);
        const double lag = onsetMs() - stamp;
        minLag = std::min(minLag, lag);
        maxLag = std::max(maxLag, lag);
    }
    EXPECT_LE(maxLag - minLag, 64 * msPerFrame() + 1);
}

}  // namespace
}  // namespace platform::midi
