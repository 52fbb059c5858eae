/*
 * Plays the user and the screen for the desktop, with scripted answers and a clock moved by hand.
 * Input goes into the desktop's own routing and posted messages are run before the call returns,
 * so a caller sees the finished effect. Menus and file dialogs use up their scripted answer, which
 * must be set before they open. Held buttons are tracked across calls so that a menu can swallow
 * their release.
 */
#include "platform/headless/Headless.h"

#include <stdexcept>

namespace platform {

HeadlessBackend::HeadlessBackend(int width, int height) : width_(width), height_(height) {
    setClock(&clock);
    Desktop::get().reset();
    Desktop::get().setBackend(this);
}

HeadlessBackend::~HeadlessBackend() {
    // The desktop is reset while this backend is still in place. The clock is a member, so it has
    // to be detached before it is destroyed.
    Desktop::get().reset();
    Desktop::get().setBackend(nullptr);
    setClock(nullptr);
}

void HeadlessBackend::messageBox(const std::string& text) {
    messageBoxes.push_back(text);
    if (duringMessageBox) duringMessageBox();
}

const MenuItem* HeadlessBackend::popupMenu(const MenuItem& root, int sx, int sy) {
    // Keeps a pointer to the caller's menu, so the record can be followed only while that menu
    // exists.
    menus.push_back({&root, sx, sy});
    // As on the screen, the menu takes the pointer: the buttons held now are let go
    // over the menu, so their releases never reach the desktop.
    releasedInMenu_ |= held_;
    const MenuItem* at = &root;
    // Goes down one level for each caption; among children with equal captions the last one is
    // chosen. An empty choice stays at the root and returns null.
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

FileDialogAnswer HeadlessBackend::fileDialog(const FileDialogRequest& request) {
    if (failNextFileDialog) {
        failNextFileDialog = false;
        nextFileAnswer.reset();
        return {};
    }
    std::optional<FileDialogAnswer> answer = std::move(nextFileAnswer);
    // Moving from an optional leaves it holding a value, so it is reset to keep the answer from
    // serving the next dialog.
    nextFileAnswer.reset();
    if (answer && answer->chosen) {
        if (answer->paths.empty()) throw std::logic_error("a chosen file dialog answer needs a path");
        if (answer->paths.size() > 1 && (request.save || !request.multiSelect))
            throw std::logic_error("several paths for a dialog that takes one");
    }
    const std::int32_t handle = Desktop::newHandle();
    dialogWindows_[handle] = fileDialogRect;
    // Removes the dialog window on every way out, including an exception from the activation hook
    // or from duringFileDialog.
    struct Close {
        HeadlessBackend& b;
        std::int32_t handle;
        ~Close() { b.dialogWindows_.erase(handle); }
    } close{*this, handle};
    Desktop::get().activating(handle);
    // The rectangle is read again after activation, since the hook may have moved the dialog
    // through moveWindow.
    fileDialogs.push_back({request, handle, dialogWindows_[handle], request.shownFolder(), request.shownName()});
    if (duringFileDialog) duringFileDialog();
    return answer.value_or(FileDialogAnswer{});
}

std::optional<ScreenRect> HeadlessBackend::windowRect(std::int32_t handle) const {
    auto it = dialogWindows_.find(handle);
    if (it == dialogWindows_.end()) return std::nullopt;
    return it->second;
}

bool HeadlessBackend::moveWindow(std::int32_t handle, int x, int y) {
    auto it = dialogWindows_.find(handle);
    if (it == dialogWindows_.end()) return false;
    ScreenRect& r = it->second;
    // Keeps the size: a dialog at 0, 0, 426, 300 moved to 100, 50 becomes 100, 50, 526, 350.
    r = {x, y, x + (r.right - r.left), y + (r.bottom - r.top)};
    return true;
}

void HeadlessBackend::runModal(const std::function<bool()>& done) {
    Desktop& d = Desktop::get();
    for (int idle = 0; !done() && !d.ended();) {
        // Sampled before doEvents empties the queue. A pass with posted work sets the idle count
        // back to 0, and the 501st idle pass in a row throws instead of hanging the test.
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
    // With a tick due every 100 ms from 0, advancing by 250 ticks at 100 and 200 and ends at 250.
    // Posted work runs before each look at the timers because it may start or stop one; an overdue
    // tick runs without turning the clock back.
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
    held_ |= button;
    Desktop::get().mouseDown(sx, sy, button, shift);
    Desktop::get().runPosted();
}

void HeadlessBackend::release(int sx, int sy, int button, int shift) {
    held_ &= ~button;
    // The menu already took this release, so the desktop is not told; the bit is cleared and the
    // next release of that button counts again.
    if (releasedInMenu_ & button) {
        releasedInMenu_ &= ~button;
        return;
    }
    Desktop::get().mouseUp(sx, sy, button, shift);
    Desktop::get().runPosted();
}

void HeadlessBackend::click(int sx, int sy, int button, int shift) {
    press(sx, sy, button, shift);
    release(sx, sy, button, shift);
}

// Nothing here moves the clock between the two clicks.
void HeadlessBackend::doubleClick(int sx, int sy, int button) {
    click(sx, sy, button);
    click(sx, sy, button);
}

void HeadlessBackend::move(int sx, int sy, int buttons, int shift) {
    Desktop::get().mouseMove(sx, sy, buttons, shift);
    Desktop::get().runPosted();
}

}  // namespace platform
