#pragma once
// The desktop the program's windows live on: windows and their controls, z-order,
// mouse routing through colour keys, a message queue, timers and modal loops.
// A backend (platform/qt or platform/headless) shows it and feeds it input.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Raster.h"

namespace platform {

inline constexpr int kTwipsPerPixel = 15;

enum class ScaleMode { Twips, Pixels };
enum class StartPosition { Manual, CenterScreen, CenterOwner };
enum class Alignment { Left, Right, Center };

// Buttons and modifier keys as handlers receive them.
inline constexpr int kLeftButton = 1, kRightButton = 2, kMiddleButton = 4;
inline constexpr int kShiftKey = 1, kCtrlKey = 2, kAltKey = 4;

// Layered attributes: colour key and alpha apply only with their flag.
inline constexpr int kLwaColorKey = 1, kLwaAlpha = 2;

struct MouseArgs {
    // The button that went down or up; for moves, the buttons held (a bit set).
    std::int16_t button = 0;
    std::int16_t shift = 0;
    // In the window's scale units: from the window's corner for window events, from
    // the control's corner for control events.
    float x = 0;
    float y = 0;
};

struct Font {
    std::string name = "MS Sans Serif";
    float size = 8.25f;  // points
    bool bold = false;
};

struct Cursor {
    PictureRef image;
    int hotX = 0;
    int hotY = 0;
};
using CursorRef = std::shared_ptr<const Cursor>;

struct TextSize {
    int width = 0;
    int height = 0;
};

class Window;
class Desktop;

// One entry of a pop-up menu: an entry with children opens a submenu; choosing an
// entry without children closes the menu and runs its click.
struct MenuItem {
    std::string caption;
    std::vector<MenuItem> children;
    std::function<void()> onClick;
};

// A window's rectangle in screen pixels; right and bottom lie just past its last pixel.
struct ScreenRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const ScreenRect&) const = default;
};

// An open or save file dialog as a caller asks for it.
struct FileDialogRequest {
    bool save = false;
    // The window it is modal to; 0 for none.
    std::int32_t owner = 0;
    std::string title;
    // Pairs of a caption and a pattern, each ended by a NUL, the list ended by an
    // empty caption or the end: "Text(*.txt)\0*.txt\0". Patterns are separated by ";".
    std::string filter;
    // The pair shown first, counted from 1; 0 or one past the list is the first.
    int filterIndex = 0;
    std::string initialDir;
    // The name or path put in the name box.
    std::string initialFile;
    // Added to a name chosen without an extension; a leading "." is dropped.
    std::string defaultExt;
    // Save: ask before an existing file is chosen. Open: several files may be chosen;
    // a name that does not exist may be chosen after a question.
    bool overwritePrompt = false;
    bool multiSelect = false;
    bool createPrompt = false;

    // What the dialog shows first: the initial folder, and of the initial file only its
    // name, so that the last path chosen does not take the dialog to its own folder. A
    // path with no initial folder given starts in the path's folder.
    std::string shownFolder() const;
    std::string shownName() const;
};

struct FileDialogAnswer {
    // False when the dialog was cancelled or could not be shown.
    bool chosen = false;
    // Absolute paths; more than one only with multiSelect, and then all in one folder.
    std::vector<std::string> paths;
    // The pair in use when the choice was made, counted from 1.
    int filterIndex = 0;
};

class Control {
public:
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    Window& parent() const { return parent_; }
    // Index within its control array; 0 for a single control.
    int index() const { return index_; }

    // Place and size in the container's scale units (pixels or twips).
    float left() const;
    float top() const;
    float width() const;
    float height() const;
    void move(float left, float top);
    void move(float left, float top, float width, float height);
    // Place in twips, whatever the container's scale, for design values.
    void placeTwips(float left, float top, float width, float height);
    float leftTwips() const { return leftTw_; }
    float topTwips() const { return topTw_; }
    float widthTwips() const { return widthTw_; }
    float heightTwips() const { return heightTw_; }

