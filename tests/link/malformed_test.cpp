// Requests that break the protocol, sent from raw sockets: each is refused by
// closing the connection, and the window keeps working.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "link/Xcom.h"
#include "platform/Link.h"
#include "tests/link/LinkFixture.h"

namespace lk = platform::link;
using namespace std::string_literals;

namespace {

int connectTo(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

struct RawReply {
    std::string bytes;
    bool closed = false;
};

}  // namespace

class MalformedTest : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        target.DataReceived = [this](const std::string& d) { received.push_back(d); };
        target.Start("target");
        path = *lk::socketPath("target");
    }

    // Sends the bytes (then, if told, closes our side for writing) and collects what
    // comes back while the main loop serves the target, until the target closes.
    RawReply exchangeRaw(const std::string& bytes, bool shutWrite) {
        RawReply r;
        int fd = connectTo(path);
        EXPECT_GE(fd, 0);
        if (fd < 0) return r;
        std::size_t sent = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        bool shut = false;
        while (!r.closed && std::chrono::steady_clock::now() < until) {
            if (sent < bytes.size()) {
                ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                if (n > 0) {
                    sent += static_cast<std::size_t>(n);
                } else if (errno != EAGAIN) {
                    r.closed = true;  // the target closed on us mid-request
                    break;
                }
            } else if (shutWrite && !shut) {
                shutdown(fd, SHUT_WR);
                shut = true;
            }
            platform::Desktop::get().runReadableFds(5);
            char buf[64];
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n > 0) r.bytes.append(buf, static_cast<std::size_t>(n));
            if (n == 0 || (n < 0 && errno != EAGAIN)) r.closed = true;
        }
        // Anything it replied before it closed.
        for (char buf[64]; ;) {
            ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n <= 0) break;
            r.bytes.append(buf, static_cast<std::size_t>(n));
        }
        close(fd);
        return r;
    }

    // The target still answers a real peer.
    void expectStillWorks() {
        Xcom peer;
        peer.Connect("target");
        EXPECT_EQ(peer.Connected, -1);
        peer.Send("still here");
        EXPECT_EQ(target.Text1.text(), "still here");
        received.clear();
        target.Text1.setText("Text1");
        received.clear();
    }

    Xcom target;
    std::vector<std::string> received;
    std::string path;
};

TEST_F(MalformedTest, BadRequestsAreClosedWithoutReplyOrEffect) {
    const std::string header65537 = "\x01\x00\x01\x00"s;
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"length over the limit", header65537 + std::string(100, 'S')},
        {"length of 4 GiB", "\xff\xff\xff\xff" "Ftext"s},
        {"empty frame", "\x00\x00\x00\x00"s},
        {"unknown verb", "\x06\x00\x00\x00" "XText1"s},
        {"lower-case verb", "\x06\x00\x00\x00" "fText1"s},
        {"set without a whole id", "\x05\x00\x00\x00" "S\x01\x02\x03\x04"s},
        {"truncated header", "\x06\x00"s},
        {"truncated payload", "\x06\x00\x00\x00" "FTe"s},
        {"nothing at all", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RawReply r = exchangeRaw(c.bytes, true);
        EXPECT_TRUE(r.closed);
        EXPECT_EQ(r.bytes, "");
        EXPECT_TRUE(received.empty());
        expectStillWorks();
    }
}

TEST_F(MalformedTest, OversizeFrameIsRefusedBeforeItsPayloadIsRead) {
    // 1 MiB announced and sent: the target stops at the header instead of taking it all.
    RawReply r = exchangeRaw("\x00\x00\x10\x00"s + std::string(1 << 20, 'F'), false);
    EXPECT_TRUE(r.closed);
    EXPECT_EQ(r.bytes, "");
    expectStillWorks();
}

TEST_F(MalformedTest, RandomBytesNeverHurt) {
    std::mt19937 rng(20240601);
    for (int i = 0; i < 200; ++i) {
        std::string bytes(rng() % 40, '\0');
        for (char& c : bytes) c = static_cast<char>(rng());
        // Small lengths, so some frames are whole and reach the verb check.
        if (i % 2 && bytes.size() >= 4) {
            bytes[0] = static_cast<char>(bytes.size() - 4);
            bytes[1] = bytes[2] = bytes[3] = 0;
        }
        exchangeRaw(bytes, true);
    }
    // A random Set would need the random box id: nothing can have been delivered.
    EXPECT_TRUE(received.empty());
    expectStillWorks();
}

