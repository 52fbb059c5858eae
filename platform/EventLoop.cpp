// The desktop's event loop: posted messages, timers and watched descriptors.
#include <poll.h>

#include <algorithm>

#include "platform/Clock.h"
#include "platform/Desktop.h"

namespace platform {

Timer::Timer(Window& owner) : owner_(owner) { Desktop::get().addTimer(this); }
Timer::~Timer() { Desktop::get().removeTimer(this); }

void Timer::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (enabled_) {
        const double now = clock().nowMs();
        // Setting the last tick one interval back makes nextDue_ equal to now, so the first tick
        // runs on the next pass of runDueTimers.
        lastDue_ = firstTickAtOnce ? now - interval_ : now;
        nextDue_ = lastDue_ + interval_;
    }
    Desktop::get().timerChanged();
}

bool Timer::setInterval(int ms) {
    if (ms < kMinInterval || ms > kMaxInterval) return false;
    if (ms == interval_) return true;
    interval_ = ms;
    if (enabled_) {
        // The new interval counts from the last tick, not from now. With a last tick at 1000 and
        // now at 1300, 400 ms gives 1400, while 200 ms gives 1200, which is raised to 1300 and so
        // due at once.
        nextDue_ = std::max(lastDue_ + ms, clock().nowMs());
        Desktop::get().timerChanged();
    }
    return true;
}

void Desktop::post(std::function<void()> message) {
    if (ended_) return;
    posted_.push_back(std::move(message));
    if (backend_) backend_->wake();
}

void Desktop::runPosted() {
    while (!ended_ && !posted_.empty()) {
        // The message leaves the queue before it runs, since it may post more or drain the same
        // queue itself through doEvents.
        auto message = std::move(posted_.front());
        posted_.pop_front();
        EventTimeScope scope(clock().nowMs());
        message();
    }
}

void Desktop::doEvents() {
    if (ended_) return;
    if (backend_) backend_->pump();
    runPosted();
    runDueTimers();
    runReadableFds(0);
}

void Desktop::timerChanged() {
    if (backend_) backend_->wake();
}

std::optional<double> Desktop::nextTimerDue() const {
    std::optional<double> next;
    for (const Timer* t : timers_)
        if (t->enabled_ && t->interval_ > 0 && (!next || t->nextDue_ < *next)) next = t->nextDue_;
    return next;
}

void Desktop::runDueTimers() {
    while (!ended_) {
        // The clock is read again for each tick, so a timer that falls due during a handler still
        // runs in this call. Of several due timers the earliest goes first.
        const double now = clock().nowMs();
        Timer* due = nullptr;
        for (Timer* t : timers_)
            if (t->enabled_ && t->interval_ > 0 && t->nextDue_ <= now && (!due || t->nextDue_ < due->nextDue_))
                due = t;
        if (!due) return;
        const double dueAt = due->nextDue_;
        // Due at 1000 with an interval of 100 and now at 1250, the timer runs once, lastDue_
        // becomes 1000 and nextDue_ steps through 1100 and 1200 to 1300.
        due->lastDue_ = dueAt;
        // Ticks missed while the thread was busy are dropped; the grid's phase stays.
        due->nextDue_ = dueAt + due->interval_;
        while (due->nextDue_ <= now) due->nextDue_ += due->interval_;
        // The next tick is armed before this one runs, so a modal loop opened inside
        // a handler still gets its ticks.
        timerChanged();
        EventTimeScope scope(dueAt);
        if (due->onTimer) due->onTimer();
    }
}

void Desktop::watchFd(int fd, std::function<void()> onReadable) {
    fdWatches_[fd] = std::move(onReadable);
    if (backend_) backend_->fdWatchChanged(fd, true);
}

void Desktop::unwatchFd(int fd) {
    // The backend hears of it only when the descriptor was really watched, so a repeated call does
    // nothing.
    if (fdWatches_.erase(fd) && backend_) backend_->fdWatchChanged(fd, false);
}

std::vector<int> Desktop::watchedFds() const {
    std::vector<int> fds;
    for (const auto& [fd, cb] : fdWatches_) fds.push_back(fd);
    return fds;
}

void Desktop::fdReadable(int fd) {
    if (ended_) return;
    auto it = fdWatches_.find(fd);
    if (it == fdWatches_.end()) return;
    auto callback = it->second;  // the callback may unwatch its own fd
    EventTimeScope scope(clock().nowMs());
    callback();
}

void Desktop::runReadableFds(int timeoutMs) {
    if (fdWatches_.empty() || ended_) return;
    std::vector<pollfd> fds;
    // The list is a snapshot. fdReadable looks each descriptor up again, so one that an earlier
    // callback unwatched is skipped.
    for (const auto& [fd, cb] : fdWatches_) fds.push_back({fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), timeoutMs) <= 0) return;
    for (const pollfd& p : fds)
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) fdReadable(p.fd);
}

}  // namespace platform
