#pragma once
// Shows the desktop on a real X screen with Qt Widgets: one frameless OS window per
// shown top-level window, shaped from its colour key, with overlays that lie exactly
// over their owner composed into the owner's OS window; Qt's own file dialog and
// message box. Qt stays behind this header.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/Desktop.h"

namespace platform {

class QtBackend final : public Backend {
public:
    // Picks the X11 platform (an offscreen or minimal one asked for by a test is
    // kept), creates the application, and installs itself on the desktop with the
    // steady clock. argc must outlive the backend, as Qt requires.
    QtBackend(int& argc, char** argv);
    ~QtBackend() override;
    QtBackend(const QtBackend&) = delete;
    QtBackend& operator=(const QtBackend&) = delete;

    // Runs the event loop until the desktop ends; returns the end code.
    int run();

    int screenWidthPx() const override;
    int screenHeightPx() const override;
    void wake() override;
    void pump() override;
    void windowChanged(Window& window) override;
    void windowShown(Window& window) override;
    void windowRemoved(Window& window) override;
    void messageBox(const std::string& text) override;
    void runModal(const std::function<bool()>& done) override;
    const MenuItem* popupMenu(const MenuItem& root, int sx, int sy) override;
    FileDialogAnswer fileDialog(const FileDialogRequest& request) override;
    std::optional<ScreenRect> windowRect(std::int32_t handle) const override;
    bool moveWindow(std::int32_t handle, int x, int y) override;
    void fdWatchChanged(int fd, bool watched) override;
    void ended(int code) override;
    TextSize measureText(const std::string& text, const Font& font) override;
    // The pixels composed and sent to the screen so far, for benches.
    std::uint64_t shownPixels() const;
    void drawText(Picture& target, int x, int y, int w, int h, const std::string& text, const Font& font,
                  Color color, Alignment alignment) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::thread busConnect_;
};

}  // namespace platform
