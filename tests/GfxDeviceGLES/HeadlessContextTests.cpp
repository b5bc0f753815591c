/*
 * Checks which requests the headless EGL context functions refuse, and how GLInterfaceGLES treats
 * object names from another context. The second test creates objects in one context, uses their
 * names in a second, then returns to the first to find them intact and delete them. Contexts are
 * switched outside the interface, so SetContext has to follow each switch.
 */
#include <gtest/gtest.h>

#include "Platform/EGL/HeadlessGLContext.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"
#include "tests/GfxDeviceGLES/GLESTestSupport.h"

TEST(HeadlessGLContext, RefusedRequests)
{
    // Created before the calls so that it sees all their output. Four calls follow, but the EGL
    // prefix is expected just twice.
    ConsoleOutputCapture capture;
    EXPECT_EQ(nullptr, CreateHeadlessGLContext(4));
    EXPECT_FALSE(MakeHeadlessGLContextCurrent(nullptr));
    DestroyHeadlessGLContext(nullptr);
    EXPECT_EQ(nullptr, GetHeadlessGLContextHandle(nullptr));
    EXPECT_EQ(2, capture.Count("EGL: "));
}

TEST(HeadlessGLContext, ObjectsOfAnotherContextReachGLAsInvalidNames)
{
    HeadlessGLContext* first = AcquireTestGLContext();
    if (first == nullptr)
        GTEST_SKIP() << "no OpenGL ES 3 context can be created on this machine";
    HeadlessGLContext* second = CreateHeadlessGLContext(3);
    ASSERT_NE(nullptr, second);

    GraphicsCaps caps;
    caps.gles.hasReadDrawFramebuffer = 1;
    caps.gles.hasVertexArrayObject = 1;
    GLInterfaceGLES api;
    api.Init(caps, kGLContextLevelES30);
    const GLContextObjectGLES framebuffer = api.CreateFramebuffer();
    const GLContextObjectGLES vertexArray = api.CreateVertexArray();
    // A generated name becomes a vertex array on its first bind.
    api.BindVertexArray(vertexArray.name, vertexArray.context);
    api.BindVertexArray(0, vertexArray.context);
    EXPECT_TRUE(api.IsVertexArray(vertexArray.name, vertexArray.context));

    ASSERT_TRUE(MakeHeadlessGLContextCurrent(second));
    ASSERT_TRUE(api.SetContext(GetCurrentEAGLContext()));
    EXPECT_FALSE(api.SetContext(kNoEAGLContext));
    EXPECT_NE(framebuffer.context, api.GetCurrentContext());
    EXPECT_FALSE(api.IsVertexArray(vertexArray.name, vertexArray.context));
    api.BindFramebuffer(0, framebuffer.name, framebuffer.context);
    api.BindVertexArray(vertexArray.name, vertexArray.context);
    ConsoleOutputCapture capture;
    // GL keeps an error flag until it is read, so this check reports the failed binding once and
    // the second check finds nothing left.
    EXPECT_FALSE(CheckGLError(api, nullptr, "", __LINE__));
    EXPECT_EQ(1, capture.Count("GL_INVALID_OPERATION"));
    EXPECT_TRUE(CheckGLError(api, nullptr, "", __LINE__));
    DestroyHeadlessGLContext(second);

    // The first context survives the second one's destruction.
    ASSERT_NE(nullptr, AcquireTestGLContext());
    // The interface last took the second context, which is now destroyed, so it is pointed at the
    // first before the old names are used.
    api.SetContext(GetCurrentEAGLContext());
    EXPECT_TRUE(api.IsVertexArray(vertexArray.name, vertexArray.context));
    api.glDeleteVertexArrays(1, &vertexArray.name);
    GLContextObjectGLES toDelete = framebuffer;
    api.DeleteFramebuffer(toDelete, GLContextObjectGLES{0, GetCurrentEAGLContext()});
    EXPECT_TRUE(CheckGLError(api, nullptr, "", __LINE__));
}
