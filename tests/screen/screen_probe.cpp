// Two windows in one place for the screen test: B, plain green, and A above it,
// keyed on black with a red square, carrying an overlay C keyed on red with a
// translucent blue disc. Each press is printed with the window it reached; a right
// press on B raises it and moves it 20 pixels right, a middle press on B ends the
// program with code 3.
#include <cstdio>

#include "platform/Desktop.h"
#include "platform/qt/QtBackend.h"

using namespace platform;

namespace {

void say(const char* what, const MouseArgs& a) {
    std::printf("%s %d %g %g\n", what, a.button, a.x, a.y);
    std::fflush(stdout);
}

void place(Window& w, const char* caption) {
    w.caption = caption;
    w.scaleMode = ScaleMode::Pixels;
    w.setSizeTwips(200 * kTwipsPerPixel, 200 * kTwipsPerPixel);
    w.move(100 * kTwipsPerPixel, 100 * kTwipsPerPixel);
}

}  // namespace

int main(int argc, char** argv) {
    QtBackend backend(argc, argv);
    Desktop& desktop = Desktop::get();

    Window b;
    place(b, "probe B");
    b.surface().setBackColor(rgb(0, 255, 0));
    b.surface().clear();
    Label label(b);
    label.placeTwips(10 * kTwipsPerPixel, 170 * kTwipsPerPixel, 80 * kTwipsPerPixel, 20 * kTwipsPerPixel);
    label.transparent = true;
    label.setForeColor(1);
    label.setCaption("Probe");
    b.onMouseDown = [&](const MouseArgs& a) {
        say("press B", a);
        if (a.button == kRightButton) {
            b.show();
            b.move(120 * kTwipsPerPixel, 100 * kTwipsPerPixel);
        }
        if (a.button == kMiddleButton) desktop.end(3);
    };

    Window a;
    place(a, "probe A");
    a.surface().setBackColor(0);
    a.surface().clear();
    a.surface().blit(Picture(100, 100, rgb(255, 0, 0)), 50, 50);
    a.setLayeredAttributes(0, 255, kLwaColorKey);
    a.onMouseDown = [](const MouseArgs& m) { say("press A", m); };

    Window c;
    place(c, "probe C");
    c.surface().setBackColor(rgb(255, 0, 0));
    c.surface().clear();
    c.surface().foreColor = rgb(0, 0, 255);
    c.surface().fillColor = rgb(0, 0, 255);
    c.surface().fillStyle = FillStyle::Solid;
    c.surface().circle(100, 100, 30);
    c.setLayeredAttributes(rgb(255, 0, 0), 50, kLwaColorKey | kLwaAlpha);
    // The press is printed from the message queue, as an overlay hands presses on.
    c.onMouseDown = [&](const MouseArgs& m) { desktop.post([m] { say("press C", m); }); };

    b.show();
    a.show();
    c.show(&a);

    // The first tick comes once the loop runs, after the windows were handed to the screen.
    Timer ready(b);
    ready.setInterval(50);
    ready.onTimer = [&] {
        ready.setEnabled(false);
        std::printf("ready %dx%d\n", desktop.screenWidthPx(), desktop.screenHeightPx());
        std::fflush(stdout);
    };
    ready.setEnabled(true);

    return backend.run();
}
