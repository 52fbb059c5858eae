// Composition of an owner and its overlays, and the damage that drives it.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/Composition.h"
#include "platform/Desktop.h"
#include "platform/headless/Headless.h"

using namespace platform;

namespace {

constexpr Color Red = rgb(255, 0, 0), Blue = rgb(0, 0, 255), White = rgb(255, 255, 255), Key = 0;

// A white owner under an overlay keyed on black with a red left column.
struct Stack {
    Picture owner{4, 2, White}, overlay{4, 2, Key};
    Composition c;
    Stack() {
        overlay.set(0, 0, Red);
        overlay.set(0, 1, Red);
        c.resize(4, 2);
    }
    std::vector<CompositionLayer> layers(int alpha = 255, std::optional<Color> ownerKey = std::nullopt) {
        return {{&owner, ownerKey, 255, ownerKey.value_or(White)}, {&overlay, Key, alpha, Key}};
    }
};

TEST(Composition, AKeyedPixelShowsWhatLiesBelowAndAnAlphaOverlayBlends) {
    Stack s;
    EXPECT_TRUE(s.c.compose(s.layers(), s.c.bounds()));
    EXPECT_EQ(s.c.pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(s.c.pixel(1, 0), 0xFFFFFFFFu);  // the overlay's key shows the owner
    // At alpha 128 red over white: (255 * 128 + 255 * 127 + 127) / 255 and (255 * 127 + 127) / 255.
    s.c.compose(s.layers(128), s.c.bounds());
    EXPECT_EQ(s.c.pixel(0, 0), 0xFF000000u | (255u << 16) | (127u << 8) | 127u);
    EXPECT_EQ(s.c.pixel(1, 1), 0xFFFFFFFFu);
    // Colour values keep red in the low byte; the screen's pixel keeps it high.
    EXPECT_EQ(toRgb32(Blue), 0xFF0000FFu);
}

// Each pixel composed the plain way: the bottom layer, then every overlay that shows
// there, opaque or blended at its alpha.
std::pair<std::uint32_t, bool> plainPixel(const std::vector<CompositionLayer>& layers, int x, int y) {
    std::uint32_t line = 0;
    bool shown = false;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const CompositionLayer& l = layers[i];
        const Color c = l.picture->contains(x, y) ? l.picture->at(x, y) : l.outside;
        const bool keyed = l.key && c == *l.key;
        if (i == 0) {
            line = toRgb32(c);
            shown = !keyed;
            continue;
        }
        if (keyed) continue;
        shown = true;
        std::uint32_t out = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            const std::uint32_t s = (toRgb32(c) >> shift) & 0xFF, d = (line >> shift) & 0xFF;
            const auto a = static_cast<std::uint32_t>(l.alpha);
            out |= ((s * a + d * (255 - a) + 127) / 255) << shift;
        }
        line = out;
    }
    return {line, shown};
}

// Every value of a channel over every other, at alphas from the least to the most:
// each channel of the blend is the exact rounded quotient, whatever its neighbours hold.
TEST(Composition, AnAlphaOverlayBlendsEveryChannelValueAsItsRoundedQuotient) {
    Picture owner(256, 256), overlay(256, 256);
    // Red, green and blue each run through every value, each in a different order.
    auto spread = [](int v) { return rgb(v, v ^ 0x5A, 255 - v); };
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            owner.set(x, y, spread(x));
            overlay.set(x, y, spread(y));
        }
    for (const int alpha : {1, 50, 127, 128, 254}) {
        const std::vector<CompositionLayer> layers = {{&owner, std::nullopt, 255, White}, {&overlay, Key, alpha, Key}};
        Composition c;
        c.resize(256, 256);
        c.compose(layers, c.bounds());
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                ASSERT_EQ(c.pixel(x, y), plainPixel(layers, x, y).first) << "alpha " << alpha << " at " << x << "," << y;
            }
    }
}

