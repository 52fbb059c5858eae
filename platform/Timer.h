#pragma once
// A window's timer, ticking from the desktop's event loop.
#include <functional>

namespace platform {

class Window;

class Timer {
public:
    // Intervals the timer takes, in milliseconds.
    static constexpr int kMinInterval = 1;
    static constexpr int kMaxInterval = 65535;

    // A timer dies with its window: unloading the window disables it.
    explicit Timer(Window& owner);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    bool enabled() const { return enabled_; }
    // Enabling starts a full interval from now, or with firstTickAtOnce makes the
    // first tick due at once and the next ones an interval apart from it.
    void setEnabled(bool enabled);
    bool firstTickAtOnce = false;
    int interval() const { return interval_; }
    // A new interval keeps the phase: the next tick comes one new interval after the
    // last one. Values outside the accepted range are refused (returns false).
    bool setInterval(int ms);
    std::function<void()> onTimer;

    double nextDueMs() const { return nextDue_; }

private:
    friend class Desktop;
    friend class Window;
    Window& owner_;
    bool enabled_ = false;
    int interval_ = 0;
    double lastDue_ = 0;
    double nextDue_ = 0;
};

}  // namespace platform
