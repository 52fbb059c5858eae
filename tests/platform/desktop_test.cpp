#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Desktop.h"
#include "platform/Services.h"
#include "platform/headless/Headless.h"

using namespace platform;

namespace {

// A pixel-scaled window whose surface is black with a coloured square.
struct TestWindow : Window {
    TestWindow(int x, int y, int w, int h, Color square) {
        scaleMode = ScaleMode::Pixels;
        setSizeTwips(static_cast<float>(w * 15), static_cast<float>(h * 15));
        move(static_cast<float>(x * 15), static_cast<float>(y * 15));
        surface().fillStyle = FillStyle::Solid;
        surface().clear();
        Picture sq(w / 2, h / 2, square);
        surface().blit(sq, w / 4, h / 4);
        onMouseDown = [this](const MouseArgs& a) { log.push_back("down " + pt(a)); };
        onMouseUp = [this](const MouseArgs& a) { log.push_back("up " + pt(a)); };
        onMouseMove = [this](const MouseArgs& a) { log.push_back("move " + pt(a)); };
        onClick = [this] { log.push_back("click"); };
        onDblClick = [this] { log.push_back("dbl"); };
    }
    static std::string pt(const MouseArgs& a) {
        return std::to_string(a.button) + "," + std::to_string(a.shift) + "@" +
               std::to_string(static_cast<int>(a.x)) + "," + std::to_string(static_cast<int>(a.y));
    }
    std::vector<std::string> log;
};

class DesktopTest : public ::testing::Test {
protected:
    HeadlessBackend screen;
};

}  // namespace

TEST_F(DesktopTest, PressFallsThroughColourKeyToTheWindowBelow) {
    TestWindow below(100, 100, 100, 100, 65280);
    TestWindow above(100, 100, 100, 100, 255);
    below.show();
    above.show();
    makeLayered(above, 0, 50, kLwaColorKey);  // alpha without its flag changes nothing
    screen.click(105, 105);  // a key pixel of the upper window, but green below? no: black below too
    EXPECT_TRUE(above.log.empty());
    EXPECT_EQ(below.log, (std::vector<std::string>{"down 1,0@5,5", "up 1,0@5,5", "click"}));
    below.log.clear();
    screen.click(150, 150, kRightButton, kShiftKey);
    EXPECT_TRUE(below.log.empty());
    EXPECT_EQ(above.log.front(), "down 2,1@50,50");
}

TEST_F(DesktopTest, OwnedWindowsStayAboveTheirOwner) {
    TestWindow owner(0, 0, 50, 50, 255), owned(0, 0, 50, 50, 65280);
    owned.show(&owner);
    owner.show();
    const auto& z = Desktop::get().zOrder();
    ASSERT_EQ(z.size(), 2u);
    EXPECT_EQ(z.back(), &owned);
    screen.click(25, 25);
    EXPECT_EQ(owned.log.size(), 3u);
}

TEST_F(DesktopTest, HeldButtonKeepsMovesOnTheTargetOutsideIt) {
    TestWindow a(0, 0, 40, 40, 255), b(100, 0, 40, 40, 255);
    a.show();
    b.show();
    screen.press(20, 20);
    screen.move(120, 20, kLeftButton);   // over b, but the button went down on a
    screen.release(120, 20);
    screen.move(120, 20, 0);              // no button: the window under the pointer
    EXPECT_EQ(a.log, (std::vector<std::string>{"down 1,0@20,20", "move 1,0@120,20", "up 1,0@120,20"}));
    EXPECT_EQ(b.log, (std::vector<std::string>{"move 0,0@20,20"}));
}

TEST_F(DesktopTest, QuickSecondPressIsADoubleClickNotAPress) {
    TestWindow w(0, 0, 40, 40, 255);
    w.show();
    screen.click(20, 20);
    screen.advance(100);
    screen.click(21, 20);
    EXPECT_EQ(w.log, (std::vector<std::string>{"down 1,0@20,20", "up 1,0@20,20", "click", "dbl", "up 1,0@21,20"}));
    w.log.clear();
    screen.advance(100);
    screen.click(20, 20);  // the third press starts a new pair
    screen.advance(600);
    screen.click(20, 20);  // too late for a pair
    screen.click(30, 30);  // too far
    int downs = 0;
    for (auto& e : w.log) downs += e.rfind("down", 0) == 0;
    EXPECT_EQ(downs, 3);
}

