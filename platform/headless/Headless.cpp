#include "platform/headless/Headless.h"

#include <stdexcept>

namespace platform {

HeadlessBackend::HeadlessBackend(int width, int height) : width_(width), height_(height) {
    setClock(&clock);
    Desktop::get().reset();
    Desktop::get().setBackend(this);
}

HeadlessBackend::~HeadlessBackend() {
    Desktop::get().reset();
    Desktop::get().setBackend(nullptr);
    setClock(nullptr);
}

void HeadlessBackend::messageBox(const std::string& text) {
    messageBoxes.push_back(text);
    if (duringMessageBox) duringMessageBox();
}

const MenuItem* HeadlessBackend::popupMenu(const MenuItem& root, int sx, int sy) {
    menus.push_back({&root, sx, sy});
    const MenuItem* at = &root;
    for (const std::string& caption : nextMenuChoice) {
        const MenuItem* next = nullptr;
        for (const MenuItem& child : at->children)
            if (child.caption == caption) next = &child;
        if (!next) throw std::runtime_error("no menu entry \"" + caption + "\"");
        at = next;
    }
    nextMenuChoice.clear();
    return at == &root ? nullptr : at;
}

void HeadlessBackend::runModal(const std::function<bool()>& done) {
    Desktop& d = Desktop::get();
    for (int idle = 0; !done() && !d.ended();) {
        bool busy = d.hasPosted();
        d.doEvents();
        d.runReadableFds(busy ? 0 : 10);
        idle = busy ? 0 : idle + 1;
        if (idle > 500) throw std::runtime_error("headless modal loop can never end");
    }
}

void HeadlessBackend::advance(double ms) {
    Desktop& d = Desktop::get();
    const double end = clock.nowMs() + ms;
    for (;;) {
        d.runPosted();
        auto due = d.nextTimerDue();
        if (!due || *due > end || d.ended()) break;
        if (*due > clock.nowMs()) clock.set(*due);
        d.runDueTimers();
    }
    clock.set(end);
    d.runPosted();
}

void HeadlessBackend::press(int sx, int sy, int button, int shift) {
    Desktop::get().mouseDown(sx, sy, button, shift);
    Desktop::get().runPosted();
}

void HeadlessBackend::release(int sx, int sy, int button, int shift) {
    Desktop::get().mouseUp(sx, sy, button, shift);
    Desktop::get().runPosted();
}

void HeadlessBackend::click(int sx, int sy, int button, int shift) {
    press(sx, sy, button, shift);
    release(sx, sy, button, shift);
}

void HeadlessBackend::doubleClick(int sx, int sy, int button) {
    click(sx, sy, button);
    click(sx, sy, button);
}

void HeadlessBackend::move(int sx, int sy, int buttons, int shift) {
    Desktop::get().mouseMove(sx, sy, buttons, shift);
    Desktop::get().runPosted();
}

}  // namespace platform
