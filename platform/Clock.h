#pragma once
// Time for timers and for stamping output: milliseconds on one monotonic clock.
namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    virtual double nowMs() const = 0;
};

// The machine's monotonic clock.
class SteadyClock final : public Clock {
public:
    double nowMs() const override;
};

// A clock that moves only when told to; the headless desktop's.
class ManualClock final : public Clock {
public:
    double nowMs() const override { return now_; }
    void set(double ms) { now_ = ms; }

private:
    double now_ = 0;
};

// The clock in use; the steady clock until a backend installs another.
Clock& clock();
void setClock(Clock* clock);

// When the event being handled was due: a timer tick's due time, or the moment any
// other event began. Output sent from a handler is stamped with it, so a tick that
// runs a little late is still heard on the grid.
double eventTimeMs();

class EventTimeScope {
public:
    explicit EventTimeScope(double dueMs);
    ~EventTimeScope();
    EventTimeScope(const EventTimeScope&) = delete;
    EventTimeScope& operator=(const EventTimeScope&) = delete;

private:
    double saved_;
    bool savedSet_;
};

}  // namespace platform
