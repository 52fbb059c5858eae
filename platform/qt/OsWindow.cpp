// The OS windows: placing, stacking, composing and shaping them, and their input.
#include "platform/qt/QtImpl.h"

#include <algorithm>
#include <cmath>

namespace platform {

int buttonOf(Qt::MouseButton b) {
    switch (b) {
    case Qt::LeftButton: return kLeftButton;
    case Qt::RightButton: return kRightButton;
    case Qt::MiddleButton: return kMiddleButton;
    default: return 0;
    }
}

int buttonsOf(Qt::MouseButtons bs) {
    return (bs & Qt::LeftButton ? kLeftButton : 0) | (bs & Qt::RightButton ? kRightButton : 0) |
           (bs & Qt::MiddleButton ? kMiddleButton : 0);
}

int shiftOf(Qt::KeyboardModifiers m) {
    return (m & Qt::ShiftModifier ? kShiftKey : 0) | (m & Qt::ControlModifier ? kCtrlKey : 0) |
           (m & Qt::AltModifier ? kAltKey : 0);
}

QPoint screenPoint(const QMouseEvent* e) {
    const QPointF p = e->globalPosition();
    return {static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y()))};
}

namespace {

bool sameRect(const Window& a, const Window& b) {
    return a.pixelLeft() == b.pixelLeft() && a.pixelTop() == b.pixelTop() && a.pixelWidth() == b.pixelWidth() &&
           a.pixelHeight() == b.pixelHeight();
}

}  // namespace

void QtBackend::Impl::retire(OsWindow* ow) {
    ow->hide();
    stacked.erase(std::remove(stacked.begin(), stacked.end(), ow), stacked.end());
    ow->deleteLater();  // it may be inside its own input handler
    retired.erase(std::remove(retired.begin(), retired.end(), nullptr), retired.end());
    retired.emplace_back(ow);
}

void QtBackend::Impl::flush() {
    flushScheduled = false;
    Desktop& d = Desktop::get();
    if (d.ended()) return;
    const auto& z = d.zOrder();
    auto shown = [&](Window* w) {
        return std::find(z.begin(), z.end(), w) != z.end() && w->visible() && w->pixelWidth() > 0 &&
               w->pixelHeight() > 0;
    };
    // An overlay lies exactly over its shown owner and goes into the owner's OS window.
    auto hostOf = [&](Window* w) {
        for (std::size_t hops = 0; hops < z.size(); ++hops) {
            Window* o = w->owner();
            if (!o || !shown(o) || !sameRect(*o, *w)) break;
            w = o;
        }
        return w;
    };
    std::map<Window*, std::vector<Window*>> layers;
    for (Window* w : z)
        if (shown(w)) layers[hostOf(w)].push_back(w);
    std::vector<Window*> hosts;
    for (Window* w : z) {
        auto it = layers.find(w);
        if (it == layers.end()) continue;
        hosts.push_back(w);
        // The host is the bottom layer, whatever the z-order says.
        std::stable_partition(it->second.begin(), it->second.end(), [w](Window* l) { return l == w; });
    }

    for (auto it = widgets.begin(); it != widgets.end();) {
        if (layers.count(it->first)) {
            ++it;
        } else {
            retire(it->second);
            it = widgets.erase(it);
        }
    }

    bool restack = false;
    std::vector<OsWindow*> order;
    for (Window* h : hosts) {
        OsWindow*& ow = widgets[h];
        const bool fresh = !ow;
        if (fresh) ow = new OsWindow(cursors);
        const QRect rect(h->pixelLeft(), h->pixelTop(), h->pixelWidth(), h->pixelHeight());
        if (ow->placed != rect) {
            ow->setGeometry(rect);
            ow->placed = rect;
        }
        if (fresh || ow->title != h->caption) {
            ow->title = h->caption;
            ow->setWindowTitle(toQString(h->caption));
        }
        if (ow->opacity != h->opacity()) {
            ow->opacity = h->opacity();
            ow->setWindowOpacity(ow->opacity / 255.0);
        }
        if (fresh && h->owner()) {
            auto owner = widgets.find(h->owner());
            if (owner != widgets.end() && owner->second->windowHandle()) {
                ow->winId();
                ow->windowHandle()->setTransientParent(owner->second->windowHandle());
            }
        }
        std::vector<std::pair<const Window*, std::uint64_t>> content;
        for (Window* w : layers[h]) content.emplace_back(w, w->contentVersion());
        if (fresh || content != ow->content) {
            const QRegion dirty = compose(*ow, *h, layers[h]);
            ow->content = std::move(content);
            // A shown window paints at once: a posted update would cost another pass of the loop.
            if (!dirty.isEmpty()) {
                if (ow->isVisible())
                    ow->repaint(dirty);
                else
                    ow->update(dirty);
            }
        }
        if (!ow->blank && !ow->isVisible()) {
            ow->show();
            restack = true;
        } else if (ow->blank && ow->isVisible()) {
            ow->hide();
        }
        if (!ow->blank) order.push_back(ow);
    }
    if (restack || order != stacked) {
        for (OsWindow* ow : order) ow->raise();
        stacked = order;
    }
}

