#include "platform/Desktop.h"

#include <poll.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "platform/Clock.h"

namespace platform {
namespace {

int toPixels(float twips) { return static_cast<int>(std::nearbyint(twips / kTwipsPerPixel)); }

}  // namespace

std::int32_t Desktop::newHandle() {
    static std::int32_t next = 0x10010;
    next += 4;
    return next;
}

namespace {
std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}
}  // namespace

std::string FileDialogRequest::shownFolder() const {
    if (!initialDir.empty()) return initialDir;
    const std::string file = trimmed(initialFile);
    const auto slash = file.rfind('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash == 0 ? 1 : slash);
}

std::string FileDialogRequest::shownName() const {
    const std::string file = trimmed(initialFile);
    return file.substr(file.rfind('/') == std::string::npos ? 0 : file.rfind('/') + 1);
}

// ---------------------------------------------------------------- controls

Control::Control(Window& parent, int index) : parent_(parent), index_(index) {
    parent_.controls_.push_back(this);
}

Control::~Control() {
    auto& list = parent_.controls_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

float Control::left() const { return leftTw_ / parent_.twipsPerUnit(); }
float Control::top() const { return topTw_ / parent_.twipsPerUnit(); }
float Control::width() const { return widthTw_ / parent_.twipsPerUnit(); }
float Control::height() const { return heightTw_ / parent_.twipsPerUnit(); }

void Control::move(float left, float top) { move(left, top, width(), height()); }

void Control::move(float left, float top, float width, float height) {
    const float k = parent_.twipsPerUnit();
    placeTwips(left * k, top * k, width * k, height * k);
}

void Control::placeTwips(float left, float top, float width, float height) {
    leftTw_ = left;
    topTw_ = top;
    widthTw_ = width;
    heightTw_ = height;
    invalidate();
}

void Control::setVisible(bool v) {
    visible_ = v;
    invalidate();
}

bool Control::containsPixel(float px, float py) const {
    const float l = leftTw_ / kTwipsPerPixel, t = topTw_ / kTwipsPerPixel;
    return px >= l && py >= t && px < l + widthTw_ / kTwipsPerPixel && py < t + heightTw_ / kTwipsPerPixel;
}

void Control::invalidate() const { parent_.invalidate(); }

struct PixelRect {
    int x, y, w, h;
};

static PixelRect pixelRect(const Control& c) {
    return {toPixels(c.leftTwips()), toPixels(c.topTwips()), toPixels(c.widthTwips()),
            toPixels(c.heightTwips())};
}

static void outlineRect(Picture& target, const PixelRect& r, Color c) {
    target.fillRect(r.x, r.y, r.w, 1, c);
    target.fillRect(r.x, r.y + r.h - 1, r.w, 1, c);
    target.fillRect(r.x, r.y, 1, r.h, c);
    target.fillRect(r.x + r.w - 1, r.y, 1, r.h, c);
}

void Label::setCaption(std::string caption) {
    caption_ = std::move(caption);
    fitToText();
    invalidate();
}

void Label::setForeColor(Color c) {
    foreColor_ = c;
    invalidate();
}

void Label::fitToText() {
    if (!autoSize) return;
    TextSize size = Desktop::get().backend().measureText(caption_, font);
    placeTwips(leftTwips(), topTwips(), static_cast<float>(size.width * kTwipsPerPixel),
               static_cast<float>(size.height * kTwipsPerPixel));
}

void Label::paint(Picture& target, Desktop& desktop) const {
    PixelRect r = pixelRect(*this);
    if (!transparent) target.fillRect(r.x, r.y, r.w, r.h, backColor);
    if (border) outlineRect(target, r, 1);
    desktop.backend().drawText(target, r.x, r.y, r.w, r.h, caption_, font, foreColor_, alignment);
}

void Image::setPicture(PictureRef picture) {
    picture_ = std::move(picture);
    if (!stretch && picture_)
        placeTwips(leftTwips(), topTwips(), static_cast<float>(picture_->width() * kTwipsPerPixel),
                   static_cast<float>(picture_->height() * kTwipsPerPixel));
    invalidate();
}

void Image::paint(Picture& target, Desktop&) const {
    if (!picture_) return;
    PixelRect r = pixelRect(*this);
    if (stretch)
        target.blitStretched(*picture_, r.x, r.y, r.w, r.h);
    else
        target.blit(*picture_, r.x, r.y);
}

void Shape::setFillColor(Color c) {
    fillColor_ = c;
    invalidate();
}

void Shape::paint(Picture& target, Desktop&) const {
    PixelRect r = pixelRect(*this);
    const bool filled = fillStyle == FillStyle::Solid;
    switch (kind) {
    case Kind::Circle: {
        float d = static_cast<float>(std::min(r.w, r.h));
        float radius = d / 2 - 0.5f;
        drawCircle(target, r.x + (r.w - 1) / 2.0f, r.y + (r.h - 1) / 2.0f, radius, borderColor,
                   filled ? std::optional<Color>(fillColor_) : std::nullopt);
        break;
    }
    case Kind::RoundedRectangle: {
        const int corner = std::max(2, std::min(r.w, r.h) / 4);
        for (int y = 0; y < r.h; ++y)
            for (int x = 0; x < r.w; ++x) {
                // Distance outside the rounded corner's arc, if in a corner square.
                int cx = x < corner ? corner - x : (x >= r.w - corner ? x - (r.w - 1 - corner) : 0);
                int cy = y < corner ? corner - y : (y >= r.h - corner ? y - (r.h - 1 - corner) : 0);
                double d = std::sqrt(static_cast<double>(cx * cx + cy * cy));
                if (cx && cy && d > corner + 0.5) continue;
                bool edge = x == 0 || y == 0 || x == r.w - 1 || y == r.h - 1 || (cx && cy && d > corner - 0.5);
                if (edge)
                    target.plot(r.x + x, r.y + y, borderColor);
                else if (filled)
                    target.plot(r.x + x, r.y + y, fillColor_);
            }
        break;
    }
    case Kind::Rectangle:
        if (filled) target.fillRect(r.x, r.y, r.w, r.h, fillColor_);
        outlineRect(target, r, borderColor);
        break;
    }
}

float Line::x1() const { return x1Tw_ / parent().twipsPerUnit(); }
float Line::y1() const { return y1Tw_ / parent().twipsPerUnit(); }
float Line::x2() const { return x2Tw_ / parent().twipsPerUnit(); }
float Line::y2() const { return y2Tw_ / parent().twipsPerUnit(); }

void Line::setEnds(float x1, float y1, float x2, float y2) {
    const float k = parent().twipsPerUnit();
    setEndsTwips(x1 * k, y1 * k, x2 * k, y2 * k);
}

void Line::setEndsTwips(float x1, float y1, float x2, float y2) {
    x1Tw_ = x1;
    y1Tw_ = y1;
    x2Tw_ = x2;
    y2Tw_ = y2;
    invalidate();
}

void Line::paint(Picture& target, Desktop&) const {
    const float k = kTwipsPerPixel;
    drawLine(target, x1Tw_ / k, y1Tw_ / k, x2Tw_ / k, y2Tw_ / k, borderColor);
}

void TextBox::setText(std::string text) {
    text_ = std::move(text);
    invalidate();
    if (onChange) onChange();
}

void TextBox::paint(Picture& target, Desktop& desktop) const {
    PixelRect r = pixelRect(*this);
    target.fillRect(r.x, r.y, r.w, r.h, 16777215);
    outlineRect(target, r, 1);
    desktop.backend().drawText(target, r.x + 2, r.y, r.w - 4, r.h, text_, Font{}, 1, Alignment::Left);
}

PictureBox::PictureBox(Window& parent, int index) : Control(parent, index), surface_(0, 0, 16777215) {
    setVisible(false);
}

void PictureBox::placeTwips(float left, float top, float width, float height) {
    Control::placeTwips(left, top, width, height);
    surface_.resize(toPixels(width), toPixels(height));
}

void PictureBox::paint(Picture& target, Desktop&) const {
    PixelRect r = pixelRect(*this);
    target.blit(surface_.image(), r.x, r.y);
}

// ---------------------------------------------------------------- timers

Timer::Timer(Window& owner) : owner_(owner) { Desktop::get().addTimer(this); }
Timer::~Timer() { Desktop::get().removeTimer(this); }

void Timer::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (enabled_) {
        const double now = clock().nowMs();
        lastDue_ = firstTickAtOnce ? now - interval_ : now;
        nextDue_ = lastDue_ + interval_;
    }
    Desktop::get().timerChanged();
}

bool Timer::setInterval(int ms) {
    if (ms < kMinInterval || ms > kMaxInterval) return false;
    if (ms == interval_) return true;
    interval_ = ms;
    if (enabled_) {
        nextDue_ = std::max(lastDue_ + ms, clock().nowMs());
        Desktop::get().timerChanged();
    }
    return true;
}

// ---------------------------------------------------------------- windows

Window::Window() : handle_(Desktop::newHandle()) {
    surface_.setChangeHook([this] { invalidate(); });
    Desktop::get().addWindow(*this);
}

Window::~Window() { Desktop::get().removeWindow(*this); }

void Window::move(float left) { move(left, top()); }

void Window::move(float left, float top) {
    pxLeft_ = toPixels(left);
    pxTop_ = toPixels(top);
    Desktop::get().changed(*this);
}

void Window::setSizeTwips(float width, float height) {
    const int w = toPixels(width), h = toPixels(height);
    const bool resized = w != pxWidth_ || h != pxHeight_;
    pxWidth_ = w;
    pxHeight_ = h;
    surface_.resize(w, h);
    invalidate();
    if (resized && visible_ && onResize) onResize();
}

void Window::setLayeredAttributes(Color key, int alpha, int flags) {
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
    loaded_ = true;
    placeAtStart();
    if (onLoad) onLoad();
}

void Window::show(Window* owner) {
    if (owner) owner_ = owner;
    load();
    Desktop& d = Desktop::get();
    d.raise(*this);
    if (!visible_) {
        visible_ = true;
        d.changed(*this);
        if (onResize) onResize();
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

const Picture& Window::composed() const {
    if (composedDirty_) {
        composed_ = surface_.image();
        Desktop& d = Desktop::get();
        for (const Control* c : controls_)
            if (c->visible()) c->paint(composed_, d);
        composedDirty_ = false;
    }
    return composed_;
}

void Window::invalidate() {
    composedDirty_ = true;
    ++contentVersion_;
    Desktop::get().changed(*this);
}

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
        if (c->visible() && c->enabled() && c->takesMouse() && c->containsPixel(px, py)) return c;
    }
    return nullptr;
}

// ---------------------------------------------------------------- backend defaults

TextSize Backend::measureText(const std::string& text, const Font& font) {
    const int h = static_cast<int>(std::ceil(font.size * 96 / 72)) + 3;
    return {static_cast<int>(text.size()) * h / 2 + 2, h};
}

void Backend::drawText(Picture&, int, int, int, int, const std::string&, const Font&, Color, Alignment) {}

// ---------------------------------------------------------------- desktop

Desktop& Desktop::get() {
    static Desktop desktop;
    return desktop;
}

void Desktop::setBackend(Backend* backend) { backend_ = backend; }

Backend& Desktop::backend() const {
    if (!backend_) throw std::logic_error("no desktop backend installed");
    return *backend_;
}

void Desktop::addWindow(Window& w) { windows_.push_back(&w); }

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

void Desktop::raise(Window& w) {
    zOrder_.erase(std::remove(zOrder_.begin(), zOrder_.end(), &w), zOrder_.end());
    zOrder_.push_back(&w);
    // Owned windows stay above their owner, in their own order.
    std::vector<Window*> owned;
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

Desktop::Target Desktop::targetAt(int sx, int sy) const {
    Target t;
    t.window = windowAt(sx, sy);
    if (t.window)
        t.control = t.window->controlAt(static_cast<float>(sx - t.window->pxLeft_),
                                        static_cast<float>(sy - t.window->pxTop_));
    return t;
}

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
    Target t = capture_ ? *capture_ : targetAt(sx, sy);
    if (!t.window || blocked(t)) return;
    const double now = clock().nowMs();
    EventTimeScope scope(now);
    const bool isDouble = t == lastPressTarget_ && button == lastPressButton_ &&
                          now - lastPressMs_ <= doubleClickMs && std::abs(sx - lastPressX_) <= doubleClickPx &&
                          std::abs(sy - lastPressY_) <= doubleClickPx;
    if (isDouble) {
        lastPressMs_ = -1e9;
    } else {
        lastPressTarget_ = t;
        lastPressButton_ = button;
        lastPressX_ = sx;
        lastPressY_ = sy;
        lastPressMs_ = now;
    }
    capture_ = t;
    captureButton_ |= button;
    pressWasDouble_ = isDouble;
    if (isDouble) {
        auto& handler = t.control ? t.control->onDblClick : t.window->onDblClick;
        if (handler) handler();
    } else {
        auto& handler = t.control ? t.control->onMouseDown : t.window->onMouseDown;
        if (handler) handler(argsFor(t, sx, sy, button, shift));
    }
}

void Desktop::mouseUp(int sx, int sy, int button, int shift) {
    if (ended_ || !capture_) return;
    Target t = *capture_;
    captureButton_ &= ~button;
    if (captureButton_ == 0) capture_.reset();
    if (!alive(t) || blocked(t)) return;
    EventTimeScope scope(clock().nowMs());
    auto& up = t.control ? t.control->onMouseUp : t.window->onMouseUp;
    if (up) up(argsFor(t, sx, sy, button, shift));
    if (!pressWasDouble_ && alive(t) && targetAt(sx, sy) == t) {
        auto& click = t.control ? t.control->onClick : t.window->onClick;
        if (click) click();
    }
}

void Desktop::mouseMove(int sx, int sy, int buttons, int shift) {
    if (ended_) return;
    pointerX_ = sx;
    pointerY_ = sy;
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

void Desktop::post(std::function<void()> message) {
    if (ended_) return;
    posted_.push_back(std::move(message));
    if (backend_) backend_->wake();
}

void Desktop::runPosted() {
    while (!ended_ && !posted_.empty()) {
        auto message = std::move(posted_.front());
        posted_.pop_front();
        EventTimeScope scope(clock().nowMs());
        message();
    }
}

void Desktop::doEvents() {
    if (ended_) return;
    if (backend_) backend_->pump();
    runPosted();
    runDueTimers();
    runReadableFds(0);
}

void Desktop::timerChanged() {
    if (backend_) backend_->wake();
}

std::optional<double> Desktop::nextTimerDue() const {
    std::optional<double> next;
    for (const Timer* t : timers_)
        if (t->enabled_ && t->interval_ > 0 && (!next || t->nextDue_ < *next)) next = t->nextDue_;
    return next;
}

void Desktop::runDueTimers() {
    while (!ended_) {
        const double now = clock().nowMs();
        Timer* due = nullptr;
        for (Timer* t : timers_)
            if (t->enabled_ && t->interval_ > 0 && t->nextDue_ <= now && (!due || t->nextDue_ < due->nextDue_))
                due = t;
        if (!due) return;
        const double dueAt = due->nextDue_;
        due->lastDue_ = dueAt;
        // Ticks missed while the thread was busy are dropped; the grid's phase stays.
        due->nextDue_ = dueAt + due->interval_;
        while (due->nextDue_ <= now) due->nextDue_ += due->interval_;
        // The next tick is armed before this one runs, so a modal loop opened inside
        // a handler still gets its ticks.
        timerChanged();
        EventTimeScope scope(dueAt);
        if (due->onTimer) due->onTimer();
    }
}

void Desktop::watchFd(int fd, std::function<void()> onReadable) {
    fdWatches_[fd] = std::move(onReadable);
    if (backend_) backend_->fdWatchChanged(fd, true);
}

void Desktop::unwatchFd(int fd) {
    if (fdWatches_.erase(fd) && backend_) backend_->fdWatchChanged(fd, false);
}

std::vector<int> Desktop::watchedFds() const {
    std::vector<int> fds;
    for (const auto& [fd, cb] : fdWatches_) fds.push_back(fd);
    return fds;
}

void Desktop::fdReadable(int fd) {
    if (ended_) return;
    auto it = fdWatches_.find(fd);
    if (it == fdWatches_.end()) return;
    auto callback = it->second;  // the callback may unwatch its own fd
    EventTimeScope scope(clock().nowMs());
    callback();
}

void Desktop::runReadableFds(int timeoutMs) {
    if (fdWatches_.empty() || ended_) return;
    std::vector<pollfd> fds;
    for (const auto& [fd, cb] : fdWatches_) fds.push_back({fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), timeoutMs) <= 0) return;
    for (const pollfd& p : fds)
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) fdReadable(p.fd);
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
    if (chosen && chosen->onClick && !ended_) chosen->onClick();
}

FileDialogAnswer Desktop::fileDialog(const FileDialogRequest& request) {
    if (ended_) return {};
    Window* owner = windowByHandle(request.owner);
    if (owner) ++modalOwners_[owner];
    struct Unblock {
        Desktop& d;
        Window* owner;
        ~Unblock() {
            auto it = owner ? d.modalOwners_.find(owner) : d.modalOwners_.end();
            if (it != d.modalOwners_.end() && --it->second == 0) d.modalOwners_.erase(it);
        }
    } unblock{*this, owner};
    return backend().fileDialog(request);
}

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

void Desktop::activating(std::int32_t handle) {
    if (ended_ || activationHooks_.empty()) return;
    // A copy: the hook usually removes itself.
    ActivationHook hook = activationHooks_.back().second;
    if (hook) hook(handle);
}

void Desktop::end(int code) {
    if (ended_) return;
    ended_ = true;
    exitCode_ = code;
    posted_.clear();
    for (Timer* t : timers_) t->enabled_ = false;
    capture_.reset();
    if (backend_) backend_->ended(code);
}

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