// Stacks of every kind, composed whole, then again where only the bottom layer
// changed (the overlays read back as composed before) and where an overlay changed:
// each time every pixel and the shape are what the plain way gives.
TEST(Composition, EveryStackComposesAsEachPixelComposedThePlainWay) {
    struct Over {
        int alpha;
        int width;  // narrower than the picture: its outside shows past the edge
    };
    const std::vector<std::vector<Over>> stacks = {
        {{255, 24}, {50, 24}},   // opaque lines under a blended disc, as the wheel has them
        {{50, 24}, {255, 24}},   // the blend under an opaque overlay
        {{128, 20}, {255, 24}, {200, 16}},  // two that blend
        {{0, 24}},               // one that blends nothing but shows
        {{255, 24}},
        {},
    };
    std::uint32_t seed = 7;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    const Color palette[] = {Key, Red, Blue, White, rgb(10, 200, 30)};
    auto scribble = [&](Picture& p, const Rect& r) {
        for (int y = r.y; y < r.bottom(); ++y)
            for (int x = r.x; x < r.right(); ++x)
                if (p.contains(x, y)) p.set(x, y, palette[next() % 5]);
    };
    for (std::size_t k = 0; k < stacks.size(); ++k) {
        std::vector<Picture> pictures;
        pictures.emplace_back(24, 16);
        for (const Over& o : stacks[k]) pictures.emplace_back(o.width, 16);
        for (Picture& p : pictures) scribble(p, p.bounds());
        std::vector<CompositionLayer> layers;
        layers.push_back({&pictures[0], k % 2 ? std::optional<Color>(Key) : std::nullopt, 255, Red});
        for (std::size_t i = 0; i < stacks[k].size(); ++i) layers.push_back({&pictures[i + 1], Key, stacks[k][i].alpha, Key});
        Composition c;
        c.resize(24, 16);
        auto expectPlain = [&](const char* step) {
            std::size_t shown = 0;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 24; ++x) {
                    const auto [pixel, isShown] = plainPixel(layers, x, y);
                    ASSERT_EQ(c.shown(x, y), isShown) << "stack " << k << " " << step << " at " << x << "," << y;
                    if (isShown) {
                        ASSERT_EQ(c.pixel(x, y), pixel) << "stack " << k << " " << step << " at " << x << "," << y;
                    }
                    shown += isShown;
                }
            EXPECT_EQ(c.shownCount(), shown) << "stack " << k << " " << step;
        };
        c.compose(layers, c.bounds());
        expectPlain("whole");
        for (int round = 0; round < 4; ++round) {
            const Rect r{static_cast<int>(next() % 20), static_cast<int>(next() % 12), 5, 4};
            scribble(pictures[0], r);
            c.compose(layers, r, false);
            expectPlain("bottom");
            if (pictures.size() > 1) {
                scribble(pictures[1 + next() % (pictures.size() - 1)], r);
                c.compose(layers, r, true);
                expectPlain("overlay");
            }
        }
    }
}

TEST(Composition, TheShapeHoldsThePixelsSomeLayerShowsInBands) {
    Stack s;
    s.owner.fill(Key);
    s.owner.set(3, 1, Blue);
    EXPECT_TRUE(s.c.compose(s.layers(255, Key), s.c.bounds()));
    EXPECT_EQ(s.c.shownCount(), 3u);
    EXPECT_TRUE(s.c.shown(0, 0));
    EXPECT_FALSE(s.c.shown(3, 0));
    EXPECT_EQ(s.c.shape(), (std::vector<Rect>{{0, 0, 1, 1}, {0, 1, 1, 1}, {3, 1, 1, 1}}));
    // The same pixels again change no shape; a damaged rectangle that changes nothing
    // reports nothing either.
    EXPECT_FALSE(s.c.compose(s.layers(255, Key), s.c.bounds()));
    s.owner.set(3, 1, Key);
    EXPECT_FALSE(s.c.compose(s.layers(255, Key), {0, 0, 2, 2}));
    EXPECT_TRUE(s.c.shown(3, 1));  // outside the damage: not composed again
    EXPECT_TRUE(s.c.compose(s.layers(255, Key), {3, 1, 1, 1}));
    EXPECT_EQ(s.c.shownCount(), 2u);
    EXPECT_EQ(s.c.shape(), (std::vector<Rect>{{0, 0, 1, 2}}));
}

