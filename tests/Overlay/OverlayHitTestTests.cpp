#include <gtest/gtest.h>

#include <map>

#include "Platform/Overlay/OverlayApplication.h"

namespace
{
// A view that takes the touches it is given and records their phases.
class TouchRecorder : public OverlayView
{
public:
    using OverlayView::OverlayView;
    void touchesBegan(const OverlayTouch&) override { phases += 'b'; }
    void touchesMoved(const OverlayTouch&) override { phases += 'm'; }
    void touchesEnded(const OverlayTouch&) override { phases += 'e'; }
    void touchesCancelled(const OverlayTouch&) override { phases += 'c'; }
    std::string phases;
};

// window 0,0 200x200
//   panel 20,20 100x100 (red)
//     button 10,10 30x30        -> window 30..60
//     cover  20,20 30x30        -> window 40..70, above the button
//   edge 150,0 40x40 translated by -30 -> shown at 120..160
class OverlayHitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app.reset();
        window = std::make_shared<OverlayWindow>(OverlayRect{0, 0, 200, 200});
        app.addWindow(window);
        panel = OverlayView::Make(OverlayRect{20, 20, 100, 100});
        button = OverlayView::Make<TouchRecorder>(OverlayRect{10, 10, 30, 30});
        cover = OverlayView::Make(OverlayRect{20, 20, 30, 30});
        edge = OverlayView::Make<TouchRecorder>(OverlayRect{150, 0, 40, 40});
        edge->setTranslationX(-30);
        window->addSubview(panel);
        panel->addSubview(button);
        panel->addSubview(cover);
        window->addSubview(edge);
    }
    void TearDown() override { app.reset(); }

    OverlayApplication& app = OverlayApplication::Shared();
    std::shared_ptr<OverlayWindow> window;
    std::shared_ptr<OverlayView> panel, cover;
    std::shared_ptr<TouchRecorder> button, edge;
};
} // namespace

