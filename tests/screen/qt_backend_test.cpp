// The Qt backend's event loop and text, on Qt's offscreen platform (no display needed).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/qt/QtBackend.h"
#include "tests/support/QtEnvironment.h"

using namespace platform;

namespace {

// The timer plays the user: it ticks inside the message box's own loop, reads the box and clicks
// OK. If timers stood still there, nothing would close the box.
TEST(QtBackendLoop, MessageBoxHasOneOkButtonAndTimersAndMessagesRunMeanwhile) {
    Desktop& d = Desktop::get();
    Window w;
    Timer t(w);
    t.setInterval(10);
    int ticks = 0;
    int buttons = -1;
    QString text, title;
    t.onTimer = [&] {
        // Four ticks only count, so the box has to stay open over several of them before the fifth
        // or a later one closes it.
        if (++ticks < 5) return;
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        buttons = static_cast<int>(box->buttons().size());
        text = box->text();
        title = box->windowTitle();
        box->button(QMessageBox::Ok)->click();
    };
    t.setEnabled(true);
    bool posted = false;
    // Nothing runs the queue between this post and the box, so the message can only be delivered
    // while the box is open.
    d.post([&] { posted = true; });
    d.messageBox("Open MIDI Out failed");
    EXPECT_GE(ticks, 5);
    EXPECT_TRUE(posted);
    EXPECT_EQ(buttons, 1);
    EXPECT_EQ(text.toStdString(), "Open MIDI Out failed");
    EXPECT_EQ(title, QGuiApplication::applicationDisplayName());
}

TEST(QtBackendLoop, RunModalServesFdsUntilDoneAndAnFdMayUnwatchItselfInItsCallback) {
    Desktop& d = Desktop::get();
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    int calls = 0;
    bool done = false;
    d.watchFd(p[0], [&] {
        char c;
        ASSERT_EQ(read(p[0], &c, 1), 1);
        ++calls;
        // One of the two bytes is still in the pipe, so it stays readable. If the watch survived
        // this call, the callback would run again and calls would reach 2.
        d.unwatchFd(p[0]);
        d.post([&] { done = true; });
    });
    Window w;
    Timer t(w);
    t.setInterval(20);
    t.onTimer = [&] {
        // One write is enough: a second tick would put more bytes into the pipe.
        t.setEnabled(false);
        ASSERT_EQ(write(p[1], "ab", 2), 2);
    };
    t.setEnabled(true);
    d.runModal([&] { return done; });
    EXPECT_EQ(calls, 1);
    // The second byte is still there, but nobody watches any more.
    for (int i = 0; i < 20; ++i) d.doEvents();
    EXPECT_EQ(calls, 1);
    close(p[0]);
    close(p[1]);
}

TEST(QtBackendLoop, DoEventsInsideAHandlerRunsTheToolkitsEventsAlsoNested) {
    Desktop& d = Desktop::get();
    bool outer = false, inner = false;
    // Three levels deep: the posted handler pumps until the outer timer has run, and that timer's
    // handler pumps until the inner one has. The limit of 1000 rounds makes a loop that delivers
    // nothing fail the test instead of hanging it.
    d.post([&] {
        QTimer::singleShot(0, [&] {
            QTimer::singleShot(0, [&] { inner = true; });
            for (int i = 0; i < 1000 && !inner; ++i) d.doEvents();
            outer = true;
        });
        for (int i = 0; i < 1000 && !outer; ++i) d.doEvents();
    });
    d.runPosted();
    EXPECT_TRUE(inner);
    EXPECT_TRUE(outer);
}

TEST(QtBackendLoop, RunReturnsTheEndCodeAndNothingRunsAfterTheEnd) {
    Desktop& d = Desktop::get();
    Window w;
    Timer t(w), other(w);
    t.setInterval(10);
    other.setInterval(15);
    int ticks = 0, otherTicks = 0;
    bool postedAfter = false;
    t.onTimer = [&] {
        if (++ticks < 3) return;
        // The end is asked for inside the third tick, with both timers still enabled. The exact
        // count of 3 shows that this timer does not tick again before run returns.
        d.end(7);
        d.post([&] { postedAfter = true; });
        d.messageBox("never shown");  // returns at once: no box after the end
    };
    other.onTimer = [&] { ++otherTicks; };
    t.setEnabled(true);
    other.setEnabled(true);
    EXPECT_EQ(backend->run(), 7);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(postedAfter);
    const int seen = otherTicks;
    // Pumping by hand after the end must not wake the other timer, which was never disabled.
    for (int i = 0; i < 5; ++i) backend->pump();
    EXPECT_EQ(otherTicks, seen);
}

// The end is requested while no loop is running, so run has to find the code 5 waiting and return
// it, not reset it on entry.
TEST(QtBackendLoop, AnEndBeforeTheLoopStartsIsKept) {
    Desktop::get().end(5);
    EXPECT_EQ(backend->run(), 5);
}

// ---------------------------------------------------------------- input

// The OS window that shows a window of ours, found by its place on the screen.
QWindow* osWindowOf(const Window& w) {
    // Lets pending show and move events take effect first, since the search below compares the
    // actual geometry.
    for (int i = 0; i < 20; ++i) backend->pump();
    const QRect want(w.pixelLeft(), w.pixelTop(), w.pixelWidth(), w.pixelHeight());
    // Place and size are the only link between the two kinds of window, so windows under test must
    // not share both. The result is null when none matches.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->geometry() == want) return top->windowHandle();
    return nullptr;
}

// Two windows side by side, one with a label that pops up a menu when pressed, the other counting
// presses and clicks. The handlers capture this, so the object must stay where it was built. The
// label is declared after the window it is built on, because members are initialised in order.
struct TwoWindows {
    Window menuWindow, other;
    Label opener{menuWindow};
    int opened = 0, presses = 0, clicks = 0;
    MenuItem menu{"Menu", {MenuItem{"Help", {MenuItem{"A line", {}, {}}}, {}}}, {}};
    TwoWindows() {
        for (Window* w : {&menuWindow, &other}) {
            w->scaleMode = ScaleMode::Pixels;
            w->surface().setBackColor(rgb(255, 255, 255));
            // There are 15 twips to a pixel: the windows are 100 by 60 pixels, at x 10 and x 200,
            // which leaves a gap of 90 pixels between them.
            w->setSizeTwips(100 * 15, 60 * 15);
        }
        menuWindow.move(10 * 15, 10 * 15);
        other.move(200 * 15, 10 * 15);
        opener.move(0, 0, 50, 30);
        opener.onMouseDown = [this](const MouseArgs&) {
            ++opened;
            Desktop::get().popupMenu(menu);
        };
        other.onMouseDown = [this](const MouseArgs&) { ++presses; };
        other.onClick = [this] { ++clicks; };
        menuWindow.show();
        other.show();
    }
};

// The toolkit's menu runs its own loop inside the press that opened it and takes the
// release: afterwards the desktop holds no capture, however the menu was closed.
TEST(QtBackendInput, AfterAPopUpMenuClosesTheNextPressGoesWhereItFalls) {
    TwoWindows t;
    QWindow* opener = osWindowOf(t.menuWindow);
    QWindow* other = osWindowOf(t.other);
    ASSERT_NE(opener, nullptr);
    ASSERT_NE(other, nullptr);
    enum class Close { Escape, Choose, ClickOutside };
    for (Close how : {Close::Escape, Close::Choose, Close::ClickOutside}) {
        const int presses = t.presses;
        // This has to be queued before the press, because the press does not return until the menu
        // is closed; the timer fires inside the menu's loop.
        QTimer::singleShot(50, [how] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            // The release that belongs to the opening press, delivered to the menu at a point
            // outside it.
            QTest::mouseRelease(menu->windowHandle(), Qt::LeftButton, {}, QPoint(-5, -5));
            if (how == Close::Escape) QTest::keyClick(menu, Qt::Key_Escape);
            // The first entry, Help, has a submenu. Right opens it, which makes it the active
            // popup, and Return then picks its only line.
            if (how == Close::Choose) {
                menu->setActiveAction(menu->actions().front());
                QTest::keyClick(menu, Qt::Key_Right);
                QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Return);
            }
            if (how == Close::ClickOutside) menu->close();
        });
        QTest::mousePress(opener, Qt::LeftButton, {}, QPoint(10, 10));
        ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
        // A menu that pops up again where it should not is closed, so the fault fails
        // the test rather than hanging it.
        QTimer::singleShot(200, [] {
            if (QWidget* again = QApplication::activePopupWidget()) again->close();
        });
        // The 600 ms delay lets the 200 ms guard above fire before the press, and keeps this click
        // apart from the previous round's.
        QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(30, 30), 600);
        EXPECT_EQ(t.presses, presses + 1) << static_cast<int>(how);
    }
    EXPECT_EQ(t.opened, 3);
    EXPECT_EQ(t.clicks, 3);
}

