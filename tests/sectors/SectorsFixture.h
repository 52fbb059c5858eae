#pragma once
// The running program with helpers for the sector overlay: presses at overlay pixels
// through the desktop's routing, points inside sectors, and patterns on the wheel.
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/Services.h"
#include "tests/support/ProgramFixture.h"

inline constexpr Color DiscColor = 16777214, SelectedColor = 6528, LineColor = 10859555;
inline constexpr Color Red = 255;

// A pixel at an angle (degrees clockwise from twelve o'clock) and a distance from the
// centre, in plain geometry.
struct Pixel {
    int x, y;
};
inline Pixel pixelAt(double degrees, double distance) {
    const double a = degrees * std::numbers::pi / 180;
    return {static_cast<int>(std::lround(240 + std::sin(a) * distance)),
            static_cast<int>(std::lround(240 - std::cos(a) * distance))};
}
// Well inside sector k, clear of its lines.
inline Pixel insideSector(int k, double distance = 150) { return pixelAt(22.5 * k + 11.25, distance); }

class SectorsTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        start();
        // Every press the wheel's handler receives, whoever sent it.
        auto fill = wheel().onMouseDown;
        wheel().onMouseDown = [this, fill](const platform::MouseArgs& a) {
            wheelPresses.push_back(a);
            fill(a);
        };
    }

    // A press and release at an overlay pixel, never the second half of a double-click.
    void press(int x, int y, int button = platform::kLeftButton, int shift = 0) {
        screen.advance(1000);
        screen.click(sx(x), sy(y), button, shift);
    }
    void press(Pixel p, int button = platform::kLeftButton, int shift = 0) { press(p.x, p.y, button, shift); }
    void select(int k) { press(insideSector(k), platform::kLeftButton, platform::kShiftKey); }
    void pasteAt(int k) { press(insideSector(k), platform::kRightButton, platform::kShiftKey); }
    void undo() { press(insideSector(0), platform::kLeftButton, platform::kAltKey); }
    void redo() { press(insideSector(0), platform::kRightButton, platform::kAltKey); }

    // The pattern now on the wheel, cells 0 to 255 (4/4) or 0 to 191 (3/4).
    std::vector<Color> onWheel() {
        const double step = wheel().MarkerStep();
        wheel().Capture(step);
        return {Module1.CellColors.begin(), Module1.CellColors.begin() + (step == 5.625 ? 256 : 192)};
    }
    // Puts a pattern on the wheel as a restore does: switch, then repaint.
    void showPattern(const std::vector<Color>& cells, int signature = 0) {
        for (std::size_t n = 0; n < cells.size(); ++n) Module1.CellColors[n] = cells[n];
        wheel().Label2_DblClick(static_cast<std::int16_t>(signature));
        wheel().Pintar(wheel().MarkerStep());
    }

    std::vector<platform::MouseArgs> wheelPresses;
};

// A pattern in which every sector's run of cells differs from every other's, made of
// white and the instrument colours so that presses and repaints can change every cell.
inline std::vector<Color> distinctPattern(int cells, unsigned seed = 1) {
    std::vector<Color> p(static_cast<std::size_t>(cells));
    unsigned x = seed * 2654435761u + 12345;
    for (Color& c : p) {
        x = x * 1103515245u + 12345;
        const unsigned pick = (x >> 16) % 9;
        c = pick == 8 ? White : InstrumentColors[pick];
    }
    return p;
}