TEST_F(OverlayHitTest, TheDeepestTopmostShownViewUnderThePointIsHit)
{
    struct Case
    {
        OverlayPoint at;
        OverlayView* expected;
    } cases[] = {
        {{5, 5}, window.get()},
        {{25, 25}, panel.get()},
        {{35, 35}, button.get()},
        {{45, 45}, cover.get()},  // the later sibling is on top
        {{65, 65}, cover.get()},
        {{119.9, 119.9}, panel.get()},
        {{120, 120}, window.get()}, // right and bottom edges are outside
        {{125, 10}, edge.get()},    // where the translation shows it
        {{165, 10}, window.get()},  // where its frame alone would put it
        {{-1, 5}, nullptr},
        {{5, 200}, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(window->hitTest(c.at), c.expected) << c.at.x << ", " << c.at.y;
}

TEST_F(OverlayHitTest, HiddenTransparentAndInactiveViewsLetTouchesThrough)
{
    struct Case
    {
        const char* what;
        std::function<void()> change;
        const char* expected; // at the cover's own area 45,45
    } cases[] = {
        {"hidden", [&] { cover->setHidden(true); }, "button"},
        {"nearly transparent", [&] { cover->setAlpha(0.005); }, "button"},
        {"faint but touchable", [&] { cover->setAlpha(0.02); }, "cover"},
        {"no interaction", [&] { cover->userInteractionEnabled = false; }, "button"},
        // A view that takes no touches takes none for its subviews either.
        {"parent without interaction", [&] { panel->userInteractionEnabled = false; }, "window"},
        {"hidden parent", [&] { panel->setHidden(true); }, "window"},
    };
    for (const Case& c : cases)
    {
        SetUp(); // a fresh tree: the lambdas reach the members anew
        c.change();
        const std::map<std::string, OverlayView*> named = {
            {"window", window.get()}, {"button", button.get()}, {"cover", cover.get()}};
        EXPECT_EQ(window->hitTest({45, 45}), named.at(c.expected)) << c.what;
    }
}

TEST_F(OverlayHitTest, ASubviewOutsideItsSuperviewIsNotHitThere)
{
    // The button reaches past the panel's right edge (window 110..150).
    button->setFrame({90, 10, 40, 20});
    EXPECT_EQ(window->hitTest({115, 45}), button.get());
    EXPECT_EQ(window->hitTest({125, 45}), window.get());
}

TEST_F(OverlayHitTest, ATouchStaysWithTheViewItBeganOnAndOthersPassThrough)
{
    OverlayTouch touch;
    touch.location = {35, 35};
    EXPECT_TRUE(app.handleTouch(kOverlayTouchBegan, touch));
    // Moved off the button and ended over the window: still the button's.
    touch.location = {180, 180};
    EXPECT_TRUE(app.handleTouch(kOverlayTouchMoved, touch));
    EXPECT_TRUE(app.handleTouch(kOverlayTouchEnded, touch));
    EXPECT_EQ(button->phases, "bme");
    EXPECT_EQ(edge->phases, "");

    // A second finger on the edge view is tracked apart from the first.
    OverlayTouch first, second;
    first.location = {35, 35};
    second.finger = 1;
    second.location = {125, 10};
    app.handleTouch(kOverlayTouchBegan, first);
    app.handleTouch(kOverlayTouchBegan, second);
    app.handleTouch(kOverlayTouchCancelled, second);
    app.handleTouch(kOverlayTouchEnded, first);
    EXPECT_EQ(button->phases, "bmebe");
    EXPECT_EQ(edge->phases, "bc");
}

TEST_F(OverlayHitTest, TouchesOnTheBareWindowOrOffEveryWindowReachTheGame)
{
    OverlayTouch touch;
    touch.location = {5, 5}; // the bare window
    EXPECT_FALSE(app.handleTouch(kOverlayTouchBegan, touch));
    EXPECT_FALSE(app.handleTouch(kOverlayTouchEnded, touch));
    touch.location = {500, 500}; // off every window
    EXPECT_FALSE(app.handleTouch(kOverlayTouchBegan, touch));
}

namespace
{
// A view that scrolls by the wheels it is given, or passes them on.
class WheelTaker : public OverlayView
{
public:
    using OverlayView::OverlayView;
    bool scrollWheel(const OverlayWheel& wheel) override
    {
        if (!takes)
            return false;
        steps += wheel.stepsY;
        return true;
    }
    bool takes = true;
    double steps = 0;
};
} // namespace

// A wheel goes to the view under it, then up its superviews until one
// scrolls; over the window alone, or turned by nothing, no view takes it.
TEST_F(OverlayHitTest, AWheelGoesUpFromTheViewUnderItToTheFirstThatScrolls)
{
    auto scroller = OverlayView::Make<WheelTaker>(OverlayRect{0, 0, 120, 120});
    auto inner = OverlayView::Make<WheelTaker>(OverlayRect{0, 0, 60, 60});
    window->addSubview(scroller);
    scroller->addSubview(inner);
    OverlayWheel wheel;
    wheel.stepsY = -2;
    wheel.location = {30, 30};
    EXPECT_TRUE(app.handleWheel(wheel));
    EXPECT_EQ(-2, inner->steps);
    inner->takes = false;
    EXPECT_TRUE(app.handleWheel(wheel));
    EXPECT_EQ(-2, scroller->steps) << "passed on to the superview";
    wheel.location = {90, 90};
    EXPECT_TRUE(app.handleWheel(wheel));
    EXPECT_EQ(-4, scroller->steps);
    wheel.stepsY = 0;
    EXPECT_FALSE(app.handleWheel(wheel)) << "no turn";
    wheel.stepsY = 1;
    wheel.location = {190, 190};
    EXPECT_FALSE(app.handleWheel(wheel)) << "the window alone";
    EXPECT_EQ(-4, scroller->steps);
}

// A view's safe-area insets: how far the screen's safe area lies inside each
// of its edges, whatever its depth in the window; none outside a window.
TEST(OverlaySafeArea, ViewsMeasureTheScreensUnsafeMarginsFromTheirOwnEdges)
{
    OverlayApplication& app = OverlayApplication::Shared();
    app.reset();
    app.setScreen(400, 300, 2);
    OverlayEdgeInsets screen;
    screen.top = 20;
    screen.left = 44;
    screen.bottom = 30;
    screen.right = 10;
    app.setSafeAreaInsets(screen);
    auto window = std::make_shared<OverlayWindow>(OverlayRect{0, 0, 400, 300});
    app.addWindow(window);
    auto panel = OverlayView::Make(OverlayRect{10, 5, 380, 290});
    window->addSubview(panel);
    struct Case
    {
        OverlayRect frame; // in the panel
        OverlayEdgeInsets expected;
    };
    const Case cases[] = {
        {{-10, -5, 400, 300}, {20, 44, 30, 10}},  // the whole screen
        {{20, 25, 100, 100}, {0, 14, 0, 0}},      // clear of the notch's top, not its side
        {{0, 0, 10, 10}, {10, 10, 0, 0}},         // inside the corner: clamped to its size
        {{300, 200, 90, 95}, {0, 0, 30, 10}},     // the bottom-right corner
        {{100, 100, 50, 50}, {0, 0, 0, 0}},       // safe
    };
    for (const Case& c : cases)
    {
        auto view = OverlayView::Make(c.frame);
        panel->addSubview(view);
        const OverlayEdgeInsets got = view->safeAreaInsets();
        EXPECT_EQ((std::vector<double>{c.expected.top, c.expected.left, c.expected.bottom, c.expected.right}),
                  (std::vector<double>{got.top, got.left, got.bottom, got.right}))
            << OverlayRectToString(c.frame);
        view->removeFromSuperview();
        EXPECT_EQ(0, view->safeAreaInsets().top + view->safeAreaInsets().left) << "outside a window";
    }
    app.reset();
    EXPECT_EQ(0, app.safeAreaInsets().top);
}