struct LineWindow : Window {
    Line line{*this};
    LineWindow() {
        scaleMode = ScaleMode::Pixels;
        setSizeTwips(300 * 15, 300 * 15);
        show();
    }
};

Rect boundsOf(const std::vector<Rect>& rects) {
    Rect all;
    for (const Rect& r : rects) all = all.united(r);
    return all;
}

long long areaOf(const std::vector<Rect>& rects) {
    long long a = 0;
    for (const Rect& r : rects) a += static_cast<long long>(r.w) * r.h;
    return a;
}

// Damage goes to the screen as a region built without unions: bands that never
// overlap, hold each pixel of the damage once, and follow the y-x order.
TEST(Composition, DamageBecomesBandsThatCoverEachPixelOnce) {
    const Rect clip{0, 0, 20, 20};
    struct Case {
        std::vector<Rect> rects;
        std::vector<Rect> bands;
    } cases[] = {
        {{}, {}},
        {{{2, 2, 3, 3}, {3, 3, 1, 1}}, {{2, 2, 3, 3}}},  // one inside another
        // Two overlapping: above, beside each other (one band), below.
        {{{0, 0, 4, 4}, {2, 2, 4, 4}}, {{0, 0, 4, 2}, {0, 2, 6, 2}, {2, 4, 4, 2}}},
        // Abutting side by side become one; a gap between them stays.
        {{{0, 0, 2, 2}, {2, 0, 2, 2}, {6, 0, 1, 2}}, {{0, 0, 4, 2}, {6, 0, 1, 2}}},
        // Abutting one above the other merge; apart they do not.
        {{{1, 0, 2, 2}, {1, 2, 2, 2}, {1, 5, 2, 1}}, {{1, 0, 2, 4}, {1, 5, 2, 1}}},
        // Clipped to the picture, and what lies outside is dropped.
        {{{-3, 18, 5, 5}, {30, 0, 2, 2}}, {{0, 18, 2, 2}}},
    };
    for (const Case& k : cases) {
        const std::vector<Rect> got = bandedUnion(k.rects, clip);
        EXPECT_EQ(got, k.bands);
    }
    // A diagonal line's boxes: every damaged pixel covered exactly once.
    LineWindow w;
    w.line.setEnds(10, 20, 250, 140);
    const std::vector<Rect> boxes = w.line.damageRects();
    const std::vector<Rect> bands = bandedUnion(boxes, {0, 0, 300, 300});
    std::vector<int> cover(300 * 300, 0), want(300 * 300, 0);
    for (const Rect& r : bands)
        for (int y = r.y; y < r.bottom(); ++y)
            for (int x = r.x; x < r.right(); ++x) ++cover[y * 300 + x];
    for (const Rect& r : boxes)
        for (int y = r.y; y < r.bottom(); ++y)
            for (int x = r.x; x < r.right(); ++x) want[y * 300 + x] = 1;
    EXPECT_EQ(cover, want);
    for (std::size_t i = 1; i < bands.size(); ++i) {
        const Rect &a = bands[i - 1], &b = bands[i];
        EXPECT_TRUE(a.y < b.y ? a.bottom() <= b.y : a.y == b.y && a.h == b.h && a.right() < b.x) << i;
    }
}


TEST(Damage, AMovedLineDamagesItsOldAndNewPlacesAndLittleElse) {
    HeadlessBackend screen;
    LineWindow w;
    w.line.setEnds(10, 10, 10, 200);
    (void)w.takeDamage();
    (void)w.composed();
    w.line.setEnds(10, 10, 200, 200);
    const std::vector<Rect> d = w.takeDamage();
    // Every pixel of the old and the new line lies inside the damage.
    auto covered = [&](int x, int y) {
        return std::any_of(d.begin(), d.end(), [&](const Rect& r) { return r.intersects({x, y, 1, 1}); });
    };
    for (int i = 10; i <= 200; ++i) {
        EXPECT_TRUE(covered(10, i)) << i;
        EXPECT_TRUE(covered(i, i)) << i;
    }
    EXPECT_EQ(boundsOf(d), (Rect{10, 10, 191, 191}));
    // A slanted line damages boxes along itself, not its whole bounding box.
    EXPECT_LT(areaOf(d), 191 * 191 / 4);
    // Nothing else moved: the window's pixels are those of a fresh composition.
    EXPECT_EQ(w.composed().pixels(), w.composedAfresh().pixels());
    // The same ends again damage nothing.
    w.line.setEnds(10, 10, 200, 200);
    EXPECT_TRUE(w.takeDamage().empty());
}

