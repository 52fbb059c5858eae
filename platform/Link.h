#pragma once
// The link between programs. A link window listens on a Unix stream socket named
// after its channel in a private folder; a peer finds the window's box by a text
// and sets the box's text synchronously, one request and one reply per connection.
// While a sender waits for its reply it serves the requests made to this process's
// own channels, so an answer sent from inside the receiver's handling is handled
// inside the sender's send; such nesting is bounded. Texts are byte strings: any
// byte, NUL included, passes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::link {

// A frame is a 4-byte little-endian length followed by that many bytes.
inline constexpr std::size_t kMaxFrame = 65536;
inline constexpr std::size_t kMaxFindText = kMaxFrame - 1;      // after the 'F'
inline constexpr std::size_t kMaxSetText = kMaxFrame - 1 - 8;   // after the 'S' and the box id
// A peer that has not replied by then is given up.
inline constexpr int kReplyTimeoutMs = 5000;
// A served connection that has not delivered its whole request by then is dropped,
// by a timer of the main loop, so also while nothing else arrives.
inline constexpr int kRequestTimeoutMs = 5000;
// Waits that serve requests inside them, one nested in the handling of another, at
// most; a deeper wait serves nothing, and requests stay queued until it returns.
inline constexpr int kMaxServingWaits = 8;
// Connections whose request is still coming in or queued, at most; the oldest goes first.
inline constexpr std::size_t kMaxPendingConnections = 32;
// A socket path with its terminating NUL fits in sun_path.
inline constexpr std::size_t kMaxSocketPath = 107;

// The channel name as a file name: every byte outside A-Z a-z 0-9 - _ . as %XX.
std::string encodeName(std::string_view name);

// The folder of the channel sockets, made with mode 0700 if missing:
// $XDG_RUNTIME_DIR/omnel-link, or /tmp/omnel-link-<uid> without it. Empty when the
// folder cannot be made, is not a directory of its own (a symlink is not), is not
// owned by this user or is open to group or others; each such problem is said once
// on standard error.
std::optional<std::string> directory();
// <directory>/<encoded name>.sock; empty without a usable folder or when too long.
std::optional<std::string> socketPath(std::string_view channel);

// Whole request frames, header included; empty when the text is too long for one.
std::optional<std::string> findRequest(std::string_view text);
std::optional<std::string> setRequest(std::uint64_t box, std::string_view text);

// Reads one frame from bytes as they arrive.
class FrameReader {
public:
    enum class Status { More, Done, Refused };
    // Takes bytes up to the end of the frame and returns how many it took. A length
    // over kMaxFrame refuses the frame as soon as the header is in.
    std::size_t feed(std::string_view bytes);
    Status status() const { return status_; }
    const std::string& payload() const { return payload_; }

private:
    unsigned char header_[4] = {};
    std::size_t headerHave_ = 0;
    std::size_t length_ = 0;
    std::string payload_;
    Status status_ = Status::More;
};

struct Request {
    enum class Verb { Find, Set };
    Verb verb = Verb::Find;
    std::uint64_t box = 0;  // Set only
    std::string text;
};
// Empty for an unknown verb or a Set too short to hold its box id.
std::optional<Request> parseRequest(std::string_view payload);

// A non-zero random box id.
std::uint64_t randomBoxId();

// A served channel: this process's end of a link window. Requests are served from
// the desktop's main loop (Desktop::watchFd) and inside every wait of find and set.
class Channel {
public:
    // Find: the id of the box that answers to the text, or 0.
    using FindHandler = std::function<std::uint64_t(const std::string& text)>;
    // Set: sets the box's text and runs its whole handling; false when the id is not
    // the box's. The reply goes out only after it returns.
    using SetHandler = std::function<bool(std::uint64_t box, const std::string& text)>;

    Channel(FindHandler find, SetHandler set);
    ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // Listens under the name, in place of any earlier socket of that name (stale or
    // live: the newer window takes the name over). Closes a channel already open.
    // False when the name cannot be served.
    bool open(std::string_view name);
    // Stops listening; the socket file goes only if no newer window has taken it.
    void close();
    bool isOpen() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

// Asks the window of a channel for its box that answers to the text: the box's id,
// or 0 when no window, no such box, no reply within kReplyTimeoutMs or a text too long.
std::uint64_t find(std::string_view channel, std::string_view text);
// Sets the text of a box of a channel's window and waits until it is handled: true
// when delivered, false for a wrong id, no window, no reply in time or a text too long.
bool set(std::string_view channel, std::uint64_t box, std::string_view text);

}  // namespace platform::link
