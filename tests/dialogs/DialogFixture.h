#pragma once
// The dialog routines on a 1024 x 768 headless screen, with a fresh record and an
// owner window at (100, 50)-(600, 450).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/CommonDialog.h"
#include "platform/Desktop.h"
#include "platform/headless/Headless.h"

// A shown window placed in screen pixels.
struct PixelWindow : platform::Window {
    PixelWindow(int left, int top, int right, int bottom) {
        scaleMode = platform::ScaleMode::Pixels;
        setSizeTwips(static_cast<float>((right - left) * 15), static_cast<float>((bottom - top) * 15));
        move(static_cast<float>(left * 15), static_cast<float>(top * 15));
        show();
    }
};

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        DialogSettings = {};
        HookHandle = 0;
        HookOwner = 0;
    }

    // The next dialog chooses these paths.
    void choose(std::vector<std::string> paths, int filterIndex = 1) {
        platform::FileDialogAnswer a;
        a.chosen = true;
        a.paths = std::move(paths);
        a.filterIndex = filterIndex;
        screen.nextFileAnswer = a;
    }

    // Where the last dialog was once activated.
    platform::ScreenRect lastDialogRect() const {
        return screen.fileDialogs.empty() ? platform::ScreenRect{} : screen.fileDialogs.back().rect;
    }

    platform::HeadlessBackend screen;
    PixelWindow owner{100, 50, 600, 450};
};
