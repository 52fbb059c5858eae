/*
 * Routes pointer input to windows and their controls, and holds what they share: the stacking
 * order, the captured press, owners blocked by a dialog, timers and activation hooks. A press
 * finds its target and captures it, later moves and the release go to that target, and a click
 * follows if the release is still over it. Handlers may unload windows or end the program, so
 * state is settled before they run and checked again afterwards. Drawing, menus and dialogs are
 * left to the backend, which must be installed before those that need an answer are called. Once
 * ended, input is ignored until reset.
 */
#include "platform/Desktop.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "platform/Clock.h"

namespace platform {

// The first handle given is 0x10014. The counter is not part of reset, so a handle from before a
// reset is not given out again.
std::int32_t Desktop::newHandle() {
    static std::int32_t next = 0x10010;
    next += 4;
    return next;
}

Desktop& Desktop::get() {
    static Desktop desktop;
    return desktop;
}

void Desktop::setBackend(Backend* backend) { backend_ = backend; }

// Throws when no backend is installed; methods that can do without one test backend_ themselves.
Backend& Desktop::backend() const {
    if (!backend_) throw std::logic_error("no desktop backend installed");
    return *backend_;
}

void Desktop::addWindow(Window& w) { windows_.push_back(&w); }

// Drops the pointers to the window held here. A remembered press left behind could match a later
// window at the same address and count as half of a double click.
void Desktop::removeWindow(Window& w) {
    windows_.erase(std::remove(windows_.begin(), windows_.end(), &w), windows_.end());
    zOrder_.erase(std::remove(zOrder_.begin(), zOrder_.end(), &w), zOrder_.end());
    if (capture_ && capture_->window == &w) capture_.reset();
    if (lastPressTarget_.window == &w) lastPressTarget_ = {};
    modalOwners_.erase(&w);
    if (backend_) backend_->windowRemoved(w);
}

void Desktop::addTimer(Timer* t) { timers_.push_back(t); }

void Desktop::removeTimer(Timer* t) { timers_.erase(std::remove(timers_.begin(), timers_.end(), t), timers_.end()); }

// The end of zOrder_ is the top. With A, B and C in order and B owned by A, raising A gives B, C,
// A, and then raising B gives C, A, B. Ownership must not form a circle, or the recursion would
// not end.
void Desktop::raise(Window& w) {
    zOrder_.erase(std::remove(zOrder_.begin(), zOrder_.end(), &w), zOrder_.end());
    zOrder_.push_back(&w);
    // Owned windows stay above their owner, in their own order.
    std::vector<Window*> owned;
    // Collected first, because each nested raise reorders the list this loop walks.
    for (Window* o : zOrder_)
        if (o->owner_ == &w) owned.push_back(o);
    for (Window* o : owned) raise(*o);
    if (backend_) backend_->windowChanged(w);
}

void Desktop::changed(Window& w) {
    if (backend_) backend_->windowChanged(w);
}

Window* Desktop::windowByHandle(std::int32_t handle) const {
    for (Window* w : windows_)
        if (w->handle() == handle) return w;
    return nullptr;
}

Window* Desktop::windowAt(int sx, int sy) const {
    for (auto it = zOrder_.rbegin(); it != zOrder_.rend(); ++it)
        if ((*it)->visible() && (*it)->hitsPixel(sx, sy)) return *it;
    return nullptr;
}

// A target without a control stands for the window itself; controls are looked up in pixels from
// the window's corner.
Desktop::Target Desktop::targetAt(int sx, int sy) const {
    Target t;
    t.window = windowAt(sx, sy);
    if (t.window)
        t.control = t.window->controlAt(static_cast<float>(sx - t.window->pxLeft_),
                                        static_cast<float>(sy - t.window->pxTop_));
    return t;
}

// Needs a target with a window. Positions are relative to the control, if there is one, in the
// window's units: pointer at 130, window at 100 and control 10 pixels in give 20 where a unit is
// one pixel.
MouseArgs Desktop::argsFor(const Target& t, int sx, int sy, int button, int shift) const {
    MouseArgs a;
    a.button = static_cast<std::int16_t>(button);
    a.shift = static_cast<std::int16_t>(shift);
    const float k = t.window->twipsPerUnit();
    float xTw = static_cast<float>((sx - t.window->pxLeft_) * kTwipsPerPixel);
    float yTw = static_cast<float>((sy - t.window->pxTop_) * kTwipsPerPixel);
    if (t.control) {
        xTw -= t.control->leftTwips();
        yTw -= t.control->topTwips();
    }
    a.x = xTw / k;
    a.y = yTw / k;
    return a;
}

bool Desktop::alive(const Target& t) const {
    return !ended_ && t.window && t.window->loaded() &&
           std::find(windows_.begin(), windows_.end(), t.window) != windows_.end();
}

bool Desktop::blocked(const Target& t) const { return t.window && modalOwners_.count(t.window); }

void Desktop::mouseDown(int sx, int sy, int button, int shift) {
    if (ended_) return;
    pointerX_ = sx;
    pointerY_ = sy;
    // While a button is held, a second button's press goes to the same target, wherever the
    // pointer is.
    Target t = capture_ ? *capture_ : targetAt(sx, sy);
    if (!t.window || blocked(t)) return;
    const double now = clock().nowMs();
    EventTimeScope scope(now);
    const bool isDouble = t == lastPressTarget_ && button == lastPressButton_ &&
                          now - lastPressMs_ <= doubleClickMs && std::abs(sx - lastPressX_) <= doubleClickPx &&
                          std::abs(sy - lastPressY_) <= doubleClickPx;
    if (isDouble) {
        // Puts the last press far in the past, so a third quick press counts as a single one and
        // not as another double click.
        lastPressMs_ = -1e9;
    } else {
        lastPressTarget_ = t;
        lastPressButton_ = button;
        lastPressX_ = sx;
        lastPressY_ = sy;
        lastPressMs_ = now;
    }
    // Set before the handler runs: a handler that opens a popup menu clears the capture, and
    // setting it afterwards would leave it stuck.
    capture_ = t;
    // Buttons are bits: with 1 and 2 both down the value is 3, and the capture ends only when both
    // are released.
    captureButton_ |= button;
    pressWasDouble_ = isDouble;
    if (isDouble) {
        // The second press of a double click raises onDblClick in place of onMouseDown, and its
        // release raises no click.
        auto& handler = t.control ? t.control->onDblClick : t.window->onDblClick;
        if (handler) handler();
    } else {
        auto& handler = t.control ? t.control->onMouseDown : t.window->onMouseDown;
        if (handler) handler(argsFor(t, sx, sy, button, shift));
    }
}

void Desktop::mouseUp(int sx, int sy, int button, int shift) {
    // Without a capture the press did not start here or was given up, as when a menu opened, so
    // its release is ignored.
    if (ended_ || !capture_) return;
    Target t = *capture_;
    captureButton_ &= ~button;
    if (captureButton_ == 0) capture_.reset();
    if (!alive(t) || blocked(t)) return;
    EventTimeScope scope(clock().nowMs());
    auto& up = t.control ? t.control->onMouseUp : t.window->onMouseUp;
    if (up) up(argsFor(t, sx, sy, button, shift));
    // Tested again because onMouseUp may have unloaded the window or ended the program. A release
    // dragged off the target raises no click.
    if (!pressWasDouble_ && alive(t) && targetAt(sx, sy) == t) {
        auto& click = t.control ? t.control->onClick : t.window->onClick;
        if (click) click();
    }
}

void Desktop::mouseMove(int sx, int sy, int buttons, int shift) {
    if (ended_) return;
    pointerX_ = sx;
    pointerY_ = sy;
    // A move with no button down goes to whatever lies under the pointer, even if a capture is
    // still held.
    Target t = capture_ && buttons ? *capture_ : targetAt(sx, sy);
    if (!alive(t) || blocked(t)) return;
    EventTimeScope scope(clock().nowMs());
    auto& handler = t.control ? t.control->onMouseMove : t.window->onMouseMove;
    if (handler) handler(argsFor(t, sx, sy, buttons, shift));
}

CursorRef Desktop::cursorAt(int sx, int sy) const {
    Target t = capture_ ? *capture_ : targetAt(sx, sy);
    return t.control ? t.control->mousePointer : nullptr;
}

void Desktop::messageBox(const std::string& text) { backend().messageBox(text); }

void Desktop::runModal(const std::function<bool()>& done) { backend().runModal(done); }

void Desktop::popupMenu(const MenuItem& root) {
    if (ended_) return;
    // The menu takes the pointer while it is open: the release of the press that
    // opened it goes to the menu, so nothing stays pressed or captured here, however
    // the menu closes.
    capture_.reset();
    captureButton_ = 0;
    lastPressTarget_ = {};
    lastPressMs_ = -1e9;
    const MenuItem* chosen = backend().popupMenu(root, pointerX_, pointerY_);
    // Nothing chosen gives null; the program may also have ended while the menu was open, and then
    // the choice is dropped.
    if (chosen && chosen->onClick && !ended_) chosen->onClick();
}

FileDialogAnswer Desktop::fileDialog(const FileDialogRequest& request) {
    if (ended_) return {};
    Window* owner = windowByHandle(request.owner);
    // A count and not a flag: with two dialogs open for one owner, closing the first leaves 1 and
    // the owner still blocked. An unknown owner handle blocks nothing.
    if (owner) ++modalOwners_[owner];
    struct Unblock {
        Desktop& d;
        Window* owner;
        ~Unblock() {
            // Looked up again, because the owner may have been removed or the desktop reset while
            // the dialog was open. As a destructor it also unblocks the owner when the backend
            // throws.
            auto it = owner ? d.modalOwners_.find(owner) : d.modalOwners_.end();
            if (it != d.modalOwners_.end() && --it->second == 0) d.modalOwners_.erase(it);
        }
    } unblock{*this, owner};
    return backend().fileDialog(request);
}

// Handles not found among the program's own windows are passed to the backend. Right and bottom
// lie just past the window: left 100 and width 50 give right 150.
std::optional<ScreenRect> Desktop::windowRect(std::int32_t handle) const {
    if (const Window* w = windowByHandle(handle)) {
        if (!w->loaded()) return std::nullopt;
        return ScreenRect{w->pxLeft_, w->pxTop_, w->pxLeft_ + w->pxWidth_, w->pxTop_ + w->pxHeight_};
    }
    return backend_ ? backend_->windowRect(handle) : std::nullopt;
}

bool Desktop::moveWindow(std::int32_t handle, int x, int y) {
    if (Window* w = windowByHandle(handle)) {
        if (!w->loaded()) return false;
        w->pxLeft_ = x;
        w->pxTop_ = y;
        changed(*w);
        return true;
    }
    return backend_ && backend_->moveWindow(handle, x, y);
}

std::int32_t Desktop::installActivationHook(ActivationHook hook) {
    if (++nextHook_ <= 0) nextHook_ = 1;
    activationHooks_.emplace_back(nextHook_, std::move(hook));
    return nextHook_;
}

bool Desktop::removeActivationHook(std::int32_t hook) {
    auto it = std::find_if(activationHooks_.begin(), activationHooks_.end(),
                           [hook](const auto& h) { return h.first == hook; });
    if (it == activationHooks_.end()) return false;
    activationHooks_.erase(it);
    return true;
}

bool Desktop::hasActivationHook(std::int32_t hook) const {
    return std::any_of(activationHooks_.begin(), activationHooks_.end(),
                       [hook](const auto& h) { return h.first == hook; });
}

// Only the hook installed last is called; an earlier one gets its turn once the later ones are
// removed.
void Desktop::activating(std::int32_t handle) {
    if (ended_ || activationHooks_.empty()) return;
    // A copy: the hook usually removes itself.
    ActivationHook hook = activationHooks_.back().second;
    if (hook) hook(handle);
}

void Desktop::end(int code) {
    if (ended_) return;
    // Set before the backend is told, so a nested call returns at once and the first exit code
    // stands.
    ended_ = true;
    exitCode_ = code;
    posted_.clear();
    for (Timer* t : timers_) t->enabled_ = false;
    capture_.reset();
    if (backend_) backend_->ended(code);
}

// Registered windows and timers stay listed, as their objects still exist, and the backend stays
// installed; timers are only switched off.
void Desktop::reset() {
    zOrder_.clear();
    posted_.clear();
    capture_.reset();
    captureButton_ = 0;
    lastPressTarget_ = {};
    lastPressMs_ = -1e9;
    ended_ = false;
    exitCode_ = 0;
    activationHooks_.clear();
    modalOwners_.clear();
    for (Timer* t : timers_) t->enabled_ = false;
}

}  // namespace platform
