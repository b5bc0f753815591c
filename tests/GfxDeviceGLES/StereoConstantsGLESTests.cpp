#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <GLES3/gl3.h>

#include "Runtime/GfxDevice/opengles/ConstantBufferGLES.h"
#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "tests/GfxDeviceGLES/GLESTestSupport.h"

TEST(StereoConstantsGLES, WritesCompareFirstAndRefusePastTheEnd)
{
    REQUIRE_TEST_GL_CONTEXT();
    GfxDeviceGLES* device = MakeQuietDeviceGLES(kGLContextLevelES30);
    ConstantBufferSetGLES& set = device->GetConstantBuffers();
    float initial[272] = {};
    device->CreateStereoConstantBuffer(0, 77, sizeof(initial), initial);
    const int index = set.Find(ConstantBufferSetGLES::MakeKey(77, sizeof(initial)));
    ASSERT_GE(index, 0);
    set.SetBinding(index, 3);
    device->SetStereoConstants(2, false);
    EXPECT_EQ(0, set.GetEntry(index).dirty);

    // The same 16 bytes twice: changed once.
    const float vector[4] = {1, 2, 3, 4};
    device->UpdateStereoConstantVector(0, 32, vector);
    EXPECT_NE(0, set.GetEntry(index).dirty);
    device->SetStereoConstants(2, false);
    EXPECT_EQ(0, set.GetEntry(index).dirty);
    device->UpdateStereoConstantVector(0, 32, vector);
    EXPECT_EQ(0, set.GetEntry(index).dirty);
    float stored[4];
    std::memcpy(stored, set.GetEntry(index).data + 32, sizeof(stored));
    EXPECT_EQ(3.0f, stored[2]);

    // A matrix reaching past the 1088 bytes is refused with a log line; a
    // slot never created is ignored.
    const float matrix[16] = {5};
    {
        ConsoleOutputCapture console;
        device->UpdateStereoConstantMatrix(0, 1088 - 32, matrix);
        device->UpdateStereoConstantMatrix(5, 0, matrix);
        EXPECT_EQ(1, console.Count("write refused"));
    }
    EXPECT_EQ(0, set.GetEntry(index).dirty);
    device->UpdateStereoConstantMatrix(0, 1088 - 64, matrix);
    EXPECT_NE(0, set.GetEntry(index).dirty);
    VELMO_DELETE(device, kMemGfxDevice);
}

namespace
{
std::vector<std::vector<GLenum>> g_DrawBufferCalls, g_InvalidateCalls;
void GL_APIENTRY RecordDrawBuffers(GLsizei count, const GLenum* buffers)
{
    g_DrawBufferCalls.emplace_back(buffers, buffers + count);
}
void GL_APIENTRY RecordInvalidate(GLenum target, GLsizei count, const GLenum* attachments)
{
    g_InvalidateCalls.emplace_back(attachments, attachments + count);
}
} // namespace

TEST(StereoConstantsGLES, StereoTargetAndInvalidationActOnTheCurrentFramebuffer)
{
    REQUIRE_TEST_GL_CONTEXT();
    GfxDeviceGLES* device = MakeQuietDeviceGLES(kGLContextLevelES30);
    RenderSurfaceBase* color = device->CreateRenderColorSurface(device->CreateTextureID(), 4, 4, 1, 1, 2, 8, 0);
    RenderSurfaceBase* depth = device->CreateRenderDepthSurface(TextureID(), 4, 4, 1, 1, 2, 2, 0);
    RenderTargetSetup setup;
    InitRenderTargetSetup(setup, color, depth);
    device->SetRenderTargets(setup);

    GLInterfaceGLES& api = device->GetInterface();
    const auto savedDrawBuffers = api.glDrawBuffers;
    const auto savedInvalidate = api.glInvalidateFramebuffer;
    g_DrawBufferCalls.clear();
    g_InvalidateCalls.clear();
    api.glDrawBuffers = &RecordDrawBuffers;
    api.glInvalidateFramebuffer = &RecordInvalidate;
    device->SetStereoTarget(1);
    device->SetStereoTarget(0);
    device->InvalidateFramebufferAttachments(0, nullptr);
    api.glDrawBuffers = savedDrawBuffers;
    api.glInvalidateFramebuffer = savedInvalidate;

    const GLenum kBackLeft = 0x0402, kBackRight = 0x0403;
    EXPECT_EQ((std::vector<std::vector<GLenum>>{{kBackRight}, {kBackLeft}}), g_DrawBufferCalls);
    ASSERT_FALSE(g_InvalidateCalls.empty());
    const std::vector<GLenum>& last = g_InvalidateCalls.back();
    EXPECT_NE(last.end(), std::find(last.begin(), last.end(), GLenum(GL_COLOR_ATTACHMENT0)));
    EXPECT_NE(last.end(), std::find(last.begin(), last.end(), GLenum(GL_DEPTH_ATTACHMENT)));
    EXPECT_EQ(nullptr, device->GetDisplayHandle());
    EXPECT_EQ(nullptr, device->GetDisplayHandleForIndex(3));
    glGetError(); // the left and right back buffers are not ES draw buffers

    device->DestroyRenderSurface(color);
    device->DestroyRenderSurface(depth);
    VELMO_DELETE(device, kMemGfxDevice);
}
