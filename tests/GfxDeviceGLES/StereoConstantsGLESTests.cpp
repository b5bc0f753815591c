/*
 * These tests drive a real OpenGL ES device through its stereo paths and judge it by buffer
 * contents, recorded GL calls, frame statistics and pixels read back. Every test makes its own
 * quiet device and deletes it at its end. The constant tests look into the device's constant
 * buffer set, where a nonzero dirty value marks an entry whose bytes have changed. The framebuffer
 * test swaps GL entry points for recorders, while the draw and scissor tests paint green on a
 * black 16 x 8 target and compare one row of it as a string.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <GLES3/gl3.h>

#include "Runtime/GfxDevice/opengles/ConstantBufferGLES.h"
#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/opengles/GLESDefines.h"
#include "tests/GfxDeviceGLES/GLESTestSupport.h"

TEST(StereoConstantsGLES, WritesCompareFirstAndRefusePastTheEnd)
{
    REQUIRE_TEST_GL_CONTEXT();
    GfxDeviceGLES* device = MakeQuietDeviceGLES(kGLContextLevelES30);
    ConstantBufferSetGLES& set = device->GetConstantBuffers();
    // 272 floats are 1088 bytes. That size is also part of the key the entry is looked up by,
    // together with the id 77.
    float initial[272] = {};
    device->CreateStereoConstantBuffer(0, 77, sizeof(initial), initial);
    const int index = set.Find(ConstantBufferSetGLES::MakeKey(77, sizeof(initial)));
    ASSERT_GE(index, 0);
    set.SetBinding(index, 3);
    // Leaves the entry clean, so a dirty value seen later can only come from the writes below.
    device->SetStereoConstants(2, false);
    EXPECT_EQ(0, set.GetEntry(index).dirty);

    // The same 16 bytes twice: changed once.
    const float vector[4] = {1, 2, 3, 4};
    device->UpdateStereoConstantVector(0, 32, vector);
    EXPECT_NE(0, set.GetEntry(index).dirty);
    // Cleaned again in between: without this the second, identical write could not be told from
    // the first.
    device->SetStereoConstants(2, false);
    EXPECT_EQ(0, set.GetEntry(index).dirty);
    device->UpdateStereoConstantVector(0, 32, vector);
    EXPECT_EQ(0, set.GetEntry(index).dirty);
    float stored[4];
    // The vector went to byte 32, so its third component lies at byte 40 and must read 3.
    std::memcpy(stored, set.GetEntry(index).data + 32, sizeof(stored));
    EXPECT_EQ(3.0f, stored[2]);

    // A matrix reaching past the 1088 bytes is refused with a log line; a
    // slot never created is ignored.
    const float matrix[16] = {5};
    {
        ConsoleOutputCapture console;
        // 1088 - 32 is 1056, and a matrix takes 64 bytes, so it would end at 1120. The second call
        // names slot 5, which adds no log line of its own, so the count stays at 1.
        device->UpdateStereoConstantMatrix(0, 1088 - 32, matrix);
        device->UpdateStereoConstantMatrix(5, 0, matrix);
        EXPECT_EQ(1, console.Count("write refused"));
    }
    EXPECT_EQ(0, set.GetEntry(index).dirty);
    // The last offset that fits: 1024 + 64 ends exactly at 1088, so the bound itself is accepted
    // and the entry turns dirty.
    device->UpdateStereoConstantMatrix(0, 1088 - 64, matrix);
    EXPECT_NE(0, set.GetEntry(index).dirty);
    VELMO_DELETE(device, kMemGfxDevice);
}

// Matrix changes reach the mono entries of the shared stereo buffer: the
// view with its inverse and view-projection, the device projection, and the
// view-projection when it is recomputed.
TEST(StereoConstantsGLES, MatrixChangesReachTheSharedStereoBuffer)
{
    REQUIRE_TEST_GL_CONTEXT();
    GfxDeviceGLES* device = MakeQuietDeviceGLES(kGLContextLevelES30);
    ConstantBufferSetGLES& set = device->GetConstantBuffers();
    // The stereo buffers are the set's 1088-byte entries; buffer 0 is the one
    // whose view entry follows.
    auto sharedEntryHolds = [&](size_t offset, const Matrix4x4f& matrix) {
        // The index of the shared buffer is not known here, so all entries of its size are
        // searched and one match is enough. The comparison is bytewise over the 64 bytes of a
        // matrix.
        for (size_t i = 0; i < set.GetCount(); ++i)
            if (set.GetSize((int)i) == sizeof(StereoConstantBuffer) &&
                std::memcmp(set.GetEntry((int)i).data + offset, matrix.GetPtr(), 64) == 0)
                return true;
        return false;
    };
    Matrix4x4f view, projection;
    view.SetTranslate(Vector3f(1, 2, 3));
    projection.SetIdentity();
    // Makes the projection differ from identity, so a buffer that merely holds an identity matrix
    // does not pass.
    projection.m_Data[0] = 0.5f;
    device->SetViewMatrix(view);
    EXPECT_TRUE(sharedEntryHolds(kStereoOffsetView, view));
    // The expected inverse comes from the device's own parameter values, so the check is that the
    // buffer and those values agree bit for bit.
    const Matrix4x4f& inverse = device->GetBuiltinParamValues().matrices[kShaderMatInvView];
    EXPECT_TRUE(sharedEntryHolds(kStereoOffsetInverseView, inverse));
    device->SetProjectionMatrix(projection);
    // Compared with the projection the device keeps, not with the matrix passed in, so the check
    // holds even where the device converts it.
    EXPECT_TRUE(sharedEntryHolds(kStereoOffsetDeviceProjection, device->GetDeviceProjectionMatrix()));
    // The product is checked only after this call, which must come after both the view and the
    // projection are set.
    device->UpdateViewProjectionMatrix();
    EXPECT_TRUE(sharedEntryHolds(kStereoOffsetViewProjection,
                                 device->GetBuiltinParamValues().matrices[kShaderMatViewProj]));
    VELMO_DELETE(device, kMemGfxDevice);
}

namespace
{
// GL entry points are plain function pointers and cannot carry state, so the recorders write to
// these globals. The test clears them before it installs the recorders.
std::vector<std::vector<GLenum>> g_DrawBufferCalls, g_InvalidateCalls;
void GL_APIENTRY RecordDrawBuffers(GLsizei count, const GLenum* buffers)
{
    // The list is copied because the caller's array need only live as long as the call.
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
    // The real entry points are put back before the surfaces and the device are destroyed, so that
    // their cleanup reaches GL.
    const auto savedDrawBuffers = api.glDrawBuffers;
    const auto savedInvalidate = api.glInvalidateFramebuffer;
    g_DrawBufferCalls.clear();
    g_InvalidateCalls.clear();
    api.glDrawBuffers = &RecordDrawBuffers;
    api.glInvalidateFramebuffer = &RecordInvalidate;
    // Right eye first, then left. The recorded lists must come in that same order, with one buffer
    // in each.
    device->SetStereoTarget(1);
    device->SetStereoTarget(0);
    // With no list given, the attachments of the current framebuffer are meant, so both its colour
    // and its depth must be named.
    device->InvalidateFramebufferAttachments(0, nullptr);
    api.glDrawBuffers = savedDrawBuffers;
    api.glInvalidateFramebuffer = savedInvalidate;

    // Spelled out as numbers because the ES 3.0 header has no names for the left and right back
    // buffers.
    const GLenum kBackLeft = 0x0402, kBackRight = 0x0403;
    EXPECT_EQ((std::vector<std::vector<GLenum>>{{kBackRight}, {kBackLeft}}), g_DrawBufferCalls);
    // Has to stop the test when nothing was recorded, since back() on an empty vector is
    // undefined.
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

namespace
{
// Instance i of the quad covers the i-th half of the viewport.
const char* const kHalfPerInstanceVertex =
    "#version 300 es\nin vec4 position;\n"
    "void main() { gl_Position = vec4(position.x * 0.5 - 0.5 + float(gl_InstanceID), position.yzw); }\n";
// Red 0 and green at full are exactly what GreenColumns counts as a 1.
const char* const kGreen =
    "#version 300 es\nprecision mediump float;\nout vec4 color;\nvoid main() { color = vec4(0, 1, 0, 1); }\n";

// Columns of the 16 x 8 target that are green, as a string of 0 and 1.
std::string GreenColumns(GfxDeviceGLES& device)
{
    // The filler 0x55 is neither 0 nor 255, so a read that writes nothing gives a row of zeros
    // instead of a false match.
    std::vector<uint8_t> pixels(16 * 8 * 4, 0x55);
    device.ReadPixels(0, 0, 16, 8, pixels.data());
    std::string columns;
    // Only row 4 is looked at. Column 8, for example, starts at byte (64 + 8) * 4 = 288, with its
    // green at 289.
    for (int x = 0; x < 16; ++x)
        columns += pixels[(4 * 16 + x) * 4 + 1] == 255 && pixels[(4 * 16 + x) * 4] == 0 ? '1' : '0';
    return columns;
}

// A 16 x 8 colour target, bound and cleared to black.
RenderSurfaceBase* BindBlackTarget(GfxDeviceGLES& device)
{
    RenderSurfaceBase* color = device.CreateRenderColorSurface(device.CreateTextureID(), 16, 8, 1, 1, 2, 8, 0);
    RenderTargetSetup setup;
    InitRenderTargetSetup(setup, color, nullptr);
    device.SetRenderTargets(setup);
    device.SetViewport(RectInt(0, 0, 16, 8));
    const float black[4] = {0, 0, 0, 1};
    device.Clear(kGfxClearColor, black, 1.0f, 0);
    // The caller takes over the surface, and the tests here unbind it before they destroy it.
    return color;
}
} // namespace

// A draw in double-wide stereo is drawn once per eye in that eye's
// viewport; in instanced stereo once with twice the instances, counted once.
TEST(StereoConstantsGLES, StereoDrawsReachEveryEye)
{
    REQUIRE_TEST_GL_CONTEXT();
    GfxDeviceGLES* device = MakeQuietDeviceGLES(kGLContextLevelES30);
    GLInterfaceGLES& api = device->GetInterface();
    uint32_t vertex = api.CompileShader(kShaderStageVertex, kHalfPerInstanceVertex);
    uint32_t fragment = api.CompileShader(kShaderStageFragment, kGreen);
    ASSERT_TRUE(api.CheckShaderCompiled(vertex) && api.CheckShaderCompiled(fragment));
    uint32_t program = api.CreateProgramWithShaders(vertex, 0, 0, 0, fragment);
    // A bound attribute location takes effect at the next link, so this has to come before
    // LinkProgram.
    api.glBindAttribLocation(program, 0, "position");
    api.LinkProgram(program);
    ASSERT_TRUE(api.CheckProgramLinked(program));
    api.DeleteShader(vertex);
    api.DeleteShader(fragment);

    // Two triangles over the whole -1 to 1 square, four floats per vertex, which gives the stream
    // its stride of 16 bytes.
    const float quad[6 * 4] = {-1, -1, 0, 1, 1, -1, 0, 1, 1, 1, 0, 1, -1, -1, 0, 1, 1, 1, 0, 1, -1, 1, 0, 1};
    GfxBufferDesc desc;
    desc.size = sizeof(quad);
    desc.target = kGfxBufferTargetVertex;
    GfxBuffer* buffer = device->CreateBuffer(desc, quad);
    VertexChannelsLayout layout = {};
    layout.channels[0] = ChannelInfo{0, 0, 0, 4};
    VertexDeclaration* declaration = device->GetVertexDeclaration(layout);
    const VertexStreamSource stream = {buffer, 16};
    DrawBuffersRange range;
    range.vertexCount = 6;
    GfxRasterState noCull = {0, 0, 0.0f, 1, 0, {0, 0}};
    device->SetRasterState(device->CreateRasterState(noCull));
    GfxDepthState always = {0, 8};
    device->SetDepthState(device->CreateDepthState(always));

    struct Case
    {
        int mode;
        const char* green;
    };
    // Instance 0 maps x to -1..0 and instance 1 to 0..1. Mode 1 draws instance 0 alone into each
    // 8-column eye, so the left 4 columns of either eye turn green. Mode 2 draws both instances
    // across all 16 columns.
    for (const Case c : {Case{1, "1111000011110000"}, Case{2, "1111111111111111"}})
    {
        RenderSurfaceBase* color = BindBlackTarget(*device);
        device->SetSinglePassStereo(c.mode);
        if (c.mode == 1)
        {
            // These are the eyes' viewports as x, y, width and height: columns 0 to 7 and columns
            // 8 to 15.
            device->SetStereoVector(0, Vector4f(0, 0, 8, 8));
            device->SetStereoVector(1, Vector4f(8, 0, 8, 8));
        }
        api.UseProgram(program, false);
        // The statistics run on over both cases, so only the difference across the draw is
        // checked.
        const int drawCalls = device->GetFrameStats().drawCalls;
        const int primitives = device->GetFrameStats().primitives;
        device->DrawBuffers(nullptr, kIndexFormat16, &stream, 1, &range, 1, declaration, 1);
        EXPECT_EQ(c.mode == 1 ? 2 : 1, device->GetFrameStats().drawCalls - drawCalls) << c.mode;
        // The quad is two triangles: two draws count 4 primitives in mode 1, while mode 2 counts 2
        // although two instances are drawn.
        EXPECT_EQ(c.mode == 1 ? 4 : 2, device->GetFrameStats().primitives - primitives) << c.mode;
        // Stereo goes off before the pixels are read and before the next case clears its target.
        device->SetSinglePassStereo(0);
        EXPECT_EQ(c.green, GreenColumns(*device)) << c.mode;
        RenderTargetSetup none;
        InitRenderTargetSetup(none, nullptr, nullptr);
        device->SetRenderTargets(none);
        device->DestroyRenderSurface(color);
    }
    api.UseProgram(0, false);
    api.DeleteProgram(program);
    device->DeleteBuffer(buffer);
    EXPECT_TRUE(CheckGLError(api, "stereo draws", "", __LINE__));
    VELMO_DELETE(device, kMemGfxDevice);
}

// The stereo part turns scissoring on for its eyes: the GL test goes on with
// the flag, so the eye's rectangle clips what follows (a plain scissor set
// afterwards finds the flag already set and would not enable it).
TEST(StereoConstantsGLES, StereoScissorClipsToTheEyesRectangle)
{
    REQUIRE_TEST_GL_CONTEXT();
    GfxDeviceGLES* device = MakeQuietDeviceGLES(kGLContextLevelES30);
    GLInterfaceGLES& api = device->GetInterface();
    RenderSurfaceBase* color = BindBlackTarget(*device);

    device->EnableStereoScissor();
    device->SetStereoScissorRect(RectInt(0, 0, 8, 8));
    device->SetScissorRect(RectInt(0, 0, 8, 8));
    // The clear below calls GL directly, past the device, so the target has to be bound in GL by
    // now.
    device->GetFramebufferCache().ApplyPendingRenderPass();
    EXPECT_TRUE(device->IsScissorEnabled());
    EXPECT_EQ(GL_TRUE, api.glIsEnabled(GL_SCISSOR_TEST));
    api.glClearColor(0, 1, 0, 1);
    // glClear obeys the scissor test, so only columns 0 to 7 turn green if the eye's rectangle is
    // in force.
    api.glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ("1111111100000000", GreenColumns(*device));

    device->DisableScissor();
    // Asks GL itself, because the device's flag alone would not show that the test is really off.
    EXPECT_EQ(GL_FALSE, api.glIsEnabled(GL_SCISSOR_TEST));
    RenderTargetSetup none;
    InitRenderTargetSetup(none, nullptr, nullptr);
    device->SetRenderTargets(none);
    device->DestroyRenderSurface(color);
    EXPECT_TRUE(CheckGLError(api, "stereo scissor", "", __LINE__));
    VELMO_DELETE(device, kMemGfxDevice);
}
