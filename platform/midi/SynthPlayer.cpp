/*
 * Messages are queued in the engine by the sending thread, which also starts the stream if it is
 * stopped, and rendered by the stream's thread in callback(). When the engine falls idle,
 * callback() sets a flag and writes to an eventfd, and the supervisor thread wakes to stop the
 * stream. Starting and stopping happen under one mutex, while the rendering side shares only
 * atomics with the other threads.
 */
#include "platform/midi/SynthPlayer.h"

#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>

namespace platform::midi {

SynthPlayer::SynthPlayer(std::unique_ptr<GmSynth> engine, bool realtime)
    : engine_(std::move(engine)), realtime_(realtime) {
    wakeFd_ = eventfd(0, EFD_CLOEXEC);
    supervisor_ = std::thread([this] { supervise(); });
}

SynthPlayer::~SynthPlayer() {
    shutdown();
    ::close(wakeFd_);
}

void SynthPlayer::shutdown() {
    // A second call, such as the destructor's after an explicit shutdown, finds the thread already
    // joined and does nothing.
    if (!supervisor_.joinable()) return;
    quit_.store(true);
    wake();
    supervisor_.join();
}

double SynthPlayer::nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void SynthPlayer::wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

void SynthPlayer::send(std::uint32_t message, double stampMs) {
    if ((message & 0xFF) == 0xC0 + GmSynth::kDrumChannel && !running_.load()) {
        // A kit chosen while the stream is stopped is read now, so that it never
        // stalls the audio; nothing renders until the stream starts, under the lock.
        std::lock_guard<std::mutex> lock(mutex_);
        // Tested again under the lock, as the supervisor may have restarted the stream since the
        // first test. The kit is the second byte: 0x38 there selects kit 56.
        if (!running_.load()) engine_->prepareKit((message >> 8) & 0x7F);
    }
    engine_->post(message, stampMs);
    // Sequentially consistent with the supervisor's stop: either it sees this message
    // after stopping, or this sees the stream stopped.
    if (running_.load()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_.load()) startLocked();
}

void SynthPlayer::startLocked() {
    if (stream_ == nullptr) return;
    // Both flags are set before the start, since the first callback may run before start()
    // returns; a stale idle flag would let the supervisor stop the new run.
    idle_.store(false);
    anchorPending_.store(true);
    if (stream_->start()) running_.store(true);
}

void SynthPlayer::supervise() {
    bool refusalTold = false;
    for (;;) {
        std::uint64_t count = 0;
        // Blocks until a wake, then resets the counter, so several wakes may merge into one pass;
        // the flags, not the count, say what to do.
        if (::read(wakeFd_, &count, sizeof count) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (quit_.load()) return;
        if (realtimeRefused_.load() && !refusalTold) {
            std::fprintf(stderr, "omnel-quillet: no real-time scheduling for the audio; it may drop out under load\n");
            refusalTold = true;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (!running_.load() || !idle_.load() || engine_->pending()) continue;
        stream_->stop();
        running_.store(false);
        // A message sent while the stream was stopping found it still running.
        if (engine_->pending() || !idle_.load()) startLocked();
    }
}

void SynthPlayer::callback(float* interleaved, int frames) {
    if (firstCallback_) {
        firstCallback_ = false;
        if (realtime_) {
            sched_param param{};
            param.sched_priority = kRealtimePriority;
            if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) != 0) {
                realtimeRefused_.store(true);
                wake();
            }
        }
    }
    const double now = nowMs();
    if (anchorPending_.exchange(false)) {
        engine_->anchor(now);
        idleSignalled_ = false;
    } else {
        engine_->clockReading(now, frames);
    }
    for (int done = 0; done < frames;) {
        // Larger requests are split to fit the buffers: 10000 frames render as 4096, 4096 and
        // 1808.
        const int n = std::min(frames - done, kMaxFrames);
        engine_->render(n, left_, right_);
        float* out = interleaved + 2 * done;
        for (int i = 0; i < n; ++i) {
            out[2 * i] = std::clamp(left_[i], -1.0f, 1.0f);
            out[2 * i + 1] = std::clamp(right_[i], -1.0f, 1.0f);
        }
        done += n;
    }
    const bool idle = engine_->idle();
    idle_.store(idle);
    // Wakes the supervisor once per idle stretch, after idle_ is stored so that it reads the new
    // value.
    if (idle && !idleSignalled_) {
        idleSignalled_ = true;
        wake();
    } else if (!idle) {
        idleSignalled_ = false;
    }
}

}  // namespace platform::midi