// ---------------------------------------------------------------- text

struct Drawn {
    // With no changed pixel, minX stays huge and maxX stays -1, an empty range.
    Picture before, after;
    int minX = 1 << 30, maxX = -1;
    int changed = 0;
};

// Draws on a copy of the start picture and compares the two pixel by pixel, so the result holds
// what the text touched and not what colour it has. The default box covers x 10 to 109 and y 5 to
// 24.
Drawn draw(const Picture& start, const char* text, Color color, Alignment align, const Font& font = Font{},
           int x = 10, int y = 5, int w = 100, int h = 20) {
    Drawn r{start, start};
    backend->drawText(r.after, x, y, w, h, text, font, color, align);
    for (int yy = 0; yy < start.height(); ++yy)
        for (int xx = 0; xx < start.width(); ++xx)
            if (r.after.at(xx, yy) != r.before.at(xx, yy)) {
                ++r.changed;
                r.minX = std::min(r.minX, xx);
                r.maxX = std::max(r.maxX, xx);
            }
    return r;
}

Picture stripes() {
    Picture p(120, 30);
    // Vertical stripes three pixels wide: x 0 to 2 are blue, 3 to 5 green, and so on. Text that
    // filled its background would show against them.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x) p.set(x, y, (x / 3) % 2 ? rgb(0, 128, 0) : rgb(10, 20, 200));
    return p;
}

