// The open and save routines: what they hand the dialog, what they keep in the
// record, and how they split the choice.
#include <string>
#include <vector>

#include "DialogFixture.h"
#include "platform/Desktop.h"

using namespace std::string_literals;

namespace {

// Appending the character '\0' stores a real NUL, so this is 2,048 characters in all: the content
// a save, or an open on an empty record, hands the dialog.
const std::string kBlank = std::string(2047, ' ') + '\0';

// The record as the dialog was handed it, taken while the dialog is open.
struct Handed {
    // One copy per dialog in the order shown, cancelled ones included, so index 2 belongs to the
    // third dialog.
    std::vector<OpenFileName> records;
    // The callback keeps a pointer to this object, which must therefore outlive every dialog shown
    // while it is installed. It runs before the choice is written into the record, so the copies
    // show what went in, not what came back.
    void watch(platform::HeadlessBackend& screen) {
        screen.duringFileDialog = [this] { records.push_back(DialogSettings); };
    }
};

void expectCancelled(const DialogResult& r) {
    EXPECT_EQ(r.Count, 0);
    EXPECT_EQ(r.Cancelled, -1);
    EXPECT_EQ(r.Directory, "");
    EXPECT_TRUE(r.FileNames.empty());
}

// No choice is queued here, and the headless screen answers such a dialog with a cancel.
TEST_F(DialogTest, FirstOpenHandsBlankBuffersAndItsOwnFlagsAndACancelGivesTheCancelResult) {
    Handed handed;
    handed.watch(screen);
    DialogSettings.lpstrFilter = "Pelko Psttern(*.Plk)\0*.plk\0"s;
    DialogSettings.lpstrTitle = "Open File";
    DialogSettings.lpstrInitialDir = "/opt/quillet/Patterns";
    DialogSettings.Flags = 6;

    const DialogResult r = ShowOpen(owner.handle(), -1);

    expectCancelled(r);
    ASSERT_EQ(handed.records.size(), 1u);
    const OpenFileName& h = handed.records[0];
    EXPECT_EQ(h.lStructSize, 76);
    EXPECT_EQ(h.hwndOwner, owner.handle());
    EXPECT_EQ(HookOwner, owner.handle());
    EXPECT_EQ(h.lpstrFile, kBlank);
    EXPECT_EQ(h.nMaxFile, 2048);
    // Unlike the file buffer, the title buffer is spaces to the end, with no NUL in its last
    // place.
    EXPECT_EQ(h.lpstrFileTitle, std::string(2048, ' '));
    EXPECT_EQ(h.nMaxFileTitle, 2048);
    EXPECT_EQ(h.Flags, 3678724);

    const platform::FileDialogRequest& q = screen.fileDialogs.at(0).request;
    EXPECT_FALSE(q.save);
    EXPECT_EQ(q.owner, owner.handle());
    EXPECT_EQ(q.title, "Open File");
    EXPECT_EQ(q.filter, "Pelko Psttern(*.Plk)\0*.plk\0"s);
    EXPECT_EQ(q.initialDir, "/opt/quillet/Patterns");
    // The request carries the buffer's text up to its first NUL, hence 2,047 spaces and not 2,048.
    EXPECT_EQ(q.initialFile, std::string(2047, ' '));
    EXPECT_TRUE(q.multiSelect);
    EXPECT_TRUE(q.createPrompt);
    EXPECT_FALSE(q.overwritePrompt);

    // A cancel keeps the buffer's length.
    EXPECT_EQ(DialogSettings.lpstrFile.size(), 2048u);
    EXPECT_EQ(DialogSettings.nMaxFile, 2048);
}

TEST_F(DialogTest, OneFileGivesTheFolderWithItsSeparatorAndTheName) {
    struct Case {
        std::string path, directory, name;
        // The zero-based position of the name within the path: "/work/" is six characters, so
        // "one" starts at 6.
        int offset;
    };
    for (const Case& c : {Case{"/work/one", "/work/", "one", 6}, Case{"/one", "/", "one", 1},
                          Case{"/work/a b/Ritmo 1.plk", "/work/a b/", "Ritmo 1.plk", 10}}) {
        SCOPED_TRACE(c.path);
        // Without a fresh record the second and third turns would open with a grown buffer, and
        // the length check of 2,048 below would fail.
        DialogSettings = {};
        choose({c.path}, 2);
        const DialogResult r = ShowOpen(owner.handle(), -1);
        EXPECT_EQ(r.Cancelled, 0);
        EXPECT_EQ(r.Count, 1);
        EXPECT_EQ(r.Directory, c.directory);
        ASSERT_EQ(r.FileNames.lower(), 1);
        ASSERT_EQ(r.FileNames.upper(), 1);
        EXPECT_EQ(r.FileNames[1], c.name);
        // Plain joining works for a single file because the folder keeps its separator; a choice
        // of several files needs one added, except in the root.
        EXPECT_EQ(r.Directory + r.FileNames[1], c.path);
        // The dialog wrote its layout into the record, which keeps its length.
        EXPECT_EQ(DialogSettings.lpstrFile.substr(0, c.path.size() + 1), c.path + '\0');
        EXPECT_EQ(DialogSettings.lpstrFile.size(), 2048u);
        EXPECT_EQ(DialogSettings.nFileOffset, c.offset);
        EXPECT_EQ(DialogSettings.lpstrFileTitle.substr(0, c.name.size() + 1), c.name + '\0');
        EXPECT_EQ(DialogSettings.lpstrFileTitle.size(), 2048u);
        EXPECT_EQ(DialogSettings.nFilterIndex, 2);
        EXPECT_THROW(r.FileNames[0], DialogError);
    }
}

TEST_F(DialogTest, EveryOpenGrowsTheBufferWithTheLastPathFirstAndEverySaveSetsItBack) {
    Handed handed;
    handed.watch(screen);
    choose({"/work/one"});
    ShowOpen(owner.handle(), -1);
    choose({"/work/three"});
    ShowOpen(owner.handle(), -1);
    ASSERT_EQ(handed.records.size(), 2u);
    // This refers into the vector, which the next dialog's push_back may reallocate, so it must
    // not be read after the save below.
    const std::string& second = handed.records[1].lpstrFile;
    EXPECT_EQ(second.size(), 4096u);
    EXPECT_EQ(handed.records[1].nMaxFile, 4096);
    // The s suffix keeps the NUL in the literal: nine characters of path and the NUL make the ten
    // compared.
    EXPECT_EQ(second.substr(0, 10), "/work/one\0"s);
    EXPECT_EQ(screen.fileDialogs[1].request.initialFile, "/work/one");
    // The dialog writes over the start only; the earlier text follows.
    EXPECT_EQ(DialogSettings.lpstrFile.substr(0, 12), "/work/three\0"s);
    EXPECT_EQ(DialogSettings.lpstrFile.size(), 4096u);

    choose({"/work/two"});
    ShowSave(owner.handle(), -1);
    EXPECT_EQ(handed.records[2].lpstrFile, kBlank);
    EXPECT_EQ(handed.records[2].nMaxFile, 2048);
    EXPECT_EQ(screen.fileDialogs[2].request.initialFile, std::string(2047, ' '));

    // The save left 2,048 characters, so this open hands over 4,096. Growth happens before the
    // dialog shows and a cancel does not undo it, which is why the following open reaches 6,144.
    ShowOpen(owner.handle(), -1);  // cancelled
    EXPECT_EQ(handed.records[3].lpstrFile.size(), 4096u);
    EXPECT_EQ(handed.records[3].lpstrFile.substr(0, 10), "/work/two\0"s);
    ShowOpen(owner.handle(), -1);
    EXPECT_EQ(handed.records[4].lpstrFile.size(), 6144u);
    EXPECT_EQ(handed.records[4].nMaxFile, 6144);
}

TEST_F(DialogTest, OpenAlwaysUsesItsOwnFlagsAndSaveOnlyFillsInFlagsThatAreZero) {
    Handed handed;
    handed.watch(screen);
    struct Case {
        bool save;
        std::int32_t stored, used;
    };
    // Each row sets the flags itself, so the order does not matter. The save row with 3678724
    // covers a save straight after an open: the open's flags are still stored and, not being zero,
    // are used unchanged.
    const Case cases[] = {{false, 0, 3678724}, {false, 6, 3678724},        {false, 2621446, 3678724},
                          {true, 0, 2621446},  {true, 6, 6},               {true, 3678724, 3678724},
                          {true, 1030, 1030}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        DialogSettings.Flags = c.stored;
        if (c.save)
            ShowSave(owner.handle(), -1);
        else
            ShowOpen(owner.handle(), -1);
        EXPECT_EQ(handed.records.back().Flags, c.used);
        EXPECT_EQ(DialogSettings.Flags, c.used);
    }
    // The overwrite question follows the flags; several files only for an open.
    DialogSettings.Flags = 6;
    ShowSave(owner.handle(), -1);
    EXPECT_TRUE(screen.fileDialogs.back().request.overwritePrompt);
    EXPECT_FALSE(screen.fileDialogs.back().request.multiSelect);
    // The value 6 is this flag, 4, plus 2; leaving out the 2 is what turns the overwrite question
    // off.
    DialogSettings.Flags = OFN_HIDEREADONLY;
    ShowSave(owner.handle(), -1);
    EXPECT_FALSE(screen.fileDialogs.back().request.overwritePrompt);
}

TEST_F(DialogTest, SaveGivesElementsZeroAndOneAndACancelNone) {
    DialogSettings.Flags = 6;
    choose({"/work/two.Map"});
    const DialogResult r = ShowSave(owner.handle(), -1);
    EXPECT_EQ(r.Cancelled, 0);
    EXPECT_EQ(r.Count, 1);
    EXPECT_EQ(r.Directory, "/work/");
    // A save's array starts at 0 with an empty element while an open's starts at 1, yet in both
    // the first chosen name is element 1.
    ASSERT_EQ(r.FileNames.lower(), 0);
    ASSERT_EQ(r.FileNames.upper(), 1);
    EXPECT_EQ(r.FileNames[0], "");
    EXPECT_EQ(r.FileNames[1], "two.Map");
    EXPECT_TRUE(screen.fileDialogs.back().request.save);

    // The queued choice served one dialog only, so this save is cancelled. The buffer was blanked
    // before the dialog showed, so the earlier path is gone as well.
    expectCancelled(ShowSave(owner.handle(), -1));
    EXPECT_EQ(DialogSettings.lpstrFile, kBlank);
}

TEST_F(DialogTest, WhatASaveStoresStaysForLaterOpens) {
    DialogSettings.Flags = 6;
    DialogSettings.lpstrDefExt = ".Map";
    DialogSettings.lpTemplateName = "Sem Titulo";
    choose({"/work/two.Map"}, 1);
    ShowSave(owner.handle(), -1);
    // Only the title is set again; the extension and template name must come through from the
    // save.
    DialogSettings.lpstrTitle = "Open File";
    ShowOpen(owner.handle(), -1);
    const platform::FileDialogRequest& q = screen.fileDialogs.back().request;
    EXPECT_EQ(q.defaultExt, ".Map");
    EXPECT_EQ(q.title, "Open File");
    EXPECT_EQ(DialogSettings.lpstrDefExt, ".Map");
    EXPECT_EQ(DialogSettings.lpTemplateName, "Sem Titulo");
}

// Numbering starts at 1 to match the array an open returns, so element 200 is "n200".
std::vector<std::string> namesIn(const std::string& folder, int n) {
    std::vector<std::string> paths;
    for (int i = 1; i <= n; ++i) paths.push_back(folder + "/n" + std::to_string(i));
    return paths;
}

TEST_F(DialogTest, SeveralFilesGiveTheFolderWithoutSeparatorAndTheNamesInOrder) {
    choose({"/work/one", "/work/two"});
    const DialogResult r = ShowOpen(owner.handle(), -1);
    EXPECT_EQ(r.Cancelled, 0);
    EXPECT_EQ(r.Count, 2);
    EXPECT_EQ(r.Directory, "/work");
    ASSERT_EQ(r.FileNames.lower(), 1);
    ASSERT_EQ(r.FileNames.upper(), 2);
    EXPECT_EQ(r.FileNames[1], "one");
    EXPECT_EQ(r.FileNames[2], "two");
    // The folder is stored once, each part ends with a NUL and one more NUL closes the list: 6 + 4
    // + 4 + 1 = 15 characters.
    EXPECT_EQ(DialogSettings.lpstrFile.substr(0, 15), "/work\0one\0two\0\0"s);
    // With several files there is no single title, so this buffer stays blank.
    EXPECT_EQ(DialogSettings.lpstrFileTitle, std::string(2048, ' '));

    choose({"/a", "/b"});
    const DialogResult root = ShowOpen(owner.handle(), -1);
    EXPECT_EQ(root.Directory, "/");
    EXPECT_EQ(root.Count, 2);
}

TEST_F(DialogTest, TwoHundredNamesAreTakenAndTheTwoHundredAndFirstIsAnError) {
    choose(namesIn("/work", 200));
    const DialogResult r = ShowOpen(owner.handle(), -1);
    EXPECT_EQ(r.Count, 200);
    EXPECT_EQ(r.FileNames.upper(), 200);
    EXPECT_EQ(r.FileNames[200], "n200");

    // The limit is met while the names are split, after the dialog has closed, so the caller gets
    // an exception and not a cancel result.
    choose(namesIn("/work", 201));
    EXPECT_THROW(ShowOpen(owner.handle(), -1), DialogError);
    // The record keeps what the dialog wrote.
    EXPECT_EQ(DialogSettings.lpstrFile.substr(0, 12), "/work\0n1\0n2\0"s);
}

TEST_F(DialogTest, ANulFollowedByANameAtCharacter32767OrLaterIsAnOverflow) {
    // Sixteen cancelled opens grow the buffer to 34,816 characters.
    for (int i = 0; i < 16; ++i) ShowOpen(owner.handle(), -1);
    struct Case {
        // Characters are counted from 1. Each one-letter name moves the next NUL on by two, so a
        // folder of 32,764 puts the NUL before "b" at 32,767, the first position that overflows.
        std::size_t folderChars;  // the NUL after it is at character folderChars + 1
        bool overflow;
    };
    // NULs after the folder, after "a" and after "b" (the last) at:
    const Case cases[] = {
        {32766, true},   // 32767, -, -
        {32764, true},   // 32765, 32767, 32769
        {32763, false},  // 32764, 32766, 32768: only the last name's NUL lies beyond
        {100, false},
    };
    // Each turn's own open adds another 2,048 characters before the dialog writes, so the longest
    // list, 32,766 + 6 = 32,772 characters with its closing NULs, fits and only the splitting can
    // fail.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folderChars);
        const std::string folder = "/" + std::string(c.folderChars - 1, 'f');
        choose({folder + "/a", folder + "/b"});
        if (c.overflow) {
            EXPECT_THROW(ShowOpen(owner.handle(), -1), DialogError);
        } else {
            const DialogResult r = ShowOpen(owner.handle(), -1);
            EXPECT_EQ(r.Count, 2);
            EXPECT_EQ(r.Directory, folder);
            EXPECT_EQ(r.FileNames[2], "b");
        }
    }
}

