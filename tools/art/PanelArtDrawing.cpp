#include "tools/art/PanelArtDrawing.h"

#include <algorithm>
#include <array>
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

constexpr double kPi = std::numbers::pi;

struct Pt {
    double x, y;
};
using Polygon = std::vector<Pt>;

double segmentDistance(Pt p, Pt a, Pt b) {
    const double vx = b.x - a.x, vy = b.y - a.y;
    const double t = std::clamp(((p.x - a.x) * vx + (p.y - a.y) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
    const double dx = p.x - a.x - t * vx, dy = p.y - a.y - t * vy;
    return std::sqrt(dx * dx + dy * dy);
}

double signedArea(const Polygon& pts) {
    double area = 0;
    for (std::size_t i = 0, n = pts.size(); i < n; ++i)
        area += pts[i].x * pts[(i + 1) % n].y - pts[(i + 1) % n].x * pts[i].y;
    return area / 2;
}

// Signed distance to a convex polygon's boundary, negative inside: inside, the
// nearest edge line; outside, the nearest edge.
class ConvexShape {
public:
    explicit ConvexShape(Polygon pts) : pts_(std::move(pts)) {
        const double side = signedArea(pts_) > 0 ? 1 : -1;
        for (std::size_t i = 0, n = pts_.size(); i < n; ++i) {
            const Pt a = pts_[i], b = pts_[(i + 1) % n];
            const double len = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
            const Pt normal{side * (b.y - a.y) / len, -side * (b.x - a.x) / len};
            normals_.push_back({normal, normal.x * a.x + normal.y * a.y});
        }
    }
    double distance(Pt p) const {
        double inside = -1e9;
        for (auto [n, c] : normals_) inside = std::max(inside, n.x * p.x + n.y * p.y - c);
        if (inside <= 0) return inside;
        double d = 1e9;
        for (std::size_t i = 0, n = pts_.size(); i < n; ++i) d = std::min(d, segmentDistance(p, pts_[i], pts_[(i + 1) % n]));
        return d;
    }

private:
    Polygon pts_;
    std::vector<std::pair<Pt, double>> normals_;  // outward unit normal and offset of each edge
};

// A convex polygon with its edges moved inward by r; rounding it out again by r
// gives the original outline with corners of radius r.
Polygon inset(const Polygon& pts, double r) {
    const std::size_t n = pts.size();
    const double side = signedArea(pts) > 0 ? 1 : -1;
    // Each edge as a point and a direction, shifted along its inward normal.
    std::vector<std::pair<Pt, Pt>> lines;
    for (std::size_t i = 0; i < n; ++i) {
        const Pt a = pts[i], b = pts[(i + 1) % n];
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        const Pt dir{(b.x - a.x) / len, (b.y - a.y) / len};
        const Pt normal{-dir.y * side, dir.x * side};
        lines.push_back({{a.x + normal.x * r, a.y + normal.y * r}, dir});
    }
    Polygon out;
    for (std::size_t i = 0; i < n; ++i) {
        auto [p, u] = lines[(i + n - 1) % n];
        auto [q, v] = lines[i];
        const double t = ((q.x - p.x) * v.y - (q.y - p.y) * v.x) / (u.x * v.y - u.y * v.x);
        out.push_back({p.x + u.x * t, p.y + u.y * t});
    }
    return out;
}

}  // namespace

Picture panelSlab() {
    constexpr int w = 343, h = 318;
    // The slab's corners before rounding; the controls all lie well inside.
    const Polygon corners{{42, 3}, {331, 15}, {339, 314}, {3, 313}};
    constexpr double round = 16;
    const ConvexShape core(inset(corners, round));
    auto distance = [&](double x, double y) { return core.distance({x, y}) - round; };
    Picture pic(w, h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double d = distance(x, y);
            if (d > 0) continue;
            const double t = std::clamp((x / (w - 1.0) + (h - 1.0 - y) / (h - 1.0)) / 2, 0.0, 1.0);
            double light = 1;
            const double depth = -d;
            if (depth < 6) {
                // Rim lit from the upper left: edges facing the light are brighter.
                const double gx = distance(x + 1, y) - distance(x - 1, y);
                const double gy = distance(x, y + 1) - distance(x, y - 1);
                const double len = std::hypot(gx, gy);
                if (len > 0) light *= 1 + 0.5 * (1 - depth / 6) * (-0.6 * gx - 0.8 * gy) / len;
                if (depth < 1.2) light *= 0.5;
            }
            pic.set(x, y, shade(lerp(40, 22, t) * light, lerp(165, 35, t) * light, lerp(75, 125, t) * light));
        }
    return pic;
}

Picture knobFrame(int k) {
    const int w = 13, h = (k == 2 || k == 3) ? 88 : 90;
    // The rib pitch in angle round the wheel's axis; each of frames 0 to 3 is a
    // quarter pitch further on, frames 4 and 5 lie between.
    constexpr double pitch = 2 * kPi / 24;
    const std::array<double, 6> turn{0, 0.25, 0.5, 0.75, 0.125, 0.625};
    const double phase = turn[k] * pitch;
    Picture pic(w, h, 0);
    for (int y = 0; y < h; ++y) {
        // The rim seen edge-on: row y looks at the angle theta of the wheel's face.
        const double v = std::clamp((y + 0.5 - h / 2.0) / (h / 2.0), -1.0, 1.0);
        const double theta = std::asin(v);
        const double facing = std::cos(theta - 0.35);
        const double rib = (theta + phase) / pitch;
        const double f = rib - std::floor(rib);
        double grey = 55 + 165 * std::max(facing, 0.0);
        if (f < 0.22) grey *= 0.5;          // groove
        else if (f > 0.85) grey *= 1.15;    // lit lip above the groove
        for (int x = 0; x < w; ++x) {
            double g = grey;
            if (x == 0 || x == w - 1 || y == 0 || y == h - 1) g = 45;
            else if (x == 1 || x == w - 2) g *= 0.8;
            pic.set(x, y, shade(g, g, g));
        }
    }
    return pic;
}

Picture resolutionSymbol(int k) {
    const int flags = k;
    const Color color = std::array<Color, 5>{kWhite, 255, 65535, 65280, 16711680}[k];
    const int w = 15, h = 48 + 2 * flags;
    Picture pic(w, h, platform::kTransparent);
    const double headX = 5, headY = h - 5.5, tilt = -25 * kPi / 180;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double dx = x - headX, dy = y - headY;
            const double u = dx * std::cos(tilt) + dy * std::sin(tilt), v = -dx * std::sin(tilt) + dy * std::cos(tilt);
            const bool head = (u / 4.6) * (u / 4.6) + (v / 3.2) * (v / 3.2) <= 1;
            const bool stem = (x == 9 || x == 10) && y >= 2 && y <= headY;
            if (head || stem) pic.set(x, y, color);
        }
    for (int i = 0; i < flags; ++i) {
        // Each flag hooks out and down from the stem, thinning to its tip.
        const double top = 2 + 7 * i;
        for (double t = 0; t <= 1; t += 0.02) {
            const double cx = 10 + 4 * std::sin(kPi / 2 * t), cy = top + 7 * t, r = 1.3 * (1 - t) + 0.5;
            for (int y = static_cast<int>(cy - 2); y <= cy + 2; ++y)
                for (int x = static_cast<int>(cx - 2); x <= cx + 2; ++x)
                    if (std::hypot(x - cx, y - cy) <= r) pic.plot(x, y, color);
        }
    }
    return pic;
}

platform::Cursor handPointer() {
    // The hand as round-ended strokes: finger tips, palm and thumb.
    struct Stroke {
        Pt a, b;
        double r;
    };
    const std::array<Stroke, 7> parts{{
        {{12, 3.5}, {12, 17}, 2.6},      // index finger, its tip at (12, 1)
        {{16.8, 12}, {16.8, 18}, 2.4},   // middle
        {{21.2, 13}, {21.2, 19}, 2.3},   // ring
        {{25.4, 15}, {25.4, 20}, 2.1},   // little
        {{6, 17.5}, {10.5, 23.5}, 2.5},  // thumb
        {{12, 21}, {21, 21}, 5.8},       // palm
        {{13.5, 25.5}, {20.5, 25.5}, 4.5},
    }};
    // Fingers and thumb are parts 1 to 5, with lines between neighbours; the palm is one part 0.
    auto image = outlinedPointer([&](int x, int y) {
        for (std::size_t i = 0; i < parts.size(); ++i)
            if (segmentDistance({double(x), double(y)}, parts[i].a, parts[i].b) <= parts[i].r)
                return i < 5 ? int(i) + 1 : 0;
        return -1;
    });
    return {std::make_shared<const Picture>(std::move(image)), 12, 1};
}

}  // namespace art
