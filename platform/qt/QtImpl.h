#pragma once
// Inside the Qt backend: the OS windows that show the desktop's windows, the state
// the backend's parts share, and the conversions between our values and Qt's.
#include <QApplication>
#include <QBackingStore>
#include <QCloseEvent>
#include <QCursor>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "platform/Composition.h"
#include "platform/Desktop.h"
#include "platform/qt/QtBackend.h"

struct xcb_connection_t;

namespace platform {

// Colour values keep red in the low byte; QRgb keeps blue there.
inline QRgb toQRgb(Color c) { return toRgb32(c); }
inline Color fromQRgb(QRgb q) { return rgb(qRed(q), qGreen(q), qBlue(q)); }
// Our texts are UTF-8; bytes that are not are taken as Latin-1, as files from older
// systems hold them.
QString toQString(const std::string& s);

class CursorCache {
public:
    const QCursor& get(const CursorRef& ref) {
        auto it = cache_.find(ref.get());
        if (it == cache_.end()) it = cache_.emplace(ref.get(), Entry{ref, make(*ref)}).first;
        return it->second.cursor;
    }

private:
    static QCursor make(const Cursor& c) {
        if (!c.image || c.image->empty()) return QCursor(Qt::ArrowCursor);
        const Picture& p = *c.image;
        QImage img(p.width(), p.height(), QImage::Format_ARGB32);
        for (int y = 0; y < p.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < p.width(); ++x) {
                const Color v = p.at(x, y);
                line[x] = v == kTransparent ? 0u : toQRgb(v);
            }
        }
        return QCursor(QPixmap::fromImage(img), c.hotX, c.hotY);
    }
    // The reference keeps the key's cursor alive, so a freed address is never reused here.
    struct Entry {
        CursorRef ref;
        QCursor cursor;
    };
    std::map<const Cursor*, Entry> cache_;
};

// Our fonts as Qt's, each built once with its metrics, and the buffer each text is
// drawn in. Qt keeps the loaded faces per thread: this belongs to the GUI thread.
class TextCache {
public:
    struct Face {
        Font font;
        QFont qfont;
        QFontMetrics metrics;
    };
    const Face& face(const Font& font);
    // Room for a w x h picture of 32-bit pixels.
    uchar* scratch(int w, int h);

private:
    std::deque<Face> faces_;  // handed-out faces stay where they are
    std::vector<QRgb> scratch_;
};

// Buttons, held buttons, modifier keys and the screen point of a Qt mouse event.
int buttonOf(Qt::MouseButton b);
int buttonsOf(Qt::MouseButtons bs);
int shiftOf(Qt::KeyboardModifiers m);
QPoint screenPoint(const QMouseEvent* e);

// The OS window of one shown top-level window and the overlays composed into it.
// It only paints what it was given and forwards input at screen points: the
// desktop's routing decides who gets it.
class OsWindow final : public QWidget {
public:
    explicit OsWindow(CursorCache& cursors) : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint), cursors_(cursors) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setMouseTracking(true);
    }
    ~OsWindow() override;

    // Puts the image's rectangles straight into the shown OS window, one X request
    // each (the caller flushes the connection): a tick's few hundred pixels then cost
    // no paint event, backing store or server-side copy. False where there is no X
    // server or it does not take our pixels as they are; Qt paints them then.
    bool putImage(xcb_connection_t* c, const std::vector<Rect>& rects);

    // The pixels shown, composed from the host and its overlays; image shows them
    // without a copy.
    Composition composition;
    QImage image;
    // The windows and their content versions the image was composed from.
    std::vector<std::pair<const Window*, std::uint64_t>> content;
    // What kind of layer each window was: any change composes the whole picture.
    struct LayerKind {
        const Window* window = nullptr;
        std::optional<Color> key;
        int alpha = 255;
        int width = 0, height = 0;
        Color outside = 0;
        bool operator==(const LayerKind&) const = default;
    };
    std::vector<LayerKind> kinds;
    // The last composition's damage, kept for its storage.
    std::vector<Rect> damage;
    QRegion shape;
    bool shaped = false;
    bool blank = false;  // no pixel is shown at all
    QRect placed;
    std::string title;
    int opacity = 255;

