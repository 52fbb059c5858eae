// A window for the dialog screen test: a press on it opens the open dialog centred
// over it; a timer prints its ticks meanwhile; the result is printed when it closes.
#include <cstdio>

#include "dialogs/CommonDialog.h"
#include "platform/Desktop.h"
#include "platform/qt/QtBackend.h"

using namespace platform;

int main(int argc, char** argv) {
    QtBackend backend(argc, argv);
    Desktop& desktop = Desktop::get();

    Window owner;
    owner.caption = "dialog probe";
    owner.scaleMode = ScaleMode::Pixels;
    owner.setSizeTwips(201 * kTwipsPerPixel, 161 * kTwipsPerPixel);
    owner.move(20 * kTwipsPerPixel, 30 * kTwipsPerPixel);
    owner.surface().setBackColor(rgb(0, 0, 255));
    owner.surface().clear();

    Timer tick(owner);
    tick.setInterval(100);
    int ticks = 0;
    tick.onTimer = [&] {
        if (ticks++ == 0) std::printf("ready\n");
        else std::printf("tick %d\n", ticks);
        std::fflush(stdout);
    };
    owner.onClick = [&] {
        DialogSettings.lpstrTitle = "Probe Open";
        DialogSettings.lpstrInitialDir = "/";
        const DialogResult r = ShowOpen(owner.handle(), -1);
        std::printf("closed %d\n", r.Cancelled);
        std::fflush(stdout);
        desktop.end(0);
    };
    owner.show();
    tick.setEnabled(true);
    return backend.run();
}