// Saves are used because they set the buffer back to 2,048 each time; a second open would have
// 4,096 and take the longer path.
TEST_F(DialogTest, APathTooLongForTheBufferFailsTheDialogCall) {
    const std::string fits = "/" + std::string(2046, 'p');  // with its NUL, 2,048 characters
    choose({fits});
    EXPECT_EQ(ShowSave(owner.handle(), -1).Cancelled, 0);
    choose({fits + "q"});
    // One character more needs 2,049 with its NUL. The failed call looks the same to the caller as
    // a cancel.
    expectCancelled(ShowSave(owner.handle(), -1));
}

TEST_F(DialogTest, TimersRunWhileTheDialogIsOpenAndOnlyTheOwnerIsBlocked) {
    platform::Timer timer(owner);
    int ticks = 0;
    timer.onTimer = [&] { ++ticks; };
    timer.setInterval(100);
    timer.setEnabled(true);
    int ownerPresses = 0, otherPresses = 0;
    owner.onMouseDown = [&](const platform::MouseArgs&) { ++ownerPresses; };
    PixelWindow other(700, 50, 800, 150);
    other.onMouseDown = [&](const platform::MouseArgs&) { ++otherPresses; };
    screen.duringFileDialog = [&] {
        // At an interval of 100, advancing by 250 passes 100 and 200, giving two ticks.
        screen.advance(250);
        // This point lies inside the owner, and the next one inside the other window.
        screen.click(150, 100);
        screen.click(750, 100);
    };
    ShowOpen(owner.handle(), -1);
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(ownerPresses, 0);
    EXPECT_EQ(otherPresses, 1);
    // The callback refers to locals of this test while the screen belongs to the fixture and
    // outlives them, so it is cleared here. The click that follows shows that the owner is
    // unblocked once the dialog has closed.
    screen.duringFileDialog = nullptr;
    screen.click(150, 100);
    EXPECT_EQ(ownerPresses, 1);
}

}  // namespace
