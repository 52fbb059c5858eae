// The drawn art: sizes, and the pixel rules the program's behaviour rests on
// (black is the colour key; cells are read back by exact colour).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <set>
#include <string>

#include "panel/PanelArt.h"
#include "tools/art/PanelArtDrawing.h"
#include "tools/art/WheelArtDrawing.h"
#include "wheel/WheelArt.h"

using platform::Color;
using platform::Picture;
using platform::PictureRef;

namespace {

constexpr Color kWhite = 16777215;
constexpr std::array<Color, 8> kInstrument{255, 65280, 65535, 16776960, 16761024, 33023, 16711935, 16711680};

bool isInstrument(Color c) { return std::find(kInstrument.begin(), kInstrument.end(), c) != kInstrument.end(); }
// Colours a press or a playback read would take for a cell.
bool cellLike(Color c) { return c == kWhite || c == 1 || isInstrument(c); }

// Left and top edges belong to the box, right and bottom ones do not: x 208 with w 65 covers
// pixels 208 to 272.
struct Box {
    int x, y, w, h;
    bool contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

// A control's place in twips as the pixels it covers, grown by a margin.
Box fromTwips(int l, int t, int w, int h, int margin) {
    // At 15 twips to a pixel the near edge rounds down and the far edge up, so a partly covered
    // pixel counts: l 4000 with w 615 gives pixels 266 to 307 before the margin.
    const int x0 = l / 15, y0 = t / 15, x1 = (l + w + 14) / 15, y1 = (t + h + 14) / 15;
    return {x0 - margin, y0 - margin, x1 - x0 + 2 * margin, y1 - y0 + 2 * margin};
}

// A fatal assertion inside f leaves only that call, so the walk goes on and later pixels can fail
// too.
template <class F>
void forEachPixel(const Box& b, F f) {
    for (int y = b.y; y < b.y + b.h; ++y)
        for (int x = b.x; x < b.x + b.w; ++x) f(x, y);
}

// ---- wheel background ----

constexpr double kCx = 240, kCy = 240;
// The bounding boxes of the two ovals. The first reaches below the picture's last row, 489, so it
// serves to test points, not to be walked.
const Box kPlayStop{208, 456, 65, 41}, kHandle{464, 224, 17, 41};

TEST(WheelBackground, BlackOutsideTheDiscAndOvalsAndNeverBlackInside) {
    const Picture& p = platform::unpack(WheelArt::background());
    ASSERT_EQ(p.width(), 482);
    ASSERT_EQ(p.height(), 490);
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) {
            // Distances from 234 to 238 are left unchecked for the disc's rim, and so is the part
            // of each box beyond the disc, since a box's corners lie outside its oval.
            const double d = std::hypot(x - kCx, y - kCy);
            const bool inOval = kPlayStop.contains(x, y) || kHandle.contains(x, y);
            if (d > 238 && !inOval) {
                ASSERT_EQ(p.at(x, y), 0) << x << "," << y;
            }
            if (d < 234) {
                ASSERT_NE(p.at(x, y), 0) << x << "," << y;
            }
        }
}

TEST(WheelBackground, OnlyThePlayStopOvalIsWhiteAndNothingIsACellColour) {
    const Picture& p = platform::unpack(WheelArt::background());
    int white = 0;
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) {
            const Color c = p.at(x, y);
            ASSERT_NE(c, 1) << x << "," << y;
            ASSERT_FALSE(isInstrument(c)) << x << "," << y << " " << c;
            if (c == kWhite) {
                ASSERT_TRUE(kPlayStop.contains(x, y)) << x << "," << y;
                ++white;
            }
        }
    EXPECT_EQ(p.at(240, 476), kWhite);
    // An oval filling its 65 by 41 box has about 2090 pixels, so this asks for roughly half and
    // leaves room for anything drawn on it.
    EXPECT_GT(white, 1000);
    // The slide handle's oval is pale but no cell colour.
    const Color handle = p.at(472, 244);
    EXPECT_GT(platform::green(handle), 200);
    EXPECT_FALSE(cellLike(handle));
}

