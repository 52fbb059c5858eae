/*
 * Mixes and limits colour channels, and draws pointers by comparing each pixel's part number with
 * its four neighbours'.
 */
#include "tools/art/ArtHelpers.h"

#include <algorithm>
#include <utility>

namespace art {

platform::Color shade(double r, double g, double b) {
    // Adding 0.5 before the cast rounds to the nearest whole number, as clamped values are
    // positive.
    auto channel = [](double v) { return static_cast<int>(std::clamp(v, 8.0, 250.0) + 0.5); };
    return platform::rgb(channel(r), channel(g), channel(b));
}

double lerp(double a, double b, double t) { return a + (b - a) * t; }

platform::Picture outlinedPointer(const std::function<int(int x, int y)>& part) {
    constexpr int size = 32;
    // Pixels beyond the picture count as -1, so a part that reaches x = 31 is outlined there too.
    auto at = [&](int x, int y) { return x < 0 || y < 0 || x >= size || y >= size ? -1 : part(x, y); };
    platform::Picture pic(size, size, platform::kTransparent);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const int p = at(x, y);
            if (p < 0) continue;
            bool edge = false;
            for (auto [nx, ny] : {std::pair{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}}) {
                const int q = at(nx, ny);
                if (q < 0 || (p > 0 && q > 0 && p < q)) edge = true;
            }
            pic.set(x, y, edge ? kOutline : kWhite);
        }
    return pic;
}

}  // namespace art
