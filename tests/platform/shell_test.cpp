/*
 * Checks the call that opens links against a shell script put first on PATH under the name
 * xdg-open. The fixture and the script talk through files in a temporary directory: the test
 * creates one to release the script, which then writes its argument count and arguments to
 * another. The script runs on its own time, so its effects are polled for. The last test does
 * without the fixture and searches the PATH it inherits.
 */
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/Shell.h"

namespace fs = std::filesystem;

namespace {

// Children of this process that have ended but not been reaped.
int zombieChildren() {
    int zombies = 0;
    for (auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // The command name stands in parentheses and may itself hold spaces or ')', so the state
        // and parent id are read from after the last ')'.
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == getpid() && state == 'Z')
            ++zombies;
    }
    return zombies;
}

template <class Pred>
bool eventually(Pred pred) {
    // 500 waits of 10 ms give about five seconds; one last check follows the final sleep.
    for (int i = 0; i < 500; ++i) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pred();
}

class Shell : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/quillet-shell-XXXXXX";
        dir = mkdtemp(tmpl);
        // A stand-in opener: waits to be released, then writes its arguments.
        const std::string opener = dir + "/xdg-open";
        // The wait gives up after 500 sleeps of 0.02 s, about ten seconds. The rename from .part
        // means that a reader who sees the output file sees all of it.
        std::ofstream(opener) << "#!/bin/sh\n"
                                 "n=0; while [ ! -e \"$QUILLET_RELEASE\" ] && [ $n -lt 500 ]; do sleep 0.02; n=$((n+1)); done\n"
                                 "printf '%s\\n' \"$#\" \"$@\" > \"$QUILLET_OUT.part\" && mv \"$QUILLET_OUT.part\" \"$QUILLET_OUT\"\n";
        chmod(opener.c_str(), 0755);
        savedPath = std::getenv("PATH");
        // The rest of PATH stays, since the script itself needs sleep and mv.
        setenv("PATH", (dir + ":" + savedPath).c_str(), 1);
        setenv("QUILLET_RELEASE", (dir + "/release").c_str(), 1);
        setenv("QUILLET_OUT", (dir + "/out").c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", savedPath.c_str(), 1);
        fs::remove_all(dir);
    }
    std::string dir, savedPath;
};

}  // namespace

TEST_F(Shell, StartsTheOpenerWithOneArgumentAndDoesNotWaitOrLeaveAZombie) {
    // A shell would split this at the space and the semicolon and run the touch; it has to arrive
    // as one unchanged argument.
    const std::string target = "https://example.org/a b;$(touch " + dir + "/injected)";
    ASSERT_TRUE(platform::shellOpen(target));
    // The opener is still waiting to be released: the call did not wait for it.
    EXPECT_FALSE(fs::exists(dir + "/out"));
    std::ofstream(dir + "/release").put('x');
    ASSERT_TRUE(eventually([&] { return fs::exists(dir + "/out"); }));
    std::ifstream out(dir + "/out");
    std::string count, argument;
    std::getline(out, count);
    std::getline(out, argument);
    EXPECT_EQ(count, "1");
    EXPECT_EQ(argument, target);
    EXPECT_FALSE(fs::exists(dir + "/injected"));
    EXPECT_TRUE(eventually([] { return zombieChildren() == 0; }));
}

TEST_F(Shell, AMissingOpenerIsReportedAndARecorderTakesRequestsInstead) {
    // With this directory alone on PATH, an opener installed on the machine can't be found either.
    setenv("PATH", dir.c_str(), 1);
    fs::remove(dir + "/xdg-open");
    EXPECT_FALSE(platform::shellOpen("https://example.org"));
    {
        platform::ShellRecorder recorder;
        EXPECT_TRUE(platform::shellOpen("mailto:a@example.org"));
        EXPECT_EQ(recorder.requests, std::vector<std::string>{"mailto:a@example.org"});
    }
    EXPECT_FALSE(platform::shellOpen("https://example.org"));
}

// The About links rely on the system's opener; a machine set up by the deps script has it.
TEST(ShellOpener, IsInstalledOnTheSystemPath) {
    const char* path = std::getenv("PATH");
    ASSERT_NE(path, nullptr);
    std::string dirs = path, found;
    for (std::size_t start = 0; start <= dirs.size();) {
        // Without a further colon, min cuts npos to the length. For "a:b" the pieces are 0 to 1
        // and 2 to 3; start then becomes 4 and ends the loop.
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/xdg-open";
        if (end > start && access(candidate.c_str(), X_OK) == 0) {
            found = candidate;
            break;
        }
        start = end + 1;
    }
    EXPECT_FALSE(found.empty()) << "xdg-open is not on PATH";
}
