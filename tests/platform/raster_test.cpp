#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/PackedPicture.h"
#include "platform/Raster.h"
#include "platform/Services.h"

using platform::Color;
using platform::Picture;
using platform::Surface;

namespace {

constexpr Color kBack = 5, kOutline = 1, kWhite = 16777215;

struct Centre {
    float x, y;
    int radius;
};

// The wheel's cell centres, placed the way the wheel places them.
std::vector<std::vector<Centre>> wheelCells(double step) {
    const float degToRad = static_cast<float>(3.14156 / 180);
    const int radii[4] = {9, 8, 7, 6}, ringRadii[4] = {200, 180, 162, 147};
    const int columns = step == 7.5 ? 48 : 64;
    std::vector<std::vector<Centre>> cols;
    float angle = 0;
    for (int c = 0; c < columns; ++c) {
        double rad = static_cast<double>(degToRad) * angle;
        std::vector<Centre> col;
        for (int r = 0; r < 4; ++r)
            col.push_back({static_cast<float>(240 + std::sin(rad) * ringRadii[r]),
                           static_cast<float>(240 - std::cos(rad) * ringRadii[r]), radii[r]});
        cols.push_back(col);
        angle = static_cast<float>(static_cast<double>(angle) + step);
    }
    return cols;
}

int count(const Picture& p, Color c) {
    int n = 0;
    for (Color v : p.pixels()) n += v == c;
    return n;
}

}  // namespace

TEST(Raster, CircleCentreInsideAndOutlineClosedForEveryRadiusAndOffset) {
    for (int radius = 2; radius <= 40; ++radius)
        for (float fx : {0.0f, 0.25f, 0.5f, 0.6032f, 0.75f})
            for (float fy : {0.0f, 0.5f, 0.963f}) {
                Picture p(100, 100, kBack);
                const float cx = 50 + fx, cy = 50 + fy;
                platform::drawCircle(p, cx, cy, static_cast<float>(radius), kOutline, kWhite);
                if (radius >= 2) {
                    ASSERT_EQ(p.at(platform::pixelIndex(cx), platform::pixelIndex(cy)), kWhite) << radius;
                }
                const int inside = count(p, kWhite);
                platform::floodFillSurface(p, platform::pixelIndex(cx), platform::pixelIndex(cy), 77);
                // The fill took exactly the inside and nothing leaked to the background.
                ASSERT_EQ(count(p, 77), inside) << radius << " " << fx << " " << fy;
                ASSERT_EQ(count(p, kWhite), 0);
                ASSERT_EQ(p.at(0, 0), kBack);
            }
}

TEST(Raster, WheelCellsAreSeparateRegionsInBothSignatures) {
    for (double step : {5.625, 7.5}) {
        Picture p(491, 507, kBack);
        auto cells = wheelCells(step);
        for (auto& col : cells)
            for (auto& c : col) platform::drawCircle(p, c.x, c.y, static_cast<float>(c.radius), kOutline, kWhite);
        const int white = count(p, kWhite);
        Color fill = 1000;
        int filled = 0;
        for (auto& col : cells)
            for (auto& c : col) {
                const int x = platform::pixelIndex(c.x), y = platform::pixelIndex(c.y);
                ASSERT_EQ(p.at(x, y), kWhite) << "centre already filled: cells touch";
                platform::floodFillSurface(p, x, y, ++fill);
                const int n = count(p, fill);
                // A cell of radius r holds about pi (r - 0.5)^2 pixels; a leak would be far larger.
                const double expected = 3.14159 * (c.radius - 0.5) * (c.radius - 0.5);
                ASSERT_NEAR(n, expected, expected * 0.25) << "step " << step;
                filled += n;
            }
        EXPECT_EQ(filled, white);
    }
}

TEST(Raster, PointReadUsesTheDrawingRounding) {
    Surface s(20, 20, 0);
    s.foreColor = 1;
    s.fillColor = 9;
    s.fillStyle = platform::FillStyle::Solid;
    s.circle(10.5f, 10.5f, 6);
    // x.5 goes to the even pixel, both for the read and the fill seed.
    EXPECT_EQ(platform::pixelIndex(10.5), 10);
    EXPECT_EQ(platform::pixelIndex(11.5), 12);
    EXPECT_EQ(s.point(10.5f, 10.5f), 9);
    EXPECT_EQ(s.point(-1, 3), -1);
}

