/*
 * Checks the order in which MatrixStack gives matrices back and how it refuses a pop when empty
 * and a push when full.
 */
#include <gtest/gtest.h>

#include "Runtime/Graphics/Lines/MatrixStack.h"
#include "tests/Support/LogCapture.h"

namespace
{
Matrix4x4f Translation(float x)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(x, 0.0f, 0.0f));
    return m;
}
}

TEST(MatrixStack, PopReturnsWhatTheMatchingPushSaved)
{
    MatrixStack stack;
    stack.Reset();
    stack.Push(Translation(1.0f));
    stack.Push(Translation(2.0f));
    // Push saves its matrix below a new top, so the first Pop uncovers 2, the matrix pushed last,
    // and not 1.
    stack.Pop();
    EXPECT_EQ(2.0f, stack.GetTop().GetPosition().x);
    stack.Pop();
    EXPECT_EQ(1.0f, stack.GetTop().GetPosition().x);
}

TEST(MatrixStack, FullAndEmptyAreRefused)
{
    LogCapture::Scope log;
    MatrixStack stack;
    stack.Pop();
    ASSERT_EQ(1u, LogCapture::Entries().size());
    EXPECT_EQ("Matrix stack empty", LogCapture::Entries()[0].message);
    EXPECT_EQ(1, stack.GetDepth());
    EXPECT_TRUE(CompareApproximately(Matrix4x4f::identity, stack.GetTop(), 0.0f));

    LogCapture::Clear();
    // An empty stack already has depth 1, so 15 pushes reach 16 and the next is refused. Pop then
    // uncovers 14, not 99.
    for (int i = 0; i < 15; ++i)
        stack.Push(Translation(float(i)));
    EXPECT_TRUE(LogCapture::Entries().empty());
    stack.Push(Translation(99.0f));
    ASSERT_EQ(1u, LogCapture::Entries().size());
    EXPECT_EQ("Matrix stack full depth reached", LogCapture::Entries()[0].message);
    EXPECT_EQ(16, stack.GetDepth());
    stack.Pop();
    EXPECT_EQ(14.0f, stack.GetTop().GetPosition().x);
}
