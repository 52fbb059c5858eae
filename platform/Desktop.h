#pragma once
// The desktop the program's windows live on: z-order, mouse routing through colour
// keys, capture, the windows a dialog blocks, activation hooks, and the event loop's
// posted messages, timers and watched descriptors. A backend (platform/qt or
// platform/headless) shows it and feeds it input.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Backend.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Raster.h"
#include "platform/Timer.h"
#include "platform/Window.h"
#include "platform/WindowTypes.h"

namespace platform {

class Desktop {
public:
    static Desktop& get();

    void setBackend(Backend* backend);
    Backend& backend() const;
    int screenWidthPx() const { return backend().screenWidthPx(); }
    int screenHeightPx() const { return backend().screenHeightPx(); }

    // Bottom to top, visible and hidden.
    const std::vector<Window*>& zOrder() const { return zOrder_; }
    Window* windowByHandle(std::int32_t handle) const;
    // The top-most visible window whose pixel there is not its colour key.
    Window* windowAt(int sx, int sy) const;

    // Real or synthetic input at screen pixels.
    void mouseDown(int sx, int sy, int button, int shift);
    void mouseUp(int sx, int sy, int button, int shift);
    void mouseMove(int sx, int sy, int buttons, int shift);
    // What the pointer is over, for the backend's cursor.
    CursorRef cursorAt(int sx, int sy) const;
    double doubleClickMs = 500;
    int doubleClickPx = 2;

    // Queues a message for the main loop; the poster returns at once.
    void post(std::function<void()> message);
    bool hasPosted() const { return !posted_.empty(); }
    // Runs queued messages in order until the queue is empty.
    void runPosted();
    // Let all pending events run: OS input, queued messages, due timers, readable links.
    void doEvents();

    // Timers.
    void runDueTimers();
    std::optional<double> nextTimerDue() const;

    // File descriptors served from the main loop (the link's sockets).
    void watchFd(int fd, std::function<void()> onReadable);
    void unwatchFd(int fd);
    void runReadableFds(int timeoutMs);
    bool hasFdWatches() const { return !fdWatches_.empty(); }
    std::vector<int> watchedFds() const;
    void fdReadable(int fd);

    void messageBox(const std::string& text);
    void runModal(const std::function<bool()>& done);
    // The pointer's last screen point, where pop-up menus open.
    int pointerX() const { return pointerX_; }
    int pointerY() const { return pointerY_; }
    void popupMenu(const MenuItem& root);

    // Shows a file dialog; input to its owner window is dropped while it is open.
    FileDialogAnswer fileDialog(const FileDialogRequest& request);
    // A fresh window handle, for windows a backend shows itself.
    static std::int32_t newHandle();
    // Screen pixel rectangle of a window of ours or of one the backend shows; nullopt
    // for a handle that names neither.
    std::optional<ScreenRect> windowRect(std::int32_t handle) const;
    // Moves a window's top-left corner to a screen pixel point; its size and place in
    // the z-order stay, and it is not activated. False for an unknown handle.
    bool moveWindow(std::int32_t handle, int x, int y);

    // Activation hooks, as a thread hook for window activation: a hook is called with
    // the handle of a window that is about to be activated (a dialog the backend
    // shows), and stays installed until removed. Only the newest hook is called; an
    // older one is called again once every newer one has been removed.
    using ActivationHook = std::function<void(std::int32_t handle)>;
    // Returns the hook's handle, never 0.
    std::int32_t installActivationHook(ActivationHook hook);
    // False when no hook has that handle.
    bool removeActivationHook(std::int32_t hook);
    bool hasActivationHook(std::int32_t hook) const;
    // For backends: the window is about to be activated.
    void activating(std::int32_t handle);

    // Ends the program at once: no further handler runs.
    void end(int code = 0);
    bool ended() const { return ended_; }
    int exitCode() const { return exitCode_; }

    // Forgets every window, message and timer: for tests that build a fresh program.
    void reset();

private:
    friend class Window;
    friend class Control;
    friend class Timer;
    Desktop() = default;
    void addWindow(Window& w);
    void removeWindow(Window& w);
    void raise(Window& w);
    void changed(Window& w);
    void timerChanged();
    void addTimer(Timer* t);
    void removeTimer(Timer* t);
    struct Target {
        Window* window = nullptr;
        Control* control = nullptr;
        bool operator==(const Target&) const = default;
    };
    Target targetAt(int sx, int sy) const;
    MouseArgs argsFor(const Target& t, int sx, int sy, int button, int shift) const;
    bool alive(const Target& t) const;

    Backend* backend_ = nullptr;
    std::vector<Window*> windows_;
    std::vector<Window*> zOrder_;
    std::vector<Timer*> timers_;
    std::deque<std::function<void()>> posted_;
    std::map<int, std::function<void()>> fdWatches_;
    std::vector<std::pair<std::int32_t, ActivationHook>> activationHooks_;
    std::int32_t nextHook_ = 0;
    // Owners of open file dialogs, with how many each has open.
    std::map<Window*, int> modalOwners_;
    bool blocked(const Target& t) const;
    std::optional<Target> capture_;
    int captureButton_ = 0;
    Target lastPressTarget_;
    int lastPressButton_ = 0;
    int lastPressX_ = 0, lastPressY_ = 0;
    double lastPressMs_ = -1e9;
    bool pressWasDouble_ = false;
    int pointerX_ = 0, pointerY_ = 0;
    bool ended_ = false;
    int exitCode_ = 0;
};

}  // namespace platform
