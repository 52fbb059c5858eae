#pragma once
// Device 0 inside: the engine played through an audio stream that runs only while
// there is something to hear. The first message after a pause starts the stream, and
// the stream stops once the engine has been idle for a second.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/midi/GmSynth.h"

namespace platform::midi {

// An output stream that calls SynthPlayer::callback from its own thread while started.
class AudioStream {
public:
    virtual ~AudioStream() = default;
    // False when the stream cannot start.
    virtual bool start() = 0;
    // Calls back no more until started again. Called once the engine has been idle
    // for a while, so what is still buffered is silence and may be dropped.
    virtual void stop() = 0;
};

class SynthPlayer {
public:
    // Frames per callback at most.
    static constexpr int kMaxFrames = 4096;
    // SCHED_FIFO priority of the stream's threads, where the system allows it.
    static constexpr int kRealtimePriority = 20;

    // realtime: the first callback asks for real-time scheduling for its thread.
    SynthPlayer(std::unique_ptr<GmSynth> engine, bool realtime);
    ~SynthPlayer();
    // Ends the supervisor, which starts and stops the stream; before the stream goes.
    void shutdown();
    SynthPlayer(const SynthPlayer&) = delete;
    SynthPlayer& operator=(const SynthPlayer&) = delete;

    GmSynth& engine() { return *engine_; }
    // Before the first send; the stream outlives the player's use of it.
    void attach(AudioStream* stream) { stream_ = stream; }

    // One producer thread: queues the message and starts the stream if it is stopped.
    void send(std::uint32_t message, double stampMs);
    bool running() const { return running_.load(); }

    // The stream's thread: renders frames of interleaved stereo.
    void callback(float* interleaved, int frames);

    // Milliseconds on the monotonic clock that stamps reach the player on.
    static double nowMs();

private:
    void startLocked();
    void supervise();
    void wake();

    std::unique_ptr<GmSynth> engine_;
    AudioStream* stream_ = nullptr;
    const bool realtime_;

    std::mutex mutex_;  // start and stop; never taken on the stream's thread
    std::atomic<bool> running_{false};
    std::atomic<bool> anchorPending_{false};
    std::atomic<bool> idle_{false};
    bool idleSignalled_ = false;   // stream's thread
    bool firstCallback_ = true;    // stream's thread
    std::atomic<bool> realtimeRefused_{false};
    std::atomic<bool> quit_{false};
    int wakeFd_ = -1;  // eventfd: the stream's thread wakes the supervisor without a lock
    std::thread supervisor_;

    float left_[kMaxFrames];
    float right_[kMaxFrames];
};

}  // namespace platform::midi