TEST(QtBackendText, OnlyPixelsInsideTheBoxThatTheTextTouchedChange) {
    Drawn r = draw(stripes(), "Wqy", rgb(255, 0, 0), Alignment::Left);
    ASSERT_GT(r.changed, 10);
    bool pureRed = false;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x) {
            // Smoothed glyph edges may mix with the stripes, so a changed pixel need only lie in
            // the box; one pixel of pure red is enough to prove the colour.
            if (r.after.at(x, y) == r.before.at(x, y)) continue;
            EXPECT_TRUE(x >= 10 && x < 110 && y >= 5 && y < 25) << x << "," << y;
            pureRed |= r.after.at(x, y) == rgb(255, 0, 0);
        }
    // Red is the low byte of a colour value.
    EXPECT_TRUE(pureRed);
    // Far from the glyphs the stripes are untouched: a transparent label keeps what is below.
    for (int y = 5; y < 25; ++y) EXPECT_EQ(r.after.at(100, y), r.before.at(100, y));
}

TEST(QtBackendText, ABoxRunningOffThePictureDrawsItsVisiblePartAsTheWholeBoxWould) {
    // The same stripes under both: a small picture that shows the big one from (24, 10).
    const Drawn whole = draw(stripes(), "Wqy Wqy", rgb(255, 255, 0), Alignment::Left, Font{"MS Sans Serif", 12, true}, 19,
                             7, 100, 20);
    Picture part(40, 15);
    for (int y = 0; y < part.height(); ++y)
        for (int x = 0; x < part.width(); ++x) part.set(x, y, whole.before.at(x + 24, y + 10));
    // The box keeps its place relative to the stripes: 19 - 24 = -5 and 7 - 10 = -3.
    const Drawn cut = draw(part, "Wqy Wqy", rgb(255, 255, 0), Alignment::Left, Font{"MS Sans Serif", 12, true}, -5, -3,
                           100, 20);
    // Without this, a call that drew nothing for a box with a negative corner would be harder to
    // tell from a misplaced one.
    ASSERT_GT(cut.changed, 10);
    for (int y = 0; y < part.height(); ++y)
        for (int x = 0; x < part.width(); ++x) ASSERT_EQ(cut.after.at(x, y), whole.after.at(x + 24, y + 10)) << x << "," << y;
}