// A line repaints a box at a time: within any clip it paints exactly what the whole
// line drawn under that clip paints, and its damage boxes hold every pixel it paints.
TEST(Damage, ALinePaintsInAnyBoxWhatItPaintsWhole) {
    HeadlessBackend screen;
    LineWindow w;
    const float ends[][4] = {{10, 10, 200, 200},  {200, 200, 10, 10}, {10, 200, 200, 10}, {200, 10, 10, 200},
                             {20, 30, 250, 60},   {250, 60, 20, 30},  {30, 20, 60, 250},  {60, 250, 30, 20},
                             {40, 40, 40, 220},   {220, 40, 40, 40},  {77, 77, 77, 77},   {12.5f, 3.5f, 280.4f, 150.6f}};
    Desktop& d = Desktop::get();
    for (const auto& e : ends) {
        w.line.setEnds(e[0], e[1], e[2], e[3]);
        for (int y = 0; y < 300; y += 37)
            for (int x = 0; x < 300; x += 41) {
                const Rect clip{x, y, 45, 40};
                Picture boxed(300, 300, White), whole(300, 300, White);
                boxed.setClip(clip);
                whole.setClip(clip);
                w.line.paint(boxed, d);
                drawLine(whole, e[0], e[1], e[2], e[3], w.line.borderColor);
                ASSERT_EQ(boxed.pixels(), whole.pixels()) << e[0] << "," << e[1] << " " << x << "," << y;
            }
        Picture inBoxes(300, 300, White), whole(300, 300, White);
        for (const Rect& r : w.line.damageRects()) {
            inBoxes.setClip(r);
            w.line.paint(inBoxes, d);
        }
        drawLine(whole, e[0], e[1], e[2], e[3], w.line.borderColor);
        EXPECT_EQ(inBoxes.pixels(), whole.pixels()) << e[0] << "," << e[1];
    }
}

// A label that fits its caption finds its size only when it is first used: a caption
// change on a shown window must still repaint the place the new caption takes.
TEST(Damage, AnAutoSizedLabelRepaintsThePlaceOfItsNewCaption) {
    HeadlessBackend screen;
    LineWindow w;
    Label label(w);
    label.autoSize = true;
    label.backColor = Red;
    label.placeTwips(600, 600, 0, 0);  // no caption yet: no pixel of its own
    (void)w.composed();
    (void)w.takeDamage();
    for (const char* caption : {"BPM", "RESOLUTION", "", "BANK"}) {
        label.setCaption(caption);
        const Picture& now = w.composed();
        const Rect damaged = boundsOf(w.takeDamage());
        EXPECT_EQ(now.pixels(), w.composedAfresh().pixels()) << caption;
        EXPECT_EQ(damaged.united(label.bounds()), damaged) << caption;
    }
}

TEST(Damage, SurfaceDrawingDamagesWhatItTouched) {
    HeadlessBackend screen;
    LineWindow w;
    (void)w.takeDamage();
    w.surface().foreColor = Red;
    w.surface().fillStyle = FillStyle::Solid;
    w.surface().circle(50, 60, 10);
    EXPECT_EQ(boundsOf(w.takeDamage()), (Rect{39, 49, 23, 23}));
    w.surface().selectBrush(Blue);
    w.surface().extFloodFillSurface(50, 60);
    EXPECT_EQ(boundsOf(w.takeDamage()), (Rect{41, 51, 19, 19}));  // the inside, within the outline
    EXPECT_EQ(w.composed().pixels(), w.composedAfresh().pixels());
}

}  // namespace
