// The OS windows: placing, stacking, composing and shaping them, and their input.
#include "platform/qt/QtImpl.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

namespace {

// Whether the server shows the window's pixels as our 0xFFRRGGBB words: 32 bits a
// pixel, least significant byte first, red, green and blue in the low three bytes.
bool takesOurPixels(xcb_connection_t* c, xcb_window_t window, std::uint8_t& depth) {
    auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    bool ok = attributes && geometry;
    if (ok) {
        depth = geometry->depth;
        const xcb_setup_t* setup = xcb_get_setup(c);
        ok = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST && (depth == 24 || depth == 32);
        bool format = false;
        for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
            if (f.data->depth == depth) format = f.data->bits_per_pixel == 32;
        bool visual = false;
        for (auto s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s))
            for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d))
                for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                    if (v.data->visual_id == attributes->visual)
                        visual = v.data->red_mask == 0xFF0000u && v.data->green_mask == 0xFF00u &&
                                 v.data->blue_mask == 0xFFu;
        ok = ok && format && visual;
    }
    std::free(attributes);
    std::free(geometry);
    return ok;
}

}  // namespace

OsWindow::~OsWindow() {
    if (gc_) xcb_free_gc(x11_, gc_);
}

bool OsWindow::putImage(xcb_connection_t* c, const std::vector<Rect>& rects) {
    if (direct_ == Direct::No) return false;
    const auto window = static_cast<xcb_window_t>(winId());
    if (direct_ == Direct::Unknown) {
        // Scaled, the window's device pixels are not the image's: Qt paints those.
        direct_ = c && devicePixelRatio() == 1 && takesOurPixels(c, window, depth_) ? Direct::Yes : Direct::No;
        if (direct_ == Direct::No) return false;
        x11_ = c;
        requestWords_ = xcb_get_maximum_request_length(c);
        gc_ = xcb_generate_id(c);
        const std::uint32_t noExposures = 0;
        xcb_create_gc(c, gc_, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    }
    // A request holds at most the server's maximum length, header included.
    const std::size_t most = static_cast<std::size_t>(requestWords_) * 4 - 32;
    const std::uint32_t* pixels = composition.pixels().data();
    const int width = composition.width();
    for (Rect r : rects) {
        r = r.intersected(composition.bounds());
        if (r.empty()) continue;
        const std::size_t rowBytes = static_cast<std::size_t>(r.w) * 4;
        const int rowsPer = static_cast<int>(std::max<std::size_t>(1, most / rowBytes));
        for (int y = r.y; y < r.bottom(); y += rowsPer) {
            const int rows = std::min(rowsPer, r.bottom() - y);
            rows_.resize(static_cast<std::size_t>(r.w) * rows);
            for (int k = 0; k < rows; ++k)
                std::memcpy(&rows_[static_cast<std::size_t>(k) * r.w],
                            pixels + static_cast<std::size_t>(y + k) * width + r.x, rowBytes);
            xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc_, static_cast<std::uint16_t>(r.w),
                          static_cast<std::uint16_t>(rows), static_cast<std::int16_t>(r.x),
                          static_cast<std::int16_t>(y), 0, depth_, static_cast<std::uint32_t>(rowBytes * rows),
                          reinterpret_cast<const std::uint8_t*>(rows_.data()));
        }
    }
    return true;
}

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

bool QtBackend::Impl::liesOver(const Window& w, const Window& owner) {
    return w.pixelLeft() == owner.pixelLeft() && w.pixelTop() == owner.pixelTop() &&
           w.pixelWidth() == owner.pixelWidth() && w.pixelHeight() == owner.pixelHeight();
}

xcb_connection_t* QtBackend::Impl::x11() {
    if (!x11_) {
        auto* x = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        x11_ = x ? x->connection() : nullptr;
    }
    return *x11_;
}

