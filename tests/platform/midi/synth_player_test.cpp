#include "platform/midi/SynthPlayer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "platform/midi/SoundFonts.h"

namespace platform::midi {
namespace {

// A stream the test drives: callbacks happen when the test asks for them.
class FakeStream final : public AudioStream {
public:
    bool start() override {
        ++starts;
        running = true;
        return true;
    }
    void stop() override {
        ++stops;
        running = false;
    }
    std::atomic<bool> running{false};
    std::atomic<int> starts{0}, stops{0};
};

template <class F>
bool eventually(F done) {
    for (int i = 0; i < 200; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

class SynthPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto soundFonts = findSoundFonts();
        if (soundFonts.empty()) {
            GTEST_SKIP() << "no GM soundfont installed";
        }
        auto engine = GmSynth::create();
        ASSERT_TRUE(engine->loadSoundFonts(soundFonts));
        player = std::make_unique<SynthPlayer>(std::move(engine), false);
        player->attach(&stream);
    }
    void TearDown() override {
        if (player) player->shutdown();
    }

    // One callback of a stream period; returns the loudest sample.
    float callback() {
        std::vector<float> out(2 * kPeriod);
        player->callback(out.data(), kPeriod);
        float peak = 0;
        for (float v : out) peak = std::max(peak, std::fabs(v));
        return peak;
    }

    static constexpr int kPeriod = 448;
    FakeStream stream;
    std::unique_ptr<SynthPlayer> player;
};

// Stopped until a message comes; stopped again after a second of silence; and the
// first note after the pause starts the stream again.
TEST_F(SynthPlayerTest, StreamRunsOnlyWhileThereIsSomethingToHear) {
    EXPECT_FALSE(stream.running);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        player->send(0x7F4B99, SynthPlayer::nowMs());
        EXPECT_TRUE(stream.running);
        EXPECT_EQ(stream.starts, round);
        float loudest = 0;
        // Callbacks as the stream would make them, until the player stops it.
        for (int cb = 0; cb < 1000 && stream.running; ++cb) {
            loudest = std::max(loudest, callback());
            if (player->engine().idle()) {
                ASSERT_TRUE(eventually([&] { return !stream.running; }));
            }
        }
        EXPECT_GT(loudest, 0.05f);
        EXPECT_FALSE(stream.running);
        EXPECT_EQ(stream.stops, round);
        EXPECT_FALSE(player->running());
    }
}

// The first callback after a start anchors the map: a note stamped now plays the
// latency later, not wherever the stream's frame count had got to.
TEST_F(SynthPlayerTest, FirstNoteAfterAPauseIsOnTime) {
    player->send(0x7F4B99, SynthPlayer::nowMs());
    while (stream.running) {
        callback();
        if (player->engine().idle()) eventually([&] { return !stream.running; });
    }
    const double stamp = SynthPlayer::nowMs();
    player->send(0x7F4B99, stamp);
    ASSERT_TRUE(stream.running);
    const std::int64_t start = player->engine().position();
    callback();
    const std::int64_t due = player->engine().frameOf(stamp) - start;
    const double framesPerMs = player->engine().sampleRate() / 1000;
    EXPECT_NEAR(due, GmSynth::kLatencyMs * framesPerMs, 2 * framesPerMs);
}

}  // namespace
}  // namespace platform::midi
