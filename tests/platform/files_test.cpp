/*
 * Runs platform::saveFileStart and platform::readFileStart against real files, giving each test
 * its own folder under /tmp that is deleted afterwards. Results are checked with plain streams,
 * stat and a count of the folder's entries, so that a fault in one tested function cannot hide a
 * fault in the other. The umask, the file size limit and a signal handler belong to the whole
 * process, so the tests that change them put them back.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "platform/Files.h"

namespace fs = std::filesystem;

namespace {

class Files : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X's in place, so this must be a writable array, not a pointer to
        // a literal.
        char tmpl[] = "/tmp/quillet-files-XXXXXX";
        dir = mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    // A file that cannot be opened also reads as "", so existence needs its own check.
    static std::string read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void write(const std::string& p, const std::string& bytes) {
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before the next call.
        std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    }
    // The folder's entries, so that a stray temporary file shows.
    std::size_t entries() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }
    // The mask drops the file type bits, which would otherwise spoil a comparison with a plain
    // mode such as 0644.
    static mode_t modeOf(const std::string& p) {
        struct stat st {};
        stat(p.c_str(), &st);
        return st.st_mode & 07777;
    }
    std::string dir;
};

}  // namespace

TEST_F(Files, SaveKeepsTheTailOfALongerFileAndReplacesAShorterOne) {
    write(path("long"), std::string(10, 'x') + "TAIL");
    platform::saveFileStart(path("long"), "0123456789");
    EXPECT_EQ(read(path("long")), "0123456789TAIL");

    write(path("short"), "abc");
    platform::saveFileStart(path("short"), "0123456789");
    EXPECT_EQ(read(path("short")), "0123456789");

    platform::saveFileStart(path("new"), "fresh");
    EXPECT_EQ(read(path("new")), "fresh");
    EXPECT_EQ(entries(), 3u);
}

TEST_F(Files, SaveKeepsPermissionsAndFollowsALink) {
    // A fixed umask makes the expected mode independent of the caller's environment: 0666 without
    // 022 is 0644.
    const mode_t mask = umask(022);
    platform::saveFileStart(path("new"), "a");
    EXPECT_EQ(modeOf(path("new")), 0644u);
    umask(mask);

    write(path("private"), "old");
    chmod(path("private").c_str(), 0600);
    platform::saveFileStart(path("private"), "new");
    EXPECT_EQ(modeOf(path("private")), 0600u);

    // The relative target is resolved from the link's own folder, so it names the file written
    // above.
    fs::create_symlink("private", path("link"));
    platform::saveFileStart(path("link"), "via link");
    EXPECT_TRUE(fs::is_symlink(path("link")));
    EXPECT_EQ(read(path("private")), "via link");
}

TEST_F(Files, AFailedSaveLeavesTheOldFileWholeAndNoTemporaryFile) {
    const std::string old = std::string(4000, 'o');
    write(path("target"), old);
    // Room for the new head but not for the old file's tail after it.
    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit small = saved;
    // The saved file would be 1074 + 2926 = 4000 bytes, which crosses 3000 within the tail. Only
    // the soft limit drops, so it can be raised again without privileges.
    small.rlim_cur = 3000;
    // By default this signal kills the process; ignored, it lets the write fail with an error
    // instead.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    EXPECT_THROW(platform::saveFileStart(path("target"), std::string(1074, 'n')), std::system_error);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(read(path("target")), old);
    EXPECT_EQ(entries(), 1u);

    EXPECT_THROW(platform::saveFileStart(path("missing/x"), "a"), std::system_error);
    fs::create_directory(path("folder"));
    EXPECT_THROW(platform::saveFileStart(path("folder"), "a"), std::system_error);
    EXPECT_TRUE(fs::is_directory(path("folder")));
    // The target and the folder; the failed saves added nothing.
    EXPECT_EQ(entries(), 2u);
}

TEST_F(Files, ASaveDoesNotGetRoundAReadOnlyFile) {
    write(path("ro"), "old");
    chmod(path("ro").c_str(), 0444);
    // The folder may be written, so only the file's own protection stands in the way.
    chmod(dir.c_str(), 0777);
    // The result doubles as the child's exit status: 1 if the save went through, 0 if it was
    // refused.
    auto save = [&] {
        try {
            platform::saveFileStart(path("ro"), "new");
            return 1;
        } catch (const std::system_error&) {
            return 0;
        }
    };
    if (geteuid() != 0) {
        EXPECT_EQ(save(), 0);
    } else {
        // Root may write any file: try as an ordinary user.
        const pid_t child = fork();
        // The group goes first, since setuid gives up the right to change it. Status 2 tells a
        // failed switch from either save result, and _exit keeps the child from running the test
        // program's exit handlers.
        if (child == 0) _exit(setgid(65534) == 0 && setuid(65534) == 0 ? save() : 2);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    EXPECT_EQ(read(path("ro")), "old");
}

TEST_F(Files, ReadTakesTheFirstBytesAndCreatesOnlyWhenAsked) {
    write(path("f"), "0123456789");
    EXPECT_EQ(platform::readFileStart(path("f"), 4, false), "0123");
    // The count is an upper limit: asking for 100 yields the 10 bytes there are.
    EXPECT_EQ(platform::readFileStart(path("f"), 100, false), "0123456789");

    EXPECT_THROW(platform::readFileStart(path("none"), 4, false), std::system_error);
    EXPECT_FALSE(fs::exists(path("none")));
    EXPECT_EQ(platform::readFileStart(path("made"), 4, true), "");
    EXPECT_TRUE(fs::exists(path("made")));
    // An existing file is not changed by the open.
    EXPECT_EQ(platform::readFileStart(path("f"), 4, true), "0123");
    EXPECT_EQ(read(path("f")), "0123456789");

    fs::create_directory(path("d"));
    EXPECT_THROW(platform::readFileStart(path("d"), 4, true), std::system_error);
    // Opening a pipe for reading can block until a writer comes, so a regression here may show as
    // a hang.
    mkfifo(path("pipe").c_str(), 0600);
    EXPECT_THROW(platform::readFileStart(path("pipe"), 4, true), std::system_error);
}
