// The drawing services under the scripts' GL and Graphics calls and the
// render loops: clearing the active target, the GL matrix stacks, meshes
// drawn at once after Material.SetPass, draw requests for the cameras, the
// blit quad and procedural draws.

#include <gtest/gtest.h>

#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Drawing/DrawUtil.h"
#include "Runtime/Graphics/Drawing/GraphicsHelper.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "tests/ScriptingAPI/Rendering/RenderingApiTestSupport.h"

namespace
{
// Calls the drawing helpers directly and checks what they leave behind: pixels of the 32 by 32
// target, the device's frame counters, captured log messages, queued renderers or vertices in a
// buffer. Mesh positions are pixels of that target, so a quad over x 0..8 is checked at pixel 4.
// ColorPass stores the applied pass in the global SetPassRecord, which DrawMeshNowWithSetPass
// consults, so it has to run before such a draw. The matrix stacks, that record, the capabilities
// and the list of intermediate renderers are shared between tests; SetUp, TearDown or the test
// that changed them puts them back.
class DrawingHelperTest : public RenderingApiTest
{
protected:
    void SetUp() override
    {
        RenderingApiTest::SetUp();
        ResetGLMatrixStacks();
        // An empty record stands for a script that has not called SetPass yet. A pass recorded by
        // an earlier test would otherwise let the case without SetPass draw.
        GetSetPassRecord() = SetPassRecord();
    }
    void TearDown() override
    {
        // Draw requests stay in a global list, so they are dropped here, before the base class
        // takes down the rest of the test's surroundings.
        ClearIntermediateRenderers();
        RenderingApiTest::TearDown();
    }
    // Three submeshes side by side: quads over x 0..8, 12..20 and 24..32,
    // y 0..8.
    Mesh* ThreeQuads()
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        mesh->AwakeAfterLoad(static_cast<AwakeFromLoadMode>(4)); // as a script's new mesh
        std::vector<Vector3f> positions;
        // Three offsets times four corners give 12 vertices; submesh s owns the four that start at
        // s * 4.
        for (float x : {0.0f, 12.0f, 24.0f})
            for (const Vector3f& corner : {Vector3f(0, 0, 0), Vector3f(8, 0, 0), Vector3f(8, 8, 0), Vector3f(0, 8, 0)})
                positions.push_back(corner + Vector3f(x, 0, 0));
        mesh->SetVertices(positions.data(), static_cast<uint32_t>(positions.size()));
        // The count comes first because SetIndices below addresses submeshes 0, 1 and 2.
        mesh->SetSubMeshCount(3, false);
        for (uint16_t s = 0; s < 3; ++s)
        {
            const uint16_t b = static_cast<uint16_t>(s * 4);
            // Both triangles run clockwise with y up. Submesh 1, for example, gets 4, 6, 5 and 4,
            // 7, 6, which share the diagonal from vertex 4 to vertex 6.
            const uint16_t indices[6] = {b, uint16_t(b + 2), uint16_t(b + 1), b, uint16_t(b + 3), uint16_t(b + 2)};
            EXPECT_TRUE(mesh->SetIndices(indices, 6, s, kPrimitiveTriangles, Mesh::kIndices16Bit, 0));
        }
        mesh->CreateMesh();
        return mesh;
    }
    // Unlit/Color in the colour, its pass applied as a script's SetPass.
    Material* ColorPass(float r, float g, float b)
    {
        Material* material = Material::CreateMaterial(BuiltinShader("Unlit/Color"), 0);
        material->SetColor(PropertyNameToID("_Color"), ColorRGBAf(r, g, b, 1));
        ShaderPassContext context;
        SetPassRecord& record = GetSetPassRecord();
        // The result is the mask of vertex channels to feed the pass, or -1 when the pass could
        // not be applied. The draws below depend on this value, so it is recorded together with
        // the shader it belongs to.
        record.channelMask = material->SetPass(0, context, 0);
        record.shaderInstanceID = material->GetShader()->GetInstanceID();
        record.result = record.channelMask != -1;
        return material;
    }
};
} // namespace

