/*
 * Presses the panel's Load and Save labels as a user would and checks both the file dialog that
 * opens and what the chosen file does to the program. Label5[0] is Load and Label5[1] is Save. A
 * test queues its answer before the press, because the dialog runs to its end inside the press;
 * with no answer queued the dialog counts as cancelled. duringFileDialog is called while the
 * dialog is up, so checks on that state belong inside it.
 */
#include "dialogs/CommonDialog.h"
#include "tests/panel/PatternsFixture.h"

namespace {

class Commands : public PatternsTest {
protected:
    void click(int index) {
        auto [x, y] = pointOn(panel().Label5[index]);
        screen.advance(1000);  // never the second half of a double-click
        screen.click(x, y);
    }
    void answer(std::vector<std::string> paths) { screen.nextFileAnswer = platform::FileDialogAnswer{true, std::move(paths), 1}; }
    // back() needs a recorded dialog, so call this only after a press that opened one.
    const platform::FileDialogRequest& lastRequest() { return screen.fileDialogs.back().request; }
};

}  // namespace

TEST_F(Commands, SaveAsksOverThePanelAndWritesTheChosenFile) {
    paintWheel(paintedRecord());
    answer({path("mine.Plk")});
    click(1);
    ASSERT_EQ(screen.fileDialogs.size(), 1u);
    const auto& r = lastRequest();
    EXPECT_TRUE(r.save);
    EXPECT_EQ(r.owner, panel().handle());
    EXPECT_EQ(r.title, "Save Map");
    // The length is given because the filter holds zero bytes: 20 characters and a zero, then 5
    // characters and a zero, make 27. Without it the string would end at the first zero.
    EXPECT_EQ(r.filter, std::string("Pelko Pattern(*.Plk)\0*.Plk\0", 27));
    EXPECT_EQ(r.initialDir, platform::programFolder() + "/Sounds Map");
    EXPECT_TRUE(r.overwritePrompt);
    EXPECT_EQ(DialogSettings.Flags, 6);
    EXPECT_EQ(DialogSettings.lpTemplateName, "Sem Titulo");
    // Centred over the panel.
    const auto& shown = screen.fileDialogs.back().rect;
    // A tolerance of one pixel allows for halves when the widths are odd.
    EXPECT_NEAR((shown.left + shown.right) / 2.0, panel().pixelLeft() + panel().pixelWidth() / 2.0, 1);
    EXPECT_EQ(DecodePattern(readAll(path("mine.Plk"))).Cells, paintedRecord().Cells);
}

TEST_F(Commands, LoadOpensFromThePatternsFolderAndKeepsTheSavesDefaultExtension) {
    answer({path("a.plk")});
    // This save runs first so that its file name and default extension are in the shared dialog
    // settings when Load opens.
    click(1);
    PatternRecord r = paintedRecord();
    r.Tempo = 90;
    saveRecord("b.plk", r);
    answer({path("b.plk")});
    click(0);
    const auto& request = lastRequest();
    EXPECT_FALSE(request.save);
    EXPECT_EQ(request.owner, panel().handle());
    EXPECT_EQ(request.title, "Open File");
    EXPECT_EQ(request.filter, std::string("Pelko Psttern(*.Plk)\0*.plk\0", 27));
    EXPECT_EQ(request.initialDir, platform::programFolder() + "/Patterns");
    // The dialog shows the Load folder, not the folder of the file saved last; the
    // saved file's name is what it carries over.
    EXPECT_EQ(screen.fileDialogs.back().folder, platform::programFolder() + "/Patterns");
    EXPECT_EQ(screen.fileDialogs.back().name, "a.plk");
    // Load does not set an extension of its own, so the one from the save is still there.
    EXPECT_EQ(DialogSettings.lpstrDefExt, ".Map");
    EXPECT_EQ(tempo(), "90");
    EXPECT_EQ(onWheel(), cellsOf(r, 256));
}

TEST_F(Commands, CancellingEitherDialogChangesNothing) {
    paintWheel(paintedRecord());
    const std::string file = saveRecord("keep.plk", startupRecord());
    const int slot = sectors().UndoPos;
    click(0);  // no answer: cancelled
    click(1);
    // The third dialog fails to open instead of being cancelled. It leaves no record, which is why
    // three presses give a count of two.
    screen.failNextFileDialog = true;
    click(0);
    EXPECT_EQ(screen.fileDialogs.size(), 2u);
    EXPECT_EQ(onWheel(), cellsOf(paintedRecord(), 256));
    EXPECT_EQ(sectors().UndoPos, slot);
    EXPECT_EQ(readAll(file), EncodePattern(startupRecord()));
    // Only keep.plk is in the folder, so the cancelled save created nothing.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
}

