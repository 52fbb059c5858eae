#include "tests/support/ProgramFixture.h"

namespace {

class DialTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        start();
    }
    // A move with the left button held over a control, y in twips from its top (on
    // whole pixels, so multiples of 15 arrive unchanged).
    void drag(const platform::Control& c, float yTwips) {
        const int x = panel().pixelLeft() + static_cast<int>(c.leftTwips() / 15 + 3);
        const int y = panel().pixelTop() + static_cast<int>(std::nearbyint((c.topTwips() + yTwips) / 15));
        screen.move(x, y, platform::kLeftButton);
    }
    void dragTimes(const platform::Control& c, float yTwips, int times) {
        for (int i = 0; i < times; ++i) drag(c, yTwips);
    }
    std::vector<std::uint32_t> programChanges() const {
        std::vector<std::uint32_t> p;
        for (auto& m : midi->messages)
            if ((m.message & 0xFF) == 0xC9) p.push_back(m.message);
        return p;
    }
    platform::PictureRef frame(int k) { return panel().Image4[k].picture(); }
};

}  // namespace

TEST_F(DialTest, SwatchPressChoosesTheBrushWithAnyButton) {
    const auto& area = panel().Image2[5];
    const int x = panel().pixelLeft() + static_cast<int>(area.leftTwips() / 15 + 5);
    const int y = panel().pixelTop() + static_cast<int>(area.topTwips() / 15 + 5);
    screen.click(x, y, platform::kRightButton);
    EXPECT_EQ(Module1.BrushColor, InstrumentColors[5]);
}

TEST_F(DialTest, OneMoveInElevenActsAndTheCountIsSharedByAllNineDials) {
    auto& note = panel().Label3[0];
    dragTimes(note, 30, 10);
    EXPECT_EQ(note.caption(), "35");
    drag(note, 30);  // below the last acting y (0): down one
    EXPECT_EQ(note.caption(), "34");
    EXPECT_EQ(panel().Inst_name[0].caption(), Module1.NoteNames[34][0]);
    EXPECT_EQ(panel().NoteLastY, 30);
    dragTimes(note, 30, 10);
    drag(note, 15);  // higher than 30: up one
    EXPECT_EQ(note.caption(), "35");

    // Five moves over a row, then six over the bank knob: the bank acts on the sixth.
    dragTimes(panel().Label3[3], 10, 5);
    dragTimes(panel().Image6, 5, 5);
    EXPECT_EQ(panel().Label3[8].caption(), "0");
    drag(panel().Image6, 5);
    EXPECT_EQ(panel().Label3[8].caption(), "8");
    EXPECT_EQ(panel().Label3[3].caption(), "38");

    // Moves without a button change nothing, not even the count.
    for (int i = 0; i < 30; ++i) {
        const auto& c = panel().Label3[1];
        screen.move(panel().pixelLeft() + static_cast<int>(c.leftTwips() / 15 + 3),
                    panel().pixelTop() + static_cast<int>(c.topTwips() / 15 + 1), 0);
    }
    EXPECT_EQ(panel().NoteMoveCount, 0);
}

TEST_F(DialTest, NotesWrapAndKnobsTurnWithTheSharedFrame) {
    auto& note = panel().Label3[2];
    note.setCaption("127");
    panel().NoteLastY = 100;
    panel().NoteMoveCount = 10;
    drag(note, 50);
    EXPECT_EQ(note.caption(), "0");
    EXPECT_EQ(panel().NoteFrame, 1);
    EXPECT_EQ(panel().Image8[2].picture(), frame(1));
    EXPECT_EQ(panel().Image6.picture(), frame(1));
    EXPECT_EQ(panel().Image8[1].picture(), frame(0));
    panel().NoteMoveCount = 10;
    drag(note, 200);
    EXPECT_EQ(note.caption(), "127");
    EXPECT_EQ(panel().NoteFrame, 0);
    // Going down from 0 the counter runs 7, 6, ...: the picture is frame 7 mod 4.
    panel().NoteMoveCount = 10;
    drag(note, 300);
    EXPECT_EQ(panel().NoteFrame, 7);
    EXPECT_EQ(panel().Image8[2].picture(), frame(3));
}

