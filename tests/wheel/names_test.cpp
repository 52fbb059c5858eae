/*
 * Checks how note names are read from text and from disk, using hand-built files whose expected
 * names, banks and error texts are known. Tests feed ReadNamesData or ReadNamesFile, then look at
 * the global Module1, where the result is left. Because that state outlives a test, the fixture
 * clears it first, and loops that expect different names per input clear it again. Text tests pass
 * a made-up path that shows up in error messages, while disk tests use a real temporary folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <string>

#include "state/Module1.h"
#include "platform/ProgramFolder.h"
#include "wheel/NamesFile.h"

namespace fs = std::filesystem;

namespace {

const std::string kPath = "/x/pelkopth.ini";

// A header line and its 128 name lines, "000=<tag>0" to "127=<tag>127".
std::string block(const std::string& header, const std::string& tag, int names = 128) {
    // With fewer than 128 names the block is left unfinished, so a test can let it run into the
    // next header or the end of the data.
    std::string text = header + "\n";
    for (int k = 0; k < names; ++k) {
        char prefix[8];
        std::snprintf(prefix, sizeof prefix, "%03d=", k);
        text += prefix + tag + std::to_string(k) + "\n";
    }
    return text;
}

// Collects the banks marked in BankDefined. A mark other than 0 or -1 is reported with its bank
// number, and the scan goes on.
std::set<int> definedBanks() {
    std::set<int> banks;
    for (int b = 0; b < 128; ++b) {
        EXPECT_TRUE(Module1.BankDefined[b] == 0 || Module1.BankDefined[b] == -1) << b;
        if (Module1.BankDefined[b] != 0) banks.insert(b);
    }
    return banks;
}

std::string nameOf(int note, int bank) { return Module1.NoteNames[note][bank]; }

class NamesFile : public ::testing::Test {
protected:
    // Tests also call this by hand between cases: without it, bank 0 from the case "[0]" would
    // still be defined when "[127]" is checked.
    void SetUp() override {
        for (auto& note : Module1.NoteNames)
            for (auto& name : note) name.clear();
        Module1.BankDefined.fill(0);
    }

    // Turns a NamesFileError into its text so that whole messages can be compared. Other
    // exceptions pass through and fail the test.
    static std::string errorOf(const std::string& data) {
        try {
            ReadNamesData(data, kPath);
        } catch (const NamesFileError& e) {
            return e.what();
        }
        return "no error";
    }
};

TEST_F(NamesFile, EmptyFileAndFilesWithoutHeadersDefineNothing) {
    for (const char* data : {"", "\n\n", "Drum names\n, ,\n\"quoted\"\n   \n"}) {
        ReadNamesData(data, kPath);
        EXPECT_TRUE(definedBanks().empty()) << data;
        for (int n = 0; n < 128; ++n)
            for (int b = 0; b < 128; ++b) ASSERT_EQ(nameOf(n, b), "");
    }
}

TEST_F(NamesFile, ABlockGivesItsBanksNamesByPlaceFromTheFifthCharacter) {
    // A title and empty lines before the header are ignored; the first four
    // characters of a name field are skipped whatever they say.
    std::string data = "Drum names for the wheel\n\n\n" + block("[3]", "Drum");
    // Both texts are 9 characters long, so only the number changes. The name must still land on
    // note 5, because its place after the header decides, not the 999.
    data.replace(data.find("005=Drum5"), 9, "999=Drum5");
    ReadNamesData(data, kPath);
    EXPECT_EQ(definedBanks(), std::set<int>{3});
    EXPECT_EQ(nameOf(0, 3), "Drum0");
    EXPECT_EQ(nameOf(5, 3), "Drum5");
    EXPECT_EQ(nameOf(127, 3), "Drum127");
    EXPECT_EQ(nameOf(35, 0), "");
}

TEST_F(NamesFile, HeaderBankNumbers) {
    // The expected values follow from at most three characters after the bracket: "[1000]" gives
    // 100 and "[&H7F]" gives hex 7, while "[&HF]" fits whole and gives 15. Halves round to the
    // even number, so 1.5 and 2.5 both give 2. Text without a number counts as 0, and blanks, tabs
    // or a quote before the bracket do not matter.
    const struct {
        const char* header;
        int bank;
    } cases[] = {
        {"[0]", 0},      {"[127]", 127},  {"[5]", 5},     {"[1000]", 100}, {"[1.5]", 2},   {"[2.5]", 2},
        {"[ 7]", 7},     {"[", 0},        {"[]", 0},      {"[abc]", 0},    {"[\t9]", 9},   {"[&H7F]", 7},
        {"[&HF]", 15},   {"[1e2]", 100},  {"[-0.4]", 0},  {"[+12]", 12},   {"   [42]", 42}, {"\"[42]\"", 42},
        {"\t[42]", 42},  {"[012]", 12},   {"[12x", 12},
    };
    for (const auto& c : cases) {
        SetUp();
        ReadNamesData(block(c.header, "N"), kPath);
        EXPECT_EQ(definedBanks(), std::set<int>{c.bank}) << c.header;
        EXPECT_EQ(nameOf(1, c.bank), "N1") << c.header;
    }
}

TEST_F(NamesFile, NamesKeepLeadingBlanksAndShortFieldsGiveNothing) {
    // These eight lines fill notes 0 to 7, the empty one included. Names begin at the fifth
    // character, so "001" and "0=x" are too short to hold one.
    std::string data = "[1]\n" "000=\n" "001\n" "\n" "0=x\n" "004=  Kick\n" "005=Snare   \n" "006=\t\n" "007=a\tb\n";
    for (int k = 8; k < 128; ++k) data += "xxx=n\n";
    ReadNamesData(data, kPath);
    EXPECT_EQ(nameOf(0, 1), "");
    EXPECT_EQ(nameOf(1, 1), "");
    EXPECT_EQ(nameOf(2, 1), "");  // an empty line is a field
    EXPECT_EQ(nameOf(3, 1), "");
    EXPECT_EQ(nameOf(4, 1), "  Kick");
    EXPECT_EQ(nameOf(5, 1), "Snare");  // trailing blanks are not part of a field
    EXPECT_EQ(nameOf(6, 1), "");
    EXPECT_EQ(nameOf(7, 1), "a\tb");
    EXPECT_EQ(nameOf(127, 1), "n");
}

TEST_F(NamesFile, CommasSplitUnquotedNamesAndStayInQuotedOnes) {
    std::string data = block("[2]", "N");
    data.replace(data.find("010=N10"), 7, "\"010=Snare, tight\"");
    // The comma makes this line two fields, so the block has 129 of them for 128 notes. The
    // leftover "127=N127" then stands between the blocks, and bank 4 shows that the next header is
    // still found.
    data.replace(data.find("020=N20"), 7, "020=Low,1234High");
    data += block("[4]", "M");
    ReadNamesData(data, kPath);
    EXPECT_EQ(nameOf(10, 2), "Snare, tight");
    EXPECT_EQ(nameOf(20, 2), "Low");
    EXPECT_EQ(nameOf(21, 2), "High");  // the text after the comma, from its fifth character
    EXPECT_EQ(nameOf(22, 2), "N21");   // every later name moves one note up
    EXPECT_EQ(nameOf(127, 2), "N126");  // the block's last line falls outside it
    EXPECT_EQ(definedBanks(), (std::set<int>{2, 4}));
    EXPECT_EQ(nameOf(0, 4), "M0");
}

TEST_F(NamesFile, AShortBlockTakesTheNextHeaderAsItsLastName) {
    // After 127 names the line "[127]" is the 128th field of bank 9, so no block opens for bank
    // 127 and its M lines are passed over. Reading picks up again at "[12]".
    const std::string data = block("[9]", "N", 127) + block("[127]", "M") + block("[12]", "K");
    ReadNamesData(data, kPath);
    EXPECT_EQ(nameOf(126, 9), "N126");
    EXPECT_EQ(nameOf(127, 9), "]");  // "[127]" from its fifth character
    EXPECT_EQ(definedBanks(), (std::set<int>{9, 12}));
    EXPECT_EQ(nameOf(0, 127), "");
    EXPECT_EQ(nameOf(0, 12), "K0");
}

TEST_F(NamesFile, ALaterBlockForABankReplacesAllItsNames) {
    std::string second = block("[6]", "New");
    // An empty name in the second block must wipe Old50 rather than let it show through.
    second.replace(second.find("050=New50"), 9, "050=");
    ReadNamesData(block("[6]", "Old") + "between blocks, ignored\n" + second, kPath);
    EXPECT_EQ(definedBanks(), std::set<int>{6});
    EXPECT_EQ(nameOf(0, 6), "New0");
    EXPECT_EQ(nameOf(50, 6), "");
    EXPECT_EQ(nameOf(127, 6), "New127");
}

// The field rules the format leaves open, as the toolkit's sequential file input reads.
TEST_F(NamesFile, FieldRules) {
    // A field gained or lost shows as a shift: in the LF CR case the empty line between the two
    // ends takes note 1 and moves b to note 2.
    const struct {
        const char* what;
        std::string data;  // the fields of a block after "[0]"
        std::string name0, name1, name2;
    } cases[] = {
        {"CR LF ends a line", "000=a\r\n001=b\r\n002=c\r\n", "a", "b", "c"},
        {"a lone CR ends a line", "000=a\r001=b\r002=c\r", "a", "b", "c"},
        {"a lone LF ends a line", "000=a\n001=b\n002=c\n", "a", "b", "c"},
        {"LF CR is two line ends", "000=a\n\r001=b\n", "a", "", "b"},
        {"a comma at a line's end adds an empty field", "000=a,\n001=b\n", "a", "", "b"},
        {"commas end fields on one line", "000=a,001=b,002=c\n", "a", "b", "c"},
        {"blanks and tabs before a field are skipped", " \t 000=a,\t001=b\n", "a", "b", ""},
        {"blanks do not cross a line end", "000=a\n   \n001=b\n", "a", "", "b"},
        {"text after a closing quote is dropped", "\"000=a\"junk,001=b\n", "a", "b", ""},
        {"text after a closing quote up to the line end", "\"000=a\" junk\n001=b\n", "a", "b", ""},
        {"a quoted field keeps blanks at both ends", "\"000=  a  \"\n", "  a  ", "", ""},
        {"a quoted field spans lines", "\"000=a\nb\"\n001=c\n", "a\nb", "c", ""},
        {"a quote inside an unquoted field is kept", "000=say \"hi\"\n", "say \"hi\"", "", ""},
        {"two commas make an empty field", "000=a,,001=b\n", "a", "", "b"},
    };
    for (const auto& c : cases) {
        SetUp();
        std::string data = "[0]\n" + c.data;
        // The fillers have nothing after their fourth character, so notes that a case does not
        // fill read as empty. Surplus fillers fall outside the block and are ignored.
        for (int k = 0; k < 128; ++k) data += "xxx=\n";  // enough fields to end the block
        ReadNamesData(data, kPath);
        EXPECT_EQ(nameOf(0, 0), c.name0) << c.what;
        EXPECT_EQ(nameOf(1, 0), c.name1) << c.what;
        EXPECT_EQ(nameOf(2, 0), c.name2) << c.what;
    }
}

TEST_F(NamesFile, TheLastFieldMayEndAtTheEndOfTheFile) {
    std::string data = block("[0]", "N");
    data.pop_back();  // no line end after the 128th name
    ReadNamesData(data, kPath);
    EXPECT_EQ(nameOf(127, 0), "N127");

    SetUp();
    data = block("[0]", "N", 127) + "\"127=open quote to the end\n";
    ReadNamesData(data, kPath);
    EXPECT_EQ(nameOf(127, 0), "open quote to the end\n");
}

TEST_F(NamesFile, AFileEndingInsideABlockIsAnError) {
    // The 57 names fill notes 0 to 56, so note 56 is the last one stored before the error, and
    // what was read stays in place.
    EXPECT_EQ(errorOf(block("[3]", "N", 57)),
              "The names file /x/pelkopth.ini ends inside the block of bank 3: the block gives only 57 of its 128 "
              "names.");
    // The bank was already marked defined when its names began.
    EXPECT_EQ(Module1.BankDefined[3], -1);
    EXPECT_EQ(nameOf(56, 3), "N56");

    EXPECT_EQ(errorOf("[0]"),
              "The names file /x/pelkopth.ini ends inside the block of bank 0: the block gives only 0 of its 128 names.");
}

TEST_F(NamesFile, HeadersOutsideTheBankRangeAreErrors) {
    EXPECT_EQ(errorOf("title\n[-1]\n"),
              "The names file /x/pelkopth.ini names bank -1 in its header \"[-1]\" on line 2; banks must be 0 to 127.");
    EXPECT_EQ(errorOf(block("[1]", "N") + "[200]\n"),
              "The names file /x/pelkopth.ini names bank 200 in its header \"[200]\" on line 130; banks must be 0 "
              "to 127.");
    EXPECT_EQ(errorOf("[128]\n"),
              "The names file /x/pelkopth.ini names bank 128 in its header \"[128]\" on line 1; banks must be 0 to "
              "127.");
    // The characters 9e9 already make a number, so the words after them do not turn this into bank
    // 0. The message still quotes the whole line.
    EXPECT_EQ(errorOf("[9e9 is no bank\n"),
              "The names file /x/pelkopth.ini has a bank number that is too large in its header \"[9e9 is no "
              "bank\" on line 1; banks must be 0 to 127.");
    EXPECT_EQ(errorOf("[9e4]\n"),
              "The names file /x/pelkopth.ini has a bank number that is too large in its header \"[9e4]\" on line 1; "
              "banks must be 0 to 127.");
    // -32768.5 ... 32767.4 fit 16 bits and so are out of range, not too large.
    EXPECT_NE(errorOf("[3e4]\n").find("names bank 30000"), std::string::npos);
    EXPECT_NE(errorOf("\"a\nb\"\n[-5]\n").find("on line 3"), std::string::npos);
}

// Adds a real folder to the fixture; each test puts its own pelkopth.ini there, or leaves it out.
class NamesFileOnDisk : public NamesFile {
protected:
    void SetUp() override {
        NamesFile::SetUp();
        dir_ = fs::temp_directory_path() / ("names_test_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ignored;
        // The owner's rights come back first, since one test takes them all away. Failures go to
        // ignored, so cleaning up does not throw when the file is absent.
        fs::permissions(dir_ / "pelkopth.ini", fs::perms::owner_all, ignored);
        fs::remove_all(dir_, ignored);
    }
    std::string write(const std::string& data) {
        const std::string path = (dir_ / "pelkopth.ini").string();
        // Binary mode keeps the line ends as given. The unnamed stream closes at the end of this
        // statement, so the data is written before the path is used.
        std::ofstream(path, std::ios::binary) << data;
        return path;
    }
    static std::string errorOfFile(const std::string& path) {
        try {
            ReadNamesFile(path);
        } catch (const NamesFileError& e) {
            return e.what();
        }
        return "no error";
    }
    fs::path dir_;
};

TEST_F(NamesFileOnDisk, ReadsAFileAndNamesItInEveryError) {
    const std::string path = write(block("[4]", "N"));
    ReadNamesFile(path);
    EXPECT_EQ(definedBanks(), std::set<int>{4});
    EXPECT_EQ(nameOf(127, 4), "N127");

    write(block("[4]", "N", 3));
    EXPECT_EQ(errorOfFile(path), "The names file " + path +
                                     " ends inside the block of bank 4: the block gives only 3 of its 128 names.");

    const std::string missing = (dir_ / "none" / "pelkopth.ini").string();
    EXPECT_EQ(errorOfFile(missing), "The names file " + missing + " is missing.");

}

// Nothing but a regular file of at most 16 MB is read: a FIFO with no writer would
// hang the start and a device could fill the memory.
TEST_F(NamesFileOnDisk, OnlyARegularFileOfBoundedSizeIsOpened) {
    const std::string path = (dir_ / "pelkopth.ini").string();
    struct Case {
        const char* name;
        std::function<void()> make;
        std::string fault;
    };
    const Case cases[] = {
        {"folder", [&] { fs::create_directory(path); }, "it is a directory, not a regular file"},
        {"fifo", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "it is a FIFO, not a regular file"},
        {"device", [&] { fs::create_symlink("/dev/zero", path); }, "it is a character device, not a regular file"},
        {"oversize", [&] { write(""); fs::resize_file(path, (16u << 20) + 1); }, "it is larger than 16777216 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the last case's object, and for a symlink the link itself, not its target. Left
        // in place, the folder would make mkfifo fail and the oversize case would write through
        // the link to the device.
        fs::remove_all(path);
        c.make();
        EXPECT_EQ(errorOfFile(path), "The names file " + path + " cannot be opened: " + c.fault + ".");
    }
    // At the cap itself it is read (and, all blanks, defines nothing).
    fs::remove_all(path);
    write(std::string(16u << 20, ' '));
    EXPECT_NO_THROW(ReadNamesFile(path));
}

TEST_F(NamesFileOnDisk, AFileThatCannotBeOpenedIsAnError) {
    const std::string path = write(block("[4]", "N"));
    fs::permissions(path, fs::perms::none);
    // Root, for one, can read a file whatever its mode bits, so the open would succeed and there
    // would be no error to check.
    if (::access(path.c_str(), R_OK) == 0) GTEST_SKIP() << "running with rights that read any file";
    EXPECT_EQ(errorOfFile(path), "The names file " + path + " cannot be opened: Permission denied.");
}

// The names file we ship, read from the program folder as the program reads it.
TEST_F(NamesFile, TheShippedFileGivesTheGeneralMidiAndGsKits) {
    ASSERT_TRUE(fs::exists(platform::programFolder() + "/wheel_tests"));
    ReadNamesFile();
    EXPECT_EQ(definedBanks(), (std::set<int>{0, 8, 16, 24, 25, 32, 40, 48, 56}));

    EXPECT_EQ(nameOf(35, 0), "Acoustic Bass Drum");
    EXPECT_EQ(nameOf(38, 0), "Acoustic Snare");
    EXPECT_EQ(nameOf(81, 0), "Open Triangle");
    for (int n = 0; n < 128; ++n) EXPECT_EQ(nameOf(n, 0).empty(), n < 35 || n > 81) << n;

    EXPECT_EQ(nameOf(41, 8), "Room Low Tom 2");
    EXPECT_EQ(nameOf(42, 8), "Closed Hi-Hat");  // a kit's unchanged notes keep the standard names
    EXPECT_EQ(nameOf(36, 25), "808 Bass Drum");
    EXPECT_EQ(nameOf(40, 40), "Brush Swirl");
    EXPECT_EQ(nameOf(41, 48), "Timpani F");
    EXPECT_EQ(nameOf(88, 48), "Applause");
    EXPECT_EQ(nameOf(38, 56), "");
    EXPECT_EQ(nameOf(39, 56), "High Q");
    EXPECT_EQ(nameOf(84, 56), "Bubble");
    for (int b : definedBanks())
        for (int n = 0; n < 128; ++n) {
            const std::string& name = nameOf(n, b);
            // The test for an empty name must come first, as front and back are undefined on an
            // empty string.
            EXPECT_TRUE(name.empty() || (name.front() != ' ' && name.back() != ' ')) << b << ' ' << n;
            // Bank 56 is left out because it has gaps in this range, such as note 38 checked
            // above.
            if (b != 56 && n >= 35 && n <= 81) {
                EXPECT_FALSE(name.empty()) << b << ' ' << n;
            }
        }
}

}  // namespace
