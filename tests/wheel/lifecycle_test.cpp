#include <signal.h>

#include "platform/Signals.h"
#include "tests/support/ProgramFixture.h"

namespace {

class LifecycleTest : public ProgramTest {
protected:
    void clickClose() {
        const auto& x = panel().Label2;
        screen.click(panel().pixelLeft() + static_cast<int>(x.leftTwips() / 15 + 8),
                     panel().pixelTop() + static_cast<int>(x.topTwips() / 15 + 15));
    }
};

}  // namespace

TEST_F(LifecycleTest, StartUpPlacesThePanelBesideTheWheelWithItsNames) {
    // The wheel's load finds the panel's design values and writes the names before
    // the panel is first shown.
    start();
    EXPECT_EQ(panel().Inst_name[7].caption(), "Closed Hi-Hat");
    // On whole pixels: 10055 twips is 670.33 pixels.
    EXPECT_EQ(panel().left(), std::nearbyint((wheel().left() + wheel().width() - 1300) / 15) * 15);
    EXPECT_EQ(panel().pixelTop(), (768 - 324) / 2);
    const auto& z = platform::Desktop::get().zOrder();
    ASSERT_EQ(z.size(), 4u);
    EXPECT_EQ(z[0], &panel());
    EXPECT_EQ(z[1], &wheel());
    EXPECT_EQ(z[2], &form3());
    EXPECT_EQ(z[3], &sectors());
    // A press on the panel's black margin falls through; one on the slab does not.
    EXPECT_EQ(platform::Desktop::get().windowAt(panel().pixelLeft() + 342, panel().pixelTop() + 321), nullptr);
    EXPECT_EQ(platform::Desktop::get().windowAt(panel().pixelLeft() + 250, panel().pixelTop() + 160), &panel());
}

TEST_F(LifecycleTest, CloseStopsPlaybackClosesMidiAndEndsWithNoNoteAfter) {
    start();
    Module1.CellColors.fill(255);
    wheel().Label2_DblClick(0);
    wheel().Pintar(5.625);
    screen.click(sx(240), sy(480));
    screen.advance(500);
    ASSERT_FALSE(notes().empty());
    clickClose();
    EXPECT_FALSE(midi->isOpen);
    EXPECT_EQ(Module1.MidiOpen, 0);
    EXPECT_TRUE(platform::Desktop::get().ended());
    EXPECT_EQ(platform::Desktop::get().exitCode(), 0);
    const std::size_t sent = midi->messages.size();
    screen.advance(1000);
    EXPECT_EQ(midi->messages.size(), sent);
    EXPECT_FALSE(wheel().loaded());
    EXPECT_FALSE(form3().loaded());
}

TEST_F(LifecycleTest, AnEndSignalRunsTheCloseFromTheMainLoop) {
    start();
    platform::EndSignals endSignals([this] { panel().Label2_Click(); });
    screen.click(sx(240), sy(480));  // Play
    ASSERT_TRUE(wheel().Timer1.enabled());
    ASSERT_EQ(raise(SIGTERM), 0);
    // The handler only wakes the loop.
    EXPECT_TRUE(midi->isOpen);
    EXPECT_FALSE(platform::Desktop::get().ended());
    platform::Desktop::get().doEvents();
    EXPECT_FALSE(midi->isOpen);
    EXPECT_FALSE(wheel().loaded());
    EXPECT_FALSE(panel().loaded());
    EXPECT_TRUE(platform::Desktop::get().ended());
    EXPECT_EQ(platform::Desktop::get().exitCode(), 0);
}

TEST_F(LifecycleTest, FailedOpenIsReportedAndPlaybackRunsSilently) {
    midi->failOpenWith = platform::midi::kDeviceFailed;
    start();
    EXPECT_EQ(screen.messageBoxes, (std::vector<std::string>{"Open MIDI Out failed"}));
    EXPECT_EQ(Module1.MidiOpen, 0);
    EXPECT_EQ(Module1.MidiResult, platform::midi::kDeviceFailed);
    Module1.CellColors.fill(255);
    wheel().Label2_DblClick(0);
    wheel().Pintar(5.625);
    screen.click(sx(240), sy(480));
    screen.advance(1000);
    EXPECT_TRUE(midi->messages.empty());
    // Closing an output that never opened does nothing at all.
    clickClose();
    EXPECT_EQ(screen.messageBoxes.size(), 1u);
    EXPECT_TRUE(platform::Desktop::get().ended());
}

TEST_F(LifecycleTest, FailedCloseIsReportedAfterTheWheelIsGoneAndBeforeTheEnd) {
    start();
    midi->failCloseWith = platform::midi::kDeviceFailed;
    bool wheelGoneDuringBox = false, endedDuringBox = true;
    screen.duringMessageBox = [&] {
        wheelGoneDuringBox = !wheel().loaded();
        endedDuringBox = platform::Desktop::get().ended();
    };
    clickClose();
    EXPECT_EQ(screen.messageBoxes, (std::vector<std::string>{"Close MIDI Out failed"}));
    EXPECT_TRUE(wheelGoneDuringBox);
    EXPECT_FALSE(endedDuringBox);
    EXPECT_EQ(Module1.MidiOpen, -1);
    EXPECT_TRUE(platform::Desktop::get().ended());
}

TEST_F(LifecycleTest, SlideHandleMovesThePanelUnderTheWheelAndBack) {
    start();
    const auto& handle = wheel().Image1;
    const int hx = wheel().pixelLeft() + static_cast<int>(handle.left() + 5);
    const int hy = wheel().pixelTop() + static_cast<int>(handle.top() + 20);
    const float start = panel().left();
    // Whole-pixel places never equal the stop values exactly, so each click makes
    // all 101 moves of 50 twips (each landing on the nearest pixel).
    screen.click(hx, hy);
    EXPECT_EQ(wheel().SlideLeft, -1);
    EXPECT_EQ(wheel().SlideStep, 101);
    EXPECT_LT(panel().left(), start - 4000);
    screen.advance(1000);
    screen.click(hx, hy);
    EXPECT_EQ(wheel().SlideLeft, 0);
    EXPECT_NEAR(panel().left(), start, 15 * 101);
}

TEST_F(LifecycleTest, AClickDuringASlideReversesItAndTheFirstMakesOneMoreMove) {
    start();
    // A second click arrives while the first slide lets pending events run.
    int runs = 0;
    std::function<void()> later = [&] {
        if (++runs == 10) {
            wheel().Image1_Click();
            return;
        }
        platform::Desktop::get().post(later);
    };
    platform::Desktop::get().post(later);
    const float start = panel().left();
    wheel().Image1_Click();
    EXPECT_EQ(wheel().SlideLeft, 0);
    EXPECT_EQ(wheel().SlideStep, 102);
    // Nine moves left, then 101 right and the resumed slide's one more, to the right.
    EXPECT_GT(panel().left(), start + 80 * 45);
}
