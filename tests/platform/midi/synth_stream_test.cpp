// Device 0 on a private PulseAudio server with a null sink: its stream is corked while
// there is nothing to hear, and a message uncorks it and is heard at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Midi.h"
#include "platform/midi/SoundFonts.h"
#include "platform/midi/SystemMidi.h"

extern char** environ;

namespace platform::midi {
namespace {

std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

bool onPath(const char* program) { return std::system(("command -v " + std::string(program) + " >/dev/null").c_str()) == 0; }

template <class F>
bool within(double seconds, F done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

class SynthStream : public ::testing::Test {
protected:
    void SetUp() override {
        if (findSoundFonts().empty()) GTEST_SKIP() << "no GM soundfont installed";
        if (!onPath("pulseaudio") || !onPath("pactl") || !onPath("parec")) GTEST_SKIP() << "no PulseAudio server";
        char tmpl[] = "/tmp/synth-stream-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        std::filesystem::create_directory(dir_ + "/run");
        std::filesystem::permissions(dir_ + "/run", std::filesystem::perms::owner_all);
        for (const char* name : {"XDG_RUNTIME_DIR", "HOME", "PULSE_SERVER"}) {
            const char* v = std::getenv(name);
            saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
        ::setenv("XDG_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);
        ::setenv("HOME", dir_.c_str(), 1);
        ::unsetenv("PULSE_SERVER");
        const char* argv[] = {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                              "--load=module-null-sink sink_name=nul", "--load=module-native-protocol-unix",
                              "--log-target=stderr", "--log-level=0", nullptr};
        ASSERT_EQ(::posix_spawnp(&server_, "pulseaudio", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
        ASSERT_TRUE(within(5, [] { return std::system("pactl info >/dev/null 2>&1") == 0; }));
        std::system("pactl set-default-sink nul");
        setProvider(makeSystemMidiProvider());
        ASSERT_EQ(outOpen(&h_, 0), kOk);
    }

    void TearDown() override {
        if (h_ != 0) outClose(h_);
        setProvider(nullptr);
        if (server_ > 0) {
            ::kill(server_, SIGTERM);
            ::waitpid(server_, nullptr, 0);
        }
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    // "yes" or "no" for device 0's stream, "" while it has none.
    static std::string corked() {
        const std::string list = run("pactl list sink-inputs");
        const auto at = list.find("Corked: ");
        return at == std::string::npos ? "" : list.substr(at + 8, list.find('\n', at) - at - 8);
    }

    // The loudest sample of the sink's output over the next half second, with a
    // note sent as the recording starts.
    int loudestAfterANote() {
        FILE* rec = ::popen(
            "timeout 5 parec -d nul.monitor --format=s16le --rate=44100 --channels=1 --latency-msec=10", "r");
        if (rec == nullptr) return -1;
        std::vector<short> samples(22050);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        outShortMsg(h_, 0x7F2699);  // a hand clap
        const std::size_t n = std::fread(samples.data(), sizeof(short), samples.size(), rec);
        ::pclose(rec);
        int peak = 0;
        for (std::size_t i = 0; i < n; ++i) peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
        return peak;
    }

    std::string dir_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    pid_t server_ = 0;
    Handle h_ = 0;
};

TEST_F(SynthStream, CorkedWhileIdleAndUncorkedByAMessage) {
    // Open but nothing sent: the stream is there and plays nothing.
    ASSERT_TRUE(within(2, [] { return corked() == "yes"; })) << corked();
    // The first message waits for the soundfonts, which take seconds on a busy machine.
    outShortMsg(h_, 0x7F2699);
    EXPECT_TRUE(within(10, [] { return corked() == "no"; }));
    // The soundfonts load, the note rings out, a second passes: corked again.
    ASSERT_TRUE(within(15, [] { return corked() == "yes"; }));
    // The next note after the pause is heard.
    EXPECT_GT(loudestAfterANote(), 1000);
    EXPECT_EQ(corked(), "no");
}

}  // namespace
}  // namespace platform::midi
