/*
 * Packs a picture into runs of one colour and turns such runs back into pixels, either as a new
 * picture or straight onto a target. One walker cuts the runs into row pieces for unpacking, for
 * the worker and for direct drawing. unpackAhead starts the worker, and drawPacked first asks
 * takeAhead for its result, falling back to the runs when there is none. The two sides meet in one
 * mutex-guarded store keyed by the address of the PackedPicture, so both must be given the same
 * object.
 */
#include "platform/PackedPicture.h"

#include <algorithm>
#include <future>
#include <iterator>
#include <mutex>
#include <optional>
#include <utility>

namespace platform {

std::vector<PixelRun> packPixels(const Picture& picture) {
    std::vector<PixelRun> runs;
    for (Color c : picture.pixels()) {
        // Pixels 5, 5, 7 give the runs {5, 2} and {7, 1}. Row ends do not break a run.
        if (!runs.empty() && runs.back().color == c) ++runs.back().count;
        else runs.push_back({c, 1});
    }
    return runs;
}

namespace {

// Calls draw(x, y, n, color) for each piece of a run that lies on one row.
template <class Draw>
void forEachRowPiece(const PackedPicture& packed, Draw draw) {
    int x = 0, y = 0;
    for (std::size_t i = 0; i < packed.runCount && y < packed.height; ++i) {
        const auto [color, count] = packed.runs[i];
        for (std::uint32_t left = count; left > 0 && y < packed.height;) {
            // With width 10, x = 7 and left = 8, the pieces are 3 pixels at x = 7 and then 5 at x
            // = 0 of the next row. At width 0, n is 0 but y still advances, so the loop ends.
            const int n = static_cast<int>(std::min<std::uint32_t>(left, packed.width - x));
            draw(x, y, n, color);
            left -= n;
            if ((x += n) == packed.width) x = 0, ++y;
        }
    }
}

}  // namespace

Picture unpack(const PackedPicture& packed) {
    Picture picture(packed.width, packed.height, 0);
    // The picture starts black, so black runs only move on.
    forEachRowPiece(packed, [&](int x, int y, int n, Color color) {
        if (color != 0) std::fill_n(picture.row(y) + x, n, color);
    });
    return picture;
}

namespace {

// The pictures unpacked ahead, once the worker is done with them.
struct Ahead {
    std::mutex mutex;
    std::future<std::vector<std::pair<const PackedPicture*, Picture>>> work;
    std::vector<std::pair<const PackedPicture*, Picture>> done;
};

Ahead& ahead() {
    static Ahead a;
    return a;
}

std::optional<Picture> takeAhead(const PackedPicture& packed) {
    Ahead& a = ahead();
    std::lock_guard lock(a.mutex);
    if (a.work.valid()) {
        // get() waits for the worker and leaves the future invalid, so a batch is moved into done
        // once.
        auto more = a.work.get();
        std::move(more.begin(), more.end(), std::back_inserter(a.done));
    }
    const auto it = std::find_if(a.done.begin(), a.done.end(), [&](const auto& d) { return d.first == &packed; });
    if (it == a.done.end()) return std::nullopt;
    std::optional<Picture> picture(std::move(it->second));
    a.done.erase(it);
    return picture;
}

}  // namespace

void unpackAhead(std::vector<const PackedPicture*> pictures) {
    Ahead& a = ahead();
    std::lock_guard lock(a.mutex);
    // While an earlier batch is uncollected the new list is dropped; its pictures are then drawn
    // from their runs.
    if (a.work.valid()) return;
    a.work = std::async(std::launch::async, [pictures = std::move(pictures)] {
        std::vector<std::pair<const PackedPicture*, Picture>> unpacked;
        for (const PackedPicture* packed : pictures) {
            // Pixels the runs leave out are transparent, so they draw nothing, as drawPacked.
            Picture picture(packed->width, packed->height, kTransparent);
            forEachRowPiece(*packed, [&](int x, int y, int n, Color color) {
                std::fill_n(picture.row(y) + x, n, color);
            });
            unpacked.emplace_back(packed, std::move(picture));
        }
        return unpacked;
    });
}

void drawPacked(Picture& target, const PackedPicture& packed) {
    if (const std::optional<Picture> unpacked = takeAhead(packed)) {
        target.blit(*unpacked, 0, 0);
        return;
    }
    const Rect clip = target.clip();
    forEachRowPiece(packed, [&](int x, int y, int n, Color color) {
        // The row test comes before target.row(y), because the packed picture may be taller than
        // the target.
        if (color == kTransparent || y < clip.y || y >= clip.bottom()) return;
        const int from = std::max(x, clip.x), to = std::min(x + n, clip.right());
        if (from < to) std::fill(target.row(y) + from, target.row(y) + to, color);
    });
}

}  // namespace platform
