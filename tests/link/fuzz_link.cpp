// libFuzzer target: the running program's link window as peers reach it. The input
// is a script of steps: connect to the wheel's or the sibling's socket, write raw
// bytes or whole and cut requests (with the right box id or another), close, let the
// main loop serve, or have the sibling send to the wheel. The sibling is a link window
// in this process: it forwards a text that starts with '>' to the wheel, minus the '>',
// and answers "QUILLET ATIVADO" with "OMNEL FENNOW ATIVADO" while the script allows,
// so requests nest inside the waits of sends that are themselves inside handling. At
// most three answers: both ends live in this process, so each round nests two waits,
// and past the link's bound on nesting every further round waits out the reply timeout.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/Program.h"
#include "link/Xcom.h"
#include "platform/Desktop.h"
#include "platform/Link.h"
#include "platform/Midi.h"
#include "platform/headless/Headless.h"

namespace lk = platform::link;

namespace {

constexpr const char* kWheel = "Omnel Quillet XCOM";
constexpr const char* kSibling = "OMNEL FENNOW x OMNEL QUILLET";

struct Running {
    Running() {
        char tmpl[] = "/tmp/link-fuzz-XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        setenv("XDG_RUNTIME_DIR", tmpl, 1);
        platform::midi::setProvider(std::make_unique<platform::midi::Recorder>());
        // The sibling first, so the wheel finds it when it opens.
        sibling = std::make_unique<Xcom>();
        sibling->Start(kSibling);
        sibling->DataReceived = [this](const std::string& text) {
            if (!text.empty() && text[0] == '>') sibling->Send(text.substr(1));
            if (text == "QUILLET ATIVADO" && answers > 0) {
                --answers;
                sibling->Send("OMNEL FENNOW ATIVADO");
            }
        };
        program = std::make_unique<Program>();
        program->start();
        sibling->Connect(kWheel);
        wheelBox = lk::find(kWheel, "Text1");
        siblingBox = lk::find(kSibling, "Text1");
        if (!wheelBox || !siblingBox || !sibling->Connected) std::abort();
    }
    platform::HeadlessBackend screen;
    std::unique_ptr<Xcom> sibling;
    std::unique_ptr<Program> program;
    std::uint64_t wheelBox = 0, siblingBox = 0;
    int answers = 0;
};

// Reads the script; past its end every read gives 0.
struct Script {
    const std::uint8_t* at;
    const std::uint8_t* end;
    std::uint8_t byte() { return at < end ? *at++ : 0; }
    std::string text() {
        const std::size_t n = std::min<std::size_t>(byte(), static_cast<std::size_t>(end - at));
        std::string s(reinterpret_cast<const char*>(at), n);
        at += n;
        return s;
    }
    bool done() const { return at >= end; }
};

int connectTo(const char* channel) {
    const auto path = lk::socketPath(channel);
    if (!path) std::abort();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path->c_str(), path->size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) std::abort();
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;  // the backlog is full
    }
    return fd;
}

void put(int fd, std::string_view bytes) {
    // What does not fit the socket's buffer now is lost, as from a peer that gave up.
    (void)::send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

void pump() { platform::Desktop::get().runReadableFds(0); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Running* running = new Running;  // one run of the program for all inputs
    Running& r = *running;
    r.answers = 0;
    Script script{data, data + size};
    std::vector<int> peers;
    auto peer = [&](std::uint8_t k) { return peers.empty() ? -1 : peers[k % peers.size()]; };

    while (!script.done()) {
        switch (script.byte() % 8) {
        case 0:  // a connection to the wheel or to the sibling, left pending
            if (peers.size() < 40) {
                const int fd = connectTo(script.byte() & 1 ? kSibling : kWheel);
                if (fd >= 0) peers.push_back(fd);
            }
            break;
        case 1: {  // raw bytes
            const int fd = peer(script.byte());
            const std::string bytes = script.text();
            if (fd >= 0) put(fd, bytes);
            break;
        }
        case 2: {  // a set request, whole or cut, to one box or a made-up one
            const int fd = peer(script.byte());
            const std::uint8_t how = script.byte();
            std::uint64_t box = how & 1 ? r.siblingBox : r.wheelBox;
            if (how & 2) box ^= static_cast<std::uint64_t>(script.byte()) << 8 * (how >> 5);
            const auto request = lk::setRequest(box, script.text());
            const std::size_t cut = how & 4 ? script.byte() % request->size() : request->size();
            if (fd >= 0) put(fd, std::string_view(*request).substr(0, cut));
            break;
        }
        case 3: {  // a find request
            const int fd = peer(script.byte());
            const auto request = lk::findRequest(script.text());
            if (fd >= 0) put(fd, *request);
            break;
        }
        case 4: {  // a peer goes
            if (peers.empty()) break;
            const std::size_t k = script.byte() % peers.size();
            ::close(peers[k]);
            peers.erase(peers.begin() + static_cast<std::ptrdiff_t>(k));
            break;
        }
        case 5:  // the main loop serves what is ready
            pump();
            break;
        case 6:  // the sibling sends to the wheel, serving everything while it waits
            r.sibling->Send(script.text());
            break;
        case 7:  // how many announcements the sibling answers with its own
            r.answers = script.byte() % 4;
            break;
        }
    }
    for (int fd : peers) ::close(fd);
    // The main loop drops the closed connections, so the next input starts afresh.
    for (int i = 0; i < 4; ++i) pump();
    return 0;
}
