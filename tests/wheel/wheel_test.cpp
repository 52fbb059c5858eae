#include <cmath>
#include <cstring>

#include "tests/support/ProgramFixture.h"
#include "platform/Services.h"

namespace {

constexpr Color Red = 255, Green = 65280, Blue = 16711680;

WheelPoint cellCentre(int column, int ring, double step) {
    Module1.AngleRad = static_cast<double>(Module1.DegToRad) * static_cast<float>(column * step);
    return PointAtDistance(Module1.RingTable[ring].RingRadius);
}

class WheelTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        start();
    }
    Color cell(int column, int ring, double step = 5.625) {
        WheelPoint p = cellCentre(column, ring, step);
        return wheel().surface().point(p.x, p.y);
    }
    // A real press through the screen, whichever window takes it.
    void pressCell(int column, int ring, int button = platform::kLeftButton, double step = 5.625) {
        WheelPoint p = cellCentre(column, ring, step);
        screen.advance(1000);  // never half of a double-click
        screen.click(sx(p.x), sy(p.y), button);
    }
    void pressPlay() {
        screen.click(sx(240), sy(480));
    }
};

}  // namespace

TEST_F(WheelTest, LoadGivesTheSharedStateItsWorkingValues) {
    std::uint32_t bits;
    std::memcpy(&bits, &Module1.DegToRad, 4);
    EXPECT_EQ(bits, 0x3C8EF9D4u);
    // The sector overlay's drawing, after the grid's, leaves its running angle.
    EXPECT_EQ(Module1.SweepAngle, 700);
    EXPECT_EQ(Module1.BrushColor, Red);
    EXPECT_EQ(Module1.Resolution, 2);
    EXPECT_EQ(wheel().Timer1.interval(), 125);
    EXPECT_FALSE(wheel().Timer1.enabled());
    EXPECT_EQ(wheel().Label3.caption(), " Play");
    EXPECT_EQ(Module1.MidiOpen, -1);
    EXPECT_EQ(panel().Inst_name[0].caption(), "Acoustic Bass Drum");
    EXPECT_TRUE(wheel().layered());
    EXPECT_EQ(*wheel().colorKey(), 0);
}

TEST_F(WheelTest, CellCentresFollowTheShortDegreeFactor) {
    struct Case {
        int column, ring;
        double step;
        float x, y;
    } cases[] = {
        {0, 0, 5.625, 240, 40},
        {0, 3, 5.625, 240, 93},
        {1, 0, 5.625, 259.60321f, 40.963036f},
        {16, 0, 5.625, 440, 239.99675f},
        {1, 0, 7.5, 266.10498f, 41.710991f},
    };
    for (const Case& c : cases) {
        WheelPoint p = cellCentre(c.column, c.ring, c.step);
        EXPECT_NEAR(p.x, c.x, 2e-5) << c.column << "/" << c.step;
        EXPECT_NEAR(p.y, c.y, 2e-5) << c.column << "/" << c.step;
    }
}

TEST_F(WheelTest, GridHasAWhiteCellAtEveryColumnAndSignatureSwitchClears) {
    wheel().Capture(5.625);
    for (int n = 0; n < 256; ++n) ASSERT_EQ(Module1.CellColors[n], White) << n;
    pressCell(3, 1);
    ASSERT_EQ(cell(3, 1), Red);

    Module1.CellColors.fill(7);
    wheel().Label2_DblClick(1);
    EXPECT_EQ(wheel().Shape1[0].fillColor(), 8421504);
    EXPECT_EQ(wheel().MarkerStep(), 7.5);
    EXPECT_EQ(Module1.SweepAngle, 0);
    wheel().Capture(7.5);
    for (int n = 0; n < 192; ++n) ASSERT_EQ(Module1.CellColors[n], White) << n;
    for (int n = 192; n < 257; ++n) ASSERT_EQ(Module1.CellColors[n], 7) << n;
    EXPECT_EQ(Module1.SweepAngle, 360);

    // A switch to the signature in force still erases.
    pressCell(5, 0, platform::kLeftButton, 7.5);
    ASSERT_EQ(cell(5, 0, 7.5), Red);
    wheel().Label2_DblClick(1);
    EXPECT_EQ(cell(5, 0, 7.5), White);
}

TEST_F(WheelTest, DoubleClickOnTheSignatureLabels) {
    const auto& label = wheel().Label2[1];
    const int x = wheel().pixelLeft() + static_cast<int>(label.left() + 10);
    const int y = wheel().pixelTop() + static_cast<int>(label.top() + 8);
    screen.doubleClick(x, y);
    EXPECT_EQ(wheel().MarkerStep(), 7.5);
}

