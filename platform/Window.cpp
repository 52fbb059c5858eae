/*
 * Keeps a window's place, life cycle and pixels, and reports changes to the desktop. Drawing on
 * the surface comes back through a hook as damage, which goes into two separate lists: one is used
 * up by composed(), the other by takeDamage(), so neither reader takes work from the other.
 * composed() repaints just the damaged parts into a cached picture, and hit testing reads that
 * same picture. Loading comes before showing, and unloading allows a later load to start again.
 */
#include "platform/Window.h"

#include <algorithm>
#include <cmath>

#include "platform/Controls.h"
#include "platform/Desktop.h"

namespace platform {

namespace {
// Halves go to the even pixel: 22.5 twips is 1.5 and gives 2, and 37.5 twips is 2.5 and also gives
// 2.
int toPixels(float twips) { return static_cast<int>(std::nearbyint(twips / kTwipsPerPixel)); }
}  // namespace

Window::Window() : handle_(Desktop::newHandle()) {
    surface_.setChangeHook([this](const Rect& r) { invalidate(r); });
    Desktop::get().addWindow(*this);
}

Window::~Window() { Desktop::get().removeWindow(*this); }

void Window::move(float left) { move(left, top()); }

// Moving leaves the window's own pixels as they are, so the desktop is told but no damage is
// added.
void Window::move(float left, float top) {
    pxLeft_ = toPixels(left);
    pxTop_ = toPixels(top);
    Desktop::get().changed(*this);
}

void Window::setSizeTwips(float width, float height) {
    const int w = toPixels(width), h = toPixels(height);
    // Compared in pixels: going from 300 to 305 twips stays at 20 pixels, so the resize handler
    // does not run, though the window is still damaged.
    const bool resized = w != pxWidth_ || h != pxHeight_;
    pxWidth_ = w;
    pxHeight_ = h;
    surface_.resize(w, h);
    invalidate();
    if (resized && visible_ && onResize) onResize();
}

void Window::setLayeredAttributes(Color key, int alpha, int flags) {
    // Setting the same attributes again causes no repaint; testing layered_ first lets the first
    // call through even when its values equal the defaults.
    if (layered_ && key == key_ && alpha == alpha_ && flags == flags_) return;
    layered_ = true;
    key_ = key;
    alpha_ = alpha;
    flags_ = flags;
    invalidate();
}

std::optional<Color> Window::colorKey() const {
    if (layered_ && (flags_ & kLwaColorKey)) return key_;
    return std::nullopt;
}

int Window::opacity() const { return layered_ && (flags_ & kLwaAlpha) ? alpha_ : 255; }

void Window::placeAtStart() {
    Desktop& d = Desktop::get();
    // A 301 pixel window on a 1024 pixel screen starts at 361.5, rounded to 362; a window larger
    // than the outer one gets a negative offset.
    auto centre = [](int outer, int inner) { return static_cast<int>(std::nearbyint((outer - inner) / 2.0)); };
    if (startPosition == StartPosition::CenterScreen) {
        pxLeft_ = centre(d.screenWidthPx(), pxWidth_);
        pxTop_ = centre(d.screenHeightPx(), pxHeight_);
    } else if (startPosition == StartPosition::CenterOwner && owner_) {
        pxLeft_ = owner_->pxLeft_ + centre(owner_->pxWidth_, pxWidth_);
        pxTop_ = owner_->pxTop_ + centre(owner_->pxHeight_, pxHeight_);
    }
}

void Window::load() {
    if (loaded_) return;
    // Set before the handler runs, so an onLoad that calls load() or show() does not load the
    // window a second time. The start position is also settled by then, and onLoad may still
    // change it.
    loaded_ = true;
    placeAtStart();
    if (onLoad) onLoad();
}

void Window::show(Window* owner) {
    // Showing without an owner keeps the one from an earlier call.
    if (owner) owner_ = owner;
    load();
    Desktop& d = Desktop::get();
    d.raise(*this);
    if (!visible_) {
        visible_ = true;
        d.changed(*this);
        if (onResize) onResize();
        // visible_ is tested again because onResize may have hidden or unloaded the window.
        if (d.backend_ && visible_) d.backend_->windowShown(*this);
    }
}

void Window::hide() {
    if (!visible_) return;
    visible_ = false;
    Desktop::get().changed(*this);
}

bool Window::unload() {
    if (!loaded_) return true;
    bool cancel = false;
    // Asked before anything changes, so a cancelled unload leaves the window as it was. onUnload
    // then runs while the window still counts as loaded.
    if (onQueryUnload) onQueryUnload(cancel);
    if (cancel) return false;
    if (onUnload) onUnload();
    visible_ = false;
    loaded_ = false;
    Desktop& d = Desktop::get();
    for (Timer* t : d.timers_)
        if (&t->owner_ == this) t->enabled_ = false;
    auto& z = d.zOrder_;
    z.erase(std::remove(z.begin(), z.end(), this), z.end());
    if (d.backend_) d.backend_->windowRemoved(*this);
    return true;
}

// Paints in list order, so later controls lie over earlier ones; controlAt searches from the other
// end to find the topmost first.
void Window::paintControls(Picture& target, const Rect& r) const {
    Desktop& d = Desktop::get();
    target.setClip(r);
    for (const Control* c : controls_)
        if (c->visible() && c->bounds().intersects(r)) c->paint(target, d);
    target.clearClip();
}

Picture Window::composedAfresh() const {
    Picture p = surface_.image();
    paintControls(p, p.bounds());
    return p;
}

const Picture& Window::composed() const {
    // Sizes that waited for their first use are found before anything is painted, so
    // their damage is composed with the rest.
    for (const Control* c : controls_) c->settleSize();
    const Picture& surface = surface_.image();
    // With no control shown the window is its surface: no copy to keep.
    if (std::none_of(controls_.begin(), controls_.end(), [](const Control* c) { return c->visible(); })) {
        composed_ = Picture();
        composeDamage_.clear();
        return surface;
    }
    // Also the way back from the branch above, which left an empty picture: the sizes differ, so
    // everything is painted anew.
    if (composed_.width() != surface.width() || composed_.height() != surface.height()) {
        composed_ = composedAfresh();
        composeDamage_.clear();
        return composed_;
    }
    if (composeDamage_.empty()) return composed_;
    // A tick damages dozens of small boxes: each control's place is found once for them all.
    placed_.clear();
    for (const Control* c : controls_)
        if (c->visible()) placed_.emplace_back(c, c->bounds());
    // composing_ was left empty by the last call, so the damage list starts empty again and would
    // keep anything added during painting for the next call.
    composing_.swap(composeDamage_);
    Desktop& d = Desktop::get();
    for (Rect r : composing_) {
        // Each damaged rectangle grows to hold every control it touches that repaints
        // only as a whole.
        for (const auto& [c, b] : placed_)
            if (b.intersects(r) && c->paintsWhole()) r = r.united(b);
        // A control may reach past the window's edge, so the grown rectangle is cut to the
        // picture.
        r = r.intersected(composed_.bounds());
        if (r.empty()) continue;
        composed_.copyRect(surface, r);
        // The surface was restored only inside r; without the clip, a control partly in r would
        // paint again over pixels that still show its earlier painting.
        composed_.setClip(r);
        for (const auto& [c, b] : placed_)
            if (b.intersects(r)) c->paint(composed_, d);
        composed_.clearClip();
    }
    composing_.clear();
    return composed_;
}

namespace {
// Adds the pieces of one change to a damage list, kept short: a piece inside a
// rectangle already there adds nothing, and past a moving line's two dozen boxes,
// old and new, the list becomes one bounding rectangle.
void addDamage(std::vector<Rect>& list, std::span<const Rect> pieces) {
    // Pieces are compared only with entries from before this call, which spares testing them
    // against each other.
    const std::size_t before = list.size();
    for (const Rect& r : pieces) {
        if (r.empty()) continue;
        if (std::none_of(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(before), [&](const Rect& have) {
                return have.x <= r.x && have.y <= r.y && have.right() >= r.right() && have.bottom() >= r.bottom();
            }))
            list.push_back(r);
    }
    if (list.size() > 128) {
        Rect all;
        for (const Rect& have : list) all = all.united(have);
        list.assign(1, all);
    }
}
}  // namespace

// Covers both sizes, as the surface and the window need not be equally large.
void Window::invalidate() { invalidate(Rect{0, 0, std::max(pxWidth_, surface_.width()), std::max(pxHeight_, surface_.height())}); }

void Window::invalidate(const Rect& r) { invalidate(std::span<const Rect>(&r, 1)); }

void Window::invalidate(std::span<const Rect> pieces) {
    addDamage(composeDamage_, pieces);
    addDamage(shownDamage_, pieces);
    ++contentVersion_;
    Desktop::get().changed(*this);
}

const std::vector<Rect>& Window::takeDamage() {
    // The two lists trade places, so neither gives up its storage.
    taken_.swap(shownDamage_);
    shownDamage_.clear();
    return taken_;
}

// Brings the composed picture up to date first, so the colour tested includes controls and recent
// drawing. A point inside the window but outside the picture counts as a hit only without a colour
// key.
bool Window::hitsPixel(int sx, int sy) const {
    const int x = sx - pxLeft_, y = sy - pxTop_;
    if (x < 0 || y < 0 || x >= pxWidth_ || y >= pxHeight_) return false;
    const Picture& img = composed();
    if (!img.contains(x, y)) return !colorKey();
    auto key = colorKey();
    return !key || img.at(x, y) != *key;
}

Control* Window::controlAt(float px, float py) const {
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
        Control* c = *it;
        // A hidden or disabled control, or one that takes no mouse, is passed over, so a control
        // beneath it can be found.
        if (c->visible() && c->enabled() && c->takesMouse() && c->containsPixel(px, py)) return c;
    }
    return nullptr;
}

}  // namespace platform
