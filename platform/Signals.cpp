/*
 * Carries a signal from its handler to a callback through a non-blocking pipe. The constructor
 * opens the pipe, watches its read end and only then installs the handlers; the first wake-up
 * removes both before the callback runs. The saved dispositions and the write end are file-wide,
 * so one EndSignals may live at a time.
 */
#include "platform/Signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Desktop.h"

namespace platform {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
struct sigaction saved[3];
// The write end, for the handler; -1 while no EndSignals lives.
volatile sig_atomic_t wakeFd = -1;

void onSignal(int signo) {
    // write may change errno, which the interrupted code could be about to read.
    const int error = errno;
    const char byte = static_cast<char>(signo);
    if (wakeFd >= 0) (void)::write(wakeFd, &byte, 1);
    errno = error;
}

void restoreDefaults() {
    for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &saved[i], nullptr);
}

}  // namespace

EndSignals::EndSignals(std::function<void()> close) : close_(std::move(close)) {
    if (::pipe2(pipe_, O_NONBLOCK | O_CLOEXEC) != 0) return;  // then the signals keep their defaults
    wakeFd = pipe_[1];
    Desktop::get().watchFd(pipe_[0], [this] {
        char bytes[16];
        // Empties the pipe, so signals that arrive together give one close; the last read fails at
        // once because the pipe does not block.
        while (::read(pipe_[0], bytes, sizeof bytes) > 0) {
        }
        Desktop::get().unwatchFd(pipe_[0]);
        restoreDefaults();
        if (close_) close_();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &action, &saved[i]);
}

EndSignals::~EndSignals() {
    if (pipe_[0] < 0) return;
    // The handlers go first, so no signal can write to a descriptor closed below.
    restoreDefaults();
    wakeFd = -1;
    Desktop::get().unwatchFd(pipe_[0]);
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

}  // namespace platform
