/*
 * Checks the texts that drive the wheel from outside: start, stop, tempo and the greetings between
 * two programs. One group writes texts straight into the wheel's box, after a start made in SetUp.
 * The other exchanges them with a real second process, and there each test calls start() itself,
 * because which side starts first decides who greets whom.
 */
#include "platform/Numbers.h"
#include "tests/support/Child.h"
#include "tests/support/ProgramFixture.h"

namespace {

class LinkMessageTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        start();
    }
    // A text as a peer's write into the wheel's box delivers it.
    void receive(const std::string& text) { wheel().XC->Text1.setText(text); }
};

// The test process hosts the wheel; omnel-link is the sibling in a process of its own.
class SiblingTest : public ProgramTest {
protected:
    Child sibling(std::vector<std::string> extra = {}) {
        std::vector<std::string> args{OMNEL_LINK_PATH, "--mark-sent"};
        args.insert(args.end(), extra.begin(), extra.end());
        // Returned without a copy, which matters because the destructor of Child closes the pipes
        // and kills the process.
        return Child(args);
    }
    // The wheel's main loop, serving its link while the test waits on the sibling.
    static void serve() { platform::Desktop::get().runReadableFds(0); }
    // The wheel lives in this process, so a plain blocking read would leave the sibling's messages
    // unserved while the test waits for its output.
    std::optional<std::string> next(Child& c) { return c.readLine(serve); }
};

}  // namespace

TEST_F(LinkMessageTest, StartRestartsFromTheTopAndStopOnlyStops) {
    receive("[STOP]");  // before any start it only rewrites the caption
    EXPECT_EQ(wheel().Label3.caption(), "Play");
    // Switches to 3/4, where a column is 7.5 degrees wide. A start therefore sets the sweep to 360
    // - 7.5 = 352.5, one step before the top, and the first tick lands on column 0.
    wheel().Label2_DblClick(1);
    Module1.BrushColor = 255;
    Module1.AngleRad = 0;
    WheelPoint top = PointAtDistance(200);
    wheel().FillCellAt(1, 0, top.x, top.y);
    receive("[START]");
    EXPECT_EQ(Module1.SweepAngle, 352.5f);
    EXPECT_TRUE(wheel().Timer1.enabled());
    EXPECT_EQ(wheel().Label3.caption(), "Stop");
    screen.advance(125);
    EXPECT_EQ(notes(), (std::vector<int>{35}));
    // Five more ticks cross empty columns, so no note is added before the restart.
    screen.advance(125 * 5);
    receive("[START]");  // while playing: column 0 again at the next tick
    screen.advance(125);
    EXPECT_EQ(notes(), (std::vector<int>{35, 35}));
    receive("[STOP]");
    EXPECT_FALSE(wheel().Timer1.enabled());
    EXPECT_EQ(Module1.SweepAngle, 0);
    // The box keeps the last text written into it.
    EXPECT_EQ(wheel().XC->Text1.text(), "[STOP]");
}

TEST_F(LinkMessageTest, TempoTextsSetTheLabelAndTheInterval) {
    // The interval is 15000 / tempo in whole milliseconds: 90 gives 166.67, so 167, and 97.5 gives
    // 153.85, so 154. Blanks, tabs and line breaks within the number are skipped, other text ends
    // it, and &H50 is read as hexadecimal 80.
    struct Case {
        const char* text;
        const char* label;
        int interval;
    } cases[] = {
        {"BPM=90", "90", 167},       {"BPM=120.5", "120.5", 124}, {"BPM=300", "300", 50},
        {"BPM= 96 ", "96", 156},     {"BPM=97.5x", "97.5", 154},  {"BPM=\t1\n20", "120", 125},
        {"BPM=&H50", "80", 188},
    };
    for (const Case& c : cases) {
        receive(c.text);
        EXPECT_EQ(tempo(), c.label) << c.text;
        EXPECT_EQ(wheel().Timer1.interval(), c.interval) << c.text;
    }
    EXPECT_FALSE(wheel().Timer1.enabled());
}

TEST_F(LinkMessageTest, TempoIsWrittenWithTheUsersDecimalSeparator) {
    // Only the label follows the separator; the incoming text keeps its point.
    platform::DecimalSeparatorScope comma(",");
    receive("BPM=120.5");
    EXPECT_EQ(tempo(), "120,5");
    EXPECT_EQ(wheel().Timer1.interval(), 124);
}

TEST_F(LinkMessageTest, TempoWithNoIntervalKeepsPlayingAtTheLastOne) {
    receive("BPM=90");
    // Zero, negative, huge and tiny tempos all leave the 167 ms set by 90 in place.
    for (const char* text : {"BPM=", "BPM=0", "BPM=-60", "BPM=1e300", "BPM=1e999", "BPM=0.0001", "BPM=abc"}) {
        receive(text);
        EXPECT_EQ(wheel().Timer1.interval(), 167) << text;
    }
    EXPECT_EQ(tempo(), "0");  // "BPM=abc" reads as 0, and the label shows it
    // The dials bring such a tempo back into their range.
    panel().TempoLastY = 0;
    panel().TempoDial(1, 0);
    EXPECT_EQ(tempo(), "40");
}

