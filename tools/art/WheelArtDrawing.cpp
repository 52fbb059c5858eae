#include "tools/art/WheelArtDrawing.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

#include "tools/art/ArtHelpers.h"

using platform::Color;
using platform::Picture;

namespace art {

namespace {

// Where a pixel centre lies in the ellipse inscribed in a control's pixel box:
// below 1 inside, 1 on the edge.
double ellipseRadius(int x, int y, double left, double top, double w, double h) {
    const double rx = w / 2, ry = h / 2;
    const double dx = (x - (left + (w - 1) / 2)) / rx, dy = (y - (top + (h - 1) / 2)) / ry;
    return std::sqrt(dx * dx + dy * dy);
}

// Even-odd test of a pixel centre against a polygon in pixel-edge coordinates.
bool insidePolygon(const std::vector<std::pair<double, double>>& pts, double px, double py) {
    bool in = false;
    for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
        auto [xi, yi] = pts[i];
        auto [xj, yj] = pts[j];
        if ((yi > py) != (yj > py) && px < xj + (py - yj) * (xi - xj) / (yi - yj)) in = !in;
    }
    return in;
}

}  // namespace

Picture wheelBackground() {
    constexpr double cx = 240, cy = 240;
    // Wide enough for the outer ring (209 px) and for the time-signature labels
    // and markers, whose far corners lie about 234 px from the centre.
    constexpr double radius = 236;
    Picture pic(482, 490, 0);
    for (int y = 0; y < pic.height(); ++y)
        for (int x = 0; x < pic.width(); ++x) {
            const double dx = x - cx, dy = y - cy, d = std::sqrt(dx * dx + dy * dy);
            if (d > radius) continue;
            // Green at the lower left turning to cyan at the upper right.
            const double t = std::clamp(0.5 + 0.35 * (dx - dy) / radius, 0.0, 1.0);
            double light = 1.0 - 0.18 * (d / radius) * (d / radius);
            // The track under the rings, a little darker, with lighter lips.
            if (d > 135 && d < 216) light *= 0.9;
            if (std::abs(d - 135) < 1 || std::abs(d - 216) < 1) light *= 1.15;
            // A bevelled rim lit from the upper left, closed by a dark edge.
            const double rim = radius - d;
            if (rim < 9 && d > 0) light *= 1 + 0.4 * (1 - rim / 9) * (-0.6 * dx - 0.8 * dy) / d;
            if (rim < 1.5) light *= 0.45;
            pic.set(x, y, shade(lerp(20, 30, t) * light, lerp(150, 190, t) * light, lerp(70, 205, t) * light));
        }
    // Under the slide handle (464, 224, 17 x 41), reaching past the disc.
    for (int y = 224; y < 265; ++y)
        for (int x = 464; x < 482; ++x) {
            const double q = ellipseRadius(x, y, 464, 224, 17, 41);
            if (q <= 1) pic.set(x, y, q > 0.8 ? shade(110, 175, 165) : shade(225 - 30 * q, 248, 236 - 20 * q));
        }
    // Under the Play/Stop area (208, 456, 65 x 41): white, with a dark rim; the
    // picture ends before the oval does.
    for (int y = 456; y < pic.height(); ++y)
        for (int x = 208; x < 273; ++x) {
            const double q = ellipseRadius(x, y, 208, 456, 65, 41);
            if (q <= 1) pic.set(x, y, (1 - q) * 20.5 < 1.5 ? shade(40, 100, 110) : kWhite);
        }
    return pic;
}

Picture wheelOverlayLines() {
    constexpr double cx = 212, cy = 211;
    constexpr Color core = platform::rgb(250, 230, 40), edge = platform::rgb(150, 120, 20);
    Picture pic(426, 425, 0);
    // Sixteen boundaries 22.5 degrees apart are eight whole lines through the centre.
    std::vector<std::pair<double, double>> normals;
    for (int k = 0; k < 8; ++k) {
        const double a = k * 22.5 * std::numbers::pi / 180;
        normals.emplace_back(std::cos(a), std::sin(a));  // across the line x = sin a, y = -cos a
    }
    for (int y = 0; y < pic.height(); ++y)
        for (int x = 0; x < pic.width(); ++x) {
            double d = 1e9;
            for (auto [nx, ny] : normals) d = std::min(d, std::abs((x - cx) * nx + (y - cy) * ny));
            if (d < 0.55) pic.set(x, y, core);
            else if (d < 1.25) pic.set(x, y, edge);
        }
    return pic;
}

platform::Cursor wheelPointer() {
    const std::vector<std::pair<double, double>> arrow{{0, 0},   {0, 17},  {4, 13},   {7.5, 20},
                                                       {10, 19}, {7, 12.5}, {12.5, 12.5}};
    // The tip pixel belongs to the arrow even though its centre lies on the slanted edge.
    auto image = outlinedPointer([&](int x, int y) {
        return (x == 0 && y == 0) || insidePolygon(arrow, x + 0.5, y + 0.5) ? 0 : -1;
    });
    return {std::make_shared<const Picture>(std::move(image)), 0, 0};
}

}  // namespace art
