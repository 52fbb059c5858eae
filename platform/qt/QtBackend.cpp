#include "platform/qt/QtBackend.h"

#include <QApplication>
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
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "platform/Composition.h"

namespace platform {
namespace {

// Colour values keep red in the low byte; QRgb keeps blue there.
QRgb toQRgb(Color c) {
    const auto v = static_cast<std::uint32_t>(c);
    return 0xFF000000u | ((v & 0xFFu) << 16) | (v & 0xFF00u) | ((v >> 16) & 0xFFu);
}
Color fromQRgb(QRgb q) { return rgb(qRed(q), qGreen(q), qBlue(q)); }

void choosePlatform() {
    // Wayland lets no client place its own windows, so everything but a test's
    // display-less platform runs on X11.
    const char* asked = std::getenv("QT_QPA_PLATFORM");
    const bool testPlatform =
        asked && (std::strncmp(asked, "offscreen", 9) == 0 || std::strncmp(asked, "minimal", 7) == 0);
    if (!testPlatform) setenv("QT_QPA_PLATFORM", "xcb", 1);
    // Windows are placed, painted and shaped in device pixels.
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 0);
}

// Our texts are UTF-8; bytes that are not are taken as Latin-1, as files from older
// systems hold them.
QString toQString(const std::string& s) {
    QString q = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    if (q.contains(QChar::ReplacementCharacter) && s.find("\xEF\xBF\xBD") == std::string::npos)
        q = QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
    return q;
}

QFont toQFont(const Font& font) {
    // The program's fonts are Windows faces; one free sans face metric-compatible with
    // the common Windows sans face, at the same pixel height (points at 96 dots per
    // inch), stands in for all of them. Its letters are set closer, as the faces the
    // layout was made for are narrower, so the longest instrument names fit the part
    // of their labels that the dials' knobs leave free.
    QFont q(QStringLiteral("Liberation Sans"));
    q.setStyleHint(QFont::SansSerif);
    q.setPixelSize(std::max(1, static_cast<int>(std::lround(font.size * 96.0 / 72.0))));
    q.setBold(font.bold);
    q.setLetterSpacing(QFont::PercentageSpacing, 85);
    return q;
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
    QRegion shape;
    bool shaped = false;
    bool blank = false;  // no pixel is shown at all
    QRect placed;
    std::string title;
    int opacity = 255;

protected:
    void paintEvent(QPaintEvent* e) override {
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
};

// Qt's own file dialog, so that it is a window of ours that the activation hook can
// place. It tells the desktop when it is first shown, after Qt has placed it.
class FileDialog final : public QFileDialog {
public:
    FileDialog(QWidget* parent, std::int32_t handle, bool createPrompt)
        : QFileDialog(parent), handle_(handle), createPrompt_(createPrompt) {
        setOption(QFileDialog::DontUseNativeDialog);
    }

    // The name chosen after the create question, which Qt itself would refuse.
    QString created;

protected:
    void showEvent(QShowEvent* e) override {
        QFileDialog::showEvent(e);
        if (activated_) return;
        activated_ = true;
        Desktop::get().activating(handle_);
    }

    void accept() override {
        if (createPrompt_) {
            const QStringList files = selectedFiles();
            if (files.size() == 1) {
                const QFileInfo info(files.front());
                if (!info.exists() && info.absoluteDir().exists()) {
                    const auto yes = QMessageBox::question(
                        this, windowTitle(),
                        QStringLiteral("%1 does not exist.\nCreate the file?").arg(info.fileName()));
                    if (yes != QMessageBox::Yes) return;
                    created = info.absoluteFilePath();
                    QDialog::accept();
                    return;
                }
            }
        }
        QFileDialog::accept();
    }

private:
    std::int32_t handle_;
    bool createPrompt_;
    bool activated_ = false;
};

// "Caption\0*.a;*.b\0..." as Qt's "Caption (*.a *.b)". The caption is shown as it is:
// the details Qt would show are hidden, so Qt names the chosen one by its caption.
struct NameFilters {
    // suffixes: the extension of each filter's first pattern when it is a plain "*.ext".
    QStringList filters, captions, suffixes;
    int indexOf(const QString& shown) const {
        for (int i = 0; i < filters.size(); ++i)
            if (shown == filters[i] || shown == captions[i]) return i;
        return -1;
    }
};

// Windows matches filter patterns without regard to case; so that "*.plk" also finds
// "song.Plk", every letter of a pattern matches either case.
QString anyCase(const QString& pattern) {
    QString out;
    for (const QChar c : pattern) {
        if (c.isLetter() && c.toLower() != c.toUpper())
            out += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
        else
            out += c;
    }
    return out;
}

NameFilters nameFilters(const std::string& filter) {
    std::vector<std::string> parts;
    for (std::size_t at = 0; at < filter.size();) {
        const std::size_t nul = std::min(filter.find('\0', at), filter.size());
        parts.push_back(filter.substr(at, nul - at));
        at = nul + 1;
    }
    NameFilters f;
    for (std::size_t i = 0; i + 1 < parts.size() && !parts[i].empty(); i += 2) {
        QString patterns =
            anyCase(toQString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')).simplified());
        f.filters.push_back(toQString(parts[i]) + QStringLiteral(" (") + patterns + QLatin1Char(')'));
        f.captions.push_back(toQString(parts[i]).trimmed());
        const QString first = toQString(parts[i + 1]).section(QLatin1Char(';'), 0, 0).trimmed();
        const QString ext = first.startsWith(QStringLiteral("*.")) ? first.mid(2) : QString();
        const bool plain = !ext.isEmpty() && std::all_of(ext.begin(), ext.end(), [](QChar c) { return c.isLetterOrNumber(); });
        f.suffixes.push_back(plain ? ext : QString());
    }
    return f;
}

bool sameRect(const Window& a, const Window& b) {
    return a.pixelLeft() == b.pixelLeft() && a.pixelTop() == b.pixelTop() && a.pixelWidth() == b.pixelWidth() &&
           a.pixelHeight() == b.pixelHeight();
}

}  // namespace

struct QtBackend::Impl {
    Impl(int& argc, char** argv) : app((choosePlatform(), std::make_unique<QApplication>(argc, argv))) {
        // Message boxes and dialogs closing must not end the program: only the desktop does.
        QApplication::setQuitOnLastWindowClosed(false);
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &context, [this] {
            armedDue.reset();
            Desktop& d = Desktop::get();
            d.runDueTimers();
            d.runPosted();
            armTimer();
        });
    }

    ~Impl() {
        for (auto& [w, ow] : widgets) delete ow;
        for (auto& ow : retired) delete ow.data();
        for (auto& [fd, n] : notifiers) delete n;
    }

    void scheduleFlush() {
        if (flushScheduled) return;
        flushScheduled = true;
        QMetaObject::invokeMethod(&context, [this] { flush(); }, Qt::QueuedConnection);
    }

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

    void retire(OsWindow* ow) {
        ow->hide();
        stacked.erase(std::remove(stacked.begin(), stacked.end(), ow), stacked.end());
        ow->deleteLater();  // it may be inside its own input handler
        retired.erase(std::remove(retired.begin(), retired.end(), nullptr), retired.end());
        retired.emplace_back(ow);
    }

    void flush() {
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
                if (!dirty.isEmpty()) ow->update(dirty);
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
    QRegion compose(OsWindow& ow, Window& host, const std::vector<Window*>& windows) {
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
        // The damage of every layer as one region of rectangles that do not overlap,
        // so no pixel is composed twice.
        QRegion dirty;
        for (const Rect& r : damage) {
            const Rect in = r.intersected(c.bounds());
            if (!in.empty()) dirty += QRect(in.x, in.y, in.w, in.h);
        }
        bool shapeChanged = full;
        for (const QRect& q : dirty) shapeChanged = c.compose(layers, {q.x(), q.y(), q.width(), q.height()}) || shapeChanged;
        if (shapeChanged) applyShape(ow);
        return dirty;
    }

    static void applyShape(OsWindow& ow) {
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
};

QtBackend::QtBackend(int& argc, char** argv) : impl_(std::make_unique<Impl>(argc, argv)) {
    setClock(nullptr);
    Desktop& d = Desktop::get();
    d.setBackend(this);
    for (int fd : d.watchedFds()) fdWatchChanged(fd, true);
    wake();
    impl_->scheduleFlush();
}

QtBackend::~QtBackend() {
    Desktop::get().setBackend(nullptr);
    impl_.reset();
}

int QtBackend::run() {
    Desktop& d = Desktop::get();
    // An end before the loop starts would otherwise be lost: exec() clears the quit flag.
    if (d.ended()) return d.exitCode();
    wake();
    // The windows go on the screen before the loop starts: its own start-up (the
    // accessibility bridge and its D-Bus connection) then waits until they are shown.
    impl_->flush();
    const int code = QApplication::exec();
    return d.ended() ? d.exitCode() : code;
}

int QtBackend::screenWidthPx() const {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().width() : 1024;
}

int QtBackend::screenHeightPx() const {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().height() : 768;
}

void QtBackend::wake() {
    impl_->schedulePosted();
    impl_->armTimer();
}

void QtBackend::pump() { QCoreApplication::processEvents(); }

void QtBackend::windowChanged(Window&) { impl_->scheduleFlush(); }

void QtBackend::windowRemoved(Window& window) {
    // The window may be freed right after this: drop every reference to it now.
    auto it = impl_->widgets.find(&window);
    if (it != impl_->widgets.end()) {
        impl_->retire(it->second);
        impl_->widgets.erase(it);
    }
    for (auto& [w, ow] : impl_->widgets)
        for (const auto& [layer, version] : ow->content)
            if (layer == &window) ow->content.clear();
    impl_->scheduleFlush();
}

void QtBackend::messageBox(const std::string& text) {
    if (Desktop::get().ended()) return;
    QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(), toQString(text),
                    QMessageBox::Ok);
    box.exec();
}

namespace {
void fillMenu(QMenu& menu, const MenuItem& item, std::map<QAction*, const MenuItem*>& actions) {
    for (const MenuItem& child : item.children) {
        if (child.children.empty()) {
            actions[menu.addAction(toQString(child.caption))] = &child;
        } else {
            QMenu* sub = menu.addMenu(toQString(child.caption));
            fillMenu(*sub, child, actions);
        }
    }
}
}  // namespace

const MenuItem* QtBackend::popupMenu(const MenuItem& root, int sx, int sy) {
    if (Desktop::get().ended()) return nullptr;
    QMenu menu;
    std::map<QAction*, const MenuItem*> actions;
    fillMenu(menu, root, actions);
    QAction* chosen = menu.exec(QPoint(sx, sy));
    auto it = actions.find(chosen);
    return it == actions.end() ? nullptr : it->second;
}

FileDialogAnswer QtBackend::fileDialog(const FileDialogRequest& request) {
    Desktop& d = Desktop::get();
    if (d.ended()) return {};
    // The owner's OS window, or that of the window it is composed into.
    QWidget* parent = nullptr;
    for (Window* w = d.windowByHandle(request.owner); w && !parent; w = w->owner()) {
        auto it = impl_->widgets.find(w);
        if (it != impl_->widgets.end()) parent = it->second;
    }
    const std::int32_t handle = Desktop::newHandle();
    FileDialog dialog(parent, handle, request.createPrompt);
    impl_->dialogs[handle] = &dialog;
    struct Forget {
        Impl& impl;
        std::int32_t handle;
        ~Forget() { impl.dialogs.erase(handle); }
    } forget{*impl_, handle};

    dialog.setWindowTitle(toQString(request.title));
    // Modal to its owner only, and the desktop drops the owner's input itself: Qt's
    // window modality would block the owner's owned windows too (the wheel and its
    // overlays stay transient children of the panel), and exec() would block all.
    dialog.setWindowModality(Qt::NonModal);
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save          ? QFileDialog::AnyFile
                       : request.multiSelect ? QFileDialog::ExistingFiles
                                             : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    const NameFilters named = nameFilters(request.filter);
    const QStringList& filters = named.filters;
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        const int index = request.filterIndex >= 1 && request.filterIndex <= filters.size() ? request.filterIndex : 1;
        dialog.selectNameFilter(filters[index - 1]);
    }
    // A name saved without an extension takes the one of the file type shown, as the
    // user sees it in the dialog, so the open dialog's filter finds it again; only a
    // type without a plain extension falls back to the default extension.
    const QString fallback = toQString(request.defaultExt);
    auto suffixFor = [&named, fallback](const QString& shown) {
        const int i = named.indexOf(shown);
        return i >= 0 && !named.suffixes[i].isEmpty() ? named.suffixes[i] : fallback;
    };
    dialog.setDefaultSuffix(suffixFor(dialog.selectedNameFilter()));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog, suffixFor](const QString& shown) { dialog.setDefaultSuffix(suffixFor(shown)); });
    const std::string folder = request.shownFolder(), name = request.shownName();
    if (!folder.empty()) dialog.setDirectory(toQString(folder));
    if (!name.empty()) dialog.selectFile(toQString(name));

    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    dialog.show();
    if (dialog.isVisible()) loop.exec(QEventLoop::DialogExec);
    const int result = dialog.result();
    FileDialogAnswer answer;
    if (result != QDialog::Accepted || d.ended()) return answer;
    const QStringList files = dialog.created.isEmpty() ? dialog.selectedFiles() : QStringList{dialog.created};
    for (const QString& f : files) answer.paths.push_back(QFileInfo(f).absoluteFilePath().toStdString());
    answer.chosen = !answer.paths.empty();
    const int chosenFilter = named.indexOf(dialog.selectedNameFilter());
    answer.filterIndex = chosenFilter >= 0 ? chosenFilter + 1 : (filters.isEmpty() ? 0 : 1);
    return answer;
}

