#pragma once
// A private link folder for each test: XDG_RUNTIME_DIR points at a fresh temporary
// directory, removed again afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/Desktop.h"

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/link-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        runtimeDir = tmpl;
        setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
        linkDir = runtimeDir + "/omnel-link";
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::permissions(linkDir, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(runtimeDir, ec);
    }
    // Lets the main loop serve the link for ms of the clock, as the program's loop would;
    // counted in time, not in rounds, so a slow machine does not stretch it.
    static void pump(int ms) {
        using Clock = std::chrono::steady_clock;
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        for (auto now = Clock::now(); now < end; now = Clock::now()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - now).count();
            platform::Desktop::get().runReadableFds(static_cast<int>(std::min<std::int64_t>(left, 5)));
        }
    }

    std::string runtimeDir;
    std::string linkDir;
};
