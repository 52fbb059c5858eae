// What a press on the overlay does: pass on, select, or fall through.
#include "tests/sectors/SectorsFixture.h"

namespace {

Color discAt(Form5& f, Pixel p) { return f.surface().pixel(p.x, p.y); }

}  // namespace

// The three distances run from near the centre to near the edge, so the fill has to reach the
// whole sector without leaking into either neighbour.
TEST_F(SectorsTest, ShiftPressTogglesTheWholeSectorAndBack) {
    Form5& f = sectors();
    select(3);
    EXPECT_EQ(f.SelMask, "---+------------");
    EXPECT_EQ(f.CurSector, 3);
    for (double d : {20.0, 100.0, 205.0}) {
        EXPECT_EQ(discAt(f, insideSector(3, d)), SelectedColor) << d;
        EXPECT_EQ(discAt(f, insideSector(2, d)), DiscColor) << d;
        EXPECT_EQ(discAt(f, insideSector(4, d)), DiscColor) << d;
    }
    EXPECT_EQ(f.surface().pixel(240, 100), LineColor);

    // A press elsewhere in the sector reads the colour there and unselects.
    press(insideSector(3, 60), platform::kLeftButton, platform::kShiftKey);
    EXPECT_EQ(f.SelMask, "----------------");
    EXPECT_EQ(discAt(f, insideSector(3, 205)), DiscColor);
}

// The two selected sectors touch, so clearing 5 must stop at the divider and leave 6 filled.
TEST_F(SectorsTest, NeighbouringSelectionsStayTwoRegions) {
    Form5& f = sectors();
    select(5);
    select(6);
    EXPECT_EQ(f.SelMask, "-----++---------");
    select(5);
    EXPECT_EQ(f.SelMask, "------+---------");
    EXPECT_EQ(discAt(f, insideSector(5)), DiscColor);
    EXPECT_EQ(discAt(f, insideSector(6)), SelectedColor);
}

TEST_F(SectorsTest, EveryOtherModifiedPressTogglesAndNeverUndoes) {
    // A painted cell that an undo to the stored all-white pattern would wipe.
    Module1.CellColors.fill(White);
    // Stores the white pattern in slot 0 and moves the position to 1. An undo by mistake would
    // step back to 0 and repaint the cell white, which the checks after the loop would show.
    sectors().Prepare_Undo();
    const Pixel cell = pixelAt(11.25, 180);  // column 2, ring 1
    press(cell);
    ASSERT_EQ(wheel().surface().pixel(cell.x, cell.y), Red);
    // Drops the record of the painting press, so the final check sees only what the modified
    // presses pass on.
    wheelPresses.clear();

    using namespace platform;
    struct Case {
        int button, shift;
    } cases[] = {
        {kLeftButton, kShiftKey},   {kLeftButton, kCtrlKey},   {kLeftButton, kShiftKey | kCtrlKey},
        {kLeftButton, kAltKey | kShiftKey}, {kLeftButton, kAltKey | kCtrlKey},
        {kLeftButton, kShiftKey | kCtrlKey | kAltKey},
        {kMiddleButton, kShiftKey}, {kMiddleButton, kCtrlKey}, {kMiddleButton, kShiftKey | kCtrlKey},
        {kMiddleButton, kAltKey},   {kMiddleButton, kAltKey | kShiftKey | kCtrlKey},
    };
    // Each case presses a sector of its own, 0 to 10, so every toggle is a selection and none
    // cancels an earlier one.
    int k = 0;
    for (const Case& c : cases) {
        press(insideSector(k), c.button, c.shift);
        EXPECT_EQ(sectors().SelMask[k], '+') << c.button << "/" << c.shift;
        EXPECT_EQ(discAt(sectors(), insideSector(k)), SelectedColor) << c.button << "/" << c.shift;
        ++k;
    }
    EXPECT_EQ(sectors().UndoPos, 1);
    EXPECT_EQ(wheel().surface().pixel(cell.x, cell.y), Red);
    EXPECT_TRUE(wheelPresses.empty());
}

