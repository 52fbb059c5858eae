/*
 * Opens the panel's "?" menu with real presses, picks entries by their captions and checks what
 * each one sets off. The menu belongs to form4, a window that is loaded by the first use and stays
 * hidden. Requests to open a mail or web link land in the shell recorder, so a test can count
 * them. The last tests check that the menu leaves no trace in later presses or in the way the
 * program closes.
 */
#include "panel/Form4.h"
#include "platform/Shell.h"
#include "tests/panel/PatternsFixture.h"

namespace {

class Menu : public PatternsTest {
protected:
    // Presses "?" with the given button, choosing the entry reached by the captions.
    void choose(std::vector<std::string> captions, int button = platform::kLeftButton) {
        // The choice has to be queued before the press, because the menu opens and closes inside
        // it. An empty list closes the menu without choosing anything.
        screen.nextMenuChoice = std::move(captions);
        auto [x, y] = pointOn(panel().Label7);
        screen.press(x, y, button);
        screen.release(x, y, button);
    }
    static std::vector<std::string> captionsOf(const platform::MenuItem& m) {
        std::vector<std::string> c;
        for (auto& child : m.children) c.push_back(child.caption);
        return c;
    }
    platform::ShellRecorder shell;
};

}  // namespace

TEST_F(Menu, AnyButtonOnTheQuestionMarkPopsUpTheMenuOfTheHiddenWindow) {
    EXPECT_FALSE(form4().loaded());
    for (int button : {platform::kLeftButton, platform::kRightButton, platform::kMiddleButton}) {
        // Emptied for each button, so a size of one means that this very press opened the menu.
        screen.menus.clear();
        screen.advance(1000);  // no double-click
        choose({}, button);
        ASSERT_EQ(screen.menus.size(), 1u) << button;
        EXPECT_EQ(screen.menus[0].root, &form4().Menu);
        EXPECT_EQ(screen.menus[0].x, platform::Desktop::get().pointerX());
        EXPECT_EQ(screen.menus[0].y, platform::Desktop::get().pointerY());
    }
    // Showing the menu loads its window but must not make it visible.
    EXPECT_TRUE(form4().loaded());
    EXPECT_FALSE(form4().visible());
}

TEST_F(Menu, HoldsTheAuthorHelpAndRegisterEntries) {
    const platform::MenuItem& root = form4().Menu;
    EXPECT_EQ(captionsOf(root), (std::vector<std::string>{"About", "Help", "Register"}));
    const platform::MenuItem& about = root.children[0];
    EXPECT_EQ(captionsOf(about), std::vector<std::string>{"Dravon Kellisar"});
    EXPECT_EQ(captionsOf(about.children[0]), (std::vector<std::string>{"E-Mail", "Home Page"}));
    EXPECT_EQ(captionsOf(root.children[1]),
              (std::vector<std::string>{"Right Button on the circle               = Mark",
                                        "Left Button on the circle                 = Unmark",
                                        "SHIFT + Right Button on Sector     = Select Sector",
                                        "SHIFT + Left Button on Sector       = Paste Selected Sectors",
                                        "ALT + Right Button                         = Undo",
                                        "ALT + Left Button                           = Redo"}));
    ASSERT_EQ(root.children[2].children.size(), 4u);
    EXPECT_EQ(root.children[2].children[0].caption, "       ***        This is FREE        ***");
    // rfind with position 0 can match only at the start, so this checks the beginning of the
    // caption and leaves the rest open.
    EXPECT_EQ(root.children[2].children[2].caption.rfind("then  ", 0), 0u);
}

TEST_F(Menu, EachAboutEntryMakesExactlyOneShellRequest) {
    choose({"About", "Dravon Kellisar", "E-Mail"});
    EXPECT_EQ(shell.requests, std::vector<std::string>{AuthorMailLink});
    screen.advance(1000);
    choose({"About", "Dravon Kellisar", "Home Page"});
    EXPECT_EQ(shell.requests, (std::vector<std::string>{AuthorMailLink, AuthorHomePage}));
    EXPECT_EQ(std::string(AuthorMailLink).rfind("mailto:", 0), 0u);
    // Called directly with index 3, the handler adds no request: the count stays at the two made
    // above.
    form4().opt_Click(3);
    EXPECT_EQ(shell.requests.size(), 2u);
}

TEST_F(Menu, TheNameAndTheTextLinesDoNothing) {
    const auto captions = numbers();
    // The name under About comes first, followed by six Help lines and four Register lines, which
    // makes eleven paths.
    std::vector<std::vector<std::string>> lines = {{"About", "Dravon Kellisar"}};
    for (auto& group : {form4().Menu.children[1], form4().Menu.children[2]})
        for (auto& line : group.children) lines.push_back({group.caption, line.caption});
    for (auto& path : lines) {
        screen.advance(1000);
        choose(path);
    }
    // One menu for each path shows that every press did open it, so the empty lists below are not
    // empty for want of a press.
    EXPECT_EQ(screen.menus.size(), lines.size());
    EXPECT_TRUE(shell.requests.empty());
    EXPECT_TRUE(screen.messageBoxes.empty());
    EXPECT_EQ(numbers(), captions);
    EXPECT_FALSE(platform::Desktop::get().ended());
}

TEST_F(Menu, TheCloseLabelUnloadsTheMenuWindowFirst) {
    // Opening the menu once loads form4; otherwise there would be nothing to unload and the order
    // could not be seen.
    choose({});
    ASSERT_TRUE(form4().loaded());
    bool menuGoneFirst = false;
    // Runs as form3 unloads and notes whether form4 had already gone by then.
    form3().onUnload = [&] { menuGoneFirst = !form4().loaded(); };
    auto [x, y] = pointOn(panel().Label2);
    screen.click(x, y);
    EXPECT_TRUE(menuGoneFirst);
    EXPECT_TRUE(platform::Desktop::get().ended());
}

TEST_F(Menu, ClosingWithTheMenuNeverOpenedEndsNormally) {
    auto [x, y] = pointOn(panel().Label2);
    screen.click(x, y);
    EXPECT_TRUE(platform::Desktop::get().ended());
    EXPECT_EQ(platform::Desktop::get().exitCode(), 0);
    EXPECT_FALSE(form1().loaded());
}

// However the menu closes, the press that opened it leaves nothing pressed or
// captured: the next press on a cell paints it, and "x" still closes the program.
TEST_F(Menu, AfterTheMenuClosesPressesGoWhereTheyFall) {
    // Two ways to close: dismissing the menu, and choosing a Help line that has no effect of its
    // own.
    const std::vector<std::vector<std::string>> closings = {{}, {"Help", form4().Menu.children[1].children[0].caption}};
    Module1.AngleRad = 0;
    const WheelPoint top = PointAtDistance(Module1.RingTable[0].RingRadius);
    for (std::size_t i = 0; i < closings.size(); ++i) {
        screen.advance(1000);
        choose(closings[i]);
        // Each round paints with another colour, so the second cannot pass on the paint left by
        // the first.
        Module1.BrushColor = InstrumentColors[i + 1];
        screen.advance(1000);
        screen.click(sx(top.x), sy(top.y));
        EXPECT_EQ(wheel().surface().point(top.x, top.y), InstrumentColors[i + 1]) << i;
        // Still one menu per round: the press on the cell did not open another.
        EXPECT_EQ(screen.menus.size(), i + 1);
    }
    screen.advance(1000);
    auto [x, y] = pointOn(panel().Label2);
    screen.click(x, y);
    EXPECT_TRUE(platform::Desktop::get().ended());
}