TEST_F(DrawingHelperTest, AWholeTargetClearIsOneDeviceClearAPartialOneAQuad)
{
    ShaderPassContext context;
    const float red[4] = {1, 0, 0, 1};
    // The first argument is a bit mask: further down 1 alone changes the colour and 4 alone the
    // stencil, so 7 includes both.
    ClearViewport(7, red, 1.0f, 0, context);
    ExpectPixel({255, 0, 0, 255}, Pixel(2, 2), "whole target");
    ExpectPixel({255, 0, 0, 255}, Pixel(30, 30), "whole target");

    // The device cannot clear part of the target: the clear shader's pass
    // is applied for a quad that covers the viewport, whatever the world
    // matrix, and the pixels outside the viewport stay.
    ASSERT_FALSE(GetGraphicsCaps()->canClearPartialViewport);
    // The clear above needed no shader. The quad path does, so the built-in resources are loaded
    // before the first partial clear.
    GetBuiltinResourceManager()->InitializeResources();
    ASSERT_NE(nullptr, Shader::GetClearShader());
    // Covers pixels 8 to 23 on both axes. The checks at 8 and 23 therefore sit on its outermost
    // pixels, while 2 and 26 lie outside on either side.
    device->SetViewport(RectInt(8, 8, 16, 16));
    Matrix4x4f moved(Matrix4x4f::kIdentity);
    // A shift along x: a quad drawn with this matrix would be displaced and leave part of the
    // viewport red.
    moved.Get(0, 3) = 5;
    device->SetWorldMatrix(moved);
    const uint64_t passes = device->GetFrameStats().setPassCalls;
    const float green[4] = {0, 1, 0, 1};
    ClearViewport(1, green, 0.5f, 0, context);
    // The quad path applies one pass, which is how the counter shows that the quad was used.
    EXPECT_EQ(passes + 1, device->GetFrameStats().setPassCalls);
    for (int xy : {8, 16, 23})
        ExpectPixel({0, 255, 0, 255}, Pixel(xy, xy), "inside the viewport");
    ExpectPixel({255, 0, 0, 255}, Pixel(2, 2), "outside the viewport");
    ExpectPixel({255, 0, 0, 255}, Pixel(26, 26), "outside the viewport");

    // Forced through the quad even over the whole target.
    device->SetViewport(RectInt(0, 0, 32, 32));
    // With the viewport back to the whole target the device could clear it by itself, and the
    // pixels would look the same. Only the second extra pass counted below proves that the flag
    // took effect. The flag lives in the global capabilities, so it is reset straight after the
    // call.
    GetGraphicsCaps()->forceClearWithQuad = 1;
    const float blue[4] = {0, 0, 1, 1};
    ClearViewport(1, blue, 1.0f, 0, context);
    GetGraphicsCaps()->forceClearWithQuad = 0;
    EXPECT_EQ(passes + 2, device->GetFrameStats().setPassCalls);
    ExpectPixel({0, 0, 255, 255}, Pixel(30, 2), "the quad covers the whole target");
}

