// Work held back for the first windows: it waits while a backend holds it and goes
// on once the windows are shown; with nothing held it never waits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/FirstShow.h"

TEST(FirstShow, WorkWaitsOnlyWhileABackendHoldsIt) {
    platform::waitForFirstShow();  // nothing held: returns at once

    platform::holdUntilFirstShow();
    std::atomic<bool> ran{false};
    std::thread work([&] {
        platform::waitForFirstShow();
        ran = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(ran);
    platform::firstShowDone();
    work.join();
    EXPECT_TRUE(ran);

    platform::waitForFirstShow();  // released for good
}
