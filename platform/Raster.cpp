/*
 * Rasterises circles, lines, flood fills and picture copies into row-by-row pixel arrays, and
 * keeps a surface's pixels, version and change reports in step. Circles, lines, blits and fillRect
 * stay inside the target's clip, while fill, copyRect and the flood fill work on the whole
 * picture. Surface methods draw on the image first and then call changed, which raises the version
 * and passes the hook the part of the rectangle that lies inside the image. clear relies on that
 * version to tell whether anything was drawn since the last clear.
 */
#include "platform/Raster.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/PackedPicture.h"

namespace platform {

// nearbyint follows the current rounding mode; the default one sends halves to even, so 2.5 gives
// 2 and 3.5 gives 4.
int pixelIndex(double coordinate) { return static_cast<int>(std::nearbyint(coordinate)); }

namespace {
// A surface holds 24-bit colours: whatever lies above them in a value drawn with is dropped.
Color low24(Color c) { return c & 0xFFFFFF; }
}  // namespace

Rect Rect::intersected(const Rect& o) const {
    const int l = std::max(x, o.x), t = std::max(y, o.y);
    const int r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
    // Rectangles that merely touch share no pixel: {0, 0, 4, 4} and {4, 0, 4, 4} give l = r = 4
    // and so the empty rectangle.
    if (r <= l || b <= t) return {};
    return {l, t, r - l, b - t};
}

Rect Rect::united(const Rect& o) const {
    // Empty rectangles leave before the minimum is taken, since the 0, 0 corner of a default one
    // would pull the result to the origin.
    if (o.empty()) return *this;
    if (empty()) return o;
    const int l = std::min(x, o.x), t = std::min(y, o.y);
    return {l, t, std::max(right(), o.right()) - l, std::max(bottom(), o.bottom()) - t};
}

// Negative sizes become 0. The pixel count and the clip use width_ and height_, which must
// therefore stay declared before pixels_ and clip_.
Picture::Picture(int width, int height, Color fill)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * height_, fill), clip_{0, 0, width_, height_} {}

void Picture::copyRect(const Picture& src, const Rect& r) {
    // Cutting to both pictures keeps the copy in range even if their sizes differ, and each offset
    // below uses its own picture's row length.
    const Rect in = r.intersected(bounds()).intersected(src.bounds());
    for (int y = in.y; y < in.bottom(); ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * width_ + in.x;
        const std::size_t from = static_cast<std::size_t>(y) * src.width_ + in.x;
        std::copy_n(src.pixels_.begin() + from, in.w, pixels_.begin() + at);
    }
}

void Picture::fill(Color c) { std::fill(pixels_.begin(), pixels_.end(), c); }

void Picture::fillRect(int x, int y, int w, int h, Color c) {
    int x0 = std::max(x, clip_.x), y0 = std::max(y, clip_.y);
    int x1 = std::min(x + w, clip_.right()), y1 = std::min(y + h, clip_.bottom());
    // Only the width needs this test; with y1 <= y0 the row loop does not start.
    if (x1 <= x0) return;
    for (int yy = y0; yy < y1; ++yy)
        std::fill_n(pixels_.begin() + static_cast<std::ptrdiff_t>(yy) * width_ + x0, x1 - x0, c);
}

void Picture::blit(const Picture& src, int x, int y) {
    const Rect in = Rect{x, y, src.width(), src.height()}.intersected(clip_);
    for (int ty = in.y; ty < in.bottom(); ++ty) {
        // Subtracting x and y turns a target position into a source position: drawn at x = -3, the
        // first visible column 0 reads source column 3.
        const Color* from = &src.pixels_[static_cast<std::size_t>(ty - y) * src.width_ + (in.x - x)];
        Color* to = &pixels_[static_cast<std::size_t>(ty) * width_ + in.x];
        for (int i = 0; i < in.w; ++i)
            if (from[i] != kTransparent) to[i] = from[i];
    }
}

void Picture::blitStretched(const Picture& src, int x, int y, int w, int h) {
    // The early return also keeps w and h, the divisors below, above zero.
    if (src.empty() || w <= 0 || h <= 0) return;
    const Rect in = Rect{x, y, w, h}.intersected(clip_);
    if (in.empty()) return;
    // The source column of each target column, worked out once for every row.
    std::vector<int> columns(static_cast<std::size_t>(in.w));
    // A source 4 wide stretched to 8 reads columns 0, 0, 1, 1, 2, 2, 3, 3. The offset from x stays
    // below w, so the result stays below the source width.
    for (int i = 0; i < in.w; ++i) columns[i] = (in.x - x + i) * src.width() / w;
    for (int ty = in.y; ty < in.bottom(); ++ty) {
        const Color* from = &src.pixels_[static_cast<std::size_t>((ty - y) * src.height() / h) * src.width_];
        Color* to = &pixels_[static_cast<std::size_t>(ty) * width_ + in.x];
        for (int i = 0; i < in.w; ++i)
            if (const Color c = from[columns[i]]; c != kTransparent) to[i] = c;
    }
}

