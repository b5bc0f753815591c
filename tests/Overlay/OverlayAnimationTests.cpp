/*
 * Drives the overlay's animations by hand: the tests set the clock with advance and compare the
 * model value, which changes at once, with the presentation value, which moves toward it. The
 * curve and key-frame tests ask OverlayAnimation directly for its value at a time. The fixture's
 * tests go through the shared OverlayApplication, whose advance also delivers the completion
 * blocks, so completions are looked for after an advance.
 */
#include <gtest/gtest.h>

#include "Platform/Overlay/OverlayAnimation.h"
#include "Platform/Overlay/OverlayApplication.h"

namespace
{
// The application is one shared object, so it is reset before and after each test; otherwise
// windows and running animations could pass from one test to the next.
class OverlayAnimationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app.reset();
        window = std::make_shared<OverlayWindow>(OverlayRect{0, 0, 100, 100});
        app.addWindow(window);
        view = OverlayView::Make(OverlayRect{10, 10, 20, 20});
        window->addSubview(view);
    }
    void TearDown() override { app.reset(); }

    OverlayApplication& app = OverlayApplication::Shared();
    std::shared_ptr<OverlayWindow> window;
    std::shared_ptr<OverlayView> view;
};

// The curve is one field inside the options word, so it has to be shifted into place before it is
// handed to Animate.
const unsigned kLinear = kOverlayCurveLinear << kOverlayAnimationCurveShift;
} // namespace

TEST(OverlayCurve, EndsMeetAndEachCurveBendsItsOwnWay)
{
    // Ease-in and ease-out mirror each other: 0.0935 at a quarter is 1 - 0.9065 at three quarters.
    // Ease-in-out mirrors itself, which puts it at 0.5 in the middle.
    struct Case
    {
        OverlayAnimationCurve curve;
        double at25, at50, at75;
    } cases[] = {
        {kOverlayCurveLinear, 0.25, 0.5, 0.75},
        // The standard timing curves' values.
        {kOverlayCurveEaseIn, 0.0935, 0.3154, 0.6219},
        {kOverlayCurveEaseOut, 0.3781, 0.6846, 0.9065},
        {kOverlayCurveEaseInOut, 0.1292, 0.5, 0.8708},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.curve);
        EXPECT_NEAR(OverlayAnimation::CurveProgress(c.curve, 0), 0, 1e-6);
        EXPECT_NEAR(OverlayAnimation::CurveProgress(c.curve, 1), 1, 1e-6);
        EXPECT_NEAR(OverlayAnimation::CurveProgress(c.curve, 0.25), c.at25, 2e-3);
        EXPECT_NEAR(OverlayAnimation::CurveProgress(c.curve, 0.5), c.at50, 2e-3);
        EXPECT_NEAR(OverlayAnimation::CurveProgress(c.curve, 0.75), c.at75, 2e-3);
        // Outside [0, 1] the curve holds its ends instead of overshooting.
        EXPECT_NEAR(OverlayAnimation::CurveProgress(c.curve, -0.5), 0, 1e-6);
        EXPECT_NEAR(OverlayAnimation::CurveProgress(c.curve, 1.5), 1, 1e-6);
        double last = 0;
        for (int i = 1; i <= 100; ++i)
        {
            const double p = OverlayAnimation::CurveProgress(c.curve, i / 100.0);
            EXPECT_GE(p, last - 1e-9) << "not monotonic at " << i;
            last = p;
        }
    }
}