// Every cell of both grids, as the wheel places them, lies on plain disc.
TEST(WheelBackground, EveryCellOfBothGridsLiesOnPlainDisc) {
    const Picture& p = platform::unpack(WheelArt::background());
    // The shortened pi and the casts to float follow the wheel's own arithmetic; a more exact
    // value could round an edge to another pixel.
    const float degToRad = static_cast<float>(3.14156 / 180);
    const int cellRadius[4] = {9, 8, 7, 6}, ringRadius[4] = {200, 180, 162, 147};
    for (double step : {5.625, 7.5}) {
        const int columns = step == 7.5 ? 48 : 64;
        for (int c = 0; c < columns; ++c) {
            // Column 0 points straight up and columns run clockwise: with 64 columns, column 16 is
            // at 90 degrees, so its outermost cell centres near (440, 240).
            const double a = static_cast<double>(degToRad) * static_cast<float>(step * c);
            for (int r = 0; r < 4; ++r) {
                const float x = static_cast<float>(kCx + std::sin(a) * ringRadius[r]);
                const float y = static_cast<float>(kCy - std::cos(a) * ringRadius[r]);
                // The square round the cell with one spare pixel on each side, both ends included:
                // radius 9 at column 0 gives 230 to 250 in x, 21 pixels.
                const int x0 = platform::pixelIndex(x - cellRadius[r] - 1), x1 = platform::pixelIndex(x + cellRadius[r] + 1);
                const int y0 = platform::pixelIndex(y - cellRadius[r] - 1), y1 = platform::pixelIndex(y + cellRadius[r] + 1);
                forEachPixel(Box{x0, y0, x1 - x0 + 1, y1 - y0 + 1}, [&](int px, int py) {
                    const Color col = p.at(px, py);
                    ASSERT_TRUE(col != 0 && !cellLike(col)) << step << " column " << c << " ring " << r << " at " << px
                                                            << "," << py << " colour " << col;
                });
            }
        }
    }
}

// The controls drawn over the picture show on a visible ground.
TEST(WheelBackground, ControlsNearTheBottomStandOnTheDiscOrOvals) {
    const Picture& p = platform::unpack(WheelArt::background());
    const Box places[] = {
        {168, 446, 33, 17},  // "4/4"
        {280, 446, 33, 17},  // "3/4"
        {168, 448, 9, 9},    // 4/4 marker
        {304, 448, 9, 9},    // 3/4 marker
        {228, 468, 28, 14},  // " Play" caption
        {240, 40, 1, 205},   // sweep line at rest
    };
    for (const Box& b : places)
        forEachPixel(b, [&](int x, int y) { ASSERT_NE(p.at(x, y), 0) << b.x << "," << b.y << " at " << x << "," << y; });
}

// ---- click-through overlay ----

