#include "platform/Shell.h"

#include <utility>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <system_error>
#include <thread>

extern char** environ;

namespace platform {

namespace {

ShellHandler& handler() {
    static ShellHandler h;
    return h;
}

std::vector<pid_t>& unreaped() {
    static std::vector<pid_t> pids;
    return pids;
}

void reapEnded() {
    auto& pids = unreaped();
    std::erase_if(pids, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

bool spawnOpener(const std::string& target) {
    reapEnded();
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    if (posix_spawnattr_init(&attr) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    // The opener must not read the program's input, nor inherit a blocked signal
    // mask or ignored SIGPIPE from it.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::string program = "xdg-open";
    std::string argument = target;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "xdg-open", &actions, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;

    // The opener may live as long as the browser it starts; a waiting thread of its
    // own reaps it whenever it ends, so no zombie is left and nothing here waits.
    try {
        std::thread([pid] {
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: reaped by a later request instead.
        unreaped().push_back(pid);
    }
    return true;
}

}  // namespace

bool shellOpen(const std::string& target) {
    if (handler()) return handler()(target);
    return spawnOpener(target);
}

ShellHandler setShellHandler(ShellHandler h) { return std::exchange(handler(), std::move(h)); }

ShellRecorder::ShellRecorder() {
    previous_ = setShellHandler([this](const std::string& target) {
        requests.push_back(target);
        return true;
    });
}

ShellRecorder::~ShellRecorder() { setShellHandler(std::move(previous_)); }

}  // namespace platform
