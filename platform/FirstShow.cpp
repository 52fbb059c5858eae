#include "platform/FirstShow.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

namespace {
std::mutex mutex;
std::condition_variable released;
bool held = false;
}  // namespace

void holdUntilFirstShow() {
    std::lock_guard<std::mutex> lock(mutex);
    held = true;
}

void firstShowDone() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        held = false;
    }
    released.notify_all();
}

void waitForFirstShow() {
    std::unique_lock<std::mutex> lock(mutex);
    // Bounded, so a start that never shows a window only delays the work.
    released.wait_for(lock, std::chrono::seconds(3), [] { return !held; });
}

}  // namespace platform
