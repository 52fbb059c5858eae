// Drives the real device 0 as the playback tick does: one drum note every interval,
// stamped with the tick's due time on the monotonic clock, sent from this thread.
//   synth_drive play SECONDS INTERVAL_MS NOTE   plays, then reports
//   synth_drive idle SECONDS                    opens device 0 and sends nothing
// Reports on standard output, one "key value" a line: the moment of the first note
// ("press", ms on the monotonic clock), the CPU of the device's threads (every thread
// but this one) and of the whole process in % of a core, their wake-ups per second,
// the resident memory at the end, and how late this thread sent a note at most and each
// note in turn ("send_late_ms" and one value a note, for analyze.py).
#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Midi.h"
#include "platform/midi/SystemMidi.h"

namespace {

struct Usage {
    double cpuMs = 0;     // user + system
    long switches = 0;    // context switches: each wake-up of a sleeping thread is one
};

Usage taskUsage(const std::string& dir) {
    Usage u;
    if (FILE* f = std::fopen((dir + "/stat").c_str(), "r")) {
        char buf[1024];
        const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
        buf[n] = 0;
        std::fclose(f);
        // Fields after the command's closing parenthesis; utime and stime are 14 and 15.
        const char* p = std::strrchr(buf, ')');
        unsigned long utime = 0, stime = 0;
        if (p && std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) == 2) {
            u.cpuMs = (utime + stime) * 1000.0 / sysconf(_SC_CLK_TCK);
        }
    }
    if (FILE* f = std::fopen((dir + "/status").c_str(), "r")) {
        char line[256];
        long v = 0;
        while (std::fgets(line, sizeof line, f)) {
            if (std::sscanf(line, "voluntary_ctxt_switches: %ld", &v) == 1) u.switches += v;
            if (std::sscanf(line, "nonvoluntary_ctxt_switches: %ld", &v) == 1) u.switches += v;
        }
        std::fclose(f);
    }
    return u;
}

// Usage of the whole process and of every thread but the calling one.
void usage(Usage& all, Usage& others) {
    all = others = Usage{};
    const std::string self = std::to_string(gettid());
    DIR* d = opendir("/proc/self/task");
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        const Usage u = taskUsage(std::string("/proc/self/task/") + e->d_name);
        all.cpuMs += u.cpuMs;
        all.switches += u.switches;
        if (self != e->d_name) {
            others.cpuMs += u.cpuMs;
            others.switches += u.switches;
        }
    }
    closedir(d);
}

long rssKb() {
    FILE* f = std::fopen("/proc/self/status", "r");
    char line[256];
    long kb = 0;
    while (f && std::fgets(line, sizeof line, f)) std::sscanf(line, "VmRSS: %ld", &kb);
    if (f) std::fclose(f);
    return kb;
}

void sleepUntil(double ms) {
    timespec t{static_cast<time_t>(ms / 1000), static_cast<long>(std::fmod(ms, 1000.0) * 1e6)};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    const bool play = argc >= 5 && std::strcmp(argv[1], "play") == 0;
    if (!play && !(argc >= 3 && std::strcmp(argv[1], "idle") == 0)) {
        std::fprintf(stderr, "usage: synth_drive play SECONDS INTERVAL_MS NOTE | idle SECONDS\n");
        return 2;
    }
    const double seconds = std::atof(argv[2]);
    platform::midi::setProvider(platform::midi::makeSystemMidiProvider());
    platform::midi::Handle h = 0;
    if (platform::midi::outOpen(&h, 0) != 0) {
        std::fprintf(stderr, "device 0 does not open\n");
        return 1;
    }
    // The soundfont loads in the background, as at the program's start.
    sleepUntil(platform::clock().nowMs() + 3000);

    Usage all0, others0, all1, others1;
    double lateMax = 0;  // how late this thread sent a note, at most
    std::vector<double> lates;
    usage(all0, others0);
    const double start = platform::clock().nowMs();
    if (play) {
        const double interval = std::atof(argv[3]);
        const std::uint32_t note = 0x99 | (std::atoi(argv[4]) << 8) | (127 << 16);
        std::printf("press %.3f\n", start);
        for (double due = start; due < start + seconds * 1000; due += interval) {
            sleepUntil(due);
            lates.push_back(platform::clock().nowMs() - due);
            lateMax = std::max(lateMax, lates.back());
            platform::EventTimeScope tick(due);
            platform::midi::outShortMsg(h, note);
        }
    } else {
        sleepUntil(start + seconds * 1000);
    }
    const double elapsed = platform::clock().nowMs() - start;
    usage(all1, others1);
    std::printf("device_cpu_percent %.2f\n", (others1.cpuMs - others0.cpuMs) / elapsed * 100);
    std::printf("device_wakeups_per_s %.1f\n", (others1.switches - others0.switches) / elapsed * 1000);
    std::printf("process_cpu_percent %.2f\n", (all1.cpuMs - all0.cpuMs) / elapsed * 100);
    std::printf("process_wakeups_per_s %.1f\n", (all1.switches - all0.switches) / elapsed * 1000);
    std::printf("rss_mb %.1f\n", rssKb() / 1024.0);
    // A note sent later than the device's latency allows is heard late; that is the
    // sender's delay, not the device's.
    if (play) {
        std::printf("send_late_max_ms %.3f\nsend_late_ms", lateMax);
        for (double late : lates) std::printf(" %.3f", late);
        std::printf("\n");
    }
    std::fflush(stdout);
    // Let the last notes ring out before the device closes.
    sleepUntil(platform::clock().nowMs() + 1500);
    platform::midi::outClose(h);
    return 0;
}
