// omnel-link: a sibling program on the link, for tests and scripting. It opens its
// own channel, announces itself to the peer's box, sends each line of its input as
// one text, prints every text it receives on a line of its own, and says goodbye at
// the end of its input.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "link/Xcom.h"
#include "platform/Desktop.h"
#include "platform/Link.h"

namespace {

// The desktop without a screen: the link's sockets and standard input are all it serves.
class ToolBackend final : public platform::Backend {
public:
    int screenWidthPx() const override { return 0; }
    int screenHeightPx() const override { return 0; }
    void messageBox(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    // Also ends when no descriptor is watched any more, since nothing readable could then make
    // done() come true.
    void runModal(const std::function<bool()>& done) override {
        auto& d = platform::Desktop::get();
        while (!done() && !d.ended() && d.hasFdWatches()) d.runReadableFds(-1);
    }
};

void usage() {
    std::fprintf(stderr,
                 "usage: omnel-link [options]\n"
                 "  --channel NAME   own channel (default \"OMNEL FENNOW x OMNEL QUILLET\")\n"
                 "  --peer NAME      the peer's channel (default \"Omnel Quillet XCOM\")\n"
                 "  --no-announce    do not send \"OMNEL FENNOW ATIVADO\" at the start\n"
                 "  --no-farewell    do not send \"OMNEL FENNOW DESLIGADO\" at the end\n"
                 "  --wait-ms N      after the end of input, keep printing for N ms\n"
                 "  --mark-sent      print \"sent: TEXT\" when each send returns\n");
}

struct Options {
    std::string channel = "OMNEL FENNOW x OMNEL QUILLET";
    std::string peer = "Omnel Quillet XCOM";
    bool announce = true;
    bool farewell = true;
    long waitMs = 0;
    bool markSent = false;
};

// Writes by length, so a text holding a zero byte comes out whole. The flush lets a program
// reading through a pipe see each line at once.
void printLine(std::string_view prefix, const std::string& text) {
    std::fwrite(prefix.data(), 1, prefix.size(), stdout);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Keeps a reference to the options, which must outlive it, and its handler captures this, so the
// object must stay where it was built.
class Sibling {
public:
    explicit Sibling(const Options& o) : options_(o) {
        // Set before Start, so that a text arriving as soon as the channel is open finds its
        // handler.
        own_.DataReceived = [this](const std::string& data) {
            printLine("", data);
            // The peer has (re)started: its box is a new one.
            if (data == "QUILLET ATIVADO") findPeer();
        };
        // Only a warning: the program carries on and can still send to the peer.
        if (!platform::link::socketPath(options_.channel))
            std::fprintf(stderr, "omnel-link: channel \"%s\" cannot be served\n", options_.channel.c_str());
        own_.Start(options_.channel);
        findPeer();
    }

    void findPeer() { peerBox_ = platform::link::find(options_.peer, "Text1"); }

    // The "sent: " line is printed once the attempt is over, whether or not a box took the text.
    void send(const std::string& text) {
        if (peerBox_ == 0) findPeer();
        // A box that no longer takes texts is sought again before the next one.
        if (peerBox_ != 0 && !platform::link::set(options_.peer, peerBox_, text)) peerBox_ = 0;
        if (options_.markSent) printLine("sent: ", text);
    }

private:
    const Options& options_;
    Xcom own_;
    // 0 stands for no known box and makes the next send look for one.
    std::uint64_t peerBox_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the argument after the option and moves i onto it, so the loop does not read it as
        // an option. With "--wait-ms 500", i ends on "500" and the next round starts behind it.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--channel") o.channel = value();
        else if (a == "--peer") o.peer = value();
        else if (a == "--no-announce") o.announce = false;
        else if (a == "--no-farewell") o.farewell = false;
        else if (a == "--wait-ms") o.waitMs = std::strtol(value(), nullptr, 10);
        else if (a == "--mark-sent") o.markSent = true;
        else {
            usage();
            // Asking for help counts as success; an unknown option does not.
            return a == "--help" || a == "-h" ? 0 : 2;
        }
    }

    ToolBackend backend;
    auto& desktop = platform::Desktop::get();
    desktop.setBackend(&backend);
    {
        // The block destroys the sibling and its channel while the backend is still set; it is
        // taken away only afterwards.
        Sibling sibling(o);
        if (o.announce) sibling.send("OMNEL FENNOW ATIVADO");

        bool eof = false;
        // Holds the start of a line whose end has not been read yet.
        std::string pending;
        desktop.watchFd(STDIN_FILENO, [&] {
            char buf[4096];
            const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
            // An interrupted read is not the end of input; the watch stays, and the read is tried
            // again when the loop next finds input.
            if (n < 0 && errno == EINTR) return;
            if (n <= 0) {
                // A descriptor at its end stays readable, so a watch left on it would keep waking
                // the waiting loop below. Read errors end the input in the same way.
                desktop.unwatchFd(STDIN_FILENO);
                if (!pending.empty() && pending.back() == '\r') pending.pop_back();
                // A last line without a newline is still sent.
                if (!pending.empty()) sibling.send(pending);
                pending.clear();
                eof = true;
                return;
            }
            pending.append(buf, static_cast<std::size_t>(n));
            // One read may hold several lines or part of one: "ab\ncd" sends "ab" and leaves "cd"
            // pending. An empty line here is sent as an empty text.
            for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
                std::string line = pending.substr(0, nl);
                pending.erase(0, nl + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                sibling.send(line);
            }
        });
        while (!eof) desktop.runReadableFds(-1);

        using Clock = std::chrono::steady_clock;
        // A negative wait counts as none, as does a value without digits, for which strtol gives
        // 0.
        const auto until = Clock::now() + std::chrono::milliseconds(o.waitMs > 0 ? o.waitMs : 0);
        // The remaining time is rounded up: 0.4 ms becomes 1. Cut down to 0, it would make the
        // loop spin without waiting until the deadline.
        for (auto now = Clock::now(); now < until; now = Clock::now())
            desktop.runReadableFds(static_cast<int>(
                std::chrono::ceil<std::chrono::milliseconds>(until - now).count()));

        if (o.farewell) sibling.send("OMNEL FENNOW DESLIGADO");
    }
    desktop.setBackend(nullptr);
    return 0;
}