TEST(Raster, LineStopsAnEdgeConnectedFill) {
    Picture p(50, 50, kBack);
    platform::drawLine(p, 0, 0, 49, 37, kOutline);  // a shallow diagonal
    platform::floodFillSurface(p, 49, 0, 3);
    EXPECT_EQ(p.at(0, 49), kBack);
    EXPECT_EQ(p.at(49, 0), 3);
}

TEST(Raster, ClearRestoresBackgroundAndPicture) {
    // Two rows of colour 42, then two transparent rows that show the back colour.
    const platform::PixelRun runs[] = {{42, 8}, {platform::kTransparent, 8}};
    const platform::PackedPicture pic{4, 4, runs, 2};
    Surface s(10, 10, 5);
    s.setBackPicture(pic);
    s.foreColor = 7;
    s.line(0, 1, 9, 9);
    s.clear();
    EXPECT_EQ(s.pixel(1, 1), 42);
    EXPECT_EQ(s.pixel(3, 1), 42);
    EXPECT_EQ(s.pixel(1, 2), 5);
    EXPECT_EQ(s.pixel(9, 9), 5);
}

// A picture unpacked ahead draws at its first drawing exactly what its runs draw, and
// later drawings, from the runs again, the same.
TEST(Raster, APictureUnpackedAheadDrawsAsItsRuns) {
    // Runs of colour, transparent and black, ending short of the last row.
    const platform::PixelRun runs[] = {{42, 7}, {platform::kTransparent, 5}, {0, 3}, {9, 6}};
    const platform::PackedPicture pic{4, 6, runs, 4};
    const platform::Rect clips[] = {{0, 0, 10, 10}, {1, 1, 2, 3}, {3, 0, 5, 5}};
    for (const platform::Rect& clip : clips) {
        platform::unpackAhead({&pic});
        for (int drawing = 0; drawing < 2; ++drawing) {
            Picture drawn(6, 8, 5), walked(6, 8, 5);
            drawn.setClip(clip);
            walked.setClip(clip);
            drawPacked(drawn, pic);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 6; ++x) {
                    if (!clip.intersects({x, y, 1, 1}) || x >= 4 || y * 4 + x >= 21) continue;
                    const int i = y * 4 + x;
                    const Color c = i < 7 ? 42 : i < 12 ? platform::kTransparent : i < 15 ? 0 : 9;
                    if (c != platform::kTransparent) walked.set(x, y, c);
                }
            EXPECT_EQ(drawn.pixels(), walked.pixels()) << clip.x << "," << clip.y << " " << drawing;
        }
    }
}

// A clear right after a clear keeps the pixels it finds; after any change of the
// pixels, the size, the colour or the picture it must draw them all again.
TEST(Raster, EveryClearShowsTheBackgroundOfThatMoment) {
    const platform::PixelRun runs[] = {{42, 8}, {platform::kTransparent, 8}};
    const platform::PackedPicture pic{4, 4, runs, 2}, other{4, 4, runs, 1};
    const std::pair<const char*, std::function<void(Surface&)>> changes[] = {
        {"nothing", [](Surface&) {}},
        {"circle", [](Surface& s) { s.circle(5, 5, 3); }},
        {"line", [](Surface& s) { s.line(0, 0, 9, 9); }},
        {"blit", [](Surface& s) { s.blit(Picture(3, 3, 9), 1, 1); }},
        {"region fill", [](Surface& s) {
             s.selectBrush(11);
             s.extFloodFillSurface(8, 8);
         }},
        {"back colour", [](Surface& s) { s.setBackColor(6); }},
        {"picture", [&](Surface& s) { s.setBackPicture(other); }},
        {"size", [](Surface& s) { s.resize(12, 12); }},
    };
    for (const auto& [what, change] : changes) {
        Surface s(10, 10, 5);
        s.foreColor = 7;
        s.setBackPicture(pic);
        s.clear();
        change(s);
        std::vector<platform::Rect> damage;
        s.setChangeHook([&](const platform::Rect& r) { damage.push_back(r); });
        s.clear();
        Surface fresh(s.width(), s.height(), s.backColor());
        fresh.setBackPicture(std::string(what) == "picture" ? other : pic);
        EXPECT_EQ(s.image().pixels(), fresh.image().pixels()) << what;
        EXPECT_EQ(damage, (std::vector<platform::Rect>{s.image().bounds()})) << what;
    }
}