TEST_F(WheelTest, PressesPaintEraseAndKeepToTheCells) {
    // Column 1 lies between the click-through overlay's lines; the sector overlay passes
    // plain left and right presses on to the wheel.
    pressCell(1, 0);
    EXPECT_EQ(cell(1, 0), Red);
    pressCell(1, 0);  // a cell holding the brush colour keeps it
    EXPECT_EQ(cell(1, 0), Red);
    pressCell(2, 0, platform::kRightButton);  // right on white leaves white
    EXPECT_EQ(cell(2, 0), White);
    // The sector overlay over the disc takes plain middle presses, so straight to the wheel.
    WheelPoint m = cellCentre(1, 0, 5.625);
    wheel().FillCellAt(platform::kMiddleButton, 0, m.x, m.y);
    EXPECT_EQ(cell(1, 0), White);

    // On the outline nothing changes: colour 1 is neither white nor an instrument.
    WheelPoint p = cellCentre(2, 0, 5.625);
    int ox = static_cast<int>(std::nearbyint(p.x)), oy = static_cast<int>(std::nearbyint(p.y));
    while (wheel().surface().pixel(ox, oy) != 1) --oy;
    Module1.BrushColor = Green;
    wheel().FillCellAt(1, 0, static_cast<float>(ox), static_cast<float>(oy));
    EXPECT_EQ(wheel().surface().pixel(ox, oy), 1);
    EXPECT_EQ(cell(2, 0), White);

    // Only that cell took the colour.
    pressCell(4, 2);
    wheel().Capture(5.625);
    int green = 0;
    for (int n = 0; n < 256; ++n) green += Module1.CellColors[n] == Green;
    EXPECT_EQ(green, 1);
    EXPECT_EQ(Module1.CellColors[4 * 4 + 2], Green);
}

TEST_F(WheelTest, OddColoursAreStuckAndBlackCellsAreSeeThrough) {
    Module1.CellColors.fill(White);
    Module1.CellColors[8] = 12345;  // no instrument colour
    Module1.CellColors[12] = 0;
    wheel().Label2_DblClick(0);
    wheel().Pintar(5.625);
    ASSERT_EQ(cell(2, 0), 12345);
    Module1.BrushColor = Red;
    pressCell(2, 0);
    pressCell(2, 0, platform::kRightButton);
    EXPECT_EQ(cell(2, 0), 12345);

    ASSERT_EQ(cell(3, 0), 0);
    WheelPoint p = cellCentre(3, 0, 5.625);
    EXPECT_FALSE(wheel().hitsPixel(sx(p.x), sy(p.y)));
}

TEST_F(WheelTest, CaptureThenPintarChangesNoPixelAndLeavesTheWalkState) {
    pressCell(0, 0);
    Module1.BrushColor = Blue;
    pressCell(63, 3);
    const platform::Picture before = wheel().surface().image();
    wheel().Capture(5.625);
    EXPECT_EQ(Module1.SweepAngle, 360);
    EXPECT_EQ(Module1.CellColors[0], Red);
    EXPECT_EQ(Module1.CellColors[255], Blue);
    Module1.BrushColor = Green;
    wheel().Pintar(5.625);
    EXPECT_EQ(Module1.SweepAngle, 360);
    EXPECT_EQ(Module1.BrushColor, Blue);
    EXPECT_TRUE(wheel().surface().image().pixels() == before.pixels());
}

TEST_F(WheelTest, PintarAfterASwitchRestoresEveryStoredColour) {
    for (int n = 0; n < 192; ++n) Module1.CellColors[n] = InstrumentColors[n % 8];
    wheel().Label2_DblClick(1);
    wheel().Pintar(7.5);
    EXPECT_EQ(cell(47, 3, 7.5), InstrumentColors[191 % 8]);
    EXPECT_EQ(Module1.BrushColor, InstrumentColors[191 % 8]);
    wheel().Capture(7.5);
    for (int n = 0; n < 192; ++n) ASSERT_EQ(Module1.CellColors[n], InstrumentColors[n % 8]);
}

TEST_F(WheelTest, FirstTickAfterPlayPlaysColumnZeroOnTheGrid) {
    pressCell(0, 0);   // red: row 0, note 35
    pressCell(0, 2);
    Module1.BrushColor = Green;
    pressCell(1, 1);   // green: row 1, note 36
    pressPlay();
    EXPECT_EQ(Module1.SweepAngle, 354.375f);
    EXPECT_EQ(wheel().Label3.caption(), "Stop");
    const double start = screen.clock.nowMs();
    EXPECT_TRUE(notes().empty());
    // The first step is due at once, not an interval after the press.
    screen.advance(0);
    EXPECT_EQ(notes(), (std::vector<int>{35, 35}));
    EXPECT_EQ(midi->messages[0].message, 153u + 35 * 256 + 127 * 65536);
    EXPECT_EQ(midi->messages[0].stampMs, start);
    EXPECT_EQ(wheel().Line1.x2(), 240);
    EXPECT_EQ(wheel().Line1.y2(), 36);
    screen.advance(125);
    EXPECT_EQ(notes(), (std::vector<int>{35, 35, 36}));
    // The note number is read at each step: a changed label plays at once.
    panel().Label3[0].setCaption("40");
    screen.advance(125 * 63);
    EXPECT_EQ(notes().back(), 40);
    EXPECT_EQ(Module1.SweepAngle, 0);
}

