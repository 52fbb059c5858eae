#pragma once
// The signals by which a session or a user ends a program (SIGTERM, SIGHUP, SIGINT),
// brought into the main loop. The handler only writes a byte to a pipe that the
// desktop watches; the close runs from the loop like any other event, once. After
// the first signal the defaults are back, so a second one ends the process at once
// should the close hang.
#include <functional>

namespace platform {

class EndSignals {
public:
    explicit EndSignals(std::function<void()> close);
    // Puts back the dispositions it replaced.
    ~EndSignals();
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

private:
    std::function<void()> close_;
    int pipe_[2] = {-1, -1};
};

}  // namespace platform
