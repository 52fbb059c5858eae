// The program on the Qt backend (Qt's offscreen platform): what its wheel window
// shows after playing for a while is what a fresh full composition shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <vector>

#include "app/Program.h"
#include "panel/Form2.h"
#include "platform/Composition.h"
#include "platform/Midi.h"
#include "sectors/Form5.h"
#include "state/Forms.h"
#include "state/Module1.h"
#include "tests/support/QtEnvironment.h"
#include "wheel/Form1.h"
#include "wheel/Form3.h"

namespace {

class Silent final : public platform::midi::OutputDevice {
public:
    void send(std::uint32_t, double) override {}
    int close() override { return 0; }
};
class SilentProvider final : public platform::midi::DeviceProvider {
public:
    std::unique_ptr<platform::midi::OutputDevice> open(int, int& error) override {
        error = 0;
        return std::make_unique<Silent>();
    }
};

QImage shownBy(const platform::Window& w) {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->geometry() == QRect(w.pixelLeft(), w.pixelTop(), w.pixelWidth(), w.pixelHeight()))
            // What the screen holds for the window, not the widget painted afresh.
            return top->screen()->grabWindow(top->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    return {};
}

// Shown top-level OS windows with the window's place and size.
std::vector<QWidget*> osWindowsOf(const platform::Window& w) {
    std::vector<QWidget*> found;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->geometry() == QRect(w.pixelLeft(), w.pixelTop(), w.pixelWidth(), w.pixelHeight()))
            found.push_back(top);
    return found;
}

// The wheel is on the screen as soon as the panel's load has shown it, before the
// sector overlay's load runs and long before the panel shows; the click-through
// overlay, shown inside the wheel's load, shows in the wheel's OS window, not in one
// of its own; and the wheel stays a transient of the panel that came after it.
TEST(ProgramOnScreen, EachWindowGoesOnTheScreenAsTheProgramShowsIt) {
    platform::midi::setProvider(std::make_unique<SilentProvider>());
    Program program;
    std::size_t wheelWindows = 0, panelWindows = 1;
    int differ = -1;
    Form5& sectors = form5();
    auto load = sectors.onLoad;
    sectors.onLoad = [&] {
        const auto shown = osWindowsOf(form1());
        wheelWindows = shown.size();
        panelWindows = osWindowsOf(form2()).size();
        // On an X server its pixels are there too, before the loop has run.
        if (shown.size() == 1 && QGuiApplication::platformName() == QLatin1String("xcb")) {
            const QImage image = shown[0]->screen()->grabWindow(shown[0]->winId()).toImage().convertToFormat(QImage::Format_RGB32);
            const platform::Picture wheel = form1().composedAfresh(), overlay = form3().composedAfresh();
            differ = image.size() == QSize(wheel.width(), wheel.height()) ? 0 : -2;
            for (int y = 0; differ >= 0 && y < wheel.height(); ++y)
                for (int x = 0; x < wheel.width(); ++x) {
                    // The click-through overlay's lines over the wheel; its black is its key.
                    const Color over = overlay.at(x, y), c = over != 0 ? over : wheel.at(x, y);
                    if (c != 0 && image.pixel(x, y) != platform::toRgb32(c)) ++differ;
                }
        }
        load();
    };
    program.start();
    EXPECT_EQ(wheelWindows, 1u);
    EXPECT_EQ(panelWindows, 0u);
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        EXPECT_EQ(differ, 0);
    }
    const auto wheel = osWindowsOf(form1()), panel = osWindowsOf(form2());
    ASSERT_EQ(wheel.size(), 1u);
    ASSERT_EQ(panel.size(), 1u);
    EXPECT_EQ(wheel[0]->windowHandle()->transientParent(), panel[0]->windowHandle());
}

TEST(ProgramOnScreen, AfterPlayingTheWheelShowsWhatAFreshCompositionShows) {
    platform::midi::setProvider(std::make_unique<SilentProvider>());
    Program program;
    program.start();
    Form1& wheel = form1();
    wheel.Timer1.setInterval(16);
    for (int c = 0; c < 64; c += 3) {
        Module1.AngleRad = static_cast<double>(Module1.DegToRad) * static_cast<float>(c * 5.625);
        const WheelPoint p = PointAtDistance(Module1.RingTable[c % 4].RingRadius);
        wheel.FillCellAt(1, 0, p.x, p.y);
    }
    int ticks = 0, differ = -1;
    QSize size;
    auto tick = wheel.Timer1.onTimer;
    wheel.Timer1.onTimer = [&] {
        tick();
        if (++ticks < 100) return;
        wheel.Timer1.setEnabled(false);
        // Once the last step is on the screen, compare.
        QTimer::singleShot(50, [&] {
            // The wheel with both overlays over it, composed afresh from their pixels.
            std::vector<platform::Picture> pictures;
            std::vector<platform::CompositionLayer> layers;
            const platform::Window* stack[] = {&wheel, &form3(), &form5()};
            for (const platform::Window* w : stack) pictures.push_back(w->composedAfresh());
            for (std::size_t i = 0; i < 3; ++i) {
                const auto key = stack[i]->colorKey();
                layers.push_back({&pictures[i], key, i == 0 ? 255 : stack[i]->opacity(),
                                  key ? *key : stack[i]->surface().backColor()});
            }
            platform::Composition fresh;
            fresh.resize(wheel.pixelWidth(), wheel.pixelHeight());
            fresh.compose(layers, fresh.bounds());
            const QImage shown = shownBy(wheel);
            size = shown.size();
            if (shown.size() == QSize(fresh.width(), fresh.height())) {
                differ = 0;
                for (int y = 0; y < fresh.height(); ++y)
                    for (int x = 0; x < fresh.width(); ++x)
                        if (fresh.shown(x, y) && shown.pixel(x, y) != fresh.pixel(x, y)) ++differ;
            }
            platform::Desktop::get().end(0);
        });
    };
    wheel.Image2_MouseDown();
    backend->run();
    ASSERT_EQ(ticks, 100);
    EXPECT_EQ(size, QSize(wheel.pixelWidth(), wheel.pixelHeight()));
    EXPECT_EQ(differ, 0);
    EXPECT_NE(wheel.Line1.x2(), 240.0f);  // the sweep has moved
}

}  // namespace