TEST_F(SectorsTest, PlainPressesAreQueuedForTheWheel) {
    auto& desktop = platform::Desktop::get();
    // Lets time pass, so that this press can't pair with an earlier one as a double click.
    screen.advance(1000);
    // Drives the desktop directly, to look at the queue between the overlay's event and the
    // wheel's.
    desktop.mouseDown(sx(240), sy(40), platform::kLeftButton, 0);
    desktop.mouseUp(sx(240), sy(40), platform::kLeftButton, 0);
    // Only queued: the wheel paints once the overlay's event has returned.
    EXPECT_TRUE(wheelPresses.empty());
    EXPECT_TRUE(desktop.hasPosted());
    desktop.runPosted();
    ASSERT_EQ(wheelPresses.size(), 1u);
    EXPECT_EQ(wheelPresses[0].button, platform::kLeftButton);
    EXPECT_EQ(wheelPresses[0].shift, 0);
    EXPECT_EQ(wheelPresses[0].x, 240);
    EXPECT_EQ(wheelPresses[0].y, 40);
    EXPECT_EQ(wheel().surface().pixel(240, 40), Red);
    // The packed point has y in the high 16 bits and x in the low ones: 40 * 65536 + 240 =
    // 2621680.
    EXPECT_EQ(sectors().MakeDWord(240, 40), 40 * 65536 + 240);

    press(240, 40, platform::kRightButton);
    ASSERT_EQ(wheelPresses.size(), 2u);
    EXPECT_EQ(wheelPresses[1].button, platform::kRightButton);
    EXPECT_EQ(wheel().surface().pixel(240, 40), White);

    // A plain middle press does nothing at all.
    press(240, 40);
    press(240, 40, platform::kMiddleButton);
    // The left press that turned the cell red again is the third; the middle press adds none.
    EXPECT_EQ(wheelPresses.size(), 3u);
    EXPECT_EQ(wheel().surface().pixel(240, 40), Red);
    EXPECT_EQ(sectors().SelMask, "----------------");
    EXPECT_EQ(sectors().CurSector, 0);
}

TEST_F(SectorsTest, QuickSecondPressIsADoubleClickThatDoesNothing) {
    screen.advance(1000);
    // No time passes between the two clicks, so the second arrives as a double click and the wheel
    // gets just one press.
    screen.click(sx(240), sy(40));
    screen.click(sx(240), sy(40), platform::kLeftButton);
    EXPECT_EQ(wheelPresses.size(), 1u);

    // Two snapshots; a quick pair of undo presses steps back only once.
    Module1.CellColors.fill(White);
    // Two stores leave the position at 2. The first Alt press steps to 1; if the second counted as
    // a press as well, the position would end at 0.
    sectors().Prepare_Undo();
    sectors().Prepare_Undo();
    screen.advance(1000);
    const Pixel p = insideSector(2);
    screen.click(sx(p.x), sy(p.y), platform::kLeftButton, platform::kAltKey);
    screen.click(sx(p.x), sy(p.y), platform::kLeftButton, platform::kAltKey);
    EXPECT_EQ(sectors().UndoPos, 1);
}

TEST_F(SectorsTest, PressesOutsideTheDiscFallThrough) {
    auto& desktop = platform::Desktop::get();
    int overlayPresses = 0;
    // Keeps the real handler and calls it from the counting one, so the overlay would still react
    // if a press reached it. The count then tells a press that fell through from one the overlay
    // took and ignored.
    auto handler = sectors().onMouseDown;
    sectors().onMouseDown = [&](const platform::MouseArgs& a) {
        ++overlayPresses;
        handler(a);
    };
    for (int k = 0; k < 16; ++k) {
        const Pixel p = insideSector(k, 200);
        EXPECT_EQ(desktop.windowAt(sx(p.x), sy(p.y)), &sectors()) << k;
    }
    // The outermost pixel of an outer cell lies one pixel beyond the disc.
    const Pixel rim = pixelAt(11.25, 209);
    // These two checks guard the choice of pixel: it has to lie outside the disc and yet be
    // painted on the wheel, or the window check below would prove little.
    ASSERT_GE(std::hypot(rim.x - 240.0, rim.y - 240.0), 208.5);
    ASSERT_NE(wheel().surface().pixel(rim.x, rim.y), 0);
    EXPECT_EQ(desktop.windowAt(sx(rim.x), sy(rim.y)), &wheel());
    press(rim, platform::kLeftButton, platform::kShiftKey);
    // The Play/Stop area below the disc.
    press(240, 480, platform::kLeftButton, platform::kShiftKey);
    // The press reached the wheel even with Shift held, and started playback.
    EXPECT_TRUE(wheel().Timer1.enabled());
    EXPECT_EQ(overlayPresses, 0);
    EXPECT_EQ(sectors().SelMask, "----------------");
}
