// Start-up as the user waits for it: from exec to the wheel's 491 x 507 window
// mapped on the screen, and to the panel's 343 x 324 window, the program's other
// one, so that no work moved behind the wheel goes unseen. A window of the wheel's
// size counts only while it stays mapped, so an overlay of the same size that shows
// first and then gives way is not taken for the wheel. The real program and a bare
// frameless Qt window of the same size run in turn on a private Xvfb, with a private
// D-Bus session bus and PulseAudio null sink when those are installed: a desktop has
// both, and without them the measure would be D-Bus's attempts to launch a bus and
// the synthesizer's search for a sound driver. A first pair warms the page cache and
// is not counted.
//   bench_startup [RUNS] [PROGRAM BARE]
// Prints every pair, the medians to the wheel's and the panel's window with the
// medians of their ratios to the bare window, and for the moment the wheel's window
// appeared: the shared libraries mapped and the peak memory.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 491, kHeight = 507;
constexpr int kPanelWidth = 343, kPanelHeight = 324;

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// Starts argv[0] from PATH with the current environment; output goes to /dev/null
// unless keepFd names a pipe end to hand over as descriptor 3.
pid_t spawn(const std::vector<std::string>& args, int keepFd = -1) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (keepFd >= 0) posix_spawn_file_actions_adddup2(&actions, keepFd, 3);
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) fail("cannot start " + args[0]);
    return pid;
}

// Asks the process to end; one that is still there after two seconds is killed.
void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