TEST(Raster, ColourValuesAreKeptExactly) {
    Surface s(5, 5, 0);
    for (Color c : {1, 255, 65280, 16761024, 33023, 16777214, 16777215}) {
        platform::regionFill(s, 2, 2, c);
        EXPECT_EQ(s.pixel(2, 2), c);
    }
}

TEST(Raster, RegionFillReleasesItsBrush) {
    Surface s(30, 30, 0);
    const int before = platform::liveBrushCount();
    for (int i = 0; i < 1000; ++i) platform::regionFill(s, 5, 5, i % 2 ? 255 : 65280);
    EXPECT_EQ(platform::liveBrushCount(), before);
    EXPECT_EQ(s.selectedBrush(), 16777215);
}

namespace {

// A picture whose every pixel differs, with one transparent column and row.
Picture numbered(int w, int h) {
    Picture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.set(x, y, (x == 1 || y == 2) ? platform::kTransparent : 100 + y * w + x);
    return p;
}

// Where each target pixel comes from, written out pixel by pixel: src pixel
// (dx * sw / w, dy * sh / h) of the placed w x h area, inside the clip, unless transparent.
Picture expectedBlit(const Picture& target, const Picture& src, int x, int y, int w, int h,
                     const platform::Rect& clip) {
    Picture out = target;
    for (int ty = 0; ty < target.height(); ++ty)
        for (int tx = 0; tx < target.width(); ++tx) {
            const int dx = tx - x, dy = ty - y;
            if (dx < 0 || dy < 0 || dx >= w || dy >= h) continue;
            if (tx < clip.x || ty < clip.y || tx >= clip.right() || ty >= clip.bottom()) continue;
            const Color c = src.at(dx * src.width() / w, dy * src.height() / h);
            if (c != platform::kTransparent) out.set(tx, ty, c);
        }
    return out;
}

}  // namespace

// Blits keep to the target, its clip and the source's opaque pixels wherever the
// source lies: inside, over each edge, past the target, scaled up and down.
TEST(Raster, BlitsKeepToTheClipAndSkipTransparentPixels) {
    const Picture src = numbered(5, 4);
    struct Case {
        int x, y, w, h;
        platform::Rect clip;
    };
    const Case cases[] = {
        {2, 1, 5, 4, {0, 0, 9, 7}},    // inside, same size
        {-2, -1, 5, 4, {0, 0, 9, 7}},  // over the top-left corner
        {6, 5, 5, 4, {0, 0, 9, 7}},    // over the bottom-right corner
        {12, 0, 5, 4, {0, 0, 9, 7}},   // past the right edge
        {1, 1, 5, 4, {2, 2, 3, 2}},    // cut by a clip
        {-1, 0, 11, 9, {0, 0, 9, 7}},  // stretched up, over the edges
        {1, 1, 3, 2, {1, 0, 8, 7}},    // shrunk, clipped on the left
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.x << "," << c.y << " size " << c.w << "x" << c.h);
        Picture target(9, 7, 7);
        target.setClip(c.clip);
        const Picture want = expectedBlit(target, src, c.x, c.y, c.w, c.h, target.clip());
        Picture got = target;
        if (c.w == src.width() && c.h == src.height()) {
            got.blit(src, c.x, c.y);
            EXPECT_EQ(got.pixels(), want.pixels()) << "blit";
        }
        got = target;
        got.blitStretched(src, c.x, c.y, c.w, c.h);
        EXPECT_EQ(got.pixels(), want.pixels()) << "stretched";
    }
}

TEST(Raster, FillRectKeepsToTheClip) {
    Picture p(6, 5, 0);
    p.setClip({1, 1, 3, 3});
    p.fillRect(-2, 2, 20, 9, 4);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(p.at(x, y), (x >= 1 && x < 4 && y >= 2 && y < 4) ? 4 : 0) << x << "," << y;
    p.fillRect(5, 0, -3, 5, 9);  // a negative width fills nothing
    EXPECT_EQ(p.at(3, 2), 4);
}
