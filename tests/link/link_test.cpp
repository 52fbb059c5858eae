/*
 * Checks how windows in one user's private folder find each other by name over Unix sockets and
 * write texts into each other's box. The first tests drive the naming, folder and frame functions
 * almost directly; the later ones share a fixture that starts windows A and B and logs each
 * delivery, so the order of the log shows how handlers nest. Both ends live in this process: a
 * find or send gets its answer because the waiting call serves the process's own windows, and the
 * last test has the main loop do it instead. A peer must be sought with Connect before Send
 * reaches it.
 */
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "link/Xcom.h"
#include "platform/Link.h"
#include "tests/link/LinkFixture.h"

namespace lk = platform::link;
using namespace std::string_literals;

// ---------------------------------------------------------------- names and paths

TEST(LinkNames, PercentEncodesEveryByteOutsideTheSafeSet) {
    // Encoding works on bytes, not characters, so the two bytes C3 A9 give two escapes. The
    // percent sign is itself encoded, or "a%2Fb" and "a/b" would share a socket. The s suffix on
    // the NUL case keeps the literal from ending at its first byte.
    const struct {
        std::string name, encoded;
    } cases[] = {
        {"Omnel Quillet XCOM", "Omnel%20Quillet%20XCOM"},
        {"OMNEL FENNOW x OMNEL QUILLET", "OMNEL%20FENNOW%20x%20OMNEL%20QUILLET"},
        {"az-AZ_09.", "az-AZ_09."},
        {"a/b", "a%2Fb"},
        {"100%", "100%25"},
        {"..", ".."},
        {"\xC3\xA9", "%C3%A9"},
        {"\x00\xff"s, "%00%FF"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(lk::encodeName(c.name), c.encoded) << c.name;
}

TEST_F(LinkTest, SocketPathIsInThePrivateFolderAndFitsSunPath) {
    // Asking for the path is what creates the folder; the fixture only works out its name, so the
    // checks below depend on this call coming first.
    EXPECT_EQ(lk::socketPath("Omnel Quillet XCOM"), linkDir + "/Omnel%20Quillet%20XCOM.sock");
    struct stat st {};
    // lstat does not follow links, so a symlink to a directory would fail the check.
    ASSERT_EQ(lstat(linkDir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Room left for the name in a 107-byte path (108 with its NUL).
    const std::size_t room = lk::kMaxSocketPath - (linkDir.size() + 1 + 5);
    // The 1 is the slash and the 5 is ".sock". With a 32-byte linkDir, 107 - 38 leaves 69 bytes:
    // 69 letters fit and 70 do not, while 69 / 3 + 1 = 24 blanks encode to 72 bytes and are
    // refused.
    EXPECT_TRUE(lk::socketPath(std::string(room, 'a')));
    EXPECT_FALSE(lk::socketPath(std::string(room + 1, 'a')));
    // The limit is on the encoded name: each blank takes three bytes.
    EXPECT_FALSE(lk::socketPath(std::string(room / 3 + 1, ' ')));

    // A window whose name yields no path can still be started; it just cannot be found, and find
    // reports that as 0.
    const std::string tooLong(room + 1, 'b');
    Xcom window;
    window.Start(tooLong);
    EXPECT_EQ(lk::find(tooLong, "Text1"), 0u);
}

TEST_F(LinkTest, WithoutRuntimeDirTheFolderIsPrivateInTmp) {
    // Unset, empty and relative values all count as no runtime directory. The cast gives the list
    // a single element type, which a bare nullptr beside string literals would not.
    for (const char* value : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
        if (value) setenv("XDG_RUNTIME_DIR", value, 1);
        else unsetenv("XDG_RUNTIME_DIR");
        EXPECT_EQ(lk::directory(), "/tmp/omnel-link-" + std::to_string(geteuid()));
    }
}

TEST_F(LinkTest, UnsafeFolderIsNotUsed) {
    namespace fs = std::filesystem;
    const std::string elsewhere = runtimeDir + "/elsewhere";
    // Each case breaks one condition only. mkdir's mode is reduced by the umask, so chmod sets the
    // exact bits: under a umask of 077 the 0755 folder would otherwise come out as 0700 and be
    // accepted. The symlink's target is private, so it is the link itself that gets refused.
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"open to others", [&] { mkdir(linkDir.c_str(), 0755); chmod(linkDir.c_str(), 0755); }},
        {"open to group", [&] { mkdir(linkDir.c_str(), 0700); chmod(linkDir.c_str(), 0710); }},
        {"a symlink to a private folder",
         [&] { mkdir(elsewhere.c_str(), 0700); fs::create_directory_symlink(elsewhere, linkDir); }},
        {"a file", [&] { std::ofstream(linkDir) << "x"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Start from nothing each time, since mkdir would leave an existing entry as it is.
        // remove_all deletes a symlink without touching its target, hence the second call.
        fs::remove_all(linkDir);
        fs::remove_all(elsewhere);
        c.make();
        EXPECT_FALSE(lk::directory());
        EXPECT_FALSE(lk::socketPath("N"));
        // The callback returns 1 for whatever text it is given, so the 0 from find below cannot
        // come from it.
        lk::Channel channel([](const std::string&) { return 1u; }, nullptr);
        EXPECT_FALSE(channel.open("N"));
        EXPECT_EQ(lk::find("N", "Text1"), 0u);
    }
    // A refusal is not remembered: once the bad entry is gone, the folder is made afresh and used.
    fs::remove_all(linkDir);
    EXPECT_TRUE(lk::directory());
}

TEST_F(LinkTest, FolderOwnedByAnotherUserIsNotUsed) {
    // Root could use the folder whatever its owner, so a refusal here comes from the ownership
    // check and not from a failed file operation. The mode is 0700, leaving the owner as the only
    // thing wrong.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the folder away";
    ASSERT_EQ(mkdir(linkDir.c_str(), 0700), 0);
    ASSERT_EQ(chown(linkDir.c_str(), 12345, 12345), 0);
    EXPECT_FALSE(lk::directory());
    Xcom window;
    window.Start("N");
    EXPECT_EQ(lk::find("N", "Text1"), 0u);
}

// ---------------------------------------------------------------- frames

TEST(LinkFrames, ReaderTakesOneFrameInAnyChunking) {
    const std::string big(lk::kMaxFrame, 'x');
    // Lengths are four bytes, low byte first: 00 00 01 00 is 65536, the largest payload, and 01 00
    // 01 00 is one more. "Fabc" uses 4 + 4 = 8 bytes. A refused length uses only its 4 header
    // bytes, so "zz" is not taken. Some literals are split because a hex escape would swallow a
    // following F as another digit.
    const struct {
        const char* what;
        std::string bytes;
        lk::FrameReader::Status status;
        std::string payload;
        std::size_t used;
    } cases[] = {
        {"find", *lk::findRequest("abc"), lk::FrameReader::Status::Done, "Fabc", 8},
        {"largest", "\x00\x00\x01\x00"s + big, lk::FrameReader::Status::Done, big, 4 + big.size()},
        {"one over the largest", "\x01\x00\x01\x00zz"s, lk::FrameReader::Status::Refused, "", 4},
        {"huge", "\xff\xff\xff\xff"s, lk::FrameReader::Status::Refused, "", 4},
        {"empty", "\x00\x00\x00\x00"s, lk::FrameReader::Status::Done, "", 4},
        {"bytes after the frame are left", "\x02\x00\x00\x00" "F\0tail"s, lk::FrameReader::Status::Done, "F\0"s, 6},
        {"header cut short", "\x05\x00"s, lk::FrameReader::Status::More, "", 2},
        {"payload cut short", "\x05\x00\x00\x00" "Fa"s, lk::FrameReader::Status::More, "Fa", 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Whole, single bytes and threes; threes split the header between two feeds. The loop
        // keeps feeding after the reader has finished, so the count also proves that later feeds
        // take nothing.
        for (std::size_t chunk : {c.bytes.size(), std::size_t{1}, std::size_t{3}}) {
            lk::FrameReader r;
            std::size_t used = 0;
            for (std::size_t at = 0; at < c.bytes.size(); at += chunk)
                used += r.feed(std::string_view(c.bytes).substr(at, chunk));
            EXPECT_EQ(r.status(), c.status);
            EXPECT_EQ(r.payload(), c.payload);
            EXPECT_EQ(used, c.used);
        }
    }
}

TEST(LinkFrames, RequestsRoundTripAndRefuseWhatTheyCannotHold) {
    const std::string text = "a\0b\xff"s;
    auto f = lk::findRequest(text);
    ASSERT_TRUE(f);
    // The length counts the verb and the text but not itself: 1 + 4 = 5. For the set request below
    // it is 1 + 8 + 4 = 13, with the box id stored low byte first.
    EXPECT_EQ(f->substr(0, 4), "\x05\x00\x00\x00"s);
    auto s = lk::setRequest(0x0102030405060708ull, text);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->substr(0, 13), "\x0d\x00\x00\x00S\x08\x07\x06\x05\x04\x03\x02\x01"s);

    // parseRequest expects the payload alone, so the four length bytes are cut off first.
    auto parsed = lk::parseRequest(f->substr(4));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->verb, lk::Request::Verb::Find);
    EXPECT_EQ(parsed->text, text);
    parsed = lk::parseRequest(s->substr(4));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->verb, lk::Request::Verb::Set);
    EXPECT_EQ(parsed->box, 0x0102030405060708ull);
    EXPECT_EQ(parsed->text, text);

    // An empty text is valid for both verbs. A set needs all eight id bytes, so the last bad case,
    // with seven, is refused; verbs are case-sensitive.
    EXPECT_TRUE(lk::parseRequest("F"));
    EXPECT_TRUE(lk::parseRequest("S\1\0\0\0\0\0\0\0"s));
    for (const std::string& bad : {""s, "Q"s, "f"s, "S\1\0\0\0\0\0\0"s}) EXPECT_FALSE(lk::parseRequest(bad)) << bad;

    EXPECT_TRUE(lk::findRequest(std::string(lk::kMaxFindText, 'x')));
    EXPECT_FALSE(lk::findRequest(std::string(lk::kMaxFindText + 1, 'x')));
    EXPECT_TRUE(lk::setRequest(1, std::string(lk::kMaxSetText, 'x')));
    EXPECT_FALSE(lk::setRequest(1, std::string(lk::kMaxSetText + 1, 'x')));
}

// ---------------------------------------------------------------- link windows

class XcomTest : public LinkTest {
protected:
    // The base goes first because it points XDG_RUNTIME_DIR at the test's folder, where Start puts
    // the sockets.
    void SetUp() override {
        LinkTest::SetUp();
        a = std::make_unique<Xcom>();
        b = std::make_unique<Xcom>();
        a->DataReceived = [this](const std::string& d) { log.push_back("A:" + d); };
        b->DataReceived = [this](const std::string& d) { log.push_back("B:" + d); };
        a->Start("A");
        b->Start("B");
    }
    // Unless a test resets them, the windows are destroyed with the fixture, after TearDown has
    // already removed their socket files.
    std::unique_ptr<Xcom> a, b;
    std::vector<std::string> log;
};

TEST_F(XcomTest, StartsUnconnectedHoldingText1) {
    Xcom fresh;
    EXPECT_EQ(fresh.Connected, 0);
    EXPECT_EQ(fresh.Text1.text(), "Text1");
    EXPECT_EQ(fresh.caption, "Xcom");
    EXPECT_EQ(a->caption, "A");
    fresh.Send("nobody");  // no peer box: nothing happens
    EXPECT_TRUE(log.empty());
}

TEST_F(XcomTest, ConnectAndSendDeliverIntoThePeersBox) {
    a->Connect("B");
    EXPECT_EQ(a->Connected, -1);
    // The log is checked with no pump in between: Send returns only after B's handler has run.
    a->Send("[START]");
    EXPECT_EQ(log, (std::vector<std::string>{"B:[START]"}));
    // The text stays in the box until the next write.
    EXPECT_EQ(b->Text1.text(), "[START]");
    a->Send("[STOP]");
    EXPECT_EQ(b->Text1.text(), "[STOP]");
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(XcomTest, ConnectFindingNothingLeavesConnectedAndClearsThePeer) {
    a->Connect("nobody");
    EXPECT_EQ(a->Connected, 0);
    a->Connect("B");
    // A failed search drops B as the peer but leaves Connected at -1, so Connected alone does not
    // tell whether a send will arrive.
    a->Connect("nobody");
    EXPECT_EQ(a->Connected, -1);  // never set back by Connect
    a->Send("lost");
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(b->Text1.text(), "Text1");
}

TEST_F(XcomTest, BoxAnswersToText1AndToTheTextItHolds) {
    // The id belongs to the box, not to its text: it stays the same when the text changes, and
    // "Text1" goes on matching beside the current text.
    const std::uint64_t id = lk::find("B", "Text1");
    ASSERT_NE(id, 0u);
    EXPECT_NE(id, lk::find("A", "Text1"));
    EXPECT_EQ(lk::find("B", "[START]"), 0u);
    b->Text1.setText("[START]");
    EXPECT_EQ(lk::find("B", "[START]"), id);
    EXPECT_EQ(lk::find("B", "Text1"), id);
    EXPECT_EQ(lk::find("B", "[STOP]"), 0u);
}

TEST_F(XcomTest, SetWithAnotherBoxIdIsNotDelivered) {
    const std::uint64_t id = lk::find("B", "Text1");
    EXPECT_FALSE(lk::set("B", id + 1, "wrong"));
    EXPECT_FALSE(lk::set("B", 0, "wrong"));
    EXPECT_FALSE(lk::set("nobody", id, "wrong"));
    EXPECT_TRUE(log.empty());
    // The same id now succeeds, which shows that the earlier failures came from the wrong id or
    // name.
    EXPECT_TRUE(lk::set("B", id, "right"));
    EXPECT_EQ(log, (std::vector<std::string>{"B:right"}));
}

TEST_F(XcomTest, TextsAreBytesUpToTheFrameLimit) {
    a->Connect("B");
    const std::string bytes = "\0nul\xff\n\r"s;
    a->Send(bytes);
    EXPECT_EQ(b->Text1.text(), bytes);
    const std::string longest(lk::kMaxSetText, 'L');
    a->Send(longest);
    EXPECT_EQ(b->Text1.text(), longest);
    a->Send(longest + "!");  // does not fit a frame: not delivered
    EXPECT_EQ(b->Text1.text(), longest);
    // Only the count can tell that the oversize text was dropped whole: had it been cut to fit,
    // the box would hold the same text but the log a third entry.
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(XcomTest, EveryChangeOfTheBoxRaisesDataReceived) {
    b->Text1.setText("owner");
    // Writing an equal text still counts as a change and raises the event again.
    b->Text1.setText("owner");
    b->Connected = -1;
    // Quit puts "Text1" back through the box, which makes the third log entry, and clears the
    // Connected set by hand above.
    b->Quit();
    EXPECT_EQ(log, (std::vector<std::string>{"B:owner", "B:owner", "B:Text1"}));
    EXPECT_EQ(b->Connected, 0);
    EXPECT_EQ(b->Text1.text(), "Text1");
}

TEST_F(XcomTest, QuitKeepsThePeerBox) {
    a->Connect("B");
    a->Quit();
    EXPECT_EQ(a->Connected, 0);
    // Send goes by the peer box and not by Connected, so it still delivers after Quit.
    a->Send("still");
    EXPECT_EQ(b->Text1.text(), "still");
}

TEST_F(XcomTest, AnswerFromInsideTheReceiversHandlingArrivesInsideTheSend) {
    // B answers as the wheel answers an announcement: seek the sender, send back.
    b->DataReceived = [this](const std::string& d) {
        log.push_back("B:" + d);
        if (d == "hello") {
            b->Connect("A");
            b->Send("welcome");
            log.push_back("B answered");
        }
    };
    // A answers the answer once more, nesting a level deeper.
    a->DataReceived = [this](const std::string& d) {
        log.push_back("A:" + d);
        if (d == "welcome") {
            // A still has B as its peer from the Connect below, so it need not search again. B's
            // handler is then entered a second time while its "welcome" send is still waiting;
            // "thanks" matches neither condition, which ends the chain.
            a->Send("thanks");
            log.push_back("A thanked");
        }
    };
    a->Connect("B");
    a->Send("hello");
    log.push_back("A's send returned");
    EXPECT_EQ(log, (std::vector<std::string>{"B:hello", "A:welcome", "B:thanks", "A thanked", "B answered",
                                             "A's send returned"}));
    EXPECT_EQ(b->Connected, -1);
}

TEST_F(XcomTest, ResettingTheBoxInsideTheHandlingNests) {
    b->DataReceived = [this](const std::string& d) {
        log.push_back("B:" + d);
        // setText calls this handler again before it returns, and the test for "bye" stops the
        // recursion. The last log entry shows that d keeps its text although the box now holds
        // another.
        if (d == "bye") b->Text1.setText("Text1");
        log.push_back("B done with " + d);
    };
    a->Connect("B");
    a->Send("bye");
    EXPECT_EQ(log, (std::vector<std::string>{"B:bye", "B:Text1", "B done with Text1", "B done with bye"}));
}

TEST_F(XcomTest, NewerWindowTakesTheNameOver) {
    const std::uint64_t older = lk::find("B", "Text1");
    auto newer = std::make_unique<Xcom>();
    newer->DataReceived = [this](const std::string& d) { log.push_back("B2:" + d); };
    newer->Start("B");
    const std::uint64_t id = lk::find("B", "Text1");
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, older);
    // The older window going does not take the newer one's name with it.
    b.reset();
    // Connect comes after the older window has gone, so it succeeds only if that window left the
    // newer one's socket file in place.
    a->Connect("B");
    a->Send("x");
    EXPECT_EQ(log, (std::vector<std::string>{"B2:x"}));
    newer.reset();
    EXPECT_FALSE(std::filesystem::exists(linkDir + "/B.sock"));
    EXPECT_EQ(lk::find("B", "Text1"), 0u);
}

TEST_F(XcomTest, WindowThatHasGoneReceivesNothing) {
    a->Connect("B");
    b.reset();
    a->Send("gone");  // returns at once, nothing reported
    EXPECT_TRUE(log.empty());
    // A send that reaches nobody leaves Connected unchanged, so -1 does not prove that the peer
    // still exists.
    EXPECT_EQ(a->Connected, -1);
}

TEST_F(XcomTest, StaleSocketIsReplacedAndOtherFilesAreLeftAlone) {
    const std::string stale = linkDir + "/S.sock";
    {
        // Closing a bound Unix socket leaves its file behind, and a new bind to that path fails
        // until the file is removed; Start has to clear it.
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", stale.c_str());
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        close(fd);  // nobody listens on it any more
    }
    Xcom s;
    s.Start("S");
    EXPECT_NE(lk::find("S", "Text1"), 0u);

    // A regular file in the socket's place is not removed: the window stays unreachable and the
    // content survives.
    std::ofstream(linkDir + "/F.sock") << "not a socket";
    Xcom f;
    f.Start("F");
    EXPECT_EQ(lk::find("F", "Text1"), 0u);
    std::ifstream in(linkDir + "/F.sock");
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "not a socket");
}

TEST_F(XcomTest, StartAgainMovesTheWindowToTheNewName) {
    // The handler and the box stay with the window; only its name changes, and the old one stops
    // answering.
    b->Start("B2");
    EXPECT_EQ(b->caption, "B2");
    EXPECT_EQ(lk::find("B", "Text1"), 0u);
    a->Connect("B2");
    a->Send("moved");
    EXPECT_EQ(b->Text1.text(), "moved");
}

TEST_F(XcomTest, ServedFromTheMainLoopToo) {
    // A client of our own that does not serve while it waits: the desktop's loop does.
    const std::string path = *lk::socketPath("B");
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    // connect succeeds as soon as the listening socket queues it, before the window has accepted
    // anything.
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const std::string request = *lk::findRequest("Text1");
    ASSERT_EQ(send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    pump(50);
    std::uint64_t id = 0;
    // The reply is the bare 8-byte id with no length in front. MSG_DONTWAIT makes the read fail
    // rather than hang if the pumped loop has not answered by now.
    ASSERT_EQ(recv(fd, &id, 8, MSG_DONTWAIT), 8);
    EXPECT_EQ(id, lk::find("B", "Text1"));
    close(fd);
}