void QtBackend::Impl::keepAbove(OsWindow& owned, OsWindow& owner) {
    owned.winId();
    owner.winId();
    owned.windowHandle()->setTransientParent(owner.windowHandle());
    // Qt tells the window manager only as it maps a window: one already shown is told here.
    if (owned.isVisible())
        if (xcb_connection_t* c = x11()) {
            const auto parent = static_cast<xcb_window_t>(owner.winId());
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(owned.winId()),
                                XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &parent);
        }
}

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
            if (!o || !shown(o) || !liesOver(*w, *o)) break;
            w = o;
        }
        return w;
    };
    // Built again every flush in storage kept from the last, as a tick finds them all as they were.
    auto& layers = hostLayers;
    for (auto& [h, ws] : layers) ws.clear();
    for (Window* w : z)
        if (shown(w)) layers[hostOf(w)].push_back(w);
    std::erase_if(layers, [](const auto& entry) { return entry.second.empty(); });
    hosts.clear();
    for (Window* w : z) {
        auto it = layers.find(w);
        if (it == layers.end()) continue;
        hosts.push_back(w);
        // The host is the bottom layer, whatever the z-order says.
        auto& ws = it->second;
        const auto at = std::find(ws.begin(), ws.end(), w);
        std::rotate(ws.begin(), at, at + 1);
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
    bool put = false;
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
        if (fresh) {
            // Owned OS windows stay above their owner's, whichever was made first.
            auto owner = widgets.find(h->owner());
            if (owner != widgets.end()) keepAbove(*ow, *owner->second);
            for (auto& [w, owned] : widgets)
                if (w->owner() == h && owned != ow) keepAbove(*owned, *ow);
        }
        content.clear();
        for (Window* w : layers[h]) content.emplace_back(w, w->contentVersion());
        if (fresh || content != ow->content) {
            const std::vector<Rect>& dirty = compose(*ow, *h, layers[h]);
            // Composing may find sizes that waited for their first use, which changes
            // the versions: the ones composed are those after it.
            for (auto& [w, version] : content) version = w->contentVersion();
            ow->content.swap(content);
            // A shown window takes its pixels at once; a hidden one paints when exposed.
            for (const Rect& r : dirty) shownPixels += static_cast<std::uint64_t>(r.w) * r.h;
            if (!dirty.empty() && !(ow->isVisible() && ow->putImage(x11(), dirty) && (put = true))) {
                // Banded and apart, as a region holds them, so it takes them without a union.
                std::vector<QRect> rects;
                for (const Rect& r : bandedUnion(dirty, ow->composition.bounds())) rects.emplace_back(r.x, r.y, r.w, r.h);
                QRegion region;
                region.setRects(rects.data(), static_cast<int>(rects.size()));
                ow->update(region);
            }
        }
        if (!ow->blank && !ow->isVisible()) {
            ow->show();
            // Its pixels follow the map at once, not when the loop next handles its
            // exposure, after whatever the program does next.
            if (ow->putImage(x11(), {ow->composition.bounds()})) put = true;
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
    if (put) xcb_flush(x11());
}

// The host's pixels, then each overlay above them in z-order, composed again
// only where some layer was damaged; the shape is set again only when the shown
// pixels changed. Returns what to repaint.
const std::vector<Rect>& QtBackend::Impl::compose(OsWindow& ow, Window& host, const std::vector<Window*>& windows) {
    const int width = host.pixelWidth(), height = host.pixelHeight();
    std::vector<OsWindow::LayerKind>& kinds = layerKinds;
    std::vector<CompositionLayer>& layers = compositionLayers;
    kinds.clear();
    layers.clear();
    std::vector<Rect>& damage = ow.damage;
    damage.clear();
    std::size_t hostDamage = 0;  // the host's damage comes first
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
        if (w == &host) hostDamage = damage.size();
    }
    Composition& c = ow.composition;
    const bool full = c.width() != width || c.height() != height || kinds != ow.kinds;
    if (full) {
        c.resize(width, height);
        ow.image = QImage(reinterpret_cast<const uchar*>(c.pixels().data()), width, height, width * 4,
                          QImage::Format_RGB32);
        ow.kinds = kinds;
        damage.assign(1, c.bounds());
        hostDamage = 0;
    }
    // Where damaged rectangles overlap (the old and new sweep near the centre) a pixel
    // is composed twice: cheaper than cutting them apart every tick.
    bool shapeChanged = full;
    for (std::size_t i = 0; i < damage.size(); ++i) {
        // A tick moves the sweep on the host alone: the overlays' pixels are read back.
        const bool overlays = i >= hostDamage || std::any_of(damage.begin() + static_cast<std::ptrdiff_t>(hostDamage),
                                                             damage.end(), [&](const Rect& d) { return d.intersects(damage[i]); });
        shapeChanged = c.compose(layers, damage[i], overlays) || shapeChanged;
    }
    if (shapeChanged) applyShape(ow);
    return damage;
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