TEST(OverlayKeyFrames, ValuesFollowRepeatsAndReversalThenRestAtTheEnd)
{
    // Three key frames over 2 seconds make two segments of 1 second. Forward and back take 4
    // seconds, twice makes 8, and the delay makes 9, so from 100 the animation ends at 109. At
    // 102.5 it is halfway from 10 to 40, which is 25; at 108.5 it is half a second from the end on
    // the way back, which is 5.
    auto a = OverlayAnimation::KeyFrames(kOverlayAnimateTranslationX, {0, 10, 40}, 2.0, 2, true);
    a->curve = kOverlayCurveLinear;
    a->beginTime = 100;
    a->delay = 1;
    EXPECT_DOUBLE_EQ(a->totalDuration(), 1 + 2.0 * 2 * 2);
    struct Case
    {
        double at, value;
    } cases[] = {
        {99, 0},     // before the start
        {100.5, 0},  // in the delay
        {101.5, 5},  // first half of the first segment
        {102, 10},   // the middle key frame
        {102.5, 25}, // second segment
        {103, 40},   // the last key frame, then back
        {104, 10},
        {105, 0},    // second repeat begins
        {106, 10},
        {107, 40},
        {108.5, 5},
        {109, 0},    // the end: reversed, it rests on the first value
        {200, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(a->valueAt(c.at)[0], c.value, 1e-9) << "at " << c.at;
    EXPECT_FALSE(a->isFinished(108.9));
    EXPECT_TRUE(a->isFinished(109));

    auto once = OverlayAnimation::KeyFrames(kOverlayAnimateAlpha, {1, 0}, 1.0, 1, false);
    once->beginTime = 10;
    EXPECT_DOUBLE_EQ(once->valueAt(20)[0], 0);
}

TEST_F(OverlayAnimationTest, ABlockAnimatesFromTheShownValueAndCompletesOnceAtItsEnd)
{
    std::vector<bool> completions;
    // advance takes the time itself, not a step. The first animation would run from 1 to 3, so at
    // 2 the alpha is halfway, at 0.5.
    app.advance(1);
    OverlayAnimator::Animate(2, 0, kLinear, [&] { view->setAlpha(0); }, [&](bool done) { completions.push_back(done); });
    // The model takes the new value at once; the presentation moves.
    EXPECT_DOUBLE_EQ(view->alpha(), 0);
    EXPECT_DOUBLE_EQ(view->presentationAlpha(), 1);
    app.advance(2);
    EXPECT_NEAR(view->presentationAlpha(), 0.5, 1e-9);
    EXPECT_TRUE(app.needsDisplay());
    // Retargeted mid-flight: the new animation starts where the old one was
    // (no jump) and the old block hears it did not finish.
    OverlayAnimator::Animate(1, 0, kLinear, [&] { view->setAlpha(1); }, [&](bool done) { completions.push_back(done); });
    // The clock stays at 2, so the value does not move, but the interrupted block's completion is
    // delivered.
    app.advance(2);
    EXPECT_NEAR(view->presentationAlpha(), 0.5, 1e-9);
    EXPECT_EQ(completions, std::vector<bool>({false}));
    app.advance(2.5);
    EXPECT_NEAR(view->presentationAlpha(), 0.75, 1e-9);
    app.advance(3);
    EXPECT_EQ(completions, std::vector<bool>({false, true}));
    EXPECT_FALSE(view->hasAnimations());
    EXPECT_DOUBLE_EQ(view->presentationAlpha(), 1);
    app.advance(10);
    EXPECT_EQ(completions.size(), 2u);
}

TEST_F(OverlayAnimationTest, FrameAnimationsMoveWhatIsHitAndDelaysHoldTheStart)
{
    // The clock stands at 0 after the reset, so the move waits until 1 and ends at 2. At 1.5 x is
    // 10 + 0.5 * 40 = 30: the point 35 lies in the shown frame, while 65 lies in the model's frame
    // alone and goes to the window.
    OverlayAnimator::Animate(1, 1, kLinear, [&] { view->setFrame({50, 10, 20, 20}); });
    EXPECT_EQ(view->frame(), (OverlayRect{50, 10, 20, 20}));
    app.advance(0.5);
    EXPECT_EQ(view->presentationFrame(), (OverlayRect{10, 10, 20, 20}));
    app.advance(1.5);
    EXPECT_EQ(view->presentationFrame(), (OverlayRect{30, 10, 20, 20}));
    // Touches find the view where it is shown, not where its model is.
    EXPECT_EQ(window->hitTest({35, 15}), view.get());
    EXPECT_EQ(window->hitTest({65, 15}), window.get());
}

TEST_F(OverlayAnimationTest, WithoutAnimationChangesAreImmediateAndCompletionsStillRun)
{
    int runs = 0;
    bool finished = false;
    // A zero-length block, animations switched off, and a block that
    // changes nothing all complete (on the next advance), with true.
    OverlayAnimator::Animate(0, [&] { view->setAlpha(0.2); }, [&](bool done) { ++runs, finished = done; });
    OverlayAnimator::SetAnimationsEnabled(false);
    OverlayAnimator::Animate(5, [&] { view->setFrame({0, 0, 5, 5}); }, [&](bool done) { ++runs, finished = finished && done; });
    OverlayAnimator::SetAnimationsEnabled(true);
    OverlayAnimator::Animate(5, [] {}, [&](bool done) { ++runs, finished = finished && done; });
    EXPECT_DOUBLE_EQ(view->presentationAlpha(), 0.2);
    EXPECT_EQ(view->presentationFrame(), (OverlayRect{0, 0, 5, 5}));
    EXPECT_FALSE(view->hasAnimations());
    // Completions wait for an advance even when nothing has to move, so a caller's block does not
    // run inside Animate.
    EXPECT_EQ(runs, 0);
    app.advance(0.01);
    EXPECT_EQ(runs, 3);
    EXPECT_TRUE(finished);
}

TEST_F(OverlayAnimationTest, ATransactionCompletesAfterItsLastKeyFrameAnimation)
{
    auto other = OverlayView::Make(OverlayRect{0, 0, 5, 5});
    window->addSubview(other);
    int completions = 0;
    OverlayTransaction::Begin();
    // Adds 1 for true and 100 for false, so one number tells how many completions came and of
    // which kind: 101 at the end is one of each.
    OverlayTransaction::SetCompletionBlock([&](bool done) { completions += done ? 1 : 100; });
    view->addAnimation(OverlayAnimation::KeyFrames(kOverlayAnimateTranslationX, {0, 5, 0}, 1, 1, false), "shake");
    other->addAnimation(OverlayAnimation::KeyFrames(kOverlayAnimateAlpha, {1, 0}, 3, 1, false), "fade");
    OverlayTransaction::Commit();
    app.advance(1.5);
    EXPECT_EQ(completions, 0);
    EXPECT_FALSE(view->hasAnimations());
    app.advance(3);
    EXPECT_EQ(completions, 1);
    // Removing a member early reports false.
    OverlayTransaction::Begin();
    OverlayTransaction::SetCompletionBlock([&](bool done) { completions += done ? 1 : 100; });
    view->addAnimation(OverlayAnimation::KeyFrames(kOverlayAnimateAlpha, {1, 0}, 3, 1, false), "fade");
    OverlayTransaction::Commit();
    view->removeAllAnimations();
    // The fade would have run until 6, so a completion by 3.1 comes from the removal.
    app.advance(3.1);
    EXPECT_EQ(completions, 101);
}
