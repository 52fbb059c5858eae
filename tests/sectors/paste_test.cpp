// Pasting the selected sectors onward from the pressed one.
#include <algorithm>
#include <set>

#include "tests/sectors/SectorsFixture.h"

namespace {

// One row of the table: selecting these sectors and pasting at the target must produce exactly
// these moves. The lowest selected sector lands on the target and the others keep their distance
// from it.
struct PasteCase {
    const char* name;
    int signature;  // 0 for 4/4, 1 for 3/4
    std::vector<int> selected;
    int target;
    // (target sector, source sector) for every sector that changes.
    std::vector<std::pair<int, int>> moves;
};

std::vector<int> allSectors() {
    std::vector<int> v(16);
    for (int i = 0; i < 16; ++i) v[i] = i;
    return v;
}

// With every sector selected the lowest is 0, so pasting at t shifts the whole wheel by t. For t =
// 3, sector 15 lands on (15 + 3) % 16 = 2.
std::vector<std::pair<int, int>> turnedBy(int t) {
    std::vector<std::pair<int, int>> m;
    for (int i = 0; i < 16; ++i) m.emplace_back((i + t) % 16, i);
    return m;
}

}  // namespace

TEST_F(SectorsTest, PasteKeepsTheGapsAndWraps) {
    // In the gapped row 1 goes to 14, a shift of 13, so 3 goes to 16, which wraps to 0. In the
    // overlapping row sector 2 must get the old sector 1, not the copy of sector 0 just pasted
    // there.
    const PasteCase cases[] = {
        {"gapped 4/4", 0, {1, 3}, 14, {{14, 1}, {0, 3}}},
        {"wrapping 3/4", 1, {0, 15}, 5, {{5, 0}, {4, 15}}},
        {"overlapping", 0, {0, 1}, 1, {{1, 0}, {2, 1}}},
        {"all 4/4", 0, allSectors(), 3, turnedBy(3)},
        {"all 3/4", 1, allSectors(), 11, turnedBy(11)},
        {"onto itself", 0, {6}, 6, {}},
        {"nothing selected", 1, {}, 9, {}},
    };
    unsigned seed = 1;
    for (const PasteCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = c.signature == 0 ? 16 : 12;
        const std::vector<Color> before = distinctPattern(16 * n, seed++);
        // The sixteen runs must all differ, or a paste from the wrong sector could go unnoticed.
        std::set<std::vector<Color>> runs;
        for (int s = 0; s < 16; ++s) runs.insert({before.begin() + s * n, before.begin() + (s + 1) * n});
        ASSERT_EQ(runs.size(), 16u);
        showPattern(before, c.signature);
        ASSERT_EQ(onWheel(), before);
        for (int s : c.selected) select(s);
        const std::string mask = sectors().SelMask;
        const int p0 = sectors().UndoPos;

        pasteAt(c.target);

        std::vector<Color> expected = before;
        // Copies from the untouched pattern, so overlapping moves don't feed on each other.
        for (auto [to, from] : c.moves)
            std::copy_n(before.begin() + from * n, n, expected.begin() + to * n);
        EXPECT_EQ(Module1.BrushColor, expected.back());
        EXPECT_EQ(onWheel(), expected);
        EXPECT_EQ(sectors().SelMask, mask);
        if (c.selected.empty()) {
            EXPECT_EQ(sectors().CurSector, c.target);
        }
        // The pattern before and after, one slot each, and the position on the second.
        const int p1 = (p0 + 1) % 128;
        EXPECT_EQ(sectors().UndoPos, p1);
        const auto& ring = sectors().UndoCells;
        // Compares only the 16 * n cells in use: in 3/4 that is 192, and a slot is longer.
        EXPECT_TRUE(std::equal(before.begin(), before.end(), ring[p0].begin()));
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), ring[p1].begin()));
        const std::int16_t flag = c.signature == 0 ? -1 : 0;
        EXPECT_EQ(sectors().UndoSig[p0], flag);
        EXPECT_EQ(sectors().UndoSig[p1], flag);

        // A second select toggles each sector off, so the next case starts with an empty mask on
        // the same fixture.
        for (int s : c.selected) select(s);
        ASSERT_EQ(sectors().SelMask, "----------------");
    }
}

TEST_F(SectorsTest, PasteOverAStuckCellStoresWhatItCouldNotPaint) {
    std::vector<Color> before = distinctPattern(256, 7);
    before[5 * 16] = 12345;  // no instrument colour: no press repaints it
    showPattern(before);
    select(2);
    pasteAt(5);
    EXPECT_EQ(onWheel()[5 * 16], 12345);
    // The snapshot holds the colour meant for cell 80, taken from cell 32, although the wheel
    // still shows the stuck one.
    EXPECT_EQ(sectors().UndoCells[1][5 * 16], before[2 * 16]);
    for (int j = 1; j < 16; ++j) EXPECT_EQ(onWheel()[5 * 16 + j], before[2 * 16 + j]) << j;
}

TEST_F(SectorsTest, PasteWithNothingSelectedStillTakesASlotAndUndoShowsNoChange) {
    const std::vector<Color> pattern = distinctPattern(256, 3);
    showPattern(pattern);
    pasteAt(9);
    EXPECT_EQ(sectors().CurSector, 9);
    EXPECT_EQ(sectors().UndoPos, 1);
    EXPECT_EQ(sectors().UndoCells[0], sectors().UndoCells[1]);
    undo();
    EXPECT_EQ(sectors().UndoPos, 0);
    EXPECT_EQ(onWheel(), pattern);
}