    bool visible() const { return visible_; }
    void setVisible(bool v);
    bool enabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }

    CursorRef mousePointer;

    std::function<void(const MouseArgs&)> onMouseDown, onMouseUp, onMouseMove;
    std::function<void()> onClick, onDblClick;

    // Whether presses on it reach it rather than its window.
    virtual bool takesMouse() const { return true; }
    virtual void paint(Picture& target, Desktop& desktop) const = 0;

    // Pixel rectangle in the window.
    bool containsPixel(float px, float py) const;

protected:
    Control(Window& parent, int index);
    void invalidate() const;

private:
    Window& parent_;
    int index_;
    float leftTw_ = 0, topTw_ = 0, widthTw_ = 0, heightTw_ = 0;
    bool visible_ = true;
    bool enabled_ = true;
};

class Label final : public Control {
public:
    explicit Label(Window& parent, int index = 0) : Control(parent, index) {}
    const std::string& caption() const { return caption_; }
    void setCaption(std::string caption);
    Color foreColor() const { return foreColor_; }
    void setForeColor(Color c);
    Color backColor = 16777215;
    bool transparent = false;
    bool border = false;
    bool autoSize = false;
    Alignment alignment = Alignment::Left;
    Font font;
    void paint(Picture& target, Desktop& desktop) const override;
    // Fits the size to the caption when auto size is on.
    void fitToText();

private:
    std::string caption_;
    Color foreColor_ = 1;
};

class Image final : public Control {
public:
    explicit Image(Window& parent, int index = 0) : Control(parent, index) {}
    const PictureRef& picture() const { return picture_; }
    // Without stretch the image takes the size of its picture.
    void setPicture(PictureRef picture);
    bool stretch = false;
    bool takesMouse() const override { return true; }
    void paint(Picture& target, Desktop& desktop) const override;

private:
    PictureRef picture_;
};

class Shape final : public Control {
public:
    enum class Kind { Rectangle, Circle, RoundedRectangle };
    explicit Shape(Window& parent, int index = 0) : Control(parent, index) {}
    Kind kind = Kind::Rectangle;
    Color fillColor() const { return fillColor_; }
    void setFillColor(Color c);
    FillStyle fillStyle = FillStyle::Solid;
    Color borderColor = 1;
    bool takesMouse() const override { return false; }
    void paint(Picture& target, Desktop& desktop) const override;

private:
    Color fillColor_ = 0;
};

class Line final : public Control {
public:
    explicit Line(Window& parent, int index = 0) : Control(parent, index) {}
    // Ends in the container's scale units.
    float x1() const, y1() const, x2() const, y2() const;
    void setEnds(float x1, float y1, float x2, float y2);
    void setEndsTwips(float x1, float y1, float x2, float y2);
    Color borderColor = 0;
    bool takesMouse() const override { return false; }
    void paint(Picture& target, Desktop& desktop) const override;

private:
    float x1Tw_ = 0, y1Tw_ = 0, x2Tw_ = 0, y2Tw_ = 0;
};

class TextBox final : public Control {
public:
    explicit TextBox(Window& parent, int index = 0) : Control(parent, index) {}
    const std::string& text() const { return text_; }
    // Every write raises the change event, also a write of the text it holds.
    void setText(std::string text);
    std::function<void()> onChange;
    void paint(Picture& target, Desktop& desktop) const override;

private:
    std::string text_;
};

class PictureBox final : public Control {
public:
    explicit PictureBox(Window& parent, int index = 0);
    Surface& surface() { return surface_; }
    const Surface& surface() const { return surface_; }
    // Sizes the persistent surface to the control.
    void placeTwips(float left, float top, float width, float height);
    void paint(Picture& target, Desktop& desktop) const override;

private:
    Surface surface_;
};

// Indexed controls, element i has index() == i.
template <class T>
class ControlArray {
public:
    ControlArray(Window& parent, int count) {
        for (int i = 0; i < count; ++i) items_.push_back(std::make_unique<T>(parent, i));
    }
    T& operator[](int i) { return *items_.at(static_cast<std::size_t>(i)); }
    const T& operator[](int i) const { return *items_.at(static_cast<std::size_t>(i)); }
    int size() const { return static_cast<int>(items_.size()); }

private:
    std::vector<std::unique_ptr<T>> items_;
};

