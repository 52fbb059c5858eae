/*
 * Flattens a stack of layers, bottom first, into one row-major picture and keeps a flag for each
 * pixel that some layer shows. Where the overlays allow it, compose merges them into over_, so
 * that a later change of the bottom layer alone takes one pass over each row; otherwise composeRow
 * goes through the whole stack. Rows whose flags changed get new runs in runs_, and shape joins
 * those into rectangles. resize sets up the buffers that all of this indexes.
 */
#include "platform/Composition.h"

#include <algorithm>

namespace platform {
namespace {

// (s * alpha + d * (255 - alpha) + 127) / 255 for each channel; the division by 255
// is exact in this range as (n + 1 + n / 256) / 256. Red and blue go side by side in
// 16-bit lanes and green in its own, and no lane's sum passes 16 bits: two channels
// for the price of one.
inline std::uint32_t blend(std::uint32_t src, std::uint32_t dst, std::uint32_t alpha) {
    const std::uint32_t inv = 255 - alpha;
    // For one channel, 200 over 100 at alpha 128 sums to 25600 + 12700 + 127 = 38427, and (38427 +
    // 1 + 150) / 256 gives 150. The 127 makes the division round to the nearest value.
    std::uint32_t rb = (src & 0xFF00FFu) * alpha + (dst & 0xFF00FFu) * inv + 0x7F007Fu;
    std::uint32_t g = (src & 0xFF00u) * alpha + (dst & 0xFF00u) * inv + 0x7F00u;
    rb = ((rb + 0x10001u + ((rb >> 8) & 0xFF00FFu)) >> 8) & 0xFF00FFu;
    g = ((g + 0x100u + ((g >> 8) & 0xFF00u)) >> 8) & 0xFF00u;
    // The top byte is set to 255, so a blend stored in over_ counts as a finished colour.
    return 0xFF000000u | rb | g;
}

}  // namespace

// Cuts the area into strips at every top and bottom edge, merges the spans covering each strip,
// and joins neighbouring strips with equal spans. The results do not overlap and run from top to
// bottom, then left to right. With x, y, w, h, the rectangles {0,0,4,2} and {2,1,4,2} give
// {0,0,4,1}, {0,1,6,1} and {2,2,4,1}.
std::vector<Rect> bandedUnion(const std::vector<Rect>& rects, const Rect& clip) {
    std::vector<Rect> in;
    std::vector<int> edges;
    for (const Rect& r : rects) {
        const Rect c = r.intersected(clip);
        if (c.empty()) continue;
        in.push_back(c);
        edges.push_back(c.y);
        edges.push_back(c.bottom());
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::vector<Rect> out;
    std::vector<std::pair<int, int>> spans, above;
    std::size_t aboveAt = 0;
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
        const int y0 = edges[i], y1 = edges[i + 1];
        spans.clear();
        for (const Rect& r : in)
            if (r.y <= y0 && r.bottom() >= y1) spans.emplace_back(r.x, r.right());
        std::sort(spans.begin(), spans.end());
        std::size_t n = 0;
        for (const auto& s : spans) {
            // Spans that only touch are joined too: 0 to 4 and 4 to 6 become 0 to 6. The sort by
            // left edge makes it enough to look at the last merged span.
            if (n && s.first <= spans[n - 1].second)
                spans[n - 1].second = std::max(spans[n - 1].second, s.second);
            else
                spans[n++] = s;
        }
        spans.resize(n);
        // Bands follow each other without a gap while they hold spans.
        if (n && spans == above) {
            // The previous band's rectangles start at aboveAt; all of them grow down to y1.
            for (std::size_t k = aboveAt; k < out.size(); ++k) out[k].h = y1 - out[k].y;
            continue;
        }
        aboveAt = out.size();
        for (const auto& [a, b] : spans) out.push_back({a, y0, b - a, y1 - y0});
        // A strip without spans comes through here as well and leaves above empty, so equal spans
        // on both sides of a gap stay separate.
        above.swap(spans);
    }
    return out;
}

// Everything starts black and not shown. over_ is emptied rather than sized, which makes the next
// compose that wants it see the mismatch and rebuild the overlays.
void Composition::resize(int width, int height) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    const std::size_t n = static_cast<std::size_t>(width_) * height_;
    pixels_.assign(n, 0xFF000000u);
    over_.clear();
    shown_.assign(n, 0);
    runs_.assign(static_cast<std::size_t>(height_), {});
    shownCount_ = 0;
}

