#pragma once
// The desktop without a screen, for tests: a virtual 1024 x 768 screen, synthetic
// input at screen points through the desktop's routing, a manual clock, message
// boxes recorded and answered at once, and file dialogs answered from a script.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/Shell.h"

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
    FileDialogAnswer fileDialog(const FileDialogRequest& request) override;
    std::optional<ScreenRect> windowRect(std::int32_t handle) const override;
    bool moveWindow(std::int32_t handle, int x, int y) override;

    ManualClock clock;
    // Shell requests are recorded, never run: no test starts a browser.
    ShellRecorder shell;
    std::vector<std::string> messageBoxes;
    // Runs inside each message box, as the user's time with it.
    std::function<void()> duringMessageBox;

    // Pop-up menus shown, with where they opened; the next one chooses the entry
    // reached by these captions from the root (empty: dismissed). The release of a
    // button held when a menu opens goes to the menu, as on the screen.
    struct ShownMenu {
        const MenuItem* root;
        int x, y;
    };
    std::vector<ShownMenu> menus;
    std::vector<std::string> nextMenuChoice;

    // File dialogs. Each opens a dialog window with a fresh handle at fileDialogRect,
    // which activates it (the activation hook may move it), runs duringFileDialog as
    // the user's time with it, and answers with nextFileAnswer, which it then clears:
    // a dialog with no answer set is cancelled. With failNextFileDialog set it shows
    // no window at all and fails (the flag is cleared too).
    struct ShownFileDialog {
        FileDialogRequest request;
        std::int32_t handle = 0;
        // Where it was once activated.
        ScreenRect rect;
        // The folder and the name it shows first, as a dialog on the screen shows them.
        std::string folder, name;
    };
    std::vector<ShownFileDialog> fileDialogs;
    ScreenRect fileDialogRect{0, 0, 426, 300};
    std::optional<FileDialogAnswer> nextFileAnswer;
    bool failNextFileDialog = false;
    std::function<void()> duringFileDialog;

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
    int held_ = 0;
    int releasedInMenu_ = 0;
    std::map<std::int32_t, ScreenRect> dialogWindows_;
};

}  // namespace platform