// The quad clear takes its stencil reference from the clear shader's own
// properties: a value of the pass context's (a global) does not reach it.
TEST_F(DrawingHelperTest, AQuadClearWritesTheClearShadersStencilReference)
{
    GetBuiltinResourceManager()->InitializeResources();
    ASSERT_NE(nullptr, Shader::GetClearShader());
    // Provides the white texture the material needs further down; the matching
    // ClearBuiltinTextures ends the test.
    InitializeBuiltinTextures();
    ShaderPassContext context;
    const float black[4] = {0, 0, 0, 1};
    ClearViewport(7, black, 1.0f, 2, context); // the device's clear: stencil 2
    // Three candidate values are kept apart: 2 from the device's clear and from the argument of
    // the quad clear, 1 from this context and 0 from the shader. The final stencil value thus
    // tells which source the quad used.
    context.properties.SetFloat(PropertyNameToID("_StencilRef"), 0, 1.0f);
    GetGraphicsCaps()->forceClearWithQuad = 1;
    ClearViewport(4, black, 1.0f, 2, context); // the quad: the shader's reference, 0
    GetGraphicsCaps()->forceClearWithQuad = 0;

    // A green quad drawn only where the stencil is 0.
    Material* material = Material::CreateMaterial(BuiltinShader("UI/Default"), 0);
    material->SetColor(PropertyNameToID("_Color"), ColorRGBAf(0, 1, 0, 1));
    // White texture and white vertex colours leave the tint unchanged, so a drawn pixel is plain
    // green.
    material->SetTexture(PropertyNameToID("_MainTex"), GetBuiltinWhiteTexture());
    material->SetFloat(PropertyNameToID("_StencilComp"), 3); // equal
    material->SetFloat(PropertyNameToID("_Stencil"), 0);
    // A fresh context, so the _StencilRef set above plays no part in this draw.
    ShaderPassContext drawContext;
    const int32_t channels = material->SetPass(0, drawContext, 0);
    // Checked before the cast to unsigned below, which would turn -1 into a mask with every bit
    // set.
    ASSERT_NE(-1, channels);
    Mesh* mesh = ThreeQuads();
    // One colour for each of the 12 vertices of the three quads. ThreeQuads has already created
    // the mesh, so CreateMesh runs again after this channel is added.
    const std::vector<ColorRGBA32> white(12, ColorRGBA32(255, 255, 255, 255));
    mesh->SetColors32(white.data(), 12);
    mesh->CreateMesh();
    DrawMeshNow(static_cast<uint32_t>(channels), *mesh, Matrix4x4f(Matrix4x4f::kIdentity), 0);
    ExpectPixel({0, 255, 0, 255}, Pixel(4, 4), "stencil cleared to the shader's 0");
    ClearBuiltinTextures();
}

TEST_F(DrawingHelperTest, MatrixStacksHoldSixteenLevels)
{
    Matrix4x4f moved(Matrix4x4f::kIdentity);
    moved.Get(0, 3) = 5;
    device->SetWorldMatrix(moved);
    GLPushMatrix();
    // Replaces the current matrix after the push, so the 5 read back can only come from the level
    // that was saved.
    device->SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    GLPopMatrix();
    EXPECT_EQ(5.0f, device->GetWorldMatrix().Get(0, 3));

    ClearCapturedLogs();
    // A stack starts at depth 1 and holds sixteen levels, so fifteen pushes fit and the sixteenth
    // fails. That one failed push logs the message three times.
    for (int i = 0; i < 16; ++i)
        GLPushMatrix();
    int full = 0;
    for (const CapturedLog& log : CapturedLogs())
        full += log.message == "Matrix stack full depth reached";
    EXPECT_EQ(3, full);
    ClearCapturedLogs();
    // The mirror image: fifteen pops go from depth 16 back to 1, and the sixteenth finds nothing
    // to restore and logs three times.
    for (int i = 0; i < 16; ++i)
        GLPopMatrix();
    int empty = 0;
    for (const CapturedLog& log : CapturedLogs())
        empty += log.message == "Matrix stack empty";
    EXPECT_EQ(3, empty);
    // The bottom level holds what the last push from depth 1 saved.
    EXPECT_EQ(5.0f, device->GetWorldMatrix().Get(0, 3));
}