TEST(OverlayLines, SixteenLinesFromTheCentreToTheEdgesOnBlack) {
    const Picture& p = *WheelArt::overlayLines();
    ASSERT_EQ(p.width(), 426);
    ASSERT_EQ(p.height(), 425);
    // The wheel's centre (240, 240) less the picture's place (28, 29) on the overlay.
    const double cx = 240 - 28, cy = 240 - 29;
    // Reads a pixel by angle, clockwise from the top, and radius. Off the picture it gives -2,
    // which ends the walk along each line.
    auto at = [&](double a, double r) {
        const double rad = a * std::numbers::pi / 180;
        const int x = platform::pixelIndex(cx + r * std::sin(rad)), y = platform::pixelIndex(cy - r * std::cos(rad));
        return p.contains(x, y) ? p.at(x, y) : -2;
    };
    for (int k = 0; k < 16; ++k) {
        const double a = 22.5 * k;
        for (double r = 0; at(a, r) != -2; r += 1) ASSERT_NE(at(a, r), 0) << "line " << k << " r " << r;
        // Halfway between lines the nearest one is r times sin 11.25 degrees away, 7.8 pixels at r
        // = 40; closer in they crowd together. Below 205 the ray stays inside the picture, whose
        // nearest edge is 211 away.
        for (double r = 40; r < 205; r += 1) ASSERT_EQ(at(a + 11.25, r), 0) << "between lines " << k << " r " << r;
    }
    EXPECT_NE(p.at(212, 211 - 150), 0);  // one line is vertical
    // Everything else is black: each visible pixel lies on one of the lines.
    std::set<Color> colours;
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) {
            if (p.at(x, y) == 0) continue;
            colours.insert(p.at(x, y));
            double d = 1e9;
            // Opposite spokes share one straight line, so eight angles cover all sixteen. The sum
            // is the distance to the line through the centre; for k = 0 it is just the offset in
            // x.
            for (int k = 0; k < 8; ++k) {
                const double rad = 22.5 * k * std::numbers::pi / 180;
                d = std::min(d, std::abs((x - cx) * std::cos(rad) + (y - cy) * std::sin(rad)));
            }
            ASSERT_LT(d, 1.5) << x << "," << y;
        }
    EXPECT_LE(colours.size(), 2u);  // the line colour and its darker edge
}

// ---- panel slab ----

TEST(PanelSlab, CoversEveryControlWithBlackMargin) {
    const Picture& p = platform::unpack(PanelArt::slab());
    ASSERT_EQ(p.width(), 343);
    ASSERT_EQ(p.height(), 318);
    struct Place {
        const char* what;
        int l, t, w, h;
    };
    const Place controls[] = {
        {"?", 840, 360, 375, 495},           {"x", 4200, 735, 255, 495},
        {"Load", 480, 3840, 735, 255},       {"Save", 480, 4200, 615, 255},
        {"rows", 1320, 720, 2535, 3855},     {"bank", 4000, 4080, 615, 345},
        {"bank knob", 4560, 4080, 195, 375}, {"BANK", 4080, 3840, 540, 210},
        {"tempo", 4000, 3240, 615, 375},     {"tempo knob", 4560, 3240, 195, 375},
        {"BPM", 4120, 3000, 420, 210},       {"resolution", 4000, 1920, 615, 975},
        {"res knob", 4560, 1920, 195, 970},  {"RESOLUTION", 3975, 1755, 720, 150},
    };
    for (const Place& c : controls)
        forEachPixel(fromTwips(c.l, c.t, c.w, c.h, 3),
                     [&](int x, int y) { ASSERT_NE(p.at(x, y), 0) << c.what << " at " << x << "," << y; });
    for (int y = 0; y < p.height(); ++y) {
        // A black margin all round, and no see-through hole: one run per row.
        for (int x = 0; x < p.width(); ++x)
            if (x < 2 || y < 2 || x >= p.width() - 2 || y >= p.height() - 2) {
                ASSERT_EQ(p.at(x, y), 0) << x << "," << y;
            }
        int runs = 0;
        // Counts the visible pixels whose left neighbour is black or off the picture. Fully black
        // rows give 0 and a row with one hole gives 2. The test of x == 0 must come first, or the
        // pixel at -1 would be read.
        for (int x = 0; x < p.width(); ++x) runs += p.at(x, y) != 0 && (x == 0 || p.at(x - 1, y) == 0);
        ASSERT_LE(runs, 1) << "row " << y;
    }
    // Green at the lower left, dark blue at the upper right.
    const Color lowerLeft = p.at(40, 290), upperRight = p.at(300, 40);
    EXPECT_GT(platform::green(lowerLeft), platform::blue(lowerLeft));
    EXPECT_GT(platform::blue(upperRight), platform::green(upperRight));
    EXPECT_LT(platform::blue(upperRight), 200);
}

// ---- knob frames ----

