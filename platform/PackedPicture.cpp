#include "platform/PackedPicture.h"

#include <algorithm>

namespace platform {

std::vector<PixelRun> packPixels(const Picture& picture) {
    std::vector<PixelRun> runs;
    for (Color c : picture.pixels()) {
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

void drawPacked(Picture& target, const PackedPicture& packed) {
    const Rect clip = target.clip();
    forEachRowPiece(packed, [&](int x, int y, int n, Color color) {
        if (color == kTransparent || y < clip.y || y >= clip.bottom()) return;
        const int from = std::max(x, clip.x), to = std::min(x + n, clip.right());
        if (from < to) std::fill(target.row(y) + from, target.row(y) + to, color);
    });
}

}  // namespace platform