// The host's pixels, then each overlay above them in z-order, composed again
// only where some layer was damaged; the shape is set again only when the shown
// pixels changed. Returns what to repaint.
QRegion QtBackend::Impl::compose(OsWindow& ow, Window& host, const std::vector<Window*>& windows) {
    const int width = host.pixelWidth(), height = host.pixelHeight();
    std::vector<OsWindow::LayerKind> kinds;
    std::vector<CompositionLayer> layers;
    std::vector<Rect> damage;
    for (Window* w : windows) {
        const Picture& pic = w->composed();
        OsWindow::LayerKind k;
        k.window = w;
        k.key = w->colorKey();
        k.alpha = w == &host ? 255 : w->opacity();
        k.width = pic.width();
        k.height = pic.height();
        // Past the picture's edge a keyed window shows nothing, as in hit tests.
        k.outside = k.key ? *k.key : w->surface().backColor();
        kinds.push_back(k);
        layers.push_back({&pic, k.key, k.alpha, k.outside});
        for (const Rect& r : w->takeDamage()) damage.push_back(r);
    }
    Composition& c = ow.composition;
    const bool full = c.width() != width || c.height() != height || kinds != ow.kinds;
    if (full) {
        c.resize(width, height);
        ow.image = QImage(reinterpret_cast<const uchar*>(c.pixels().data()), width, height, width * 4,
                          QImage::Format_RGB32);
        ow.kinds = std::move(kinds);
        damage.assign(1, c.bounds());
    }
    // The damage of every layer as rectangles that do not overlap, so no pixel is
    // composed twice; banded as a region holds them, so it takes them without a union.
    const std::vector<Rect> bands = bandedUnion(damage, c.bounds());
    bool shapeChanged = full;
    std::vector<QRect> rects;
    rects.reserve(bands.size());
    for (const Rect& r : bands) {
        shapeChanged = c.compose(layers, r) || shapeChanged;
        rects.emplace_back(r.x, r.y, r.w, r.h);
    }
    if (shapeChanged) applyShape(ow);
    QRegion dirty;
    dirty.setRects(rects.data(), static_cast<int>(rects.size()));
    return dirty;
}

void QtBackend::Impl::applyShape(OsWindow& ow) {
    const Composition& c = ow.composition;
    ow.blank = c.shownCount() == 0;
    if (ow.blank) return;
    if (c.shownCount() == static_cast<std::size_t>(c.width()) * c.height()) {
        if (ow.shaped) {
            ow.clearMask();
            ow.shaped = false;
        }
        return;
    }
    std::vector<QRect> rects;
    for (const Rect& r : c.shape()) rects.emplace_back(r.x, r.y, r.w, r.h);
    QRegion region;
    region.setRects(rects.data(), static_cast<int>(rects.size()));
    if (!ow.shaped || region != ow.shape) {
        ow.setMask(region);
        ow.shape = std::move(region);
        ow.shaped = true;
    }
}

}  // namespace platform