Rect circleBounds(float cx, float cy, float radius) {
    // The box may be slightly larger than the circle: centre 10 and radius 3 give columns 6 to 14,
    // while the outline reaches from 7 to 13.
    const double outer = static_cast<double>(radius) + 0.5;
    const int x0 = static_cast<int>(std::floor(cx - outer)), x1 = static_cast<int>(std::ceil(cx + outer));
    const int y0 = static_cast<int>(std::floor(cy - outer)), y1 = static_cast<int>(std::ceil(cy + outer));
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

Rect lineBounds(float x1, float y1, float x2, float y2) {
    const int a = pixelIndex(x1), b = pixelIndex(y1), c = pixelIndex(x2), d = pixelIndex(y2);
    return {std::min(a, c), std::min(b, d), std::abs(a - c) + 1, std::abs(b - d) + 1};
}

void drawCircle(Picture& target, float cx, float cy, float radius, Color outline,
                std::optional<Color> fill) {
    const double r = radius;
    // The outline takes distances from inner up to but not including outer. For a radius of 0.5 or
    // less inner is not positive, so no pixel counts as inside and only the outline is drawn.
    const double outer = r + 0.5, inner = r - 0.5;
    // Because the box is already cut to the clip, the row writes below need no test of their own.
    const Rect box = circleBounds(cx, cy, radius).intersected(target.clip());
    if (box.empty()) return;
    const double x0c = cx, y0c = cy;
    // A pixel's distance from the centre grows with its distance along the row, so on
    // each row the outline and the inside are runs whose ends a search finds; each
    // end is tested with the same distance as a pixel-by-pixel walk would use.
    const int split = std::clamp(static_cast<int>(std::floor(x0c)), box.x - 1, box.right() - 1);
    for (int y = box.y; y < box.bottom(); ++y) {
        const double dy = y - y0c;
        auto distance = [&](int x) {
            const double dx = x - x0c;
            return std::sqrt(dx * dx + dy * dy);
        };
        // The first x in [lo, hi) from the left half whose distance is below the limit
        // (hi if none); on the left half distances fall as x grows.
        auto firstBelow = [&](int lo, int hi, double limit) {
            // Pixels before lo are known to fail the limit and those from hi on to pass it, until
            // the two meet.
            while (lo < hi) {
                const int mid = lo + (hi - lo) / 2;
                if (distance(mid) < limit) hi = mid;
                else lo = mid + 1;
            }
            return lo;
        };
        // One past the last x in [lo, hi) from the right half whose distance is below
        // the limit (lo if none); on the right half distances grow with x.
        auto endBelow = [&](int lo, int hi, double limit) {
            // The mirror case: pixels before lo pass the limit and those from hi on fail it.
            while (lo < hi) {
                const int mid = lo + (hi - lo) / 2;
                if (distance(mid) < limit) lo = mid + 1;
                else hi = mid;
            }
            return lo;
        };
        // Left half [box.x, split], right half [split + 1, box.right()).
        const int leftEnd = split + 1, rightBegin = split + 1;
        // Clipping can leave either half empty, and the searches then return their starting point.
        // On the centre row of a circle at 10 with radius 3 and no clipping, the left half gives
        // outline 7 and inside 8 to 10, the right half inside 11 to 12 and outline 13.
        const int outerLeft = firstBelow(box.x, leftEnd, outer);
        const int innerLeft = firstBelow(outerLeft, leftEnd, inner);
        const int outerRight = endBelow(rightBegin, box.right(), outer);
        const int innerRight = endBelow(rightBegin, outerRight, inner);
        Color* row = target.row(y);
        // Left half: outline [outerLeft, innerLeft), inside [innerLeft, leftEnd).
        for (int x = outerLeft; x < innerLeft; ++x) row[x] = outline;
        if (fill)
            for (int x = innerLeft; x < leftEnd; ++x) row[x] = *fill;
        // Right half: inside [rightBegin, innerRight), outline [innerRight, outerRight).
        if (fill)
            for (int x = rightBegin; x < innerRight; ++x) row[x] = *fill;
        for (int x = innerRight; x < outerRight; ++x) row[x] = outline;
    }
}

void drawLine(Picture& target, float x1, float y1, float x2, float y2, Color c) {
    // The walk covers the whole line and plot drops pixels outside the clip, so clipping does not
    // change the line's course.
    walkLine(x1, y1, x2, y2, [&](int x, int y) { target.plot(x, y, c); });
}

Rect floodFillSurface(Picture& target, int x, int y, Color fill) {
    if (!target.contains(x, y)) return {};
    const Color old = target.at(x, y);
    // The new colour is what marks a pixel as done. If it equalled the old one, finished runs
    // would keep matching and the loop would not end.
    if (old == fill) return {};
    const int width = target.width(), height = target.height();
    int top = y, bottom = y, leftmost = x, rightmost = x;
    // Scanline fill: runs of the seed colour, growing up and down.
    std::vector<std::pair<int, int>> stack{{x, y}};
    while (!stack.empty()) {
        auto [sx, sy] = stack.back();
        stack.pop_back();
        Color* row = target.row(sy);
        // A seed may have been painted by another run after it was pushed.
        if (row[sx] != old) continue;
        int left = sx, right = sx;
        while (left > 0 && row[left - 1] == old) --left;
        while (right + 1 < width && row[right + 1] == old) ++right;
        std::fill(row + left, row + right + 1, fill);
        top = std::min(top, sy);
        bottom = std::max(bottom, sy);
        leftmost = std::min(leftmost, left);
        rightmost = std::max(rightmost, right);
        for (int ny : {sy - 1, sy + 1}) {
            if (ny < 0 || ny >= height) continue;
            const Color* next = target.row(ny);
            bool inRun = false;
            for (int xx = left; xx <= right; ++xx) {
                const bool match = next[xx] == old;
                // One seed for each stretch of matching pixels is enough, as the run is widened
                // both ways when popped, even past left and right. Old, old, other, old pushes the
                // first and the fourth pixel.
                if (match && !inRun) stack.emplace_back(xx, ny);
                inRun = match;
            }
        }
    }
    return {leftmost, top, rightmost - leftmost + 1, bottom - top + 1};
}

Surface::Surface(int width, int height, Color back) : image_(width, height, back), backColor_(back) {}

void Surface::resize(int width, int height) {
    // An unchanged size leaves the version alone and does not call the hook.
    if (width == image_.width() && height == image_.height()) return;
    Picture next(width, height, backColor_);
    if (!image_.empty()) next.blit(image_, 0, 0);
    image_ = std::move(next);
    // This comes after the move so that the bounds reported are those of the new image.
    changed(image_.bounds());
}

void Surface::setBackPicture(const PackedPicture& picture) {
    backPicture_ = &picture;
    clear();
}

void Surface::circle(float cx, float cy, float radius) {
    // Masking matters for negative values too: -1, which is kTransparent, is drawn as 16777215.
    drawCircle(image_, cx, cy, radius, low24(foreColor),
               fillStyle == FillStyle::Solid ? std::optional<Color>(low24(fillColor)) : std::nullopt);
    changed(circleBounds(cx, cy, radius));
}

void Surface::line(float x1, float y1, float x2, float y2) {
    drawLine(image_, x1, y1, x2, y2, low24(foreColor));
    changed(lineBounds(x1, y1, x2, y2));
}

Color Surface::point(float x, float y) const { return pixel(pixelIndex(x), pixelIndex(y)); }

void Surface::clear() {
    // An empty cleared_ compares unequal, so the first clear paints. The back colour and picture
    // are compared as well, since setting the colour does not raise the version.
    if (cleared_ != Cleared{version_, low24(backColor_), backPicture_}) {
        image_.fill(low24(backColor_));
        if (backPicture_) drawPacked(image_, *backPicture_);
    }
    changed(image_.bounds());
    // Recorded after changed has raised the version: a clear at version 7 stores 8, so a second
    // clear at 8 skips the painting, while a circle in between makes it 9 and forces it.
    cleared_ = Cleared{version_, low24(backColor_), backPicture_};
}

void Surface::blit(const Picture& picture, int x, int y) {
    image_.blit(picture, x, y);
    changed({x, y, picture.width(), picture.height()});
}

void Surface::extFloodFillSurface(int x, int y) {
    // An empty result means the seed lay outside or already had the brush colour, so the version
    // stays as it is.
    const Rect filled = floodFillSurface(image_, x, y, low24(brush_));
    if (!filled.empty()) changed(filled);
}

void Surface::setChangeHook(std::function<void(const Rect&)> hook) { changeHook_ = std::move(hook); }

void Surface::changed(const Rect& r) {
    // Raised even when the rectangle misses the image or no hook is set; the hook itself gets only
    // non-empty rectangles.
    ++version_;
    const Rect in = r.intersected(image_.bounds());
    if (changeHook_ && !in.empty()) changeHook_(in);
}

}  // namespace platform