int bestShiftUp(const Picture& from, const Picture& to) {
    // The rows near the middle, where the rim faces the viewer, compared with
    // the earlier frame moved up by s rows.
    auto grey = [](const Picture& p, int j) { return platform::green(p.at(6, p.height() / 2 + j)); };
    // The shift with the smallest total difference wins; positive means upward, since row j of the
    // later frame is matched with row j + s of the earlier. Rows are counted from the middle, so
    // heights of 88 and 90 can be compared, and reach at most 20 away, well inside either.
    int best = 0;
    long bestCost = -1;
    for (int s = -5; s <= 5; ++s) {
        long cost = 0;
        for (int j = -15; j <= 15; ++j) cost += std::abs(grey(to, j) - grey(from, j + s));
        // -1 marks no cost yet, as a sum of absolute values is never negative. Ties keep the
        // smaller s, so frames without any pattern give -5, which the test below rejects.
        if (bestCost < 0 || cost < bestCost) bestCost = cost, best = s;
    }
    return best;
}

TEST(KnobFrames, GreyWithoutBlackAndTurningUpward) {
    const int heights[6] = {90, 90, 88, 88, 90, 90};
    for (int k = 0; k < 6; ++k) {
        const Picture& f = *PanelArt::knobFrame(k);
        ASSERT_EQ(f.width(), 13) << k;
        ASSERT_EQ(f.height(), heights[k]) << k;
        // bestShiftUp reads just the green channel, which stands for the brightness only because
        // the three are equal.
        for (Color c : f.pixels()) {
            ASSERT_NE(c, 0) << k;
            ASSERT_TRUE(platform::red(c) == platform::green(c) && platform::green(c) == platform::blue(c)) << k;
        }
    }
    for (int k = 0; k < 4; ++k) {
        // The first four frames form a loop, so the last is compared with the first. A shift of 5
        // would be at the end of the search and is not accepted.
        const int s = bestShiftUp(*PanelArt::knobFrame(k), *PanelArt::knobFrame((k + 1) % 4));
        EXPECT_GE(s, 1) << "frame " << k << " to " << (k + 1) % 4;
        EXPECT_LE(s, 4) << "frame " << k << " to " << (k + 1) % 4;
    }
    // Only frames of equal height are compared, as pixel lists of different length differ anyway;
    // by the heights above that leaves frames 0 and 1.
    for (int k = 4; k < 6; ++k)
        for (int j = 0; j < 4; ++j)
            if (PanelArt::knobFrame(j)->height() == 90) {
                EXPECT_NE(PanelArt::knobFrame(k)->pixels(), PanelArt::knobFrame(j)->pixels()) << k << " vs " << j;
            }
}

// ---- resolution symbols ----

TEST(ResolutionSymbols, NotesWithZeroToFourFlagsInTheirColours) {
    // Red is the low byte of a colour, so 255 is red and 16711680 blue: the order is white, red,
    // yellow, green, blue.
    const Color colours[5] = {kWhite, 255, 65535, 65280, 16711680};
    for (int k = 0; k < 5; ++k) {
        const Picture& s = *PanelArt::resolutionSymbol(k);
        ASSERT_EQ(s.width(), 15) << k;
        ASSERT_GE(s.height(), 48) << k;
        ASSERT_LE(s.height(), 56) << k;
        EXPECT_EQ(s.at(0, 0), platform::kTransparent) << k;
        int drawn = 0, head = 0;
        for (int y = 0; y < s.height(); ++y)
            for (int x = 0; x < s.width(); ++x) {
                const Color c = s.at(x, y);
                if (c == platform::kTransparent) continue;
                ASSERT_EQ(c, colours[k]) << k << " at " << x << "," << y;
                ++drawn;
                // Counts drawn pixels in the lower left, 8 columns by 10 rows: more than 20 of
                // these 80 must be set for a note head.
                head += x < 8 && y >= s.height() - 10;
            }
        EXPECT_GT(head, 20) << k;
        // The flags cross the column near the right edge once each.
        int flags = 0;
        // Counts where a drawn run begins going down column 13, so a flag several rows thick
        // counts once. A head or stem reaching this column would be counted as a flag.
        for (int y = 0; y < s.height(); ++y)
            flags += s.at(13, y) != platform::kTransparent && (y == 0 || s.at(13, y - 1) == platform::kTransparent);
        EXPECT_EQ(flags, k) << "symbol " << k;
        EXPECT_LT(drawn, s.width() * s.height() / 2) << k;
    }
}

