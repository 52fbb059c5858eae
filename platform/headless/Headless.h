#pragma once
// The desktop without a screen, for tests: a virtual 1024 x 768 screen, synthetic
// input at screen points through the desktop's routing, a manual clock, and message
// boxes recorded and answered at once.
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Desktop.h"

namespace platform {

class HeadlessBackend final : public Backend {
public:
    // Installs itself and its clock; the destructor takes both out again.
    HeadlessBackend(int width = 1024, int height = 768);
    ~HeadlessBackend() override;

    int screenWidthPx() const override { return width_; }
    int screenHeightPx() const override { return height_; }
    void messageBox(const std::string& text) override;
    void runModal(const std::function<bool()>& done) override;
    const MenuItem* popupMenu(const MenuItem& root, int sx, int sy) override;

    ManualClock clock;
    std::vector<std::string> messageBoxes;
    // Runs inside each message box, as the user's time with it.
    std::function<void()> duringMessageBox;

    // Pop-up menus shown, with where they opened; the next one chooses the entry
    // reached by these captions from the root (empty: dismissed).
    struct ShownMenu {
        const MenuItem* root;
        int x, y;
    };
    std::vector<ShownMenu> menus;
    std::vector<std::string> nextMenuChoice;

    // Moves the clock forward, running every timer tick at its due time and the
    // messages queued by each.
    void advance(double ms);

    // Input; each runs the messages its handlers queued, as the message loop would.
    void press(int sx, int sy, int button = kLeftButton, int shift = 0);
    void release(int sx, int sy, int button = kLeftButton, int shift = 0);
    void click(int sx, int sy, int button = kLeftButton, int shift = 0);
    void doubleClick(int sx, int sy, int button = kLeftButton);
    void move(int sx, int sy, int buttons = 0, int shift = 0);

private:
    int width_, height_;
};

}  // namespace platform
