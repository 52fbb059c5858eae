/*
 * Drives the handle-based MIDI output calls against a recording provider, and checks the real
 * provider's refusals. The fixture installs a Recorder and a manual clock before each of its
 * tests; a test then opens device 0, sends packed messages through the handle and reads back what
 * the Recorder kept. The return codes show which handles count as open, while the Recorder shows
 * what actually reached the device.
 */
#include "platform/Midi.h"

#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/midi/SystemMidi.h"

namespace platform::midi {
namespace {

class MidiOut : public ::testing::Test {
protected:
    // The provider takes ownership of the Recorder, so the raw pointer has to be taken before the
    // move and stays usable only while that provider is installed.
    void SetUp() override {
        auto owned = std::make_unique<Recorder>();
        recorder = owned.get();
        setProvider(std::move(owned));
        setClock(&clock);
    }
    // The clock is a member of the fixture, so it is uninstalled here before the fixture is
    // destroyed.
    void TearDown() override {
        setProvider(nullptr);
        setClock(nullptr);
    }

    Handle openDevice0() {
        Handle h = 0;
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(outOpen(&h, 0), kOk);
        EXPECT_NE(h, 0u);
        return h;
    }

    ManualClock clock;
    Recorder* recorder = nullptr;
};

TEST_F(MidiOut, SendsAreRecordedWithTheEventTimeUntilClosed) {
    Handle h = openDevice0();
    EXPECT_TRUE(recorder->isOpen);
    EXPECT_EQ(recorder->openCount, 1);

    clock.set(500);
    {
        EventTimeScope due(480.25);  // a tick that ran late keeps its due time
        // Status sits in the low byte, then the two data bytes: 153, 35 and 127 are 0x99, 0x23 and
        // 0x7F, giving 0x7F2399.
        EXPECT_EQ(outShortMsg(h, 153 + 35 * 256 + 127 * 65536), kOk);
    }
    EXPECT_EQ(outShortMsg(h, 201 + 5 * 256), kOk);  // outside any event: the clock's time

    EXPECT_EQ(outClose(h), kOk);
    EXPECT_FALSE(recorder->isOpen);
    EXPECT_EQ(recorder->closeCount, 1);
    EXPECT_EQ(outShortMsg(h, 0x7F2399), kNotOpen);
    EXPECT_EQ(outClose(h), kNotOpen);

    ASSERT_EQ(recorder->messages.size(), 2u);
    EXPECT_EQ(recorder->messages[0].stampMs, 480.25);
    EXPECT_EQ(recorder->messages[0].message, 0x7F2399u);
    EXPECT_EQ(recorder->messages[1].stampMs, 500);
    EXPECT_EQ(recorder->messages[1].message, 0x05C9u);
}

TEST_F(MidiOut, FailedOpenLeavesTheHandle) {
    struct Case {
        int device;
        int failOpenWith;
        int expected;
    };
    const Case cases[] = {
        {1, 0, kBadDevice},
        {-1, 0, kBadDevice},
        {0, kDeviceFailed, kDeviceFailed},
        {0, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        recorder->failOpenWith = c.failOpenWith;
        // A nonzero marker, so that a failed open writing anything, even 0, would show.
        Handle h = 0xABCD;
        EXPECT_EQ(outOpen(&h, c.device), c.expected);
        EXPECT_EQ(h, 0xABCDu);
        EXPECT_EQ(outShortMsg(h, 0x7F2399), kNotOpen);
    }
    EXPECT_FALSE(recorder->isOpen);
    EXPECT_EQ(recorder->openCount, 0);
    EXPECT_TRUE(recorder->messages.empty());
    EXPECT_EQ(outOpen(nullptr, 0), kInvalidParam);
}

TEST_F(MidiOut, UnopenedHandlesAreRefused) {
    EXPECT_EQ(outShortMsg(0, 0x7F2399), kNotOpen);
    EXPECT_EQ(outClose(0), kNotOpen);
    EXPECT_EQ(outClose(1), kNotOpen);
    EXPECT_EQ(recorder->closeCount, 0);
    EXPECT_TRUE(recorder->messages.empty());
}

TEST_F(MidiOut, FailedCloseKeepsTheDeviceOpen) {
    Handle h = openDevice0();
    // A refused close must pass the device's code through and leave the handle valid, so the
    // caller can try again.
    recorder->failCloseWith = 7;
    EXPECT_EQ(outClose(h), 7);
    EXPECT_TRUE(recorder->isOpen);
    EXPECT_EQ(recorder->closeCount, 0);
    EXPECT_EQ(outShortMsg(h, 0x7F2499), kOk);
    EXPECT_EQ(recorder->messages.size(), 1u);

    recorder->failCloseWith = 0;
    EXPECT_EQ(outClose(h), kOk);
    EXPECT_FALSE(recorder->isOpen);
}

TEST_F(MidiOut, HandlesAreNotReused) {
    Handle first = openDevice0();
    ASSERT_EQ(outClose(first), kOk);
    Handle second = openDevice0();
    EXPECT_NE(second, first);
    EXPECT_EQ(outShortMsg(first, 0x7F2399), kNotOpen);
    EXPECT_EQ(outShortMsg(second, 0x7F2399), kOk);
    EXPECT_EQ(recorder->messages.size(), 1u);
}

TEST_F(MidiOut, NewProviderReleasesOpenDevices) {
    Handle h = openDevice0();
    // The swap gives up the first Recorder, so recorder must not be read from here on; only return
    // codes are checked.
    setProvider(std::make_unique<Recorder>());
    EXPECT_EQ(outShortMsg(h, 0x7F2399), kNotOpen);
    setProvider(nullptr);
    Handle none = 0;
    EXPECT_EQ(outOpen(&none, 0), kBadDevice);
    EXPECT_EQ(none, 0u);
}

TEST(SystemMidi, DevicesThatCannotExistAreBadDevices) {
    auto provider = makeSystemMidiProvider();
    for (int device : {-1, -2, 100000}) {
        SCOPED_TRACE(device);
        int error = kOk;
        EXPECT_EQ(provider->open(device, error), nullptr);
        EXPECT_EQ(error, kBadDevice);
    }
}

}  // namespace
}  // namespace platform::midi
