// The overlay's window, its disc and the sector map behind the lookup.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "tests/sectors/SectorsFixture.h"

namespace {

// The perpendicular distance of a pixel from the ray at an angle from the centre.
double offRay(int x, int y, double degrees) {
    const double a = degrees * std::numbers::pi / 180;
    const double ux = std::sin(a), uy = -std::cos(a);
    const double px = x - 240.0, py = y - 240.0;
    if (px * ux + py * uy < 0) return std::hypot(px, py);
    return std::abs(px * uy - py * ux);
}

double angleOf(int x, int y) {
    double a = std::atan2(x - 240.0, -(y - 240.0)) * 180 / std::numbers::pi;
    return a < 0 ? a + 360 : a;
}

}  // namespace

TEST_F(SectorsTest, LoadLeavesTheOverlayOverTheWheelWithNothingSelected) {
    Form5& f = sectors();
    EXPECT_EQ(Module1.SweepAngle, 700);
    EXPECT_EQ(f.SelMask, "----------------");
    EXPECT_EQ(f.CurSector, 0);
    EXPECT_EQ(f.UndoPos, 0);

    EXPECT_EQ(f.owner(), &wheel());
    EXPECT_EQ(platform::Desktop::get().zOrder().back(), &f);
    EXPECT_EQ(f.pixelLeft(), wheel().pixelLeft());
    EXPECT_EQ(f.pixelTop(), wheel().pixelTop());
    EXPECT_EQ(f.pixelWidth(), 491);
    EXPECT_EQ(f.pixelHeight(), 507);
    ASSERT_TRUE(f.layered());
    EXPECT_EQ(f.colorKey(), 255);
    EXPECT_EQ(f.opacity(), 50);

    EXPECT_FALSE(f.Picture1.visible());
    EXPECT_EQ(f.Picture1.surface().width(), 491);
    EXPECT_EQ(f.Picture1.surface().height(), 506);
    for (int k = 0; k < 16; ++k) {
        const Pixel p = insideSector(k);
        EXPECT_EQ(f.surface().pixel(p.x, p.y), DiscColor) << k;
    }
}

TEST_F(SectorsTest, MapFillsEachSectorUpToItsLinesAndTheCircle) {
    const platform::Surface& map = sectors().Picture1.surface();
    const platform::Surface& disc = sectors().surface();
    std::vector<int> filled(16, 0);
    double farthestUnreached = 0;
    for (int y = 0; y < map.height(); ++y)
        for (int x = 0; x < map.width(); ++x) {
            const Color v = map.pixel(x, y);
            const double d = std::hypot(x - 240.0, y - 240.0);
            // Overlay and map draw the same circle and lines.
            ASSERT_EQ(disc.pixel(x, y) == LineColor, v == LineColor) << x << "," << y;
            if (d >= 208.5) {
                ASSERT_EQ(v, White) << x << "," << y;
                ASSERT_EQ(disc.pixel(x, y), 255) << x << "," << y;
                continue;
            }
            ASSERT_NE(disc.pixel(x, y), 255) << x << "," << y;
            if (v == LineColor) continue;
            if (v == White) {
                farthestUnreached = std::max(farthestUnreached, d);
                continue;
            }
            ASSERT_EQ(v % 10000, 0) << x << "," << y;
            const int k = v / 10000;
            ASSERT_LE(k, 15);
            ++filled[k];
            // A fill pixel lies in its own wedge, or within a pixel of its edge.
            const double a = angleOf(x, y);
            const bool inWedge = a >= 22.5 * k && a < 22.5 * (k + 1);
            ASSERT_TRUE(inWedge || offRay(x, y, 22.5 * k) < 1 || offRay(x, y, 22.5 * (k + 1)) < 1)
                << x << "," << y << " holds " << k;
        }
    // Only the crowded pixels by the centre are left unfilled.
    EXPECT_LT(farthestUnreached, 8);
    for (int k = 0; k < 16; ++k) EXPECT_GT(filled[k], 8000) << k;
}

TEST_F(SectorsTest, LookupAtSeedsBesideLinesAndOnThem) {
    constexpr int none = 99;
    struct Case {
        int x, y, sector;
    } cases[] = {
        // The seed points as the fills take them.
        {244, 140, 0}, {340, 244, 4}, {236, 340, 8}, {140, 236, 12}, {206, 146, 15},
        // Either side of the twelve and the three o'clock lines.
        {241, 100, 0}, {239, 100, 15}, {380, 241, 4}, {380, 239, 3},
        // On a line, on the circle, at the centre.
        {240, 100, none}, {380, 240, none}, {240, 32, none}, {448, 240, none}, {240, 240, none},
    };
    for (const Case& c : cases) {
        const std::string before = sectors().SelMask;
        sectors().CurSector = none;
        press(c.x, c.y, platform::kLeftButton, platform::kShiftKey);
        EXPECT_EQ(sectors().CurSector, c.sector) << c.x << "," << c.y;
        if (c.sector == none) {
            EXPECT_EQ(sectors().SelMask, before) << c.x << "," << c.y;
        } else {
            EXPECT_NE(sectors().SelMask[c.sector], before[c.sector]) << c.x << "," << c.y;
        }
    }
    EXPECT_TRUE(wheelPresses.empty());
}

TEST_F(SectorsTest, CellOnASectorLineIsSplitByIt) {
    // In 4/4 the outer cell of column 4k is centred on the line at 22.5 k degrees.
    const platform::Surface& map = sectors().Picture1.surface();
    for (int k = 0; k < 16; ++k) {
        const Pixel clockwise = pixelAt(22.5 * k + 1.5, 200), anticlockwise = pixelAt(22.5 * k - 1.5, 200);
        ASSERT_EQ(wheel().surface().pixel(clockwise.x, clockwise.y), White) << k;
        ASSERT_EQ(wheel().surface().pixel(anticlockwise.x, anticlockwise.y), White) << k;
        sectors().CurSector = 99;
        press(clockwise, platform::kLeftButton, platform::kCtrlKey);
        EXPECT_EQ(sectors().CurSector, k);
        press(anticlockwise, platform::kLeftButton, platform::kCtrlKey);
        EXPECT_EQ(sectors().CurSector, (k + 15) % 16);

        Pixel line = pixelAt(22.5 * k, 200);
        for (int dx = -1; dx <= 1 && map.pixel(line.x, line.y) != LineColor; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (map.pixel(line.x + dx, line.y + dy) == LineColor) {
                    line = {line.x + dx, line.y + dy};
                    break;
                }
        ASSERT_EQ(map.pixel(line.x, line.y), LineColor) << k;
        sectors().CurSector = 99;
        press(line, platform::kLeftButton, platform::kShiftKey);
        press(line, platform::kRightButton, platform::kCtrlKey);
        EXPECT_EQ(sectors().CurSector, 99) << k;
    }
    // Every sector was toggled twice; presses on the lines neither toggled nor pasted.
    EXPECT_EQ(sectors().SelMask, "----------------");
    EXPECT_EQ(sectors().UndoPos, 0);
    EXPECT_TRUE(wheelPresses.empty());
}
