/*
 * Carries short requests between processes of one user over Unix stream sockets, one socket file
 * per channel name in a private folder. The sending side, find and set, frames a request,
 * connects, and waits for a reply of fixed size. The serving side is a Channel: its listening
 * socket is watched by the Desktop loop, accepted connections collect bytes until a frame is
 * whole, and the channel's handler then gives the reply. Both sides share one registry without a
 * lock, so they must run on the main loop's thread. A waiting sender serves its own process's
 * channels, so handlers can run inside find or set.
 */
#include "platform/Link.h"

#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "platform/Fd.h"
#include "platform/Desktop.h"

namespace platform::link {

using Steady = std::chrono::steady_clock;

// ---------------------------------------------------------------- names and folder

namespace {

// directory() runs again for each find, set and open, so without the set of messages already
// printed the same complaint would fill the output.
void sayOnce(const std::string& message) {
    static auto* said = new std::set<std::string>;
    if (said->insert(message).second) std::fprintf(stderr, "link: %s\n", message.c_str());
}

bool plainByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
}

// The low byte goes first whatever the host's byte order: 258 in 4 bytes is 2, 1, 0, 0.
void putLE(std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Starts at the last byte and shifts each earlier one in below it, so 2, 1, 0, 0 gives 258 again.
std::uint64_t getLE(const unsigned char* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

}  // namespace

// The percent sign is not a plain byte and is encoded too, so two different names cannot give the
// same result. A slash cannot survive either: "a/b" becomes "a%2Fb", which stays a single file
// name.
std::string encodeName(std::string_view name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(name.size());
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (plainByte(c)) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::optional<std::string> directory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string dir;
    if (runtime && runtime[0] == '/') {
        dir = std::string(runtime) + "/omnel-link";
    } else {
        // The user id in the name keeps the folders of different users apart in the shared /tmp.
        dir = "/tmp/omnel-link-" + std::to_string(::geteuid());
        sayOnce("XDG_RUNTIME_DIR is not set to a full path; using " + dir);
    }
    // A folder that exists already is no error here; the checks below decide whether it may be
    // used.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        sayOnce("cannot make " + dir + ": " + std::strerror(errno) + "; the link is off");
        return std::nullopt;
    }
    struct stat st {};
    // lstat does not follow a symbolic link, so a link in the folder's place fails the directory
    // test below instead of leading elsewhere.
    if (::lstat(dir.c_str(), &st) != 0) {
        sayOnce("cannot read " + dir + ": " + std::strerror(errno) + "; the link is off");
        return std::nullopt;
    }
    // Anyone who could write here could stand in for a peer: use only our own private folder.
    if (!S_ISDIR(st.st_mode)) {
        sayOnce(dir + " is not a directory; the link is off");
        return std::nullopt;
    }
    if (st.st_uid != ::geteuid()) {
        sayOnce(dir + " is not owned by this user; the link is off");
        return std::nullopt;
    }
    // 0700 leaves no bits under this mask, while 0750 leaves 050 and is refused.
    if (st.st_mode & 077) {
        sayOnce(dir + " is open to group or others; the link is off");
        return std::nullopt;
    }
    return dir;
}

std::optional<std::string> socketPath(std::string_view channel) {
    auto dir = directory();
    if (!dir) return std::nullopt;
    std::string path = *dir + "/" + encodeName(channel) + ".sock";
    // A path that is too long gives no channel; cutting it short could make two names meet in one
    // socket.
    if (path.size() > kMaxSocketPath) return std::nullopt;
    return path;
}

// ---------------------------------------------------------------- frames

namespace {
// The length counts the payload without its own 4 bytes: "Fab" is sent as 3, 0, 0, 0, F, a, b.
std::string frame(std::string_view payload) {
    std::string out;
    out.reserve(4 + payload.size());
    putLE(out, payload.size(), 4);
    out.append(payload);
    return out;
}
}  // namespace

std::optional<std::string> findRequest(std::string_view text) {
    if (text.size() > kMaxFindText) return std::nullopt;
    std::string payload = "F";
    payload.append(text);
    return frame(payload);
}

std::optional<std::string> setRequest(std::uint64_t box, std::string_view text) {
    if (text.size() > kMaxSetText) return std::nullopt;
    std::string payload = "S";
    // The box takes a fixed 8 bytes after the verb, so the text starts at byte 9, where
    // parseRequest looks for it.
    putLE(payload, box, 8);
    payload.append(text);
    return frame(payload);
}

// Accepts a frame in pieces of any size, keeping its place in the header and payload between
// calls. It stops at the end of the frame or at a refusal and returns how many bytes it used; the
// rest stay with the caller.
std::size_t FrameReader::feed(std::string_view bytes) {
    std::size_t used = 0;
    while (status_ == Status::More && used < bytes.size()) {
        if (headerHave_ < 4) {
            header_[headerHave_++] = static_cast<unsigned char>(bytes[used++]);
            if (headerHave_ == 4) {
                length_ = static_cast<std::size_t>(getLE(header_, 4));
                // The length is checked before memory is reserved, so a header cannot claim more
                // than kMaxFrame. A length of 0 completes the frame at once, and parseRequest then
                // rejects the empty payload.
                if (length_ > kMaxFrame) status_ = Status::Refused;
                else if (length_ == 0) status_ = Status::Done;
                else payload_.reserve(length_);
            }
            continue;
        }
        // With a length of 10, 7 bytes held and 5 offered, 3 are taken and 2 left over.
        const std::size_t take = std::min(length_ - payload_.size(), bytes.size() - used);
        payload_.append(bytes.substr(used, take));
        used += take;
        if (payload_.size() == length_) status_ = Status::Done;
    }
    return used;
}

std::optional<Request> parseRequest(std::string_view payload) {
    if (payload.empty()) return std::nullopt;
    Request r;
    if (payload[0] == 'F') {
        r.verb = Request::Verb::Find;
        r.text = std::string(payload.substr(1));
        return r;
    }
    // Verb and box make 9 bytes, so a payload of exactly 9 is valid and sets an empty text.
    if (payload[0] == 'S' && payload.size() >= 9) {
        r.verb = Request::Verb::Set;
        r.box = getLE(reinterpret_cast<const unsigned char*>(payload.data() + 1), 8);
        r.text = std::string(payload.substr(9));
        return r;
    }
    return std::nullopt;
}

std::uint64_t randomBoxId() {
    std::uint64_t id = 0;
    // 0 is drawn again because find returns 0 when it gets no answer, so it cannot name a box.
    while (id == 0) {
        if (::getrandom(&id, sizeof id, 0) != static_cast<ssize_t>(sizeof id)) {
            std::random_device rd;
            id = (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
        }
    }
    return id;
}

// ---------------------------------------------------------------- serving

struct Channel::State {
    int fd = -1;
    // Given anew by each open. Pending connections name their channel by it, since a descriptor
    // number can be used again after a close.
    std::uint64_t serial = 0;
    // Shared so that serveConnection can keep the handlers alive while one of them closes its own
    // channel.
    std::shared_ptr<const std::pair<FindHandler, SetHandler>> handlers;
    std::string path;
    // Device and inode of the socket file that open made, by which close tells it from a newer one
    // at the same path.
    dev_t dev = 0;
    ino_t ino = 0;
};

namespace {

struct Pending {
    std::uint64_t channel;  // serial of the channel it came in on
    Steady::time_point deadline;
    FrameReader reader;
};

struct Registry {
    // The pointers are borrowed from open channels; Channel::close takes its entry out before the
    // State can go.
    std::map<int, Channel::State*> listeners;
    std::map<int, Pending> pending;
    std::uint64_t nextSerial = 1;
    // A timer of the main loop at the earliest pending deadline, so that connections
    // expire on an idle link too; watched only while something is pending.
    int expiryTimer = -1;
    bool expiryWatched = false;
    // Waits of find and set now running, one inside the handling of another.
    int waitDepth = 0;
};

// Never destroyed: a window that outlives the statics still closes cleanly.
Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

void serveFd(int fd);
void expirePending();

std::optional<Steady::time_point> earliestDeadline() {
    std::optional<Steady::time_point> first;
    for (const auto& [fd, p] : registry().pending)
        if (!first || p.deadline < *first) first = p.deadline;
    return first;
}

// Sets the expiry timer after every change of the pending set.
void armExpiry() {
    Registry& reg = registry();
    const auto first = earliestDeadline();
    if (!first) {
        // With nothing pending the timer is unwatched and disarmed but its descriptor stays open,
        // ready for the next connection.
        if (reg.expiryWatched) Desktop::get().unwatchFd(reg.expiryTimer);
        reg.expiryWatched = false;
        if (reg.expiryTimer >= 0) {
            const itimerspec off{};
            ::timerfd_settime(reg.expiryTimer, 0, &off, nullptr);
        }
        return;
    }
    if (reg.expiryTimer < 0) reg.expiryTimer = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (reg.expiryTimer < 0) return;  // then only arrivals and waits expire them
    // The steady clock is the monotonic clock; a zero time would disarm the timer.
    const auto ns = std::max<std::int64_t>(
        1, std::chrono::duration_cast<std::chrono::nanoseconds>(first->time_since_epoch()).count());
    // 2500000000 ns becomes 2 s and 500000000 ns. The repeat interval stays zero, so the timer
    // fires once and has to be armed again.
    itimerspec at{};
    at.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
    at.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
    ::timerfd_settime(reg.expiryTimer, TFD_TIMER_ABSTIME, &at, nullptr);
    if (!reg.expiryWatched) {
        reg.expiryWatched = true;
        Desktop::get().watchFd(reg.expiryTimer, [] {
            // Taking the count clears the timer's readable state. expirePending may unwatch this
            // very timer while the callback runs, which is allowed because Desktop::fdReadable
            // calls a copy of it.
            std::uint64_t expirations = 0;
            (void)::read(registry().expiryTimer, &expirations, sizeof expirations);
            expirePending();
            armExpiry();
        });
    }
}

void drop(int fd) {
    Registry& reg = registry();
    // A descriptor that is not pending is left alone: it may be closed already and its number in
    // use for something else.
    if (reg.pending.erase(fd) == 0) return;
    // Unwatching comes before closing, so the old watch cannot apply to a new descriptor that gets
    // the same number.
    Desktop::get().unwatchFd(fd);
    ::close(fd);
    armExpiry();
}

void expirePending() {
    Registry& reg = registry();
    const auto now = Steady::now();
    // The late ones are collected first because drop erases from the map being walked.
    std::vector<int> late;
    for (const auto& [fd, p] : reg.pending)
        if (p.deadline <= now) late.push_back(fd);
    for (int fd : late) drop(fd);
}

// Asks the kernel who is at the other end, so the answer does not rest on anything the peer sends.
// A failed query counts as another user.
bool sameUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == ::geteuid();
}

void acceptOn(int listenFd, std::uint64_t serial) {
    Registry& reg = registry();
    // A bounded batch, so a flood of connections cannot hold the loop.
    for (int i = 0; i < 16; ++i) {
        const int c = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (c < 0) {
            // These two errors leave the rest of the queue usable. Any other, including the one
            // for an empty queue, ends the batch; connections left waiting keep the listener
            // readable for the next pass.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        if (!sameUser(c)) {
            ::close(c);
            continue;
        }
        if (reg.pending.size() >= kMaxPendingConnections) {
            // The map is ordered by descriptor, not by age, so the oldest has to be searched for.
            // As every connection gets the same timeout, the earliest deadline marks it.
            auto oldest = reg.pending.begin();
            for (auto it = reg.pending.begin(); it != reg.pending.end(); ++it)
                if (it->second.deadline < oldest->second.deadline) oldest = it;
            drop(oldest->first);
        }
        // The deadline is set once and not moved by arriving bytes, so a peer that sends one byte
        // at a time still runs out of time.
        reg.pending.emplace(c, Pending{serial, Steady::now() + std::chrono::milliseconds(kRequestTimeoutMs), {}});
        Desktop::get().watchFd(c, [c] { serveFd(c); });
        armExpiry();
    }
}

void reply(int fd, std::uint64_t value, int bytes) {
    std::string out;
    putLE(out, value, bytes);
    // The peer may have given up and gone: nothing to report.
    (void)::send(fd, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// Reads what has arrived and returns when the socket runs dry; the partial frame stays in the
// registry and the next readable event continues it. Once the frame is whole, the request is
// handled and answered in the same call.
void serveConnection(int fd) {
    Registry& reg = registry();
    auto it = reg.pending.find(fd);
    if (it == reg.pending.end()) return;
    FrameReader& reader = it->second.reader;
    char buf[16384];
    while (reader.status() == FrameReader::Status::More) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n > 0) {
            reader.feed(std::string_view(buf, static_cast<std::size_t>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;  // the rest comes later
        drop(fd);  // the peer went, or the socket failed
        return;
    }
    if (reader.status() == FrameReader::Status::Refused) {
        drop(fd);
        return;
    }
    // The request is whole: take the connection out of the pending set before the
    // handling runs, since the handling may serve further requests itself.
    const std::uint64_t serial = it->second.channel;
    // Parsed into a copy before the erase below, which destroys the reader and its payload.
    const std::optional<Request> request = parseRequest(reader.payload());
    reg.pending.erase(it);
    Desktop::get().unwatchFd(fd);
    armExpiry();
    // From here the descriptor closes on every way out. Closing without a reply is how the sender
    // learns that its request was malformed or its channel has gone.
    Fd conn(fd);
    if (!request) return;
    std::shared_ptr<const std::pair<Channel::FindHandler, Channel::SetHandler>> handlers;
    // Looked up by serial and not by a kept pointer, as the channel may have closed since the
    // connection was accepted. The copied shared pointer then outlives a close made by the
    // handler.
    for (const auto& [lfd, state] : reg.listeners)
        if (state->serial == serial) handlers = state->handlers;
    if (!handlers) return;  // the window has gone meanwhile
    if (request->verb == Request::Verb::Find) {
        const std::uint64_t id = handlers->first ? handlers->first(request->text) : 0;
        reply(conn.get(), id, 8);
    } else {
        const bool delivered = handlers->second && handlers->second(request->box, request->text);
        reply(conn.get(), delivered ? 1 : 0, 1);
    }
}

void serveFd(int fd) {
    Registry& reg = registry();
    // This may drop fd itself when its time is up; serveConnection then finds no entry and
    // returns.
    expirePending();
    if (auto l = reg.listeners.find(fd); l != reg.listeners.end()) {
        acceptOn(fd, l->second->serial);
        return;
    }
    serveConnection(fd);
}

// Waits until fd is ready for events (fd < 0: only until the deadline), serving this
// process's channels meanwhile. The fd's revents, or 0 at the deadline. Past
// kMaxServingWaits nested waits, a wait only takes connections in (the oldest
// making room, as ever): their requests stay queued until the wait returns, so a
// flood of requests whose handling sends again cannot nest without end.
short waitServing(int fd, short events, Steady::time_point deadline) {
    Registry& reg = registry();
    struct Depth {
        int& depth;
        explicit Depth(int& d) : depth(++d) {}
        ~Depth() { --depth; }
    } depth(reg.waitDepth);
    // The constructor has counted this wait already, so the outermost one compares 1 with the
    // limit.
    const bool serving = depth.depth <= kMaxServingWaits;
    std::vector<pollfd> fds;
    for (;;) {
        expirePending();
        const auto now = Steady::now();
        if (now >= deadline) return 0;
        // Woken for the next pending connection's expiry too.
        auto wake = deadline;
        if (const auto first = earliestDeadline(); first && *first < wake) wake = *first;
        // Rounded up, because 0.4 ms cut down to 0 would make poll return at once and the loop
        // spin until the deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
        // Built again on every pass, since serving can accept, drop, open or close descriptors.
        fds.clear();
        // The caller's descriptor keeps slot 0 even when it is -1: poll ignores a negative one and
        // reports no events for it.
        fds.push_back({fd, events, 0});
        for (const auto& [lfd, state] : reg.listeners) fds.push_back({lfd, POLLIN, 0});
        if (serving)
            for (const auto& [cfd, p] : reg.pending) fds.push_back({cfd, POLLIN, 0});
        const int n = ::poll(fds.data(), fds.size(), static_cast<int>(left));
        if (n < 0 && errno != EINTR) return 0;
        if (n <= 0) continue;
        // The caller's descriptor comes first, so a reply that is ready ends the wait before more
        // requests are served. The result may hold error or hang-up bits that were not asked for.
        if (fds[0].revents) return fds[0].revents;
        // Serving one descriptor may close a later one in this list; serveFd looks each up in the
        // registry again and does nothing for one it no longer knows.
        for (std::size_t i = 1; i < fds.size(); ++i)
            if (fds[i].revents) serveFd(fds[i].fd);
    }
}

bool fillAddress(const std::string& path, sockaddr_un& addr) {
    addr = {};
    addr.sun_family = AF_UNIX;
    // The path must fit together with its closing NUL; a path cut short would name a different
    // socket.
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// One request, one reply of a known size, within kReplyTimeoutMs.
bool exchange(std::string_view channel, const std::string& request, unsigned char* out, std::size_t size) {
    // One deadline covers connecting, sending and receiving together, so time lost in one step is
    // missing from the next.
    const auto deadline = Steady::now() + std::chrono::milliseconds(kReplyTimeoutMs);
    const auto path = socketPath(channel);
    sockaddr_un addr;
    if (!path || !fillAddress(*path, addr)) return false;
    Fd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (sock.get() < 0) return false;
    for (;;) {
        if (::connect(sock.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) break;
        if (errno == EAGAIN) {
            // The listener's backlog is full: try again shortly, serving meanwhile.
            if (Steady::now() >= deadline) return false;
            waitServing(-1, 0, std::min(deadline, Steady::now() + std::chrono::milliseconds(5)));
            continue;
        }
        if (errno == EINPROGRESS || errno == EINTR) {
            // Being writable means only that the attempt has ended; SO_ERROR tells whether it
            // succeeded.
            const short r = waitServing(sock.get(), POLLOUT, deadline);
            int err = 0;
            socklen_t len = sizeof err;
            if (!(r & POLLOUT) || ::getsockopt(sock.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0)
                return false;
            break;
        }
        return false;  // no such channel, or a stale socket nobody answers on
    }
    for (std::size_t sent = 0; sent < request.size();) {
        // Without MSG_NOSIGNAL, sending to a peer that has closed would raise SIGPIPE, which by
        // default ends the process.
        const ssize_t n = ::send(sock.get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!(waitServing(sock.get(), POLLOUT, deadline) & POLLOUT)) return false;
            continue;
        }
        return false;
    }
    for (std::size_t have = 0; have < size;) {
        const ssize_t n = ::recv(sock.get(), out + have, size - have, 0);
        if (n > 0) {
            have += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Any event leads back to recv, not just POLLIN: a hang-up can arrive with reply bytes
            // still unread, and recv tells those from the end.
            if (waitServing(sock.get(), POLLIN, deadline) == 0) return false;
            continue;
        }
        return false;  // closed without a reply: refused, or the peer went
    }
    return true;
}

}  // namespace

// 0 covers a text that is too long, a missing channel and a timeout as well as a handler's own 0;
// the caller cannot tell them apart. This process's handlers may run before it returns.
std::uint64_t find(std::string_view channel, std::string_view text) {
    const auto request = findRequest(text);
    unsigned char out[8];
    if (!request || !exchange(channel, *request, out, sizeof out)) return 0;
    return getLE(out, 8);
}

// False does not prove that nothing was set: the request may have been handled and its reply have
// missed the deadline.
bool set(std::string_view channel, std::uint64_t box, std::string_view text) {
    const auto request = setRequest(box, text);
    unsigned char out[1];
    if (!request || !exchange(channel, *request, out, sizeof out)) return false;
    return out[0] == 1;
}

// ---------------------------------------------------------------- channel

Channel::Channel(FindHandler find, SetHandler set) : state_(std::make_unique<State>()) {
    state_->handlers = std::make_shared<const std::pair<FindHandler, SetHandler>>(std::move(find), std::move(set));
}

Channel::~Channel() { close(); }

bool Channel::isOpen() const { return state_->fd >= 0; }

bool Channel::open(std::string_view name) {
    // The old channel goes first, so an open that fails leaves this one closed rather than on its
    // former name.
    close();
    const auto path = socketPath(name);
    sockaddr_un addr;
    if (!path || !fillAddress(*path, addr)) return false;
    Fd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (sock.get() < 0) return false;
    // Whatever socket holds the name, stale or live, gives way to the newer window;
    // anything that is not a socket is left alone.
    for (int attempt = 0;; ++attempt) {
        struct stat st {};
        if (::lstat(path->c_str(), &st) == 0) {
            if (!S_ISSOCK(st.st_mode)) return false;
            ::unlink(path->c_str());
        }
        if (::bind(sock.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) break;
        // Another process can take the name between the unlink and the bind, so a name in use is
        // tried again; attempts 0, 1 and 2 make three tries.
        if (errno != EADDRINUSE || attempt == 2) return false;
    }
    struct stat st {};
    // The second call records which file the bind made, which close needs later. If either fails,
    // the socket file is removed again.
    if (::listen(sock.get(), SOMAXCONN) != 0 || ::lstat(path->c_str(), &st) != 0) {
        ::unlink(path->c_str());
        return false;
    }
    Registry& reg = registry();
    // Ownership passes from the Fd to the state, and Channel::close has to close the descriptor
    // from now on.
    state_->fd = sock.release();
    state_->serial = reg.nextSerial++;
    state_->path = *path;
    state_->dev = st.st_dev;
    state_->ino = st.st_ino;
    reg.listeners[state_->fd] = state_.get();
    const int fd = state_->fd;
    Desktop::get().watchFd(fd, [fd] { serveFd(fd); });
    return true;
}

void Channel::close() {
    // Makes a repeated close harmless; open and the destructor both call it without asking whether
    // the channel is open.
    if (state_->fd < 0) return;
    Registry& reg = registry();
    Desktop::get().unwatchFd(state_->fd);
    reg.listeners.erase(state_->fd);
    ::close(state_->fd);
    state_->fd = -1;
    struct stat st {};
    // A newer window may have replaced the socket under this name. Removing the path without
    // comparing would cut that window off.
    if (::lstat(state_->path.c_str(), &st) == 0 && st.st_dev == state_->dev && st.st_ino == state_->ino)
        ::unlink(state_->path.c_str());
    // Connections whose request is not yet whole go with the channel. One already being handled
    // has left the pending set and finishes with its own copy of the handlers.
    std::vector<int> mine;
    for (const auto& [fd, p] : reg.pending)
        if (p.channel == state_->serial) mine.push_back(fd);
    for (int fd : mine) drop(fd);
}

}  // namespace platform::link