namespace {

// Whether one word a pixel says what the overlays (all layers past the bottom) do.
bool overlaysPrecompose(const std::vector<CompositionLayer>& layers) {
    if (layers.size() < 2) return false;
    int blending = 0;
    for (std::size_t i = 1; i < layers.size(); ++i) {
        // In over_ an alpha of 0 means that no overlay is there, yet composeRow counts the pixels
        // of such a layer as shown, so this case is left to composeRow.
        if (layers[i].alpha <= 0) return false;
        if (layers[i].alpha < 255) ++blending;
    }
    // An opaque overlay settles its pixel, and a blending one can be mixed into it at once. Two
    // blending overlays would both have to wait for the bottom's pixel, and a word holds just one
    // colour with its alpha.
    return blending <= 1;
}

}  // namespace

// Returns whether any shown flag changed, so false does not mean that the pixels stayed the same.
// The caller must pass overlaysChanged when overlay pixels inside r have changed; otherwise over_
// is reused as it stands.
bool Composition::compose(const std::vector<CompositionLayer>& layers, const Rect& r, bool overlaysChanged) {
    const Rect in = r.intersected(bounds());
    if (in.empty() || layers.empty()) return false;
    const bool precomposed = overlaysPrecompose(layers);
    if (precomposed && over_.size() != pixels_.size()) {
        over_.assign(pixels_.size(), 0);
        overlaysChanged = true;
    }
    const bool bottomOnly = precomposed && !overlaysChanged;
    // Between ticks the layers' rows leave the caches: ask for all of the rectangle's
    // lines at once, so their loads overlap instead of each row waiting for its own.
    auto prefetch = [](const void* from, std::size_t bytes) {
        const char* p = static_cast<const char*>(from);
        for (std::size_t o = 0; o < bytes; o += 64) __builtin_prefetch(p + o);
        // A row can begin in the middle of a cache line, and then steps of 64 may stop short of
        // the line with its last byte.
        __builtin_prefetch(p + bytes - 1);
    };
    for (int y = in.y; y < in.bottom(); ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * width_ + in.x;
        prefetch(&pixels_[at], in.w * sizeof(std::uint32_t));
        if (!bottomOnly) prefetch(&shown_[at], in.w);
        if (bottomOnly) prefetch(&over_[at], in.w * sizeof(std::uint32_t));
        for (const CompositionLayer& layer : layers) {
            const Picture& pic = *layer.picture;
            if (y < pic.height() && in.x < pic.width())
                prefetch(pic.pixels().data() + static_cast<std::size_t>(y) * pic.width() + in.x,
                         (std::min(in.right(), pic.width()) - in.x) * sizeof(Color));
            if (bottomOnly) break;
        }
    }
    bool changed = false;
    for (int y = in.y; y < in.bottom(); ++y) {
        bool shownChanged;
        if (precomposed) {
            // This comes first because composeOnOverRow reads the row of over_ that is filled
            // here.
            if (overlaysChanged) composeOverRow(layers, y, in.x, in.right());
            shownChanged = composeOnOverRow(layers.front(), y, in.x, in.right(), bottomOnly);
        } else {
            shownChanged = composeRow(layers, y, in.x, in.right());
        }
        if (shownChanged) {
            changed = true;
            // The runs are rebuilt over the full width, since a run may reach past the rectangle's
            // sides. Flags 0 1 1 0 1 give the runs (1, 3) and (4, 5), each end being one past the
            // last shown pixel.
            const std::uint8_t* s = &shown_[static_cast<std::size_t>(y) * width_];
            auto& runs = runs_[static_cast<std::size_t>(y)];
            runs.clear();
            for (int x = 0; x < width_;) {
                if (!s[x]) {
                    ++x;
                    continue;
                }
                int end = x;
                while (end < width_ && s[end]) ++end;
                runs.emplace_back(x, end);
                x = end;
            }
        }
    }
    return changed;
}

