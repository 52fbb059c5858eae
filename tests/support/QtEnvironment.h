#pragma once
// One Qt backend on Qt's offscreen platform for a whole test program, or on the
// platform QUILLET_TEST_QPA names (tests/screen/on_xvfb.sh runs one on X).
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/qt/QtBackend.h"

inline platform::QtBackend* backend = nullptr;

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const char* platform = std::getenv("QUILLET_TEST_QPA");
        setenv("QT_QPA_PLATFORM", platform ? platform : "offscreen", 1);
        backend = new platform::QtBackend(argc_, argv_);
    }
    void TearDown() override {
        delete backend;
        backend = nullptr;
    }

private:
    int argc_ = 1;
    char name_[8] = "qt-test";
    char* argv_[2] = {name_, nullptr};
};

inline const auto* const qtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);
