#pragma once
// The seam between the desktop and what shows it (platform/qt, platform/headless).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/Dialogs.h"
#include "platform/Raster.h"
#include "platform/WindowTypes.h"

namespace platform {

class Window;

// What a backend gives the desktop.
class Backend {
public:
    virtual ~Backend() = default;
    virtual int screenWidthPx() const = 0;
    virtual int screenHeightPx() const = 0;
    // Posted messages or timers changed: run them soon from the main loop.
    virtual void wake() {}
    // Let the OS's pending events (real input) run; part of "let pending events run".
    virtual void pump() {}
    // A window's place, visibility, z-order or pixels changed.
    virtual void windowChanged(Window&) {}
    // A show made the window visible and has returned, its load and first resize run:
    // the window may go on the screen now rather than when the loop next waits.
    virtual void windowShown(Window&) {}
    virtual void windowRemoved(Window&) {}
    // A modal message box with an OK button; timers and queued messages still run.
    virtual void messageBox(const std::string& text) = 0;
    // Runs events until done() holds.
    virtual void runModal(const std::function<bool()>& done) = 0;
    // Shows the children of root as a pop-up menu with its left edge at the screen
    // point and returns once it has closed; the chosen entry's click runs after that.
    // Returns the chosen entry, or nullptr when the menu was dismissed.
    // A backend without menus dismisses every one.
    virtual const MenuItem* popupMenu(const MenuItem& /*root*/, int /*sx*/, int /*sy*/) { return nullptr; }
    // Shows a file dialog modal to its owner and returns once it has closed; timers,
    // queued messages and watched fds still run meanwhile. The dialog's window takes
    // a handle from Desktop::newHandle(), and Desktop::activating() is called with it
    // when it is first shown, before the user sees it. A backend without dialogs
    // cancels every one without showing anything.
    virtual FileDialogAnswer fileDialog(const FileDialogRequest& /*request*/) { return {}; }
    // Rectangle and place of a window the backend shows itself (a dialog), by handle.
    virtual std::optional<ScreenRect> windowRect(std::int32_t /*handle*/) const { return std::nullopt; }
    virtual bool moveWindow(std::int32_t /*handle*/, int /*x*/, int /*y*/) { return false; }
    virtual void fdWatchChanged(int /*fd*/, bool /*watched*/) {}
    virtual void ended(int /*code*/) {}
    virtual TextSize measureText(const std::string& text, const Font& font);
    // Draws text within a rectangle; the default draws nothing.
    virtual void drawText(Picture& target, int x, int y, int w, int h, const std::string& text,
                          const Font& font, Color color, Alignment alignment);
};

}  // namespace platform