namespace {

// Calls run(pixelAt) with the layer's pixel x of row y as pixelAt(x), past its
// picture's edge its outside colour; one loop per case, so none tests it per pixel.
template <class Run>
void withRow(const CompositionLayer& layer, int y, int x0, int x1, Run run) {
    const Picture& pic = *layer.picture;
    const Color* src = y < pic.height() ? pic.pixels().data() + static_cast<std::size_t>(y) * pic.width() : nullptr;
    // Pixels [x0, inside) come from the picture, the rest is the layer's outside.
    const int inside = src ? std::clamp(pic.width(), x0, x1) : x0;
    // With a picture 10 wide, a row from 4 to 16 switches to the outside colour at 10, and one
    // from 12 to 16 is outside throughout.
    const Color outside = layer.outside;
    if (inside == x1)
        run([src](int x) { return src[x]; });
    else
        run([src, inside, outside](int x) { return x < inside ? src[x] : outside; });
}

}  // namespace

// Each word of over_ keeps an alpha in its top byte: 0 for no overlay, 255 for a final colour,
// anything between for a blending overlay whose colour is still unmixed. White at alpha 128 over
// no other overlay is stored as 0x80FFFFFF.
void Composition::composeOverRow(const std::vector<CompositionLayer>& layers, int y, int x0, int x1) {
    std::uint32_t* over = &over_[static_cast<std::size_t>(y) * width_];
    std::fill(over + x0, over + x1, 0u);
    for (std::size_t i = 1; i < layers.size(); ++i) {
        const CompositionLayer& layer = layers[i];
        const bool keyed = layer.key.has_value();
        const Color key = keyed ? *layer.key : 0;
        const auto a = static_cast<std::uint32_t>(layer.alpha);
        withRow(layer, y, x0, x1, [&](auto pixelAt) {
            for (int x = x0; x < x1; ++x) {
                const Color c = pixelAt(x);
                if (keyed && c == key) continue;
                // An opaque overlay replaces whatever the lower ones left, a waiting blend
                // included.
                if (a >= 255)
                    over[x] = toRgb32(c);
                else if (over[x] >> 24 == 0)  // the one blending overlay, over the pixel below
                    over[x] = (a << 24) | (toRgb32(c) & 0xFFFFFFu);
                else  // over an overlay that puts its own colour
                    over[x] = blend(toRgb32(c), over[x], a);
            }
        });
    }
}

bool Composition::composeOnOverRow(const CompositionLayer& bottom, int y, int x0, int x1, bool overlaysKept) {
    std::uint32_t* line = &pixels_[static_cast<std::size_t>(y) * width_];
    std::uint8_t* s = &shown_[static_cast<std::size_t>(y) * width_];
    const std::uint32_t* over = &over_[static_cast<std::size_t>(y) * width_];
    const bool keyed = bottom.key.has_value();
    const Color key = keyed ? *bottom.key : 0;
    // Counted apart because one gain and one loss leave shownCount_ as it was but still change the
    // shape, which the return value must report.
    int gained = 0, lost = 0;
    if (overlaysKept) {
        // Where an overlay shows, the pixel was shown and stays so; elsewhere the pixel
        // shown last is the bottom's own. Only where it or the new one may be the key is
        // the shown flag looked at: a tick leaves that row of flags alone.
        const std::uint32_t keyRgb = toRgb32(key);
        withRow(bottom, y, x0, x1, [&](auto pixelAt) {
            for (int x = x0; x < x1; ++x) {
                const Color c = pixelAt(x);
                const std::uint32_t o = over[x], a = o >> 24;
                if (a != 0) {
                    line[x] = a == 255 ? o : blend(o, toRgb32(c), a);
                    continue;
                }
                if (keyed && (c == key || line[x] == keyRgb)) {
                    const std::uint8_t shown = c != key;
                    gained += shown > s[x];
                    lost += shown < s[x];
                    s[x] = shown;
                }
                // A key pixel is written too, though it is not shown: the test above recognises it
                // by that colour on the next call.
                line[x] = toRgb32(c);
            }
        });
        shownCount_ = shownCount_ + gained - lost;
        return gained || lost;
    }
    withRow(bottom, y, x0, x1, [&](auto pixelAt) {
        for (int x = x0; x < x1; ++x) {
            const Color c = pixelAt(x);
            const std::uint32_t o = over[x], a = o >> 24;
            // An overlay of any strength makes the pixel shown, even where the bottom has its key
            // colour.
            const std::uint8_t shown = a != 0 || !(keyed && c == key);
            line[x] = a == 0 ? toRgb32(c) : a == 255 ? o : blend(o, toRgb32(c), a);
            gained += shown > s[x];
            lost += shown < s[x];
            s[x] = shown;
        }
    });
    shownCount_ = shownCount_ + gained - lost;
    return gained || lost;
}