TEST_F(Commands, AFailingLoadEndsSilently) {
    PatternRecord r = startupRecord();
    // Notes run from 0 to 127, so 500 makes the load throw inside the command. The command must
    // swallow that, and the row shows 35 again afterwards.
    r.Numbers[0] = 500;
    answer({saveRecord("bad.plk", r)});
    EXPECT_NO_THROW(click(0));
    EXPECT_TRUE(screen.messageBoxes.empty());
    EXPECT_EQ(panel().Label3[0].caption(), "35");
    answer({folder + "/missing/x.plk"});
    EXPECT_NO_THROW(click(1));
    EXPECT_FALSE(std::filesystem::exists(folder + "/missing"));
}

TEST_F(Commands, OfSeveralChosenFilesTheFirstIsLoaded) {
    PatternRecord first = paintedRecord();
    // 77 tells the first file from the second, which holds the start-up tempo of 120.
    first.Tempo = 77;
    saveRecord("1.plk", first);
    saveRecord("2.plk", startupRecord());
    answer({path("1.plk"), path("2.plk")});
    click(0);
    EXPECT_EQ(tempo(), "77");
    EXPECT_EQ(onWheel(), cellsOf(first, 256));
}

TEST_F(Commands, PlaybackGoesOnWhileADialogIsOpenAndAfter) {
    PatternRecord r = startupRecord();
    for (int n = 0; n < 256; n += 4) r.Cells[n] = InstrumentColors[0];  // the outer ring sounds at every step
    paintWheel(r);
    wheel().Image2_MouseDown();  // Play
    std::size_t during = 0;
    screen.duringFileDialog = [&] {
        // Clearing here leaves only notes played while the dialog is open. At 120 and resolution 2
        // a step lasts 60000 / (120 x 4) = 125 ms, so 2000 ms covers 16 steps.
        midi->messages.clear();
        screen.advance(2000);
        during = notes().size();
    };
    answer({path("p.plk")});
    click(1);
    EXPECT_GT(during, 0u);
    answer({path("p.plk")});
    click(0);
    EXPECT_TRUE(wheel().Timer1.enabled());
    screen.duringFileDialog = nullptr;
    midi->messages.clear();
    screen.advance(2000);
    EXPECT_FALSE(notes().empty());
}

// The dialogs are modal to the panel only: while one is up the wheel and both
// overlays take their presses, and the panel takes none.
TEST_F(Commands, WhileADialogIsUpTheWheelAndOverlaysTakePressesAndThePanelNone) {
    Module1.AngleRad = 0;
    const WheelPoint top = PointAtDistance(Module1.RingTable[0].RingRadius);
    int overlayPresses = 0;
    auto overlay = sectors().onMouseDown;
    // The handler is wrapped, not replaced: each press is counted and then passed on, so painting
    // and undo still work.
    sectors().onMouseDown = [&](const platform::MouseArgs& a) {
        ++overlayPresses;
        overlay(a);
    };
    const Color brush = InstrumentColors[3];
    Module1.BrushColor = brush;
    bool playing = false;
    screen.duringFileDialog = [&] {
        screen.advance(1000);
        screen.click(sx(top.x), sy(top.y));
        screen.advance(1000);
        screen.click(sx(240), sy(476));  // Play
        // Read inside the callback, since the claim is about the time the dialog is up.
        playing = wheel().Timer1.enabled();
        screen.advance(1000);
        screen.click(sx(240), sy(140), platform::kRightButton, platform::kAltKey);
        auto [lx, ly] = pointOn(panel().Label5[0]);
        screen.advance(1000);
        screen.click(lx, ly);  // a second Load
        auto [bx, by] = pointOn(panel().Image2[0]);
        screen.advance(1000);
        // Swatch 0 would change the brush from colour 3 to colour 0, so an unchanged brush at the
        // end shows that the press was not taken.
        screen.click(bx, by);  // a swatch
    };
    click(0);
    EXPECT_EQ(wheel().surface().point(top.x, top.y), brush);
    EXPECT_TRUE(playing);
    EXPECT_EQ(overlayPresses, 2);  // the cell's press and the undo
    EXPECT_EQ(screen.fileDialogs.size(), 1u);
    EXPECT_EQ(Module1.BrushColor, brush);
}
