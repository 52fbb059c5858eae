// The centring hooks: the two formulas with their rounding, the choice between them,
// and the one-shot rule.
#include "DialogFixture.h"

namespace {

struct Point {
    int x, y;
    bool operator==(const Point&) const = default;
};

void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }

Point topLeft(const platform::ScreenRect& r) { return {r.left, r.top}; }

// Shows an open dialog of the given size and returns where it was once activated.
Point openedAt(platform::HeadlessBackend& screen, std::int32_t owner, std::int16_t centerOnOwner, int width,
               int height) {
    screen.fileDialogRect = {7, 9, 7 + width, 9 + height};
    ShowOpen(owner, centerOnOwner);
    return topLeft(screen.fileDialogs.back().rect);
}

TEST_F(DialogTest, OnScreenTheCornerIsHalfTheScreenLessHalfTheDialogRoundedHalvesToEven) {
    struct Case {
        int width, height;
        Point at;
    };
    const Case cases[] = {
        {426, 300, {299, 234}},
        {427, 301, {298, 234}},  // 298.5 and 233.5
        {425, 299, {300, 234}},  // 299.5 and 234.5
        {1100, 800, {-38, -16}},  // wider and taller than the screen: not clamped
        {1101, 0, {-38, 384}},    // -38.5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_EQ(openedAt(screen, owner.handle(), 0, c.width, c.height), c.at);
        // The hook moves only: the size stays.
        EXPECT_EQ(lastDialogRect().right - lastDialogRect().left, c.width);
        EXPECT_EQ(lastDialogRect().bottom - lastDialogRect().top, c.height);
    }
}

TEST_F(DialogTest, OverTheOwnerTheCentresMeetRoundedHalvesToEven) {
    struct Case {
        platform::ScreenRect owner;
        int width, height;
        Point at;
    };
    const Case cases[] = {
        {{100, 50, 600, 450}, 300, 200, {200, 150}},
        {{100, 50, 600, 450}, 301, 201, {200, 150}},  // 199.5 and 149.5
        {{100, 50, 601, 451}, 300, 200, {200, 150}},  // 200.5 and 150.5
        {{100, 50, 601, 451}, 304, 204, {198, 148}},  // 198.5 and 148.5
        {{100, 50, 200, 150}, 426, 300, {-63, -50}},  // larger than the owner
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.owner.left << "," << c.owner.top << "-" << c.owner.right << ","
                                        << c.owner.bottom << " " << c.width << "x" << c.height);
        PixelWindow w(c.owner.left, c.owner.top, c.owner.right, c.owner.bottom);
        EXPECT_EQ(openedAt(screen, w.handle(), -1, c.width, c.height), c.at);
    }
}

TEST_F(DialogTest, OnlyMinusOneCentresOverTheOwner) {
    struct Case {
        std::int16_t centerOnOwner;
        Point at;
    };
    // The owner's centre (350, 250); the screen's (512, 384).
    for (const Case& c : {Case{-1, {200, 150}}, Case{0, {362, 284}}, Case{1, {362, 284}}, Case{-2, {362, 284}}}) {
        SCOPED_TRACE(c.centerOnOwner);
        EXPECT_EQ(openedAt(screen, owner.handle(), c.centerOnOwner, 300, 200), c.at);
        choose({"/work/x"});
        screen.fileDialogRect = {7, 9, 307, 209};
        ShowSave(owner.handle(), c.centerOnOwner);
        EXPECT_EQ(topLeft(lastDialogRect()), c.at);
    }
}

TEST_F(DialogTest, AnOwnerWithoutARectangleCentresOverTheOrigin) {
    EXPECT_EQ(openedAt(screen, 0x7FFF0000, -1, 300, 200), (Point{-150, -100}));
    EXPECT_EQ(HookOwner, 0x7FFF0000);
}

TEST_F(DialogTest, OtherHookCodesChangeNothingAndTheFirstActivationMovesAndUnhooks) {
    platform::Desktop& d = platform::Desktop::get();
    PixelWindow dialog(10, 20, 310, 220);
    HookOwner = owner.handle();
    for (auto hook : {CenterOnOwnerHook, CenterOnScreenHook}) {
        dialog.move(10 * 15, 20 * 15);
        HookHandle = d.installActivationHook([](std::int32_t) {});
        for (std::int32_t code : {0, 1, 3, 4, 6, 9}) {
            EXPECT_EQ(hook(code, dialog.handle(), 0), 0);
            EXPECT_EQ(dialog.pixelLeft(), 10);
            EXPECT_EQ(dialog.pixelTop(), 20);
            EXPECT_TRUE(d.hasActivationHook(HookHandle));
        }
        EXPECT_EQ(hook(HCBT_ACTIVATE, dialog.handle(), 0), 0);
        EXPECT_NE(dialog.pixelLeft(), 10);
        EXPECT_FALSE(d.hasActivationHook(HookHandle));
    }
}

TEST_F(DialogTest, LaterActivationsAreNotTouched) {
    PixelWindow later(10, 20, 110, 120);
    screen.duringFileDialog = [&] { platform::Desktop::get().activating(later.handle()); };
    ShowOpen(owner.handle(), -1);
    EXPECT_EQ(topLeft(lastDialogRect()), (Point{137, 100}));
    EXPECT_EQ(later.pixelLeft(), 10);
    EXPECT_EQ(later.pixelTop(), 20);
    EXPECT_FALSE(platform::Desktop::get().hasActivationHook(HookHandle));
}

TEST_F(DialogTest, AHookLeftByADialogThatNeverShowedActsOnTheNextActivation) {
    platform::Desktop& d = platform::Desktop::get();
    screen.failNextFileDialog = true;
    const DialogResult r = ShowOpen(owner.handle(), -1);
    EXPECT_EQ(r.Cancelled, -1);
    EXPECT_TRUE(screen.fileDialogs.empty());
    const std::int32_t left = HookHandle;
    ASSERT_NE(left, 0);
    EXPECT_TRUE(d.hasActivationHook(left));

    // A later call installs its own hook, which is the one that acts and goes; the
    // one left over stays.
    choose({"/work/x"});
    screen.fileDialogRect = {7, 9, 307, 209};
    ShowSave(owner.handle(), 0);
    EXPECT_EQ(topLeft(lastDialogRect()), (Point{362, 284}));
    EXPECT_TRUE(d.hasActivationHook(left));
    EXPECT_FALSE(d.hasActivationHook(HookHandle));

    // Without a newer hook the one left over takes the next activation, and removes
    // the hook that HookHandle names then, not itself.
    PixelWindow next(0, 0, 100, 100);
    d.activating(next.handle());
    EXPECT_EQ(topLeft(*d.windowRect(next.handle())), (Point{300, 200}));
    EXPECT_TRUE(d.hasActivationHook(left));
    HookHandle = left;
    d.activating(next.handle());
    EXPECT_FALSE(d.hasActivationHook(left));
}

}  // namespace