TEST(QtBackendText, TextNeverLeavesAPixelOfTheBlackKey) {
    // Bold and large, so that the strokes hold fully black pixels.
    Font big{"MS Sans Serif", 18, true};
    Drawn r = draw(Picture(120, 30, rgb(255, 255, 255)), "Black text", 0, Alignment::Left, big, 0, 0, 120, 30);
    const auto& px = r.after.pixels();
    // The start picture is all white, so a 0 could only come from the text. Black is asked for as
    // 0 and has to be stored as 1, the nearest value that is not the key.
    EXPECT_EQ(std::count(px.begin(), px.end(), 0), 0);
    EXPECT_GT(std::count(px.begin(), px.end(), 1), 0);
}

TEST(QtBackendText, AlignmentPlacesTheTextAndMeasureGivesItsExtent) {
    const Picture white(120, 30, rgb(255, 255, 255));
    Drawn left = draw(white, "Play", 1, Alignment::Left);
    Drawn centre = draw(white, "Play", 1, Alignment::Center);
    Drawn right = draw(white, "Play", 1, Alignment::Right);
    const TextSize size = backend->measureText("Play", Font{});
    EXPECT_LE(left.minX, 11);
    EXPECT_GE(right.maxX, 107);
    EXPECT_LE(right.maxX, 109);
    // The box spans x 10 to 109, so its middle is (10 + 109) / 2 = 59.5.
    EXPECT_NEAR((centre.minX + centre.maxX) / 2.0, 59.5, 2);
    // The inked columns and the measured width differ by the blank space at the sides of the
    // glyphs, hence the tolerance of 3.
    EXPECT_NEAR(left.maxX - left.minX + 1, size.width, 3);
    // 8.25 points at 96 dots per inch: an 11-pixel font, about 13 pixels a line.
    EXPECT_GE(size.height, 12);
    EXPECT_LE(size.height, 16);
    Font bold;
    bold.bold = true;
    EXPECT_GT(backend->measureText("Play", bold).width, size.width);
    Font big;
    big.size = 18;
    // 18 points is about 2.2 times 8.25; with a 13-pixel line the bound is 2 * 13 - 4 = 22.
    EXPECT_GE(backend->measureText("Play", big).height, 2 * size.height - 4);
}

}  // namespace

// The modal loop starts inside a timer's own handler and ends only when the other timer has ticked
// three times. If a running handler held up the other timers, the test would never get out of it.
TEST(QtBackendLoop, TimersKeepTickingInAModalLoopOpenedFromATick) {
    Desktop& d = Desktop::get();
    Window w;
    Timer opener(w), other(w);
    int otherTicks = 0, openerTicks = 0;
    other.onTimer = [&] { ++otherTicks; };
    opener.onTimer = [&] {
        if (++openerTicks > 1) return;
        // Switched off before the loop is entered, so that this handler does not open a second one
        // inside it.
        opener.setEnabled(false);
        d.runModal([&] { return otherTicks >= 3; });
        d.end(4);
    };
    other.setInterval(5);
    opener.setInterval(5);
    other.setEnabled(true);
    opener.setEnabled(true);
    EXPECT_EQ(backend->run(), 4);
    EXPECT_GE(otherTicks, 3);
}