TEST_F(MalformedTest, SilentPeersDoNotBlockTheWindow) {
    // More silent connections than are ever kept waiting.
    std::vector<int> silent;
    for (std::size_t i = 0; i < lk::kMaxPendingConnections + 8; ++i) {
        silent.push_back(connectTo(path));
        ASSERT_GE(silent.back(), 0);
        pump(5);
    }
    expectStillWorks();
    // The oldest were let go to make room.
    char c;
    EXPECT_EQ(recv(silent.front(), &c, 1, MSG_DONTWAIT), 0);
    for (int fd : silent) close(fd);
}

TEST_F(MalformedTest, PeerThatNeverRepliesIsGivenUpAndSilentConnectionsExpire) {
    // A channel whose socket takes connections and never answers them.
    const std::string mute = *lk::socketPath("mute");
    int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", mute.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 4), 0);

    int silent = connectTo(path);
    ASSERT_GE(silent, 0);
    pump(20);  // the target takes the silent connection

    // While it waits the sender serves its own windows: a request to the target
    // that comes in meanwhile is answered.
    int asking = connectTo(path);
    const std::string find = *lk::findRequest("Text1");
    ASSERT_EQ(send(asking, find.data(), find.size(), 0), static_cast<ssize_t>(find.size()));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(lk::find("mute", "Text1"), 0u);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(lk::kReplyTimeoutMs));

    std::uint64_t id = 0;
    EXPECT_EQ(recv(asking, &id, 8, MSG_DONTWAIT), 8);
    EXPECT_EQ(id, lk::find("target", "Text1"));
    // The silent connection ran out of time during the wait and was closed.
    char c;
    EXPECT_EQ(recv(silent, &c, 1, MSG_DONTWAIT), 0);
    close(asking);
    close(silent);
    close(listener);
    expectStillWorks();
}

TEST_F(MalformedTest, SilentAndHalfSentConnectionsAreClosedOnTimeOnAnIdleLink) {
    int silent = connectTo(path);
    int half = connectTo(path);
    ASSERT_GE(silent, 0);
    ASSERT_GE(half, 0);
    const std::string find = *lk::findRequest("Text1");
    ASSERT_EQ(send(half, find.data(), find.size() - 2, 0), static_cast<ssize_t>(find.size() - 2));
    const auto opened = std::chrono::steady_clock::now();
    // Only the main loop runs, and nothing else arrives.
    auto closed = [](int fd) {
        char c;
        return recv(fd, &c, 1, MSG_DONTWAIT) == 0;
    };
    pump(lk::kRequestTimeoutMs - 1000);
    EXPECT_FALSE(closed(silent));
    EXPECT_FALSE(closed(half));
    while (!(closed(silent) && closed(half)) &&
           std::chrono::steady_clock::now() - opened < std::chrono::milliseconds(lk::kRequestTimeoutMs + 2000))
        pump(10);
    EXPECT_TRUE(closed(silent));
    EXPECT_TRUE(closed(half));
    EXPECT_TRUE(received.empty());
    close(silent);
    close(half);
    expectStillWorks();
}

TEST_F(MalformedTest, OnlyTheSameUserIsServed) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    // Let another user reach the socket at all, so that only the credential check stands.
    ASSERT_EQ(chmod(runtimeDir.c_str(), 0711), 0);
    ASSERT_EQ(chmod(linkDir.c_str(), 0711), 0);
    ASSERT_EQ(chmod(path.c_str(), 0777), 0);
    // The child asks for the box and exits 0 when it gets an id, 1 when it is turned away.
    auto ask = [&](bool asOther) {
        pid_t pid = fork();
        if (pid == 0) {
            if (asOther && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
            int fd = connectTo(path);
            if (fd < 0) _exit(2);
            const std::string find = *lk::findRequest("Text1");
            if (send(fd, find.data(), find.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(find.size())) _exit(1);
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 3000) <= 0) _exit(4);
            std::uint64_t id = 0;
            _exit(recv(fd, &id, 8, 0) == 8 && id != 0 ? 0 : 1);
        }
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) platform::Desktop::get().runReadableFds(5);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(ask(false), 0);
    EXPECT_EQ(ask(true), 1);
    ASSERT_EQ(chmod(linkDir.c_str(), 0700), 0);
    expectStillWorks();
}
