#pragma once
// An owner window and the overlays that lie exactly over it, composed into the one
// picture its OS window shows: a colour-key pixel shows what lies below it, an alpha
// overlay blends at its opacity, and the pixels some layer shows make the window's
// shape. Only damaged rectangles are composed again.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/Raster.h"

namespace platform {

// One layer, bottom first: the bottom layer's alpha is not applied (the OS window
// carries it).
struct CompositionLayer {
    const Picture* picture = nullptr;
    std::optional<Color> key;
    int alpha = 255;
    // What the layer shows past its picture's edge: its key, or its back colour.
    Color outside = 0;
};

// A colour as 0xFFRRGGBB, the 32-bit pixel the screen takes.
constexpr std::uint32_t toRgb32(Color c) {
    const auto v = static_cast<std::uint32_t>(c);
    return 0xFF000000u | ((v & 0xFFu) << 16) | (v & 0xFF00u) | ((v >> 16) & 0xFFu);
}

// The union of rects within clip as rectangles that do not overlap, in y-x bands:
// horizontal bands of equal height, each left to right with no two abutting, and
// equal neighbouring bands merged. A screen region takes them as they stand.
std::vector<Rect> bandedUnion(const std::vector<Rect>& rects, const Rect& clip);

class Composition {
public:
    // A new size composes nothing yet: compose the whole picture next.
    void resize(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }
    Rect bounds() const { return {0, 0, width_, height_}; }

    // Composes r from the layers; returns whether the shown pixels changed there.
    // overlaysChanged false says only the bottom layer changed in r since the last
    // composition of r with these layers: what the overlays make of a pixel below them
    // is then read back, not composed again from each of them.
    bool compose(const std::vector<CompositionLayer>& layers, const Rect& r, bool overlaysChanged = true);

    const std::vector<std::uint32_t>& pixels() const { return pixels_; }
    std::uint32_t pixel(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
    bool shown(int x, int y) const { return shown_[static_cast<std::size_t>(y) * width_ + x] != 0; }
    // How many pixels some layer shows.
    std::size_t shownCount() const { return shownCount_; }
    // The shown pixels as rectangles in y-x bands: horizontal runs, rows of equal runs
    // merged, top to bottom and left to right in each band.
    std::vector<Rect> shape() const;

private:
    // Compose pixels [x0, x1) of row y: every layer in turn, or the bottom one on what
    // the overlays make of it, kept from the last composition of these pixels when
    // overlaysKept. Return whether the shown pixels changed.
    bool composeRow(const std::vector<CompositionLayer>& layers, int y, int x0, int x1);
    bool composeOnOverRow(const CompositionLayer& bottom, int y, int x0, int x1, bool overlaysKept);
    void composeOverRow(const std::vector<CompositionLayer>& layers, int y, int x0, int x1);
    int width_ = 0, height_ = 0;
    std::vector<std::uint32_t> pixels_;
    // What the overlays make of the pixel below them, as 0xAARRGGBB: A 0 leaves it (no
    // overlay shows there), 255 puts RRGGBB in its place, anything between blends
    // RRGGBB over it at that alpha. Kept while at most one overlay blends, so that
    // one alpha says it all.
    std::vector<std::uint32_t> over_;
    std::vector<std::uint8_t> shown_;
    // Per row, the runs of shown pixels [x0, x1), found again only for damaged rows.
    std::vector<std::vector<std::pair<int, int>>> runs_;
    std::size_t shownCount_ = 0;
    std::vector<std::uint8_t> was_;
};

}  // namespace platform