TEST_F(DrawingHelperTest, MeshesDrawAtOnceOnlyAfterASuccessfulSetPass)
{
    Mesh* mesh = ThreeQuads();
    ClearCapturedLogs();
    // The record is still as SetUp left it, so this is the case of no SetPass at all.
    DrawMeshNowWithSetPass(*mesh, -1, Matrix4x4f(Matrix4x4f::kIdentity));
    EXPECT_TRUE(LogCapture::Contains("DrawMesh requires material.SetPass before!"));
    ExpectPixel({0, 0, 0, 255}, Pixel(4, 4), "nothing drawn");

    ColorPass(0, 1, 0);
    // Only the mask is overwritten; the shader ID stays as ColorPass recorded it. That makes it a
    // SetPass that was called but failed, with a message of its own that the earlier one cannot
    // satisfy.
    GetSetPassRecord().channelMask = -1;
    DrawMeshNowWithSetPass(*mesh, -1, Matrix4x4f(Matrix4x4f::kIdentity));
    EXPECT_TRUE(LogCapture::Contains("DrawMesh requires a successful material.SetPass before!"));

    // All three submeshes, moved up by the matrix; the world matrix stays.
    ColorPass(0, 1, 0);
    Matrix4x4f up(Matrix4x4f::kIdentity);
    // Moves the quads from y 0..8 to 16..24, so pixel row 20 is inside them and row 4 must stay
    // black.
    up.Get(1, 3) = 16;
    const Matrix4x4f world = device->GetWorldMatrix();
    const int32_t draws = device->GetFrameStats().drawCalls;
    // Submesh -1 means all of them, each with its own draw call, hence the three more counted
    // below.
    DrawMeshNowWithSetPass(*mesh, -1, up);
    EXPECT_EQ(draws + 3, device->GetFrameStats().drawCalls);
    for (int x : {4, 16, 28})
        ExpectPixel({0, 255, 0, 255}, Pixel(x, 20), "each submesh");
    ExpectPixel({0, 0, 0, 255}, Pixel(4, 4), "below the matrix's offset");
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(world.m_Data[i], device->GetWorldMatrix().m_Data[i]) << i;

    // A submesh past the last draws the last one.
    Clear();
    ColorPass(0, 0, 1);
    // Index 7 of three submeshes ends up as 2, the quad over x 24..32. DrawMeshNow takes the
    // channel mask as an argument, so the test passes on the recorded one.
    DrawMeshNow(static_cast<uint32_t>(GetSetPassRecord().channelMask), *mesh, Matrix4x4f(Matrix4x4f::kIdentity), 7);
    ExpectPixel({0, 0, 255, 255}, Pixel(28, 4), "the last submesh");
    ExpectPixel({0, 0, 0, 255}, Pixel(4, 4), "not the first");
}