TEST_F(DesktopTest, ControlsTakePressesWithTheirOwnCornerAndTwips) {
    Window panel;
    panel.setSizeTwips(3000, 3000);
    panel.surface().setBackColor(7);
    panel.surface().clear();
    Label label(panel);
    label.placeTwips(300, 600, 900, 300);
    Image disabled(panel);
    disabled.placeTwips(1500, 1500, 600, 600);
    disabled.setEnabled(false);
    Shape shape(panel);  // shapes never take the mouse
    shape.placeTwips(0, 0, 3000, 3000);
    std::vector<std::string> log;
    label.onMouseDown = [&](const MouseArgs& a) { log.push_back("label " + TestWindow::pt(a)); };
    panel.onMouseDown = [&](const MouseArgs& a) { log.push_back("panel " + TestWindow::pt(a)); };
    panel.show();
    screen.press(30, 45);   // 450, 675 twips: 150, 75 from the label's corner
    screen.release(30, 45);
    screen.press(110, 110);  // on the disabled image: the window gets it
    EXPECT_EQ(log, (std::vector<std::string>{"label 1,0@150,75", "panel 1,0@1650,1650"}));
}

// An auto-sized label measures its caption in the font it had when the caption was
// set, however late the size is first asked for, and a press finds it at that size
// before the window was ever drawn.
TEST_F(DesktopTest, AnAutoSizedLabelTakesTheSizeOfItsCaptionInTheFontOfThatMoment) {
    Window panel;
    panel.scaleMode = ScaleMode::Pixels;
    panel.setSizeTwips(3000, 3000);
    Label label(panel);
    label.autoSize = true;
    label.placeTwips(150, 150, 0, 0);
    std::vector<std::string> log;
    label.onMouseDown = [&](const MouseArgs&) { log.push_back("label"); };
    panel.onMouseDown = [&](const MouseArgs&) { log.push_back("panel"); };
    label.setCaption("BPM");
    label.font.size = 24;  // after the caption: the size stays the one measured then
    const TextSize fitted = screen.measureText("BPM", Font{});
    panel.show();
    screen.click(10 + fitted.width - 1, 10 + fitted.height - 1);
    screen.click(10 + fitted.width, 10);
    EXPECT_EQ(log, (std::vector<std::string>{"label", "panel"}));
    EXPECT_EQ(label.width(), fitted.width);
    EXPECT_EQ(label.height(), fitted.height);
    // The next caption is measured in the font the label has now.
    label.setCaption("RESOLUTION");
    EXPECT_EQ(label.width(), screen.measureText("RESOLUTION", label.font).width);
}

TEST_F(DesktopTest, PostedMessagesRunLaterInOrderAndPendingEventsNest) {
    TestWindow w(0, 0, 40, 40, 255);
    w.show();
    std::vector<std::string> order;
    Desktop& d = Desktop::get();
    w.onMouseDown = [&](const MouseArgs& a) { order.push_back("press " + std::to_string(static_cast<int>(a.x))); };
    d.post([&] {
        order.push_back("first");
        d.post([&] { order.push_back("nested post"); });
        d.doEvents();  // runs "second" and the nested post inside this handler
        order.push_back("first done");
    });
    d.post([&] { order.push_back("second"); });
    postPress(w, kWmLButtonDown, 1, (7 << 16) | 3);
    order.push_back("posted");
    d.runPosted();
    EXPECT_EQ(order, (std::vector<std::string>{"posted", "first", "second", "press 3", "nested post", "first done"}));
}

TEST_F(DesktopTest, PostedPressUnpacksSignedWords) {
    TestWindow w(0, 0, 40, 40, 255);
    w.show();
    postPress(w, kWmRButtonDown, 2, static_cast<std::int32_t>(0xFFFF0005u));
    Desktop::get().runPosted();
    EXPECT_EQ(w.log, (std::vector<std::string>{"down 2,0@5,-1"}));
}

