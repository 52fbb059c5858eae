/*
 * Layers windows, fills surface regions, and packs and posts mouse presses, handing the work on to
 * Window, Surface or Desktop. A fill is finished when the call returns, while a press is only
 * queued and reaches its handler when the desktop runs posted work. The brush count is the one
 * state kept here.
 */
#include "platform/Services.h"

#include <cmath>

namespace platform {
namespace {
int brushes = 0;

// A solid brush as a graphics object: counted while it lives.
struct SolidBrush {
    explicit SolidBrush(Color c) : color(c) { ++brushes; }
    ~SolidBrush() { --brushes; }
    Color color;
};
}  // namespace

void makeLayered(Window& window, Color key, int alpha, int flags) {
    window.setLayeredAttributes(key, alpha, flags);
}

int liveBrushCount() { return brushes; }

void regionFill(Surface& surface, float x, float y, Color fill) {
    const int sx = static_cast<int>(std::nearbyint(x)), sy = static_cast<int>(std::nearbyint(y));
    SolidBrush brush(fill);
    const Color kept = surface.selectBrush(brush.color);
    surface.extFloodFillSurface(sx, sy);
    surface.selectBrush(kept);
}

std::int32_t packPoint(float x, float y) {
    // For x -1 and y 2, high is 131072 and low is 65535, giving 196607; the mask keeps the sign
    // bits of x out of the y half.
    const auto high = static_cast<std::int32_t>(std::nearbyint(static_cast<double>(y) * 65536));
    const auto low = static_cast<std::int32_t>(std::nearbyint(static_cast<double>(x))) & 65535;
    return high | low;
}

void postPress(Window& target, int message, std::int32_t wParam, std::int32_t lParam) {
    const std::int32_t handle = target.handle();
    // The handle is captured instead of the window, which may be gone or unloaded when the message
    // runs; the press is then dropped.
    Desktop::get().post([handle, message, wParam, lParam] {
        Window* w = Desktop::get().windowByHandle(handle);
        if (!w || !w->loaded() || !w->onMouseDown) return;
        MouseArgs a;
        a.button = static_cast<std::int16_t>(message == kWmRButtonDown ? kRightButton : kLeftButton);
        a.shift = static_cast<std::int16_t>(((wParam & 0x4) ? kShiftKey : 0) | ((wParam & 0x8) ? kCtrlKey : 0));
        // k is 1 in pixel mode and 1/15 in twips mode, where pixel 10 reaches the handler as 150.
        const float k = w->twipsPerUnit() / kTwipsPerPixel;
        a.x = static_cast<float>(static_cast<std::int16_t>(lParam & 0xFFFF)) / k;
        a.y = static_cast<float>(static_cast<std::int16_t>((lParam >> 16) & 0xFFFF)) / k;
        w->onMouseDown(a);
    });
}

}  // namespace platform