protected:
    void paintEvent(QPaintEvent* e) override {
        // Painting the screen's own store of our pixel format: copy the damaged rows
        // straight in, with no painter, clip or conversion for a tick's few pixels.
        QPoint offset;
        const QPaintDevice* device = redirected(&offset);
        QBackingStore* store = backingStore();
        if (device && store && device == store->paintDevice() && offset.isNull() &&
            device->devType() == QInternal::Image && image.format() == QImage::Format_RGB32) {
            const auto* target = static_cast<const QImage*>(device);
            const QImage::Format f = target->format();
            if ((f == QImage::Format_RGB32 || f == QImage::Format_ARGB32_Premultiplied) &&
                target->devicePixelRatio() == 1 && target->rect().contains(image.rect())) {
                // Writing through the const bits keeps the store's buffer from detaching.
                auto* to = const_cast<uchar*>(target->constBits());
                const qsizetype stride = target->bytesPerLine();
                for (QRect r : e->region()) {
                    r &= image.rect();
                    for (int y = r.top(); y <= r.bottom(); ++y)
                        std::memcpy(to + y * stride + r.x() * 4, image.constScanLine(y) + r.x() * 4,
                                    static_cast<std::size_t>(r.width()) * 4);
                }
                return;
            }
        }
        QPainter p(this);
        p.drawImage(e->rect().topLeft(), image, e->rect());
    }
    // The desktop tells a double-click from two presses itself.
    void mousePressEvent(QMouseEvent* e) override { press(e); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { press(e); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        const int button = buttonOf(e->button());
        if (!button) return;
        const QPoint s = screenPoint(e);
        Desktop& d = Desktop::get();
        d.mouseUp(s.x(), s.y(), button, shiftOf(e->modifiers()));
        d.runPosted();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        const QPoint s = screenPoint(e);
        Desktop& d = Desktop::get();
        d.mouseMove(s.x(), s.y(), buttonsOf(e->buttons()), shiftOf(e->modifiers()));
        d.runPosted();
        showCursor(d.cursorAt(s.x(), s.y()));
    }
    // Only the program closes its windows.
    void closeEvent(QCloseEvent* e) override { e->ignore(); }

private:
    void press(QMouseEvent* e) {
        const int button = buttonOf(e->button());
        if (!button) return;
        const QPoint s = screenPoint(e);
        Desktop& d = Desktop::get();
        d.mouseDown(s.x(), s.y(), button, shiftOf(e->modifiers()));
        d.runPosted();
    }
    void showCursor(const CursorRef& c) {
        if (c.get() == shownCursor_) return;
        shownCursor_ = c.get();
        if (c)
            setCursor(cursors_.get(c));
        else
            unsetCursor();
    }

    CursorCache& cursors_;
    const Cursor* shownCursor_ = nullptr;
    // The X graphics context of putImage, made once we know the server takes our pixels.
    enum class Direct { Unknown, Yes, No } direct_ = Direct::Unknown;
    xcb_connection_t* x11_ = nullptr;
    std::uint32_t gc_ = 0;
    std::uint8_t depth_ = 0;
    std::uint32_t requestWords_ = 0;  // the longest request the server takes, in 4-byte words
    std::vector<std::uint32_t> rows_;  // one request's rows, end to end
};

struct QtBackend::Impl {
    // Picks the platform and creates the application.
    Impl(int& argc, char** argv);

    ~Impl() {
        for (auto& [w, ow] : widgets) delete ow;
        for (auto& ow : retired) delete ow.data();
        for (auto& [fd, n] : notifiers) delete n;
    }

    // The loop flushes before it next waits (aboutToBlock), so a change costs no
    // posted event and a tick's drawing goes out in the wake that made it.
    void scheduleFlush() { flushScheduled = true; }

    void schedulePosted() {
        if (postScheduled || !Desktop::get().hasPosted()) return;
        postScheduled = true;
        QMetaObject::invokeMethod(
            &context,
            [this] {
                postScheduled = false;
                Desktop::get().runPosted();
            },
            Qt::QueuedConnection);
    }

    // One precise single shot at the next due time, so ticks keep to their grid.
    void armTimer() {
        Desktop& d = Desktop::get();
        const std::optional<double> due = d.ended() ? std::nullopt : d.nextTimerDue();
        if (!due) {
            timer.stop();
            armedDue.reset();
            return;
        }
        if (timer.isActive() && armedDue == due) return;
        const double wait = *due - clock().nowMs();
        armedDue = due;
        timer.start(wait <= 0 ? 0 : static_cast<int>(std::ceil(wait)));
    }

    void retire(OsWindow* ow);
    // Makes owned a transient of owner, as the window manager sees it.
    void keepAbove(OsWindow& owned, OsWindow& owner);

    // Shows every shown top-level window and the overlays over it in its OS window.
    void flush();

    // The host's pixels, then each overlay above them in z-order, composed again
    // only where some layer was damaged; the shape is set again only when the shown
    // pixels changed. Returns what to repaint, as rectangles that may overlap.
    const std::vector<Rect>& compose(OsWindow& ow, Window& host, const std::vector<Window*>& windows);

    static void applyShape(OsWindow& ow);

    // Whether w covers exactly the pixels of its owner, so that it is composed into
    // the owner's OS window while the owner shows.
    static bool liesOver(const Window& w, const Window& owner);

    // Qt's connection to the X server, or nullptr on a platform without one.
    xcb_connection_t* x11();

    std::unique_ptr<QApplication> app;
    QObject context;
    QTimer timer;
    std::optional<double> armedDue;
    bool postScheduled = false;
    bool flushScheduled = false;
    CursorCache cursors;
    std::map<Window*, OsWindow*> widgets;
    std::vector<OsWindow*> stacked;  // shown OS windows, bottom to top, as last raised
    std::vector<QPointer<OsWindow>> retired;
    std::map<int, QSocketNotifier*> notifiers;
    std::map<std::int32_t, QPointer<QWidget>> dialogs;
    std::optional<xcb_connection_t*> x11_;
    // flush's own: each host's layers bottom first, the hosts, the layers' content versions.
    std::map<Window*, std::vector<Window*>> hostLayers;
    std::vector<Window*> hosts;
    std::vector<std::pair<const Window*, std::uint64_t>> content;
    // compose's own: the kind and the picture of each layer.
    std::vector<OsWindow::LayerKind> layerKinds;
    std::vector<CompositionLayer> compositionLayers;
    std::uint64_t shownPixels = 0;
    TextCache text;
};

}  // namespace platform
