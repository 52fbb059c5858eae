// The ring of 128 pattern snapshots, stepped through with Alt presses.
#include "tests/sectors/SectorsFixture.h"

namespace {

// Pattern number i in 4/4: white, with the outer cells of columns 1 to 8 red for the
// bits of i.
std::vector<Color> numbered(int i) {
    std::vector<Color> p(256, White);
    for (int bit = 0; bit < 8; ++bit)
        if (i & (1 << bit)) p[4 * (bit + 1)] = Red;
    return p;
}

void store(Form5& f, const std::vector<Color>& cells) {
    std::copy(cells.begin(), cells.end(), Module1.CellColors.begin());
    f.Prepare_Undo();
}

}  // namespace

TEST_F(SectorsTest, NothingToUndoOrRedoAtStartUp) {
    press(insideSector(1, 180));  // a painted cell that any restore would wipe
    const std::vector<Color> painted = onWheel();
    ASSERT_EQ(painted[6 * 4 + 1], Red);
    undo();
    EXPECT_EQ(sectors().UndoPos, 0);
    redo();
    EXPECT_EQ(sectors().UndoPos, 0);
    EXPECT_EQ(onWheel(), painted);
}

TEST_F(SectorsTest, FirstPasteUndoesAndRedoesUpToTheEmptySlots) {
    const std::vector<Color> before = distinctPattern(256, 11);
    showPattern(before);
    select(0);
    pasteAt(4);
    const std::vector<Color> pasted = onWheel();
    ASSERT_NE(pasted, before);
    ASSERT_EQ(sectors().UndoPos, 1);

    undo();
    EXPECT_EQ(sectors().UndoPos, 0);
    EXPECT_EQ(onWheel(), before);
    EXPECT_EQ(Module1.BrushColor, before[255]);
    undo();  // slot 127 is empty
    EXPECT_EQ(sectors().UndoPos, 0);
    EXPECT_EQ(onWheel(), before);
    redo();
    EXPECT_EQ(sectors().UndoPos, 1);
    EXPECT_EQ(onWheel(), pasted);
    redo();  // slot 2 is empty
    EXPECT_EQ(sectors().UndoPos, 1);
    EXPECT_EQ(onWheel(), pasted);
    EXPECT_EQ(sectors().SelMask, "+---------------");
}

TEST_F(SectorsTest, RestoreBringsBackTheStoredSignatureAndDropsLaterPainting) {
    Form5& f = sectors();
    // A 3/4 snapshot also carries the elements past its last cell.
    wheel().Label2_DblClick(1);
    Module1.CellColors.fill(777);
    const std::vector<Color> threeFour = distinctPattern(192, 5);
    store(f, threeFour);
    wheel().Label2_DblClick(0);
    const std::vector<Color> fourFour = distinctPattern(256, 6);
    store(f, fourFour);
    showPattern(fourFour);

    // Painted after the last snapshot: gone on undo, and no redo brings it back.
    Module1.BrushColor = Red;
    const Pixel cell = insideSector(1, 180);
    press(cell);
    ASSERT_EQ(wheel().surface().pixel(cell.x, cell.y), Red);
    undo();
    EXPECT_EQ(f.UndoPos, 1);
    EXPECT_EQ(onWheel(), fourFour);

    undo();
    EXPECT_EQ(f.UndoPos, 0);
    EXPECT_EQ(wheel().MarkerStep(), 7.5);
    for (int c = 192; c < 257; ++c) ASSERT_EQ(Module1.CellColors[c], 777) << c;
    EXPECT_EQ(Module1.BrushColor, threeFour[191]);
    EXPECT_EQ(onWheel(), threeFour);

    redo();
    EXPECT_EQ(wheel().MarkerStep(), 5.625);
    EXPECT_EQ(onWheel(), fourFour);
    redo();
    EXPECT_EQ(f.UndoPos, 1);
    EXPECT_EQ(wheel().surface().pixel(cell.x, cell.y), fourFour[6 * 4 + 1]);
}

TEST_F(SectorsTest, TheRingWrapsAtItsEndsBeforeItIsFull) {
    Form5& f = sectors();
    f.UndoPos = 127;
    store(f, numbered(1));
    EXPECT_EQ(f.UndoPos, 0);
    undo();
    EXPECT_EQ(f.UndoPos, 127);
    EXPECT_EQ(onWheel(), numbered(1));
    redo();  // slot 0 is still empty
    EXPECT_EQ(f.UndoPos, 127);
    EXPECT_EQ(onWheel(), numbered(1));
}

TEST_F(SectorsTest, AFullRingHasNoEndsAndOverwritesTheOldest) {
    Form5& f = sectors();
    for (int i = 0; i < 128; ++i) store(f, numbered(i));
    EXPECT_EQ(f.UndoPos, 0);
    undo();
    EXPECT_EQ(f.UndoPos, 127);
    EXPECT_EQ(onWheel(), numbered(127));
    redo();  // from the newest round to the oldest
    EXPECT_EQ(f.UndoPos, 0);
    EXPECT_EQ(onWheel(), numbered(0));

    store(f, numbered(128));  // the 129th store takes the oldest slot
    EXPECT_EQ(f.UndoPos, 1);
    undo();
    EXPECT_EQ(f.UndoPos, 0);
    EXPECT_EQ(onWheel(), numbered(128));
    undo();
    EXPECT_EQ(f.UndoPos, 127);
    EXPECT_EQ(onWheel(), numbered(127));
    redo();
    redo();
    EXPECT_EQ(f.UndoPos, 1);
    EXPECT_EQ(onWheel(), numbered(1));
}

TEST_F(SectorsTest, ASnapshotWhoseFirstCellIsZeroIsNeverRestored) {
    Form5& f = sectors();
    store(f, numbered(3));
    std::vector<Color> zeroFirst = numbered(5);
    zeroFirst[0] = 0;
    store(f, zeroFirst);
    store(f, numbered(6));
    showPattern(numbered(6));
    undo();
    EXPECT_EQ(f.UndoPos, 2);
    undo();  // stops in front of slot 1
    EXPECT_EQ(f.UndoPos, 2);
    EXPECT_EQ(onWheel(), numbered(6));
}
