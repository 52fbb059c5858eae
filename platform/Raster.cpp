#include "platform/Raster.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform {

int pixelIndex(double coordinate) { return static_cast<int>(std::nearbyint(coordinate)); }

namespace {
// A surface holds 24-bit colours: whatever lies above them in a value drawn with is dropped.
Color low24(Color c) { return c & 0xFFFFFF; }
}  // namespace

Picture::Picture(int width, int height, Color fill)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * height_, fill) {}

void Picture::fill(Color c) { std::fill(pixels_.begin(), pixels_.end(), c); }

void Picture::fillRect(int x, int y, int w, int h, Color c) {
    int x0 = std::max(x, 0), y0 = std::max(y, 0);
    int x1 = std::min(x + w, width_), y1 = std::min(y + h, height_);
    for (int yy = y0; yy < y1; ++yy)
        for (int xx = x0; xx < x1; ++xx) set(xx, yy, c);
}

void Picture::blit(const Picture& src, int x, int y) {
    for (int sy = 0; sy < src.height(); ++sy)
        for (int sx = 0; sx < src.width(); ++sx) {
            Color c = src.at(sx, sy);
            if (c != kTransparent) plot(x + sx, y + sy, c);
        }
}

void Picture::blitStretched(const Picture& src, int x, int y, int w, int h) {
    if (src.empty() || w <= 0 || h <= 0) return;
    for (int dy = 0; dy < h; ++dy)
        for (int dx = 0; dx < w; ++dx) {
            Color c = src.at(dx * src.width() / w, dy * src.height() / h);
            if (c != kTransparent) plot(x + dx, y + dy, c);
        }
}

void drawCircle(Picture& target, float cx, float cy, float radius, Color outline,
                std::optional<Color> fill) {
    const double r = radius;
    const double outer = r + 0.5, inner = r - 0.5;
    int x0 = static_cast<int>(std::floor(cx - outer)), x1 = static_cast<int>(std::ceil(cx + outer));
    int y0 = static_cast<int>(std::floor(cy - outer)), y1 = static_cast<int>(std::ceil(cy + outer));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            double dx = x - static_cast<double>(cx), dy = y - static_cast<double>(cy);
            double d = std::sqrt(dx * dx + dy * dy);
            if (d < inner) {
                if (fill) target.plot(x, y, *fill);
            } else if (d < outer) {
                target.plot(x, y, outline);
            }
        }
}

void drawLine(Picture& target, float x1, float y1, float x2, float y2, Color c) {
    int x = pixelIndex(x1), y = pixelIndex(y1);
    const int xe = pixelIndex(x2), ye = pixelIndex(y2);
    const int dx = std::abs(xe - x), dy = -std::abs(ye - y);
    const int sx = x < xe ? 1 : -1, sy = y < ye ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        target.plot(x, y, c);
        if (x == xe && y == ye) break;
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void floodFillSurface(Picture& target, int x, int y, Color fill) {
    if (!target.contains(x, y)) return;
    const Color old = target.at(x, y);
    if (old == fill) return;
    // Scanline fill: runs of the seed colour, growing up and down.
    std::vector<std::pair<int, int>> stack{{x, y}};
    while (!stack.empty()) {
        auto [sx, sy] = stack.back();
        stack.pop_back();
        if (target.at(sx, sy) != old) continue;
        int left = sx, right = sx;
        while (left > 0 && target.at(left - 1, sy) == old) --left;
        while (right + 1 < target.width() && target.at(right + 1, sy) == old) ++right;
        for (int xx = left; xx <= right; ++xx) target.set(xx, sy, fill);
        for (int ny : {sy - 1, sy + 1}) {
            if (ny < 0 || ny >= target.height()) continue;
            bool inRun = false;
            for (int xx = left; xx <= right; ++xx) {
                bool match = target.at(xx, ny) == old;
                if (match && !inRun) stack.emplace_back(xx, ny);
                inRun = match;
            }
        }
    }
}

Surface::Surface(int width, int height, Color back) : image_(width, height, back), backColor_(back) {}

void Surface::resize(int width, int height) {
    if (width == image_.width() && height == image_.height()) return;
    Picture next(width, height, backColor_);
    next.blit(image_, 0, 0);
    image_ = std::move(next);
    changed();
}

void Surface::setBackPicture(PictureRef picture) {
    backPicture_ = std::move(picture);
    clear();
}

void Surface::circle(float cx, float cy, float radius) {
    drawCircle(image_, cx, cy, radius, low24(foreColor),
               fillStyle == FillStyle::Solid ? std::optional<Color>(low24(fillColor)) : std::nullopt);
    changed();
}

void Surface::line(float x1, float y1, float x2, float y2) {
    drawLine(image_, x1, y1, x2, y2, low24(foreColor));
    changed();
}

Color Surface::point(float x, float y) const { return pixel(pixelIndex(x), pixelIndex(y)); }

void Surface::clear() {
    image_.fill(low24(backColor_));
    if (backPicture_) image_.blit(*backPicture_, 0, 0);
    changed();
}

void Surface::blit(const Picture& picture, int x, int y) {
    image_.blit(picture, x, y);
    changed();
}

void Surface::extFloodFillSurface(int x, int y) {
    floodFillSurface(image_, x, y, low24(brush_));
    changed();
}

void Surface::setChangeHook(std::function<void()> hook) { changeHook_ = std::move(hook); }

void Surface::changed() {
    ++version_;
    if (changeHook_) changeHook_();
}

}  // namespace platform
