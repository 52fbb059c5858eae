/*
 * Saves and loads pattern files through the panel and checks the bytes on disk, the panel, the
 * wheel, the timer and the undo slots. Save and Load are two names for the same fixture. A load
 * applies its record in steps: numbers and tempo, instrument names, program change, knob frame,
 * resolution symbol, interval, then the cells and an undo slot. A step that fails ends the load
 * there, keeps what was done before and puts back only values out of range, so each failing test
 * pins how far its load came.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>

#include "tests/panel/PatternsFixture.h"

namespace {

using Save = PatternsTest;
using Load = PatternsTest;

// Writes the low byte first whatever the machine's own order: 120 becomes 78 00 00 00.
std::string le32(std::uint32_t v) {
    std::string s;
    for (int b = 0; b < 4; ++b) s.push_back(static_cast<char>((v >> (8 * b)) & 0xFF));
    return s;
}

}  // namespace

TEST_F(Save, RightAfterStartUpWritesTheExampleBytes) {
    std::string expected;
    // The length of 4 keeps the closing zero byte, which a plain literal would lose.
    for (int i = 0; i < 256; ++i) expected += std::string("\xFF\xFF\xFF\x00", 4);
    expected += le32(0) + le32(0xFFFFFFFF);
    for (int n = 35; n <= 42; ++n) expected += le32(n);
    expected += le32(0) + le32(120) + std::string("\x02\x00", 2);

    panel().SavePattern(path("start.plk"));
    const std::string bytes = readAll(path("start.plk"));
    // 257 cells, the signature, eight notes, the bank and the tempo take 4 bytes each, 269 x 4 =
    // 1076 less nothing but the 2-byte resolution in place of a last full field: 268 x 4 + 2 =
    // 1074.
    ASSERT_EQ(bytes.size(), 1074u);
    EXPECT_EQ(bytes, expected);
}

TEST_F(Save, ThreeFourWritesFlagZeroAndCarriesTheCellsOffTheWheel) {
    // Index 1 switches to 3/4 and index 0 to 4/4; both leave the wheel empty.
    wheel().Label2_DblClick(1);
    for (int n = 192; n <= 256; ++n) Module1.CellColors[n] = 1000 + n;  // left by an earlier capture
    // A save captures the wheel first. Cell 3 lies on the empty wheel, so 77 must give way to
    // white, while cells 192 to 256 are off a 3/4 wheel and go out as they stand.
    Module1.CellColors[3] = 77;  // refreshed from the wheel
    panel().SavePattern(path("34.plk"));
    const PatternRecord r = DecodePattern(readAll(path("34.plk")));
    EXPECT_EQ(r.Signature, 0);
    EXPECT_EQ(r.Cells[3], White);
    for (int n = 192; n <= 256; ++n) EXPECT_EQ(r.Cells[n], 1000 + n) << n;
}

TEST_F(Save, CaptionsAreRoundedHalvesToEven) {
    panel().Label1.setCaption("100.5");  // as a "BPM=" message leaves it
    panel().Label3[8].setCaption("8");
    panel().SavePattern(path("t.plk"));
    const PatternRecord r = DecodePattern(readAll(path("t.plk")));
    // 100.5 lies halfway and goes to the even 100, not to 101.
    EXPECT_EQ(r.Tempo, 100);
    EXPECT_EQ(r.Numbers[8], 8);
}

TEST_F(Save, OverALongerFileKeepsItsTailAndLoadsBack) {
    // 1074 + 926 = 2000 bytes: the pattern covers the first part, and the file must not be cut to
    // the pattern's length.
    const std::string tail(926, '\xAB');
    writeAll(path("long.plk"), std::string(1074, '\x11') + tail);
    const PatternRecord painted = paintedRecord();
    paintWheel(painted);
    panel().SavePattern(path("long.plk"));

    const std::string bytes = readAll(path("long.plk"));
    ASSERT_EQ(bytes.size(), 2000u);
    EXPECT_EQ(bytes.substr(1074), tail);
    EXPECT_EQ(DecodePattern(bytes).Cells, painted.Cells);

    // Empties the wheel, so the cells compared below can only have come from the file.
    wheel().Label2_DblClick(0);
    ASSERT_TRUE(wheelIsEmpty());
    panel().LoadPattern(path("long.plk"));
    EXPECT_EQ(onWheel(), cellsOf(painted, 256));
}

TEST_F(Save, AFailedSaveLeavesTheOldFileWhole) {
    const std::string old = EncodePattern(paintedRecord()) + "tail";
    writeAll(path("keep.plk"), old);
    // A tempo too large for the file's 32 bits fails the save after the capture.
    panel().Label1.setCaption("1E+20");
    EXPECT_THROW(panel().SavePattern(path("keep.plk")), std::exception);
    // The comparison takes in the four extra bytes, so neither the pattern nor the tail may have
    // been touched.
    EXPECT_EQ(readAll(path("keep.plk")), old);
    EXPECT_THROW(panel().SavePattern(folder + "/missing/x.plk"), std::exception);
    EXPECT_FALSE(std::filesystem::exists(folder + "/missing"));
}

// The folder may not be written, the file may: no temporary file can be made beside
// it, so the file is written in place, from its first byte and not shortened.
TEST_F(Save, AWritableFileInAFolderThatIsNotWritableIsWrittenInPlace) {
    const std::string tail(926, '\xAB');
    const std::string file = path("kept.plk");
    writeAll(file, std::string(1074, '\x11') + tail);
    const bool root = geteuid() == 0;
    // Root writes any folder: the save then runs as an ordinary user, who owns the file.
    if (root) {
        // These are the ids the child switches to. As owner it can write the file even though it
        // cannot write the folder.
        ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
    }
    // The child must be able to pass through the outer folder to reach the file.
    ASSERT_EQ(chmod(runtimeDir.c_str(), 0755), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    const PatternRecord painted = paintedRecord();
    paintWheel(painted);
    struct stat before {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);

    // The fork copies the running program, painted wheel included, so the child can save at once
    // while the test process keeps its own rights. The child reports by exit code: 0 saved, 1 the
    // save threw, 3 the user could not be changed, 4 the folder is still writable.
    const pid_t child = fork();
    if (child == 0) {
        // The group goes first, because after setuid the process no longer has the right to change
        // it.
        if (root && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        if (access(folder.c_str(), W_OK) == 0) _exit(4);
        try {
            panel().SavePattern(file);
        } catch (...) {
            _exit(1);
        }
        // _exit leaves without running the exit handlers and destructors copied from the test
        // process.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Put back before any assertion can leave the test, so that the folder can be cleaned up.
    chmod(folder.c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot drop to an ordinary user here";
    if (WEXITSTATUS(status) == 4) GTEST_SKIP() << "the folder stays writable for this user";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save failed";

    const std::string bytes = readAll(file);
    ASSERT_EQ(bytes.size(), 2000u);
    EXPECT_EQ(DecodePattern(bytes).Cells, painted.Cells);
    EXPECT_EQ(bytes.substr(1074), tail);
    struct stat after {};
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    // A temporary file renamed over the old one would have brought another inode number.
    EXPECT_EQ(after.st_ino, before.st_ino);  // the same file, not a replacement
}

// ---------------------------------------------------------------- loads that succeed

TEST_F(Load, AppliesEveryFieldAndStoresAnUndoSlot) {
    PatternRecord r = paintedRecord();
    for (int i = 0; i < 8; ++i) r.Numbers[i] = 60 + i;
    r.Numbers[8] = 8;
    r.Tempo = 121;
    r.Resolution = 4;
    // Cell 256 is not on the wheel, so 4242 can reach the undo slot only straight from the record.
    r.Cells[256] = 4242;
    const auto knobBefore = panel().Image5.picture();
    // UndoPos is the slot the next store fills. The load writes to this one and moves on by one.
    const int slot = sectors().UndoPos;

    panel().LoadPattern(saveRecord("a.plk", r));

    EXPECT_EQ(onWheel(), cellsOf(r, 256));
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(panel().Label3[i].caption(), std::to_string(60 + i));
        EXPECT_EQ(panel().Inst_name[i].caption(), Module1.NoteNames[60 + i][8]);
    }
    EXPECT_EQ(panel().Label3[8].caption(), "8");
    // The bank travels in the second byte, so bank 8 gives 0x08C9.
    EXPECT_EQ(programChanges(), std::vector<std::uint32_t>{0xC9 + (8 << 8)});
    EXPECT_EQ(tempo(), "121");
    EXPECT_EQ(Module1.Resolution, 4);
    // The resolution knob takes the tempo's frame; the tempo knob keeps its own.
    EXPECT_EQ(panel().Image7.picture(), frame(1));
    EXPECT_EQ(panel().Image5.picture(), knobBefore);
    EXPECT_EQ(panel().Image1.picture(), symbol(4));
    EXPECT_EQ(wheel().Timer1.interval(), 31);  // 60000 / (121 x 16) = 30.99
    // Painting leaves the brush at the last cell's colour. Cell 255 is the 51st step of five, and
    // 51 mod 8 = 3, so that is InstrumentColors[3].
    EXPECT_EQ(Module1.BrushColor, r.Cells[255]);
    EXPECT_EQ(sectors().UndoPos, slot + 1);
    EXPECT_EQ(sectors().UndoCells[slot], Module1.CellColors);
    EXPECT_EQ(sectors().UndoCells[slot][256], 4242);
    EXPECT_EQ(sectors().UndoSig[slot], -1);
}

TEST_F(Load, OnlyAZeroFlagMeansThreeFour) {
    for (std::int32_t flag : {0, 1, -1, 7, INT_MIN}) {
        wheel().Label2_DblClick(flag == 0 ? 0 : 1);  // start from the other signature
        PatternRecord r = startupRecord();
        r.Signature = flag;
        panel().LoadPattern(saveRecord("f.plk", r));
        // The step is the angle of one column of four cells: 360 / 7.5 = 48 columns or 192 cells,
        // 360 / 5.625 = 64 columns or 256 cells.
        EXPECT_EQ(wheel().MarkerStep(), flag == 0 ? 7.5 : 5.625) << flag;
    }
}

TEST_F(Load, ThreeFourIntoFourFourPaintsTheFirst192AndKeepsTheRestForUndo) {
    PatternRecord r = paintedRecord(false);
    // Colours beyond the 3/4 wheel show that those cells are kept in the array and the undo slot
    // without being painted.
    for (int n = 192; n <= 256; ++n) r.Cells[n] = InstrumentColors[n % 8];
    const int slot = sectors().UndoPos;
    panel().LoadPattern(saveRecord("34.plk", r));
    EXPECT_EQ(wheel().MarkerStep(), 7.5);
    EXPECT_EQ(onWheel(), cellsOf(r, 192));
    EXPECT_EQ(Module1.CellColors, r.Cells);
    EXPECT_EQ(sectors().UndoCells[slot], r.Cells);
    EXPECT_EQ(sectors().UndoSig[slot], 0);
    // The last painted cell is now 191. It is no multiple of five, so the brush ends up white.
    EXPECT_EQ(Module1.BrushColor, r.Cells[191]);
}

TEST_F(Load, LoadingTheSameFileTwiceAddsTwoUndoSlots) {
    const std::string file = saveRecord("twice.plk", paintedRecord());
    const int slot = sectors().UndoPos;
    panel().LoadPattern(file);
    panel().LoadPattern(file);
    // The second load changes no cell, yet it still takes a slot of its own.
    EXPECT_EQ(sectors().UndoPos, slot + 2);
    EXPECT_EQ(sectors().UndoCells[slot], paintedRecord().Cells);
    EXPECT_EQ(sectors().UndoCells[slot + 1], paintedRecord().Cells);
}

TEST_F(Load, DuringPlaybackKeepsPlayingTheLoadedCellsAtTheLoadedInterval) {
    wheel().Image2_MouseDown();  // Play
    ASSERT_TRUE(wheel().Timer1.enabled());
    PatternRecord r = startupRecord();
    r.Cells[4] = InstrumentColors[2];  // column 1, outer ring
    r.Numbers[2] = 50;
    r.Tempo = 60;
    r.Resolution = 4;
    panel().LoadPattern(saveRecord("play.plk", r));
    EXPECT_TRUE(wheel().Timer1.enabled());
    // 60000 / (60 x 16) = 62.5.
    EXPECT_EQ(wheel().Timer1.interval(), 62);  // 62.5 to even
    midi->messages.clear();
    screen.advance(62);
    EXPECT_EQ(notes(), std::vector<int>{50});
}

TEST_F(Load, ATempoOutside40To240ThatASaveCanWriteLoadsAsItStands) {
    PatternRecord r = startupRecord();
    r.Tempo = 300;
    panel().LoadPattern(saveRecord("fast.plk", r));
    EXPECT_EQ(tempo(), "300");
    // The tempo dial would stop at 240; a load does not clamp. 60000 / (300 x 4) = 50.
    EXPECT_EQ(wheel().Timer1.interval(), 50);
}

TEST_F(Load, AFileLongerThanThePatternLoadsFromItsFirstBytes) {
    PatternRecord r = paintedRecord();
    r.Tempo = 90;
    writeAll(path("long.plk"), EncodePattern(r) + std::string(500, '\x7F'));
    panel().LoadPattern(path("long.plk"));
    EXPECT_EQ(tempo(), "90");
    EXPECT_EQ(onWheel(), cellsOf(r, 256));
}

TEST_F(Load, ACellBeyond24BitsIsPaintedAsItsLow24BitsAndPlays) {
    PatternRecord r = startupRecord();
    r.Cells[0] = 0x010000FF;  // red with a stray high byte: column 0, outer ring
    panel().LoadPattern(saveRecord("high.plk", r));
    // The low 24 bits are 0x0000FF, the first instrument's colour, so the cell also plays that
    // instrument's note, 35.
    EXPECT_EQ(onWheel()[0], InstrumentColors[0]);
    wheel().Image2_MouseDown();  // Play: the first tick plays column 0
    midi->messages.clear();
    screen.advance(wheel().Timer1.interval());
    EXPECT_EQ(notes(), std::vector<int>{35});
}

// ---------------------------------------------------------------- loads that fail

TEST_F(Load, ANoteOutOfRangeEndsAtTheNamesWithNoProgramChange) {
    // Painted beforehand so that the empty wheel below shows that the load got as far as clearing
    // it.
    paintWheel(paintedRecord());
    PatternRecord r = startupRecord();
    for (int i = 0; i < 8; ++i) r.Numbers[i] = 60 + i;
    // 128 is one past the last note. Rows 0 to 2 are named before the load reaches it, and rows 3
    // to 7 keep their old names.
    r.Numbers[3] = 128;
    r.Numbers[8] = 8;
    r.Tempo = 100;
    const auto before = names();
    const int slot = sectors().UndoPos;
    const int interval = wheel().Timer1.interval();

    EXPECT_THROW(panel().LoadPattern(saveRecord("bad.plk", r)), std::exception);

    for (int i = 0; i < 3; ++i) EXPECT_EQ(panel().Inst_name[i].caption(), Module1.NoteNames[60 + i][8]);
    for (int i = 3; i < 8; ++i) EXPECT_EQ(panel().Inst_name[i].caption(), before[i]);
    EXPECT_TRUE(programChanges().empty());
    EXPECT_TRUE(wheelIsEmpty());
    EXPECT_EQ(sectors().UndoPos, slot);
    // The new tempo is already shown, but the load ended before the step that sets the timer.
    EXPECT_EQ(wheel().Timer1.interval(), interval);
    // The numbers in range stay as loaded; the one out of range is put back.
    EXPECT_EQ(numbers(), (std::vector<std::string>{"60", "61", "62", "38", "64", "65", "66", "67", "8"}));
    EXPECT_EQ(tempo(), "100");
}

// One row of the table below: what the file holds, then what the panel shows once the load has
// failed.
struct LateFailure {
    const char* name;
    std::int32_t tempo;
    std::int16_t resolution;
    int knobFrame;   // of Image7 after the load, -1 unchanged
    int symbol;      // of Image1 after the load, -1 unchanged
    std::int16_t resolutionAfter;
    const char* tempoAfter;
    int intervalAfter;  // -1 unchanged
    // Lets a failure message print the case by its name.
    friend void PrintTo(const LateFailure& c, std::ostream* os) { *os << c.name; }
};

// The fixture already derives from the test base class, so only the parameter interface is added.
class LateLoadFailure : public PatternsTest, public ::testing::WithParamInterface<LateFailure> {};

TEST_P(LateLoadFailure, KeepsTheEarlierStepsAndPutsBackWhatIsOutOfRange) {
    const LateFailure& c = GetParam();
    paintWheel(paintedRecord());
    // A 3/4 record on a 4/4 wheel, so the 7.5 step shows that the signature was applied before the
    // failure.
    PatternRecord r = paintedRecord(false);
    for (int i = 0; i < 8; ++i) r.Numbers[i] = 60 + i;
    r.Numbers[8] = 8;
    r.Tempo = c.tempo;
    r.Resolution = c.resolution;
    panel().Image7.setPicture(frame(3));  // so that any frame the load gives shows
    const auto knob = panel().Image7.picture();
    const auto shown = panel().Image1.picture();
    const int slot = sectors().UndoPos;
    const int interval = wheel().Timer1.interval();

    EXPECT_THROW(panel().LoadPattern(saveRecord("late.plk", r)), std::exception);

    for (int i = 0; i < 8; ++i) EXPECT_EQ(panel().Inst_name[i].caption(), Module1.NoteNames[60 + i][8]);
    EXPECT_EQ(programChanges(), std::vector<std::uint32_t>{0xC9 + (8 << 8)});
    EXPECT_EQ(panel().Image7.picture(), c.knobFrame < 0 ? knob : frame(c.knobFrame));
    EXPECT_EQ(panel().Image1.picture(), c.symbol < 0 ? shown : symbol(c.symbol));
    EXPECT_EQ(Module1.Resolution, c.resolutionAfter);
    EXPECT_EQ(tempo(), c.tempoAfter);
    EXPECT_EQ(wheel().MarkerStep(), 7.5);
    EXPECT_TRUE(wheelIsEmpty());
    EXPECT_EQ(sectors().UndoPos, slot);
    EXPECT_EQ(wheel().Timer1.interval(), c.intervalAfter < 0 ? interval : c.intervalAfter);
    // The cells are in the array although none was painted: the file is read in before the wheel
    // is touched.
    EXPECT_EQ(Module1.CellColors, r.Cells);
}

// The knob frame is the tempo mod 4: 121 and 200001 both give 1, and 0 gives 0. At resolution 2 a
// tempo of 200001 means 60000 / (200001 x 4) = 0.07 ms, which rounds to nothing, so 120 returns as
// well. With tempo 0 the loaded resolution 1 is valid and stays, and 120 then gives 60000 / (120 x
// 2) = 250 ms.
INSTANTIATE_TEST_SUITE_P(
    Steps, LateLoadFailure,
    ::testing::Values(
        // A negative tempo names no knob frame.
        LateFailure{"NegativeTempo", -5, 3, -1, -1, 3, "120", -1},
        // A resolution outside 0 to 4 names no symbol; it is put back, and so is a
        // tempo that gives no interval with the resolution put back.
        LateFailure{"ResolutionFive", 121, 5, 1, -1, 2, "121", -1},
        LateFailure{"ResolutionMinusOneAndTempoTooHigh", 200001, -1, 1, -1, 2, "120", -1},
        // A tempo of 0 gives no interval: the tempo put back plays at the loaded
        // resolution the panel shows.
        LateFailure{"TempoZero", 0, 1, 0, 1, 1, "120", 250}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Load, ABankOutOfRangeEndsAtTheFirstRowAndIsPutBack) {
    PatternRecord r = startupRecord();
    r.Numbers[0] = 60;
    r.Numbers[8] = -1;
    const auto before = names();
    EXPECT_THROW(panel().LoadPattern(saveRecord("bank.plk", r)), std::exception);
    // Names are looked up by note and bank together, so a bad bank already fails on the first row
    // although its note, 60, is valid.
    EXPECT_EQ(names(), before);
    EXPECT_EQ(panel().Label3[8].caption(), "0");
    EXPECT_EQ(panel().Label3[0].caption(), "60");
    EXPECT_TRUE(programChanges().empty());
}

TEST_F(Load, ATempoThatRoundsToNoIntervalLoadsButIsPutBack) {
    PatternRecord r = paintedRecord();
    r.Tempo = 100000;   // 0.04 ms at resolution 4
    r.Resolution = 4;   // not the 2 in force
    ASSERT_EQ(Module1.Resolution, 2);
    const int slot = sectors().UndoPos;
    // Unlike a tempo of 0, one that is too high does not throw: the cells are painted and the undo
    // slot is stored before the tempo is put back.
    panel().LoadPattern(saveRecord("x.plk", r));
    EXPECT_EQ(onWheel(), cellsOf(r, 256));
    EXPECT_EQ(sectors().UndoPos, slot + 1);
    EXPECT_EQ(tempo(), "120");
    EXPECT_EQ(Module1.Resolution, 4);
    EXPECT_EQ(panel().Image1.picture(), symbol(4));
    // The timer plays what the panel shows: 120 at resolution 4.
    EXPECT_EQ(wheel().Timer1.interval(), 31);
}

TEST_F(Load, AnOldTempoThatFitsNoNewResolutionTakesItsResolutionBack) {
    // A first load leaves tempo 7500 at resolution 0 (8 ms); a second with tempo 0
    // at resolution 4 puts the tempo back, which at resolution 4 rounds to no interval.
    PatternRecord fast = paintedRecord();
    fast.Tempo = 7500;
    fast.Resolution = 0;
    panel().LoadPattern(saveRecord("fast.plk", fast));
    ASSERT_EQ(wheel().Timer1.interval(), 8);
    PatternRecord zero = paintedRecord();
    zero.Tempo = 0;
    zero.Resolution = 4;
    // 60000 / (7500 x 16) = 0.5 ms goes to the even 0, so the old tempo cannot run at the new
    // resolution and both old values return together.
    EXPECT_THROW(panel().LoadPattern(saveRecord("zero.plk", zero)), std::exception);
    EXPECT_EQ(tempo(), "7500");
    EXPECT_EQ(Module1.Resolution, 0);
    EXPECT_EQ(panel().Image1.picture(), symbol(0));
    EXPECT_EQ(wheel().Timer1.interval(), 8);
}

TEST_F(Load, AMissingFileIsCreatedEmptyAndReadsAsZeros) {
    paintWheel(paintedRecord());
    const int slot = sectors().UndoPos;
    // All zeros: 3/4, every note and the bank 0, resolution 0, and a tempo of 0 that
    // ends the load at the interval.
    EXPECT_THROW(panel().LoadPattern(path("new.plk")), std::exception);
    ASSERT_TRUE(std::filesystem::exists(path("new.plk")));
    EXPECT_EQ(std::filesystem::file_size(path("new.plk")), 0u);
    EXPECT_EQ(wheel().MarkerStep(), 7.5);
    EXPECT_TRUE(wheelIsEmpty());
    EXPECT_EQ(numbers(), std::vector<std::string>(9, "0"));
    EXPECT_EQ(tempo(), "120");
    EXPECT_EQ(Module1.Resolution, 0);
    // Bank 0 is valid, so the program change is sent before the load ends; with a bank of 0 only
    // the status byte is left.
    EXPECT_EQ(programChanges(), std::vector<std::uint32_t>{0xC9});
    EXPECT_EQ(sectors().UndoPos, slot);
}

TEST_F(Load, AShortFileReadsZerosPastItsEnd) {
    PatternRecord r = paintedRecord();
    // The file is cut before this 3, so a resolution of 0 shows that the absent bytes read as
    // zeros. The tempo, in bytes 1068 to 1071, is still whole.
    r.Resolution = 3;
    writeAll(path("short.plk"), EncodePattern(r).substr(0, 1072));  // ends before the resolution
    panel().LoadPattern(path("short.plk"));
    EXPECT_EQ(Module1.Resolution, 0);
    EXPECT_EQ(tempo(), "120");
    EXPECT_EQ(onWheel(), cellsOf(r, 256));
}