std::optional<ScreenRect> QtBackend::windowRect(std::int32_t handle) const {
    auto it = impl_->dialogs.find(handle);
    if (it == impl_->dialogs.end() || !it->second) return std::nullopt;
    const QRect r = it->second->frameGeometry();
    return ScreenRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

bool QtBackend::moveWindow(std::int32_t handle, int x, int y) {
    auto it = impl_->dialogs.find(handle);
    if (it == impl_->dialogs.end() || !it->second) return false;
    it->second->move(x, y);
    return true;
}

void QtBackend::runModal(const std::function<bool()>& done) {
    Desktop& d = Desktop::get();
    while (!done() && !d.ended()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void QtBackend::fdWatchChanged(int fd, bool watched) {
    auto& notifiers = impl_->notifiers;
    auto it = notifiers.find(fd);
    if (!watched) {
        if (it == notifiers.end()) return;
        it->second->setEnabled(false);
        it->second->deleteLater();  // it may be inside its own signal
        notifiers.erase(it);
        return;
    }
    if (it != notifiers.end()) return;
    auto* n = new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Read, &impl_->context);
    QObject::connect(n, &QSocketNotifier::activated, &impl_->context, [fd] {
        Desktop& d = Desktop::get();
        d.fdReadable(fd);
        d.runPosted();
    });
    notifiers.emplace(fd, n);
}

void QtBackend::ended(int code) {
    impl_->timer.stop();
    for (auto& [fd, n] : impl_->notifiers) n->setEnabled(false);
    for (auto& [w, ow] : impl_->widgets) ow->hide();
    impl_->stacked.clear();
    QCoreApplication::exit(code);
}

TextSize QtBackend::measureText(const std::string& text, const Font& font) {
    const QSize s = QFontMetrics(toQFont(font)).size(0, toQString(text));
    return {s.width(), s.height()};
}

void QtBackend::drawText(Picture& target, int x, int y, int w, int h, const std::string& text, const Font& font,
                         Color color, Alignment alignment) {
    if (text.empty() || w <= 0 || h <= 0) return;
    const QRect area = QRect(x, y, w, h) & QRect(0, 0, target.width(), target.height());
    if (area.isEmpty()) return;
    QImage before(area.size(), QImage::Format_RGB32);
    for (int yy = 0; yy < area.height(); ++yy) {
        auto* line = reinterpret_cast<QRgb*>(before.scanLine(yy));
        for (int xx = 0; xx < area.width(); ++xx) line[xx] = toQRgb(target.at(area.x() + xx, area.y() + yy));
    }
    QImage after = before.copy();
    {
        QPainter p(&after);
        p.setFont(toQFont(font));
        p.setPen(QColor::fromRgb(toQRgb(color)));
        const int align = alignment == Alignment::Right    ? Qt::AlignRight
                          : alignment == Alignment::Center ? Qt::AlignHCenter
                                                           : Qt::AlignLeft;
        p.drawText(QRect(x - area.x(), y - area.y(), w, h), align | Qt::AlignTop, toQString(text));
    }
    // Only the pixels the text touched change, so a transparent label keeps what lies
    // below; an edge that comes out exactly black would turn into the colour key.
    for (int yy = 0; yy < area.height(); ++yy) {
        const auto* was = reinterpret_cast<const QRgb*>(before.constScanLine(yy));
        const auto* now = reinterpret_cast<const QRgb*>(after.constScanLine(yy));
        for (int xx = 0; xx < area.width(); ++xx) {
            if (was[xx] == now[xx]) continue;
            const Color c = fromQRgb(now[xx]);
            target.set(area.x() + xx, area.y() + yy, c == 0 ? 1 : c);
        }
    }
}

}  // namespace platform