bool Composition::composeRow(const std::vector<CompositionLayer>& layers, int y, int x0, int x1) {
    std::uint32_t* line = &pixels_[static_cast<std::size_t>(y) * width_];
    std::uint8_t* s = &shown_[static_cast<std::size_t>(y) * width_];
    // The old flags are saved first, as the bottom layer overwrites them and later layers only
    // ever set them.
    was_.assign(s + x0, s + x1);
    bool base = true;
    for (const CompositionLayer& layer : layers) {
        const bool keyed = layer.key.has_value();
        const Color key = keyed ? *layer.key : 0;
        const int alpha = layer.alpha;
        withRow(layer, y, x0, x1, [&](auto pixelAt) {
            // The bottom layer's alpha is not used. Its key pixels are still written, with the
            // flag at 0, so a blending layer above mixes with the key colour there.
            if (base) {
                for (int x = x0; x < x1; ++x) {
                    const Color c = pixelAt(x);
                    line[x] = toRgb32(c);
                    s[x] = !(keyed && c == key);
                }
            } else if (alpha >= 255) {
                for (int x = x0; x < x1; ++x) {
                    const Color c = pixelAt(x);
                    if (keyed && c == key) continue;
                    line[x] = toRgb32(c);
                    s[x] = 1;
                }
            } else {
                const auto a = static_cast<std::uint32_t>(alpha);
                for (int x = x0; x < x1; ++x) {
                    const Color c = pixelAt(x);
                    if (keyed && c == key) continue;
                    line[x] = blend(toRgb32(c), line[x], a);
                    s[x] = 1;
                }
            }
        });
        base = false;
    }
    if (std::equal(was_.begin(), was_.end(), s + x0)) return false;
    // Each pixel adds 1, 0 or -1 to the count.
    for (int x = x0; x < x1; ++x) shownCount_ = shownCount_ + s[x] - was_[x - x0];
    return true;
}

// Joins successive rows with equal runs into bands and gives one rectangle for each run of a band.
// If rows 0 to 2 hold the run (1, 3) and row 3 is empty, the result is {1,0,2,3}. band points into
// runs_ without copying, which holds because nothing here changes runs_.
std::vector<Rect> Composition::shape() const {
    std::vector<Rect> rects;
    const std::vector<std::pair<int, int>>* band = nullptr;
    int bandTop = 0;
    auto closeBand = [&](int bottom) {
        if (band)
            for (const auto& [a, b] : *band) rects.push_back({a, bandTop, b - a, bottom - bandTop});
    };
    for (int y = 0; y < height_; ++y) {
        const auto& row = runs_[static_cast<std::size_t>(y)];
        if (band && row == *band) continue;
        closeBand(y);
        band = &row;
        bandTop = y;
    }
    // The last band has no differing row after it to close it, so the bottom edge does.
    closeBand(height_);
    return rects;
}

}  // namespace platform