TEST_F(DialTest, BankStepsOverUndefinedBanksAndSendsTheProgramChange) {
    Module1.BankDefined.fill(0);
    Module1.BankDefined[0] = Module1.BankDefined[8] = -1;
    auto& bank = panel().Label3[8];
    struct Step {
        float y;
        const char* shown;
    } steps[] = {{50, "8"}, {20, "0"}, {100, "8"}, {100, "8"}};
    panel().NoteLastY = 100;
    for (const Step& s : steps) {
        panel().NoteMoveCount = 10;
        drag(bank, s.y);
        EXPECT_EQ(bank.caption(), s.shown);
    }
    // The last two: from 0 down wraps to 8; a level move writes 8 again.
    EXPECT_EQ(programChanges(), (std::vector<std::uint32_t>{201 + 8 * 256, 201, 201 + 8 * 256, 201 + 8 * 256}));
    EXPECT_EQ(panel().Inst_name[0].caption(), Module1.NoteNames[35][8]);
}

TEST_F(DialTest, BankSearchThatReachesNoDefinedBankStaysPut) {
    Module1.BankDefined.fill(0);
    auto& bank = panel().Label3[8];
    bank.setCaption("5");
    panel().NoteMoveCount = 10;
    drag(bank, 40);
    EXPECT_EQ(bank.caption(), "5");
    EXPECT_EQ(programChanges(), (std::vector<std::uint32_t>{201 + 5 * 256}));
}

TEST_F(DialTest, TempoClampsRoundsHalvesToEvenAndSetsTheInterval) {
    auto& tempo = panel().Label1;
    struct Case {
        const char* before;
        float lastY, y;
        const char* after;
        int interval;
    } cases[] = {
        {"240", 105, 45, "240", 62},  // 62.5 goes to the even 62
        {"40", 45, 105, "40", 375},
        {"300", 45, 45, "240", 62},
        {"100.5", 45, 45, "100", 150},
        {"100.5", 105, 45, "102", 147},
        {"120", 105, 45, "121", 124},
    };
    for (const Case& c : cases) {
        tempo.setCaption(c.before);
        panel().TempoLastY = static_cast<std::int16_t>(c.lastY);
        drag(tempo, c.y);
        EXPECT_EQ(tempo.caption(), c.after) << c.before;
        EXPECT_EQ(wheel().Timer1.interval(), c.interval) << c.before;
    }
    // The knob's frame is the tempo modulo 4.
    EXPECT_EQ(panel().Image5.picture(), frame(1));
    // Every move records its y, with or without a button.
    screen.move(panel().pixelLeft() + 270, panel().pixelTop() + 222, 0);
    EXPECT_EQ(panel().TempoLastY, (222 * 15 - 3240));
}

TEST_F(DialTest, ResolutionActsOnTheEleventhMoveAndClampsAtFour) {
    auto& area = panel().Label6;
    // The first acting move compares with the y of the last move without a button.
    screen.move(panel().pixelLeft() + static_cast<int>(area.leftTwips() / 15 + 3),
                panel().pixelTop() + static_cast<int>((area.topTwips() + 600) / 15), 0);
    dragTimes(area, 300, 10);
    EXPECT_EQ(Module1.Resolution, 2);
    drag(area, 300);
    EXPECT_EQ(Module1.Resolution, 3);
    EXPECT_EQ(wheel().Timer1.interval(), 62);
    EXPECT_EQ(panel().Image1.picture(), panel().Image3[3].picture());
    EXPECT_EQ(panel().Image7.picture(), frame(3));
    for (int turn = 0; turn < 2; ++turn) {
        dragTimes(panel().Image7, 0, 10);
        drag(panel().Image7, 0);  // up once, then level: stays at 4
    }
    EXPECT_EQ(Module1.Resolution, 4);
    EXPECT_EQ(panel().Image7.picture(), frame(0));
    EXPECT_EQ(panel().Image1.picture(), panel().Image3[4].picture());
    EXPECT_EQ(wheel().Timer1.interval(), 31);
    // Moves over the tempo dial leave the resolution count alone.
    drag(panel().Label1, 10);
    EXPECT_EQ(panel().ResMoveCount, 0);
    EXPECT_EQ(panel().NoteMoveCount, 0);
}

TEST_F(DialTest, ResolutionAfterATempoWithNoIntervalKeepsTheLastInterval) {
    panel().Label1.setCaption("0");
    panel().ResMoveCount = 10;
    panel().ResLastY = 500;
    drag(panel().Label6, 100);
    EXPECT_EQ(Module1.Resolution, 3);
    EXPECT_EQ(wheel().Timer1.interval(), 125);
}