TEST_F(DrawingHelperTest, DrawRequestsBecomeIntermediateRenderersWithTheirOptions)
{
    Mesh* mesh = ThreeQuads();
    Material* material = ColorPass(1, 1, 1);
    DrawMeshRequestArguments arguments = {};
    arguments.layer = 4;
    arguments.submeshIndex = 2;
    arguments.matrix = Matrix4x4f(Matrix4x4f::kIdentity);
    arguments.castShadows = 1;
    arguments.receiveShadows = 1;
    arguments.probeAnchorInstanceID = 77;
    arguments.useLightProbes = 1;
    ShaderPropertySheet block(kMemTempAlloc);
    const float tint[4] = {1, 0, 0, 1};
    block.SetVector(PropertyNameToID("_Color"), tint, 0);
    // New requests are appended, so the count before the call is also the index of the renderer it
    // adds.
    const int before = GetGlobalIntermediateRenderers().GetCount();
    DrawMeshRequest(arguments, &block, material, mesh, nullptr);
    ASSERT_EQ(before + 1, GetGlobalIntermediateRenderers().GetCount());
    IntermediateRenderer* renderer = GetGlobalIntermediateRenderers().GetRenderer(before);
    EXPECT_EQ(4, renderer->GetLayer());
    EXPECT_EQ(material->GetInstanceID(), renderer->GetMaterial(0));
    EXPECT_EQ(2, renderer->GetSubsetIndex(0));
    EXPECT_EQ(1, renderer->GetCastShadows());
    EXPECT_TRUE(renderer->GetReceiveShadows());
    EXPECT_EQ(0x8000000000000000ull, renderer->GetSceneCullMask());
    const uint32_t flags = renderer->GetRenderData().flags;
    // Several settings share one flags word. Masking and shifting down gives each field as a small
    // number, whatever its position.
    EXPECT_EQ(3u, (flags & RendererFlagBits::kReflectionProbeMask) >> RendererFlagBits::kReflectionProbeShift);
    EXPECT_EQ(1u, (flags & RendererFlagBits::kLightProbeMask) >> RendererFlagBits::kLightProbeShift);
    ASSERT_NE(nullptr, renderer->GetCustomProperties());

    // Null references make a request without mesh or material.
    DrawMeshRequest(arguments, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(before + 2, GetGlobalIntermediateRenderers().GetCount());
}

TEST_F(DrawingHelperTest, TheBlitQuadFlipsItsTextureCoordinates)
{
    // Must match the layout WriteBlitQuad writes, five floats per vertex without gaps, because the
    // chunk is read through a plain cast.
    struct Vertex
    {
        float x, y, z, u, v;
    };
    DynamicVBOChunkHandle chunk;
    ASSERT_TRUE(WriteBlitQuad(*device, true, Rectf(0, 0, 1, 1), chunk));
    // The chunk memory still holds what was written until it is drawn.
    const Vertex* v = static_cast<const Vertex*>(chunk.vertices);
    // Each row is x, y, u, v. The corners go clockwise from the origin; u equals x while v is 1 -
    // y, so the corner (0, 1) reads v 0.
    const float expected[4][4] = {{0, 0, 0, 1}, {0, 1, 0, 0}, {1, 1, 1, 0}, {1, 0, 1, 1}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(expected[i][0], v[i].x) << i;
        EXPECT_EQ(expected[i][1], v[i].y) << i;
        EXPECT_EQ(0.1f, v[i].z) << i;
        EXPECT_EQ(expected[i][2], v[i].u) << i;
        EXPECT_EQ(expected[i][3], v[i].v) << i;
    }
}

TEST_F(DrawingHelperTest, ProceduralDrawsNeedTheirCapabilities)
{
    GraphicsCaps& caps = *GetGraphicsCaps();
    const uint32_t saved = caps.featureFlags;
    // Switches instancing off in the shared capabilities, whatever the machine supports. It stays
    // off for the single-instance draw too, which is what shows that one instance does not need
    // it.
    caps.featureFlags &= ~static_cast<uint32_t>(kGfxFeatureInstancing);
    const int32_t draws = device->GetFrameStats().drawCalls;
    ClearCapturedLogs();
    DrawProcedural(kPrimitiveTriangles, 3, 2);
    EXPECT_TRUE(LogCapture::Contains("Can't do instanced Graphics.DrawProcedural"));
    EXPECT_EQ(draws, device->GetFrameStats().drawCalls);
    // One instance needs no instancing.
    const int32_t vertices = device->GetFrameStats().vertices;
    DrawProcedural(kPrimitiveTriangles, 6, 1);
    EXPECT_EQ(vertices + 6, device->GetFrameStats().vertices);
    // Restored before the indirect draw, because the expectation below reads the real flags.
    caps.featureFlags = saved;

    // The default buffer ID names no buffer, so the call logs an error either way: about the
    // buffer where indirect draws are supported, about the missing capability elsewhere.
    DrawProceduralIndirect(kPrimitiveTriangles, ComputeBufferID(), 0);
    const bool indirect = (caps.featureFlags & kGfxFeatureCompute) && caps.gles.hasDrawIndirect;
    EXPECT_TRUE(LogCapture::Contains(indirect ? "Graphics.DrawProceduralIndirect with invalid buffer"
                                              : "Can't do indirect Graphics.DrawProcedural"));
}
