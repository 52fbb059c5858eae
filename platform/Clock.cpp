/*
 * Holds the clock in use and the current event's due time in shared variables, without locking.
 * Each EventTimeScope puts back what it found, so scopes may nest.
 */
#include "platform/Clock.h"

#include <chrono>

namespace platform {
namespace {
SteadyClock steadyClock;
Clock* current = &steadyClock;
double eventTime = 0;
bool eventTimeSet = false;
}  // namespace

double SteadyClock::nowMs() const {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

Clock& clock() { return *current; }
// The clock is not owned and must outlive its use; null brings back the steady clock.
void setClock(Clock* c) { current = c ? c : &steadyClock; }

double eventTimeMs() { return eventTimeSet ? eventTime : current->nowMs(); }

EventTimeScope::EventTimeScope(double dueMs) : saved_(eventTime), savedSet_(eventTimeSet) {
    eventTime = dueMs;
    eventTimeSet = true;
}

EventTimeScope::~EventTimeScope() {
    eventTime = saved_;
    eventTimeSet = savedSet_;
}

}  // namespace platform
