/*
 * Moves the pointer over the panel's command labels and checks how they light up and go dark. The
 * first light starts a one-second timer that is not restarted by later moves, and its tick darkens
 * whichever label is lit.
 */
#include "tests/panel/PatternsFixture.h"

namespace {

constexpr Color Lit = 12648447;

class Light : public PatternsTest {
protected:
    void over(int index) {
        auto [x, y] = pointOn(panel().Label5[index]);
        screen.move(x, y);
    }
    Color colour(int index) { return panel().Label5[index].foreColor(); }
};

}  // namespace

TEST_F(Light, TheLastLabelMovedOverIsLitUntilTheNextTick) {
    EXPECT_FALSE(panel().Timer1.enabled());
    over(0);
    EXPECT_EQ(colour(0), Lit);
    EXPECT_EQ(panel().HoverLabel, 0);
    screen.advance(400);
    // Lit at 400 ms, this label goes dark at 1000 ms, after only 600 ms.
    over(1);
    EXPECT_EQ(colour(1), Lit);
    EXPECT_EQ(colour(0), 1);
    EXPECT_EQ(panel().HoverLabel, 1);
    // The second that started with the first light ends here.
    screen.advance(600);
    EXPECT_EQ(colour(1), 1);
    EXPECT_EQ(colour(0), 1);
}

TEST_F(Light, AfterTheFirstLightTheTimerTicksEverySecondForGood) {
    over(1);
    int ticks = 0;
    auto tick = panel().Timer1.onTimer;
    // The original tick still runs inside the counter, so the label is darkened as usual.
    panel().Timer1.onTimer = [&] {
        ++ticks;
        tick();
    };
    screen.advance(5000);
    EXPECT_EQ(ticks, 5);
    EXPECT_TRUE(panel().Timer1.enabled());
    EXPECT_EQ(colour(1), 1);
}
