#pragma once
// A private link folder for each test: XDG_RUNTIME_DIR points at a fresh temporary
// directory, removed again afterwards.
#include <gtest/gtest.h>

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
    // Lets the main loop serve the link for a while, as the program's loop would.
    static void pump(int ms) {
        for (int i = 0; i < ms / 5; ++i) platform::Desktop::get().runReadableFds(5);
    }

    std::string runtimeDir;
    std::string linkDir;
};