class Timer {
public:
    // Intervals the timer takes, in milliseconds.
    static constexpr int kMinInterval = 1;
    static constexpr int kMaxInterval = 65535;

    // A timer dies with its window: unloading the window disables it.
    explicit Timer(Window& owner);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    bool enabled() const { return enabled_; }
    // Enabling starts a full interval from now, or with firstTickAtOnce makes the
    // first tick due at once and the next ones an interval apart from it.
    void setEnabled(bool enabled);
    bool firstTickAtOnce = false;
    int interval() const { return interval_; }
    // A new interval keeps the phase: the next tick comes one new interval after the
    // last one. Values outside the accepted range are refused (returns false).
    bool setInterval(int ms);
    std::function<void()> onTimer;

    double nextDueMs() const { return nextDue_; }

private:
    friend class Desktop;
    friend class Window;
    Window& owner_;
    bool enabled_ = false;
    int interval_ = 0;
    double lastDue_ = 0;
    double nextDue_ = 0;
};

class Window {
public:
    Window();
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    std::int32_t handle() const { return handle_; }
    std::string caption;
    ScaleMode scaleMode = ScaleMode::Twips;
    StartPosition startPosition = StartPosition::Manual;
    float twipsPerUnit() const { return scaleMode == ScaleMode::Pixels ? 1.0f * kTwipsPerPixel : 1.0f; }

    // Place and size in twips, reported on whole pixels as the screen has them.
    float left() const { return static_cast<float>(pxLeft_ * kTwipsPerPixel); }
    float top() const { return static_cast<float>(pxTop_ * kTwipsPerPixel); }
    float width() const { return static_cast<float>(pxWidth_ * kTwipsPerPixel); }
    float height() const { return static_cast<float>(pxHeight_ * kTwipsPerPixel); }
    void move(float left);
    void move(float left, float top);
    void setSizeTwips(float width, float height);
    int pixelLeft() const { return pxLeft_; }
    int pixelTop() const { return pxTop_; }
    int pixelWidth() const { return pxWidth_; }
    int pixelHeight() const { return pxHeight_; }

    // The persistent drawing surface: back colour and picture, fore and fill colour.
    Surface& surface() { return surface_; }
    const Surface& surface() const { return surface_; }

    void setLayeredAttributes(Color key, int alpha, int flags);
    bool layered() const { return layered_; }
    std::optional<Color> colorKey() const;
    // Opacity 0 to 255 applied to every shown pixel.
    int opacity() const;

    bool loaded() const { return loaded_; }
    bool visible() const { return visible_; }
    Window* owner() const { return owner_; }
    // Loads the window on first use (running its load step), then shows it.
    void load();
    void show(Window* owner = nullptr);
    void hide();
    // Query-unload, unload, and the window is gone from the desktop. Returns false
    // when the query-unload step cancelled.
    bool unload();

    std::function<void()> onLoad, onResize, onUnload;
    std::function<void(bool& cancel)> onQueryUnload;
    std::function<void(const MouseArgs&)> onMouseDown, onMouseUp, onMouseMove;
    std::function<void()> onClick, onDblClick;

    const std::vector<Control*>& controls() const { return controls_; }
    // The window's pixels as shown: the surface with its controls on it.
    const Picture& composed() const;
    void invalidate();
    std::uint64_t contentVersion() const { return contentVersion_; }

    // Screen pixel point within the window, with its colour key test.
    bool hitsPixel(int sx, int sy) const;
    Control* controlAt(float px, float py) const;

private:
    friend class Control;
    friend class Desktop;
    void placeAtStart();
    std::int32_t handle_;
    int pxLeft_ = 0, pxTop_ = 0, pxWidth_ = 0, pxHeight_ = 0;
    Surface surface_;
    bool layered_ = false;
    Color key_ = 0;
    int alpha_ = 255;
    int flags_ = 0;
    bool loaded_ = false;
    bool visible_ = false;
    Window* owner_ = nullptr;
    std::vector<Control*> controls_;
    mutable Picture composed_;
    mutable bool composedDirty_ = true;
    std::uint64_t contentVersion_ = 0;
};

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