TEST_F(DesktopTest, TimerKeepsItsGridAndPhaseAcrossIntervalChanges) {
    TestWindow w(0, 0, 10, 10, 255);
    Timer t(w);
    std::vector<double> ticks;
    t.onTimer = [&] { ticks.push_back(eventTimeMs()); };
    ASSERT_TRUE(t.setInterval(100));
    EXPECT_FALSE(t.setInterval(0));
    EXPECT_FALSE(t.setInterval(70000));
    t.setEnabled(true);
    screen.advance(350);
    EXPECT_EQ(ticks, (std::vector<double>{100, 200, 300}));
    ASSERT_TRUE(t.setInterval(50));  // next tick one new interval after the last
    screen.advance(60);
    EXPECT_EQ(ticks, (std::vector<double>{100, 200, 300, 350, 400}));
    t.setEnabled(false);
    screen.advance(1000);
    EXPECT_EQ(ticks.size(), 5u);
}

// A timer asked for it ticks as soon as it is enabled, then keeps its grid from that
// tick; every other timer still waits a whole interval first, also beside it.
TEST_F(DesktopTest, AFirstTickAtOnceLeavesOtherTimersWaitingTheirInterval) {
    TestWindow w(0, 0, 10, 10, 255);
    Timer atOnce(w), plain(w);
    atOnce.firstTickAtOnce = true;
    std::vector<double> fast, slow;
    atOnce.onTimer = [&] { fast.push_back(eventTimeMs()); };
    plain.onTimer = [&] { slow.push_back(eventTimeMs()); };
    ASSERT_TRUE(atOnce.setInterval(16));
    ASSERT_TRUE(plain.setInterval(1000));
    screen.advance(5);
    atOnce.setEnabled(true);
    plain.setEnabled(true);
    screen.advance(0);
    EXPECT_EQ(fast, std::vector<double>{5});
    EXPECT_TRUE(slow.empty());
    screen.advance(1000);
    EXPECT_EQ(fast.size(), 63u);
    EXPECT_EQ(fast[1], 21);
    EXPECT_EQ(slow, std::vector<double>{1005});
    // Enabling again while enabled changes nothing; after a stop the first tick is at once again.
    atOnce.setEnabled(true);
    atOnce.setEnabled(false);
    fast.clear();
    atOnce.setEnabled(true);
    screen.advance(0);
    EXPECT_EQ(fast, std::vector<double>{1005});
}

TEST_F(DesktopTest, UnloadDisablesTheWindowsTimersAndEndStopsEverything) {
    TestWindow w(0, 0, 10, 10, 255);
    Timer t(w);
    int ticks = 0;
    t.onTimer = [&] { ++ticks; };
    t.setInterval(10);
    t.setEnabled(true);
    w.show();
    w.unload();
    screen.advance(100);
    EXPECT_EQ(ticks, 0);
    TestWindow v(0, 0, 10, 10, 255);
    v.show();
    Desktop::get().post([&] { ++ticks; });
    Desktop::get().end(3);
    screen.click(5, 5);
    Desktop::get().runPosted();
    EXPECT_EQ(ticks, 0);
    EXPECT_TRUE(v.log.empty());
    EXPECT_EQ(Desktop::get().exitCode(), 3);
}

TEST_F(DesktopTest, PlacesInTwipsAreReportedOnWholePixels) {
    Window w;
    w.setSizeTwips(7365, 7605);
    w.move(6925);
    EXPECT_EQ(w.left(), 6930);  // 461.67 pixels lands on 462
    EXPECT_EQ(w.width(), 7365);
    EXPECT_EQ(w.pixelHeight(), 507);
}

TEST_F(DesktopTest, PopupMenuOpensAtThePointerAndRunsTheChosenEntry) {
    TestWindow w(0, 0, 40, 40, 255);
    w.show();
    std::vector<std::string> chosen;
    MenuItem root{"Menu", {{"About", {{"Mail", {}, [&] { chosen.push_back("mail"); }}}, {}}, {"Help", {}, {}}}, {}};
    w.onMouseDown = [&](const MouseArgs&) { Desktop::get().popupMenu(root); };
    screen.nextMenuChoice = {"About", "Mail"};
    screen.press(12, 13);
    screen.press(30, 30);  // dismissed: nothing runs
    ASSERT_EQ(screen.menus.size(), 2u);
    EXPECT_EQ(screen.menus[0].x, 12);
    EXPECT_EQ(screen.menus[0].y, 13);
    EXPECT_EQ(chosen, (std::vector<std::string>{"mail"}));
}
