#pragma once
// Persistent 24-bit drawing surfaces. Colours are stored exactly as the program
// keeps them (red + green * 256 + blue * 65536), because pixel colours read back
// from a surface are the pattern's storage.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

using Color = std::int32_t;

constexpr Color rgb(int r, int g, int b) { return r + g * 256 + b * 65536; }
constexpr int red(Color c) { return c & 0xFF; }
constexpr int green(Color c) { return (c >> 8) & 0xFF; }
constexpr int blue(Color c) { return (c >> 16) & 0xFF; }

// A pixel value no colour can take: picture pixels that let what lies below show.
constexpr Color kTransparent = -1;

// The one mapping from a float coordinate to a pixel index, used for drawing and
// reading alike: pixel i covers [i - 0.5, i + 0.5], halves going to the even index.
int pixelIndex(double coordinate);

// A rectangle of pixels; right and bottom lie just past its last pixel.
struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
    int right() const { return x + w; }
    int bottom() const { return y + h; }
    bool intersects(const Rect& o) const {
        return !empty() && !o.empty() && x < o.right() && o.x < right() && y < o.bottom() && o.y < bottom();
    }
    Rect intersected(const Rect& o) const;
    // The smallest rectangle holding both; an empty one adds nothing.
    Rect united(const Rect& o) const;
    bool operator==(const Rect&) const = default;
};

class Picture {
public:
    Picture() = default;
    Picture(int width, int height, Color fill = 0);

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ == 0 || height_ == 0; }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

    Color at(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
    void set(int x, int y, Color c) { pixels_[static_cast<std::size_t>(y) * width_ + x] = c; }
    // Writes only inside the picture and its clip.
    void plot(int x, int y, Color c) {
        if (x >= clip_.x && y >= clip_.y && x < clip_.right() && y < clip_.bottom()) set(x, y, c);
    }
    // Drawing (plot, fills, blits) keeps inside the clip; set() ignores it.
    void setClip(const Rect& r) { clip_ = r.intersected(bounds()); }
    void clearClip() { clip_ = bounds(); }
    const Rect& clip() const { return clip_; }
    Rect bounds() const { return {0, 0, width_, height_}; }
    void fill(Color c);
    void fillRect(int x, int y, int w, int h, Color c);
    // Copies src with its top-left corner at (x, y); transparent pixels are skipped.
    void blit(const Picture& src, int x, int y);
    // Copies src scaled to w x h (nearest pixel); transparent pixels are skipped.
    void blitStretched(const Picture& src, int x, int y, int w, int h);

    const std::vector<Color>& pixels() const { return pixels_; }
    // The pixels of row y, which must lie inside the picture.
    Color* row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * width_; }

    // Copies the pixels of src inside r to the same place here; both have one size.
    void copyRect(const Picture& src, const Rect& r);

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<Color> pixels_;
    Rect clip_;
};

using PictureRef = std::shared_ptr<const Picture>;

struct PackedPicture;

// Circle rasterisation shared by every surface: the outline is the band of pixels
// whose centres lie within half a pixel of the radius, the inside the pixels nearer
// than that. A band one pixel wide is closed against an edge-connected fill.
void drawCircle(Picture& target, float cx, float cy, float radius, Color outline,
                std::optional<Color> fill);
// One-pixel line with both ends included; its pixels are 8-connected, so an
// edge-connected fill does not cross it.
void drawLine(Picture& target, float x1, float y1, float x2, float y2, Color c);
// The pixels drawLine paints, from the first end to the second: each coordinate
// moves one way only.
template <class Visit>
void walkLine(float x1, float y1, float x2, float y2, Visit visit) {
    int x = pixelIndex(x1), y = pixelIndex(y1);
    const int xe = pixelIndex(x2), ye = pixelIndex(y2);
    const int dx = x < xe ? xe - x : x - xe, dy = y < ye ? y - ye : ye - y;
    const int sx = x < xe ? 1 : -1, sy = y < ye ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        visit(x, y);
        if (x == xe && y == ye) break;
        const int e2 = 2 * err;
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
// Every pixel of the seed's colour connected to the seed through edge neighbours
// takes the new colour. Returns the rectangle of the pixels it changed.
Rect floodFillSurface(Picture& target, int x, int y, Color fill);
// The pixels drawCircle and drawLine may touch.
Rect circleBounds(float cx, float cy, float radius);
Rect lineBounds(float x1, float y1, float x2, float y2);

enum class FillStyle { Solid, Transparent };

// A window's or picture box's persistent drawing surface.
class Surface {
public:
    Surface() = default;
    Surface(int width, int height, Color back);

    int width() const { return image_.width(); }
    int height() const { return image_.height(); }
    void resize(int width, int height);

    Color backColor() const { return backColor_; }
    void setBackColor(Color c) { backColor_ = c; }
    // Shown at the top-left corner; clearing restores it. It is drawn from its runs
    // each time, so it is kept unpacked at most until its first drawing (see
    // unpackAhead); the runs must outlive the surface.
    void setBackPicture(const PackedPicture& picture);

    Color foreColor = 0;
    Color fillColor = 0;
    FillStyle fillStyle = FillStyle::Transparent;

    // Circle in the fore colour, filled with the fill colour when the fill style is solid.
    void circle(float cx, float cy, float radius);
    void line(float x1, float y1, float x2, float y2);
    // The colour of the pixel at a float point, or -1 outside the surface.
    Color point(float x, float y) const;
    Color pixel(int x, int y) const { return image_.contains(x, y) ? image_.at(x, y) : -1; }
    void clear();
    void blit(const Picture& picture, int x, int y);

    // The device context side: a region fill with the selected brush.
    Color selectedBrush() const { return brush_; }
    Color selectBrush(Color brush) {
        Color old = brush_;
        brush_ = brush;
        return old;
    }
    void extFloodFillSurface(int x, int y);

    const Picture& image() const { return image_; }
    // Raised after every change of the pixels with the rectangle changed, so the owner
    // repaints only that.
    std::uint64_t version() const { return version_; }
    void setChangeHook(std::function<void(const Rect&)> hook);

private:
    void changed(const Rect& r);
    Picture image_;
    Color backColor_ = 0;
    const PackedPicture* backPicture_ = nullptr;
    Color brush_ = 16777215;
    std::uint64_t version_ = 0;
    // What the last clear left: a clear with nothing drawn since, in the same colour
    // and picture, finds its pixels as they are and does not draw them again.
    struct Cleared {
        std::uint64_t version;
        Color color;
        const PackedPicture* picture;
        bool operator==(const Cleared&) const = default;
    };
    std::optional<Cleared> cleared_;
    std::function<void(const Rect&)> changeHook_;
};

}  // namespace platform