TEST_F(LinkMessageTest, TextsMustMatchExactly) {
    for (const char* text : {"[start]", " [START]", "[START] ", "bpm=90", "BPM", "Text1", "[STOP]\n",
                             "OMNEL FENNOW ATIVADO ", ""}) {
        receive(text);
        EXPECT_FALSE(wheel().Timer1.enabled()) << text;
        EXPECT_EQ(tempo(), "120") << text;
    }
    // The explicit length keeps the zero byte and the x after it. A comparison that stopped at the
    // zero would take this for [START].
    receive(std::string("[START]\0x", 9));
    EXPECT_FALSE(wheel().Timer1.enabled());
}

TEST_F(LinkMessageTest, GoingOffResetsTheBoxAndAnnouncementWithoutSiblingFindsNobody) {
    receive("OMNEL FENNOW ATIVADO");
    EXPECT_EQ(wheel().XC->Connected, 0);
    // Set by hand to show that the farewell resets the box but leaves this flag alone.
    wheel().XC->Connected = -1;
    receive("OMNEL FENNOW DESLIGADO");
    EXPECT_EQ(wheel().XC->Text1.text(), "Text1");
    EXPECT_EQ(wheel().XC->Connected, -1);
}

TEST_F(SiblingTest, RunningSiblingHearsTheStartAndTheFarewellAndDrivesTheWheel) {
    Child s = sibling();
    // A plain readLine is enough here, since the wheel has not started and has no link to serve.
    ASSERT_EQ(s.readLine(), "sent: OMNEL FENNOW ATIVADO");  // nobody there yet
    start();
    EXPECT_EQ(next(s), "QUILLET ATIVADO");
    EXPECT_EQ(wheel().XC->Connected, -1);

    wheel().Label2_DblClick(1);
    s.write("[START]\n");
    EXPECT_EQ(next(s), "sent: [START]");
    EXPECT_TRUE(wheel().Timer1.enabled());
    EXPECT_EQ(Module1.SweepAngle, 352.5f);
    s.write("BPM=90\n");
    EXPECT_EQ(next(s), "sent: BPM=90");
    EXPECT_EQ(wheel().Timer1.interval(), 167);
    s.write("[STOP]\n");
    EXPECT_EQ(next(s), "sent: [STOP]");
    EXPECT_FALSE(wheel().Timer1.enabled());

    // The close label: the wheel's unload takes its leave.
    const auto& x = panel().Label2;
    screen.click(panel().pixelLeft() + static_cast<int>(x.leftTwips() / 15 + 8),
                 panel().pixelTop() + static_cast<int>(x.topTwips() / 15 + 15));
    EXPECT_EQ(next(s), "QUILLET DESATIVADO");
}

TEST_F(SiblingTest, SiblingStartingLaterIsAnsweredBeforeItsOwnSendReturns) {
    start();
    EXPECT_EQ(wheel().XC->Connected, 0);
    Child s = sibling();
    // The order of these two lines is the point: the wheel's answer is printed before the sibling
    // reports its own send as done.
    EXPECT_EQ(next(s), "QUILLET ATIVADO");
    EXPECT_EQ(next(s), "sent: OMNEL FENNOW ATIVADO");
    EXPECT_EQ(wheel().XC->Connected, -1);
    // End of input makes the sibling say its farewell.
    s.closeInput();
    EXPECT_EQ(next(s), "sent: OMNEL FENNOW DESLIGADO");
    EXPECT_EQ(wheel().XC->Text1.text(), "Text1");
    EXPECT_EQ(wheel().XC->Connected, -1);
}

TEST_F(SiblingTest, FarewellOnlyAfterTheSiblingWasFound) {
    start();
    // The wheel started with nobody there and this sibling doesn't announce itself, so Connected
    // stays 0. Tempo texts still get through, but closing the wheel sends no farewell.
    Child s = sibling({"--no-announce"});
    s.write("BPM=100\n");
    EXPECT_EQ(next(s), "sent: BPM=100");
    EXPECT_EQ(tempo(), "100");
    EXPECT_EQ(wheel().XC->Connected, 0);
    const auto& x = panel().Label2;
    screen.click(panel().pixelLeft() + static_cast<int>(x.leftTwips() / 15 + 8),
                 panel().pixelTop() + static_cast<int>(x.topTwips() / 15 + 15));
    s.closeInput();
    EXPECT_EQ(next(s), "sent: OMNEL FENNOW DESLIGADO");
    EXPECT_EQ(next(s), std::nullopt);  // no "QUILLET DESATIVADO" came
}