// ---- pointers ----

// A pointer drawn in outline colour 1 round a white inside, on transparency.
void expectOutlinedPointer(const platform::Cursor& c, int hotX, int hotY) {
    const Picture& p = *c.image;
    ASSERT_EQ(p.width(), 32);
    ASSERT_EQ(p.height(), 32);
    EXPECT_EQ(c.hotX, hotX);
    EXPECT_EQ(c.hotY, hotY);
    ASSERT_NE(p.at(hotX, hotY), platform::kTransparent);
    int white = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const Color v = p.at(x, y);
            ASSERT_TRUE(v == platform::kTransparent || v == 1 || v == kWhite) << x << "," << y;
            if (v != kWhite) continue;
            ++white;
            // Side neighbours only, not diagonal ones. The check for being inside comes first, so
            // white on the picture's border fails without a read outside it.
            for (auto [nx, ny] : {std::pair{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}})
                ASSERT_TRUE(p.contains(nx, ny) && p.at(nx, ny) != platform::kTransparent) << "open at " << x << "," << y;
        }
    EXPECT_GT(white, 20);
    // The hot spot is the topmost point of the pointer's row span.
    for (int y = 0; y < hotY; ++y)
        for (int x = 0; x < 32; ++x) EXPECT_EQ(p.at(x, y), platform::kTransparent) << x << "," << y;
}

// With the hot spot in row 1, row 0 has to be wholly transparent.
TEST(Pointers, HandPointsWithItsFingertip) { expectOutlinedPointer(*PanelArt::handPointer(), 12, 1); }

TEST(Pointers, WheelPointerIsAnArrowWithItsTipAsHotSpot) { expectOutlinedPointer(*WheelArt::pointer(), 0, 0); }

// ---- the pictures the program shows are the ones the drawing code draws ----

void expectSamePixels(const Picture& shown, const Picture& drawn, const std::string& name) {
    // Sizes come first, as the loop runs over the drawn picture's size and reads the shown one at
    // the same places. A mismatch leaves only this function, so the caller goes on to the next
    // picture.
    ASSERT_EQ(shown.width(), drawn.width()) << name;
    ASSERT_EQ(shown.height(), drawn.height()) << name;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            ASSERT_EQ(shown.at(x, y), drawn.at(x, y)) << name << " at " << x << "," << y;
}

// Fails when either the drawing code or the pictures the program holds change without the other;
// the tests above look only at the latter.
TEST(BuiltArt, EveryPictureIsTheDrawingPixelForPixel) {
    expectSamePixels(platform::unpack(WheelArt::background()), art::wheelBackground(), "wheel background");
    expectSamePixels(*WheelArt::overlayLines(), art::wheelOverlayLines(), "overlay lines");
    expectSamePixels(platform::unpack(PanelArt::slab()), art::panelSlab(), "slab");
    for (int k = 0; k < 6; ++k) expectSamePixels(*PanelArt::knobFrame(k), art::knobFrame(k), "knob " + std::to_string(k));
    for (int k = 0; k < 5; ++k)
        expectSamePixels(*PanelArt::resolutionSymbol(k), art::resolutionSymbol(k), "symbol " + std::to_string(k));
    const std::pair<platform::CursorRef, platform::Cursor> pointers[] = {{WheelArt::pointer(), art::wheelPointer()},
                                                                         {PanelArt::handPointer(), art::handPointer()}};
    for (const auto& [shown, drawn] : pointers) {
        expectSamePixels(*shown->image, *drawn.image, "pointer");
        EXPECT_EQ(std::pair(shown->hotX, shown->hotY), std::pair(drawn.hotX, drawn.hotY));
    }
}

}  // namespace
