// The backend itself and its event loop: Qt's application, precise timers, posted
// messages and watched descriptors.
#include "platform/qt/QtImpl.h"

#include <fontconfig/fontconfig.h>
#include <malloc.h>
#include <xcb/xcb.h>

#include <QAbstractEventDispatcher>
#include <QDBusConnection>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/Clock.h"
#include "platform/FirstShow.h"

namespace platform {

namespace {

void choosePlatform() {
    // Wayland lets no client place its own windows, so everything but a test's
    // display-less platform runs on X11.
    const char* asked = std::getenv("QT_QPA_PLATFORM");
    const bool testPlatform =
        asked && (std::strncmp(asked, "offscreen", 9) == 0 || std::strncmp(asked, "minimal", 7) == 0);
    if (!testPlatform) setenv("QT_QPA_PLATFORM", "xcb", 1);
    // Windows are placed, painted and shaped in device pixels.
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 0);
    // A tick repaints a few hundred pixels where the last one did: through shared
    // memory each paint would first wait a round trip for the server to finish
    // reading the last; sent in the request they need no wait.
    setenv("QT_XCB_NO_MITSHM", "1", 0);
}

// The pictures of the first windows, their composition and Qt's store of their
// pixels take about this much fresh memory.
constexpr int kFirstWindowsBytes = 12 << 20;

std::unique_ptr<QApplication> startApplication(int& argc, char** argv) {
    choosePlatform();
    // Reading fontconfig's configuration and font cache takes milliseconds before the
    // first text can be measured; the application's own start-up hides them.
    std::thread fontConfig([] { FcInit(); });
    // Each fresh page costs a fault the first time it is written, some microseconds
    // each: a worker takes them while the application is made, and the memory goes
    // back to the allocator for the windows' pictures. Blocks up to this one's size
    // come from the heap, and freed heap is kept rather than given back, so the
    // pictures find those pages.
    mallopt(M_MMAP_THRESHOLD, kFirstWindowsBytes + (1 << 20));
    mallopt(M_TRIM_THRESHOLD, 2 * kFirstWindowsBytes);
    void* fresh = std::malloc(kFirstWindowsBytes);
    std::thread touch([fresh] {
        if (fresh) std::memset(fresh, 0, kFirstWindowsBytes);
    });
    auto app = std::make_unique<QApplication>(argc, argv);
    fontConfig.join();
    touch.join();
    std::free(fresh);
    return app;
}

// Once the first windows are shown, the allocator's usual ways again: large blocks
// mapped apart and freed memory given back, the fresh pages no picture took with it.
void endFirstWindowsHeap() {
    mallopt(M_MMAP_THRESHOLD, 128 << 10);
    mallopt(M_TRIM_THRESHOLD, 128 << 10);
    malloc_trim(0);
}

}  // namespace

QtBackend::Impl::Impl(int& argc, char** argv) : app(startApplication(argc, argv)) {
    // Message boxes and dialogs closing must not end the program: only the desktop does.
    QApplication::setQuitOnLastWindowClosed(false);
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &context, [this] {
        armedDue.reset();
        Desktop& d = Desktop::get();
        d.runDueTimers();
        d.runPosted();
        // A tick's drawing goes on the screen in this same wake, not a loop pass later.
        if (flushScheduled) flush();
        armTimer();
    });
    // Every loop, nested ones too, shows what changed before it waits.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &context,
                     [this] {
                         if (flushScheduled) flush();
                     });
}

QtBackend::QtBackend(int& argc, char** argv) : impl_(std::make_unique<Impl>(argc, argv)) {
    // On X11 the first window shown starts Qt's accessibility bridge, which waits for
    // the session bus: connecting now lets that wait overlap the making of the windows.
    // Only to a bus the environment names: finding one otherwise starts a helper
    // process, which is the bridge's own business.
    if (QGuiApplication::platformName() == QLatin1String("xcb") && std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        busConnect_ = std::thread([] { QDBusConnection::sessionBus(); });
    holdUntilFirstShow();
    setClock(nullptr);
    Desktop& d = Desktop::get();
    d.setBackend(this);
    for (int fd : d.watchedFds()) fdWatchChanged(fd, true);
    wake();
    impl_->scheduleFlush();
}

QtBackend::~QtBackend() {
    firstShowDone();
    if (busConnect_.joinable()) busConnect_.join();
    Desktop::get().setBackend(nullptr);
    impl_.reset();
}

int QtBackend::run() {
    Desktop& d = Desktop::get();
    // An end before the loop starts would otherwise be lost: exec() clears the quit flag.
    if (d.ended()) {
        firstShowDone();
        return d.exitCode();
    }
    wake();
    // The windows go on the screen before the loop starts, and only then does the
    // work held back for them (the synthesizer's loading) go on.
    impl_->flush();
    endFirstWindowsHeap();
    firstShowDone();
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

void QtBackend::pump() {
    // A loop that never waits never reaches aboutToBlock: show the changes first.
    if (impl_->flushScheduled) impl_->flush();
    QCoreApplication::processEvents();
}

void QtBackend::windowChanged(Window&) { impl_->scheduleFlush(); }

void QtBackend::windowShown(Window& window) {
    // Each window goes on the screen as the program shows it, in that order, before
    // the work that follows its show. An overlay shown before the owner it lies over
    // is composed into the owner's OS window and shows with it.
    const Window* owner = window.owner();
    if (owner && !owner->visible() && impl_->liesOver(window, *owner)) return;
    impl_->flush();
    if (xcb_connection_t* c = impl_->x11()) xcb_flush(c);
}

void QtBackend::windowRemoved(Window& window) {
    // The window may be freed right after this: drop every reference to it now.
    auto it = impl_->widgets.find(&window);
    if (it != impl_->widgets.end()) {
        impl_->retire(it->second);
        impl_->widgets.erase(it);
    }
    impl_->hostLayers.erase(&window);
    for (auto& [w, ow] : impl_->widgets)
        if (std::any_of(ow->content.begin(), ow->content.end(), [&](const auto& c) { return c.first == &window; }))
            ow->content.clear();
    impl_->scheduleFlush();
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

std::uint64_t QtBackend::shownPixels() const { return impl_->shownPixels; }

void QtBackend::ended(int code) {
    impl_->timer.stop();
    for (auto& [fd, n] : impl_->notifiers) n->setEnabled(false);
    for (auto& [w, ow] : impl_->widgets) ow->hide();
    impl_->stacked.clear();
    QCoreApplication::exit(code);
}

}  // namespace platform