TEST_F(WheelTest, StopKeepsTheLineAndSendsNothingAndThreeFourPlaysFortyEightSteps) {
    wheel().Label2_DblClick(1);
    pressCell(0, 0, platform::kLeftButton, 7.5);
    pressPlay();
    EXPECT_EQ(Module1.SweepAngle, 352.5f);
    screen.advance(125 * 49);
    EXPECT_EQ(notes().size(), 2u);  // column 0, then again one turn of 48 steps later
    const float lineEnd = wheel().Line1.x2();
    const std::size_t sent = midi->messages.size();
    pressPlay();
    EXPECT_EQ(wheel().Label3.caption(), "Play");
    EXPECT_FALSE(wheel().Timer1.enabled());
    EXPECT_EQ(Module1.SweepAngle, 352.5f);
    screen.advance(1000);
    EXPECT_EQ(midi->messages.size(), sent);
    EXPECT_EQ(wheel().Line1.x2(), lineEnd);
}

TEST_F(WheelTest, CaptureDuringPlaybackMakesTheNextTickPlayStepOne) {
    pressPlay();
    screen.advance(125 * 5);
    wheel().Capture(5.625);
    screen.advance(125);
    EXPECT_EQ(Module1.SweepAngle, 5.625f);
}

TEST_F(WheelTest, ClickThroughOverlayForwardsPressesOnItsLines) {
    // The twelve o'clock line crosses the outer cell of column 0. The wheel's resize
    // step shows the click-through overlay again, which brings it above the sector overlay.
    form3().show(&wheel());
    WheelPoint p = cellCentre(0, 0, 5.625);
    ASSERT_EQ(platform::Desktop::get().windowAt(sx(p.x), sy(p.y)), &form3());
    screen.click(sx(p.x), sy(p.y), platform::kRightButton, platform::kShiftKey);
    pressCell(0, 0);
    EXPECT_EQ(cell(0, 0), Red);
    screen.advance(1000);
    screen.click(sx(p.x), sy(p.y), platform::kMiddleButton);
    EXPECT_EQ(cell(0, 0), Red);
    screen.click(sx(p.x), sy(p.y), platform::kRightButton, platform::kShiftKey);
    EXPECT_EQ(cell(0, 0), White);
}

TEST_F(WheelTest, MakeDWordPacksAsTheMessageParameter) {
    struct Case {
        float x, y;
        std::int32_t packed;
    } cases[] = {
        {3, 7, 7 * 65536 + 3},       {240, 40, 40 * 65536 + 240}, {490, 506, 506 * 65536 + 490},
        {2.5f, 0, 2},                {3.5f, 0, 4},                {-1, 0, 65535},
        {0, -1, -65536},             {5, -1, -65536 + 5},         {65536 + 7, 3, 3 * 65536 + 7},
        {10, 10.5f, 10 * 65536 + 32768 + 10},
    };
    for (const Case& c : cases) EXPECT_EQ(form3().MakeDWord(c.x, c.y), c.packed) << c.x << "," << c.y;
}

TEST(MidiMessage, SendShortMsgPacksTheLowBytes) {
    auto recorder = std::make_unique<platform::midi::Recorder>();
    auto* r = recorder.get();
    platform::midi::setProvider(std::move(recorder));
    Module1 = Module1State{};
    OpenMidiOut();
    SendShortMsg(153, 35, 127);
    SendShortMsg(201, 5, 0);
    SendShortMsg(153, 300, -1);
    SendShortMsg(-1, 0, 0);
    ASSERT_EQ(r->messages.size(), 4u);
    EXPECT_EQ(r->messages[0].message, 153u | 35u << 8 | 127u << 16);
    EXPECT_EQ(r->messages[1].message, 201u | 5u << 8);
    EXPECT_EQ(r->messages[2].message, 153u | 44u << 8 | 255u << 16);
    EXPECT_EQ(r->messages[3].message, 255u);
    CloseMidiOut();
}

// Playback repaints only what the sweep line damages; after many steps, paints,
// a caption change and a marker switch the wheel shows exactly what a fresh full
// composition of its surface and controls shows.
TEST_F(WheelTest, AfterPlayingTheWheelShowsWhatAFreshCompositionShows) {
    (void)wheel().composed();
    pressPlay();
    for (int step = 0; step < 150; ++step) {
        screen.advance(125);
        if (step == 20) pressCell(3, 1);
        if (step == 70) wheel().Label2_DblClick(1);
        if (step % 10 == 0) {
            ASSERT_EQ(wheel().composed().pixels(), wheel().composedAfresh().pixels()) << step;
        }
    }
    pressPlay();
    EXPECT_EQ(wheel().composed().pixels(), wheel().composedAfresh().pixels());
    EXPECT_EQ(wheel().Label3.caption(), "Play");
}