bool onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    for (std::size_t start = 0; start <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        if (access((dirs.substr(start, end - start) + "/" + name).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Distinct shared objects in a process's address space.
int sharedLibraries(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> libs;
    for (std::string line; std::getline(maps, line);) {
        const auto slash = line.find('/');
        if (slash == std::string::npos) continue;
        const std::string path = line.substr(slash);
        if (path.substr(path.rfind('/')).find(".so") != std::string::npos) libs.insert(path);
    }
    return static_cast<int>(libs.size());
}

// Peak resident memory in MiB (VmHWM).
double peakMiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;
    return 0;
}

// The private screen, session bus and sound server, gone again when the bench ends.
class Session {
public:
    Session() {
        try {
            start();
        } catch (...) {
            end();
            throw;
        }
    }
    ~Session() { end(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    struct Run {
        double ms;       // to the wheel's window
        double panelMs;  // to the panel's, when waited for
        int libraries;
        double peakMiB;
    };

    // Execs the program and waits for a top-level window of the wheel's size to be
    // mapped, and with withPanel for one of the panel's size too.
    Run measure(const std::string& program, bool withPanel);

private:
    void start() {
        char dirTemplate[] = "/tmp/startup-bench-XXXXXX";
        if (!mkdtemp(dirTemplate)) fail("no temporary folder");
        dir_ = dirTemplate;
        const std::string run = dir_ + "/run";
        mkdir(run.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
        setenv("HOME", dir_.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);

        if (onPath("dbus-daemon")) {
            const std::string socket = dir_ + "/bus";
            bus_ = spawn({"dbus-daemon", "--session", "--nofork", "--address=unix:path=" + socket});
            waitFor([&] { return std::filesystem::exists(socket); }, "the D-Bus session bus");
            setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 1);
        }
        if (onPath("pulseaudio")) {
            pulse_ = spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                            "--load=module-null-sink sink_name=nul", "--load=module-native-protocol-unix"});
            waitFor([&] { return std::filesystem::exists(run + "/pulse/native"); }, "PulseAudio");
        }

        int fds[2];
        if (pipe(fds) != 0) fail("no pipe");
        xvfb_ = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"}, fds[1]);
        close(fds[1]);
        std::string display;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') display += c;
        close(fds[0]);
        if (display.empty()) fail("Xvfb did not start");
        setenv("DISPLAY", (":" + display).c_str(), 1);

        conn_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(conn_)) fail("cannot connect to Xvfb");
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(conn_, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(conn_);
    }

    void end() {
        if (conn_) xcb_disconnect(conn_);
        conn_ = nullptr;
        stop(xvfb_);
        stop(pulse_);
        stop(bus_);
        xvfb_ = pulse_ = bus_ = -1;
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }

    template <class Ready>
    static void waitFor(Ready ready, const char* what) {
        for (int i = 0; i < 100; ++i) {
            if (ready()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        fail(std::string(what) + " did not start");
    }

    // Follows the top-level windows' sizes and maps: a window unmapped or destroyed
    // again (a stand-in that gives way to another) no longer counts as shown.
    struct TopLevel {
        std::pair<int, int> size;
        std::optional<Clock::time_point> mappedAt;
    };
    // Reads the events so far; true when a window was mapped.
    bool track() {
        if (xcb_connection_has_error(conn_)) fail("lost the connection to Xvfb");
        bool mapped = false;
        while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) {
            switch (e->response_type & ~0x80) {
            case XCB_CREATE_NOTIFY: {
                auto* c = reinterpret_cast<xcb_create_notify_event_t*>(e);
                windows_[c->window].size = {c->width, c->height};
                break;
            }
            case XCB_CONFIGURE_NOTIFY: {
                auto* c = reinterpret_cast<xcb_configure_notify_event_t*>(e);
                windows_[c->window].size = {c->width, c->height};
                break;
            }
            case XCB_MAP_NOTIFY: {
                auto* m = reinterpret_cast<xcb_map_notify_event_t*>(e);
                windows_[m->window].mappedAt = Clock::now();
                mapped = true;
                break;
            }
            case XCB_UNMAP_NOTIFY:
                windows_[reinterpret_cast<xcb_unmap_notify_event_t*>(e)->window].mappedAt.reset();
                break;
            case XCB_DESTROY_NOTIFY:
                windows_.erase(reinterpret_cast<xcb_destroy_notify_event_t*>(e)->window);
                break;
            default:
                break;
            }
            std::free(e);
        }
        return mapped;
    }
    // When the first window of this size still shown was mapped.
    std::optional<Clock::time_point> shown(std::pair<int, int> size) const {
        std::optional<Clock::time_point> first;
        for (const auto& [id, w] : windows_)
            if (w.size == size && w.mappedAt && (!first || *w.mappedAt < *first)) first = w.mappedAt;
        return first;
    }

    std::string dir_;
    pid_t bus_ = -1, pulse_ = -1, xvfb_ = -1;
    xcb_connection_t* conn_ = nullptr;
    std::map<xcb_window_t, TopLevel> windows_;
};

Session::Run Session::measure(const std::string& program, bool withPanel) {
    windows_.clear();
    const auto start = Clock::now();
    const pid_t pid = spawn({program});
    const auto deadline = start + std::chrono::seconds(20);
    std::optional<Clock::time_point> wheelAt, panelAt;
    int libraries = -1;
    double peak = 0;
    for (;;) {
        if (track()) {
            wheelAt = shown({kWidth, kHeight});
            panelAt = shown({kPanelWidth, kPanelHeight});
            // The process as it is when a window of the wheel's size first shows.
            if (wheelAt && libraries < 0) {
                libraries = sharedLibraries(pid);
                peak = peakMiB(pid);
            }
        }
        if (wheelAt && (panelAt || !withPanel)) break;
        if (waitpid(pid, nullptr, WNOHANG) == pid) fail(program + " ended before its windows showed");
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            stop(pid);
            fail(program + " did not show its " + std::to_string(kWidth) + " x " + std::to_string(kHeight) +
                 (withPanel ? " and " + std::to_string(kPanelWidth) + " x " + std::to_string(kPanelHeight) : "") +
                 " windows");
        }
        pollfd pfd{xcb_get_file_descriptor(conn_), POLLIN, 0};
        poll(&pfd, 1, static_cast<int>(std::min<long long>(left, 50)));
    }
    auto msTo = [&](Clock::time_point at) { return std::chrono::duration<double, std::milli>(at - start).count(); };
    const Run run{msTo(*wheelAt), panelAt ? msTo(*panelAt) : 0.0, std::max(libraries, 0), peak};
    stop(pid);
    // Let the server tear down the old client's windows before the next one starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) std::free(e);
    return run;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const std::string program = argc > 3 ? argv[2] : QUILLET_PROGRAM;
    const std::string bare = argc > 3 ? argv[3] : QUILLET_BARE;
    try {
        Session session;
        session.measure(program, true);
        session.measure(bare, false);
        std::vector<double> programMs, programPanelMs, bareMs, ratios, panelRatios;
        Session::Run lastProgram{}, lastBare{};
        std::printf("%4s %12s %12s %7s %12s %7s\n", "run", "wheel ms", "bare ms", "ratio", "panel ms", "ratio");
        for (int i = 0; i < runs; ++i) {
            const auto p = session.measure(program, true);
            const auto b = session.measure(bare, false);
            programMs.push_back(p.ms);
            programPanelMs.push_back(p.panelMs);
            bareMs.push_back(b.ms);
            ratios.push_back(p.ms / b.ms);
            panelRatios.push_back(p.panelMs / b.ms);
            lastProgram = p;
            lastBare = b;
            std::printf("%4d %12.1f %12.1f %7.2f %12.1f %7.2f\n", i + 1, p.ms, b.ms, p.ms / b.ms, p.panelMs,
                        p.panelMs / b.ms);
        }
        std::printf("median to the wheel's window: %.1f ms, bare window %.1f ms, ratio %.2f\n", median(programMs), median(bareMs),
                    median(ratios));
        std::printf("median to the panel's window: %.1f ms, ratio %.2f\n", median(programPanelMs),
                    median(panelRatios));
        std::printf("at the window: program %d shared libraries, %.1f MiB peak; bare window %d, %.1f MiB\n",
                    lastProgram.libraries, lastProgram.peakMiB, lastBare.libraries, lastBare.peakMiB);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_startup: %s\n", e.what());
        return 1;
    }
    return 0;
}
