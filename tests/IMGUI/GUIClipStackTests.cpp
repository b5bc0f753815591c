/*
 * Checks how a clip stack rewrites an input event in place as clips and matrices change. A fixture
 * opens the stack on a mouse-down event, then the tests push, pop or set a matrix and read back
 * the event's local mouse position and delta, the visible rectangle and the captured log. Begin
 * comes first because it takes the absolute mouse that End later restores.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/IMGUI/GUIClipStack.h"
#include "Runtime/Input/GUIEventQueue.h"
#include "tests/Support/LogCapture.h"

namespace
{
class GUIClipStackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LogCapture::Begin();
        // The event is filled in before Begin, since the expected local positions all derive from
        // this absolute mouse (50, 60) and delta (2, 3).
        event.rawType = kGUIEventMouseDown;
        event.mousePosition = Vector2f(50, 60);
        event.delta = Vector2f(2, 3);
        stack.Begin(event);
    }
    void TearDown() override { LogCapture::End(); }

    GUIClipStack stack;
    InputEventRecord event;
};

TEST_F(GUIClipStackTest, AnEmptyStackSeesTheWholeTopLevelArea)
{
    const Rectf& v = stack.GetVisibleRect();
    EXPECT_FLOAT_EQ(-10000.0f, v.x);
    EXPECT_FLOAT_EQ(-10000.0f, v.y);
    EXPECT_FLOAT_EQ(40000.0f, v.width);
    EXPECT_FLOAT_EQ(40000.0f, v.height);
    EXPECT_TRUE(stack.IsMouseInside());
    EXPECT_FLOAT_EQ(50.0f, event.mousePosition.x);
}

TEST_F(GUIClipStackTest, TheClipTextureMatrixMapsTheVisibleRectOntoTheInnerTexels)
{
    const Matrix4x4f m = GUIClipStack::ComputeClipTextureMatrix(Rectf(10, 20, 100, 50));
    // The visible span maps to 0.0625..0.9375, so the x scale is 0.875 / 100 = 0.00875 and the
    // offset is 0.0625 - 10 * 0.00875 = -0.025.
    EXPECT_FLOAT_EQ(0.00875f, m.Get(0, 0));
    EXPECT_FLOAT_EQ(0.0175f, m.Get(1, 1));
    EXPECT_FLOAT_EQ(-0.025f, m.Get(0, 3));
    EXPECT_FLOAT_EQ(-0.2875f, m.Get(1, 3));
    EXPECT_FLOAT_EQ(0.0f, m.Get(2, 2));
    EXPECT_FLOAT_EQ(1.0f, m.Get(2, 3));
    // An empty rectangle maps everything onto the border, never to NaN.
    const Matrix4x4f empty = GUIClipStack::ComputeClipTextureMatrix(Rectf(10, 20, 0, 50));
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(std::isfinite(empty[i])) << i;
    EXPECT_FLOAT_EQ(0.0f, empty.Get(0, 0));
    // Only the width is zero here, yet the y row is zeroed as well.
    EXPECT_FLOAT_EQ(0.0f, empty.Get(1, 3));
}

TEST_F(GUIClipStackTest, PushingMovesTheOriginAndClampsToTheParent)
{
    Vector2f scroll(0, 0);
    stack.Push(event, Rectf(40, 50, 100, 100), scroll, Vector2f(0, 0));
    // The mouse becomes relative to the clip: 50 - 40 = 10 and 60 - 50 = 10.
    EXPECT_FLOAT_EQ(10.0f, event.mousePosition.x);
    EXPECT_FLOAT_EQ(10.0f, event.mousePosition.y);
    EXPECT_TRUE(stack.IsMouseInside());
    // A child starting left of its parent moves its scroll by the overhang.
    Vector2f childScroll(0, 0);
    stack.Push(event, Rectf(-5, 0, 20, 20), childScroll, Vector2f(0, 0));
    EXPECT_FLOAT_EQ(-5.0f, childScroll.x);
    // The child would span x 35..55 in absolute units; the parent starts at 40, which leaves a
    // width of 15.
    EXPECT_FLOAT_EQ(40.0f, stack.GetTopRecord().physical.x);
    EXPECT_FLOAT_EQ(15.0f, stack.GetTopRecord().physical.width);
    stack.Pop(event);
    // A child fully outside gets no size.
    Vector2f outside(0, 0);
    stack.Push(event, Rectf(500, 500, 20, 20), outside, Vector2f(0, 0));
    EXPECT_FLOAT_EQ(0.0f, stack.GetTopRecord().physical.width);
    EXPECT_FLOAT_EQ(0.0f, stack.GetTopRecord().physical.height);
    EXPECT_FALSE(stack.IsMouseInside());
}

TEST_F(GUIClipStackTest, PopsAndMatricesThatCannotBeUsedAreRefused)
{
    stack.Pop(event);
    EXPECT_EQ(1, LogCapture::Count("Invalid GUIClip stack popping"));
    Matrix4x4f flat(Matrix4x4f::identity);
    // A zero z scale makes the matrix singular, so it has no inverse to bring the mouse into local
    // space; the identity set before stays in force.
    flat.Get(2, 2) = 0.0f;
    stack.SetMatrix(event, flat);
    EXPECT_EQ(1, LogCapture::Count("Ignoring invalid matrix assinged to GUI.matrix"));
    EXPECT_FLOAT_EQ(1.0f, stack.GetMatrix().Get(2, 2));
    Matrix4x4f twice(Matrix4x4f::identity);
    twice.Get(0, 0) = twice.Get(1, 1) = 2.0f;
    stack.SetMatrix(event, twice);
    EXPECT_FLOAT_EQ(2.0f, stack.GetMatrixScale());
    // The local mouse goes through the inverse matrix: 50 / 2 = 25.
    EXPECT_FLOAT_EQ(25.0f, event.mousePosition.x);
}

TEST_F(GUIClipStackTest, DeltasAreLocalExceptForTheScrollWheel)
{
    Matrix4x4f twice(Matrix4x4f::identity);
    twice.Get(0, 0) = twice.Get(1, 1) = 2.0f;
    stack.SetMatrix(event, twice);
    EXPECT_FLOAT_EQ(1.0f, event.delta.x);
    InputEventRecord wheel;
    wheel.rawType = kGUIEventScrollWheel;
    wheel.delta = Vector2f(0, 4);
    stack.Begin(wheel);
    stack.SetMatrix(wheel, twice);
    // A wheel delta is an amount of scrolling, not a distance on screen, so the scale of 2 leaves
    // it at 4.
    EXPECT_FLOAT_EQ(4.0f, wheel.delta.y);
}

TEST_F(GUIClipStackTest, EndChecksTheBalanceAndRestoresTheAbsoluteMouse)
{
    Vector2f scroll(0, 0);
    stack.Push(event, Rectf(40, 50, 100, 100), scroll, Vector2f(0, 0));
    stack.End(event);
    EXPECT_EQ(1, LogCapture::Count("GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)"));
    EXPECT_EQ(0u, stack.GetDepth());
    EXPECT_FLOAT_EQ(50.0f, event.mousePosition.x);
    EXPECT_FLOAT_EQ(2.0f, event.delta.x);
    // A used event ends quietly.
    stack.Begin(event);
    stack.Push(event, Rectf(0, 0, 10, 10), scroll, Vector2f(0, 0));
    event.rawType = kGUIEventUsed;
    stack.End(event);
    // The count is still the one from the first End, although a clip was left pushed again.
    EXPECT_EQ(1, LogCapture::Count("GUI Error"));
}
} // namespace
