/*
 * Carries out immediate drawing on the current device: viewport clears, blit and coloured quads, a
 * GL-style matrix stack and meshes drawn with the last applied pass. A clear goes to the device
 * when it can, else to a quad drawn with the clear shader. Quads are written into dynamic vertex
 * chunks, which are released before they are drawn. The matrix functions share one static set of
 * stacks, so each push needs its pop. DrawMeshRequest differs from the rest: it only creates a
 * renderer object and issues no draw itself.
 */
#include "Runtime/Graphics/Drawing/GraphicsHelper.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Drawing/DrawUtil.h"
#include "Runtime/Graphics/Lines/MatrixStack.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/ApplyShaderPass.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderRuntime.h"

namespace
{
const uint32_t kBlitQuadChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0);
// Push and pop both reach the stereo stacks through this table, so a slot means the same device
// matrix kind in each: slot 2 is kind 4.
const int kStereoKinds[3] = {0, 1, 4};

struct BlitQuadVertex
{
    float x, y, z;
    float u, v;
};
// The struct's size is passed as the chunk's vertex stride, so it has to equal position (12 bytes)
// plus texture coordinate (8) with no padding, matching the channels in kBlitQuadChannels.
static_assert(sizeof(BlitQuadVertex) == 20, "blit quad vertices are 20 bytes");

// Maps x and y in 0..1 onto the whole viewport, so a unit quad fills it; z from 1 down to -100
// lies between the planes.
Matrix4x4f UnitOrtho()
{
    Matrix4x4f ortho;
    ortho.SetOrtho(0, 1, 0, 1, -1, 100);
    return ortho;
}

// For each eye: kind 0 the projection, kinds 1 and 4 identity.
void SetStereoPixelMatrices(GfxDevice& device, const Matrix4x4f& projection)
{
    const Matrix4x4f identity(Matrix4x4f::kIdentity);
    for (int eye = 0; eye < 2; ++eye)
    {
        device.SetStereoMatrix(eye, 0, projection);
        device.SetStereoMatrix(eye, 1, identity);
        device.SetStereoMatrix(eye, 4, identity);
    }
}

// One stack per mono matrix, plus one per eye and slot of kStereoKinds. The stereo stacks are used
// only while single-pass stereo is on.
struct GLMatrixStacks
{
    MatrixStack world, view, projection;
    MatrixStack stereo[2][3];

    void Reset()
    {
        world.Reset();
        view.Reset();
        projection.Reset();
        for (auto& eye : stereo)
            for (MatrixStack& stack : eye)
                stack.Reset();
    }
};

// Made on the first call and shared from then on, so pushes from different callers nest on the
// same stacks.
GLMatrixStacks& Stacks()
{
    static GLMatrixStacks s_Stacks;
    return s_Stacks;
}

struct ColoredQuadVertex
{
    float x, y, z;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(ColoredQuadVertex) == 24, "coloured quad vertices are 24 bytes");
const uint32_t kColoredQuadChannels =
    (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);

// Turns a channel mask into a vertex format with the default format per channel. The result can be
// null as far as callers are concerned, and they check it before drawing.
MeshVertexFormat* FormatForChannels(uint32_t channels)
{
    VertexChannelsLayout layout = {};
    BuildChannelLayoutFromMask(channels, GetDefaultChannelFormats(), layout.channels);
    return GetMeshVertexFormatManager().GetMeshVertexFormat(layout);
}

MeshVertexFormat* BlitQuadFormat()
{
    VertexChannelsLayout layout = {};
    BuildChannelLayoutFromMask(kBlitQuadChannels, GetDefaultChannelFormats(), layout.channels);
    return GetMeshVertexFormatManager().GetMeshVertexFormat(layout);
}
} // namespace

// The device clears by itself only if the viewport is the full target or partial clears are
// supported, the quad is not forced, and, in single-pass stereo, the active eye value is 3.
// Outside that mode the eye value plays no part. The quad path is given just the flags and the
// colour.
void ClearViewport(uint32_t clearFlags, const float color[4], float depth, int32_t stencil, ShaderPassContext& passContext)
{
    GfxDevice& device = GetGfxDevice();
    const int eyes = device.GetStereoActiveEye();
    const bool singlePass = device.GetSinglePassStereoMode() != 0;
    const GraphicsCaps& caps = *GetGraphicsCaps();
    const bool wholeTarget = device.IsFullTargetViewport() || caps.canClearPartialViewport;
    if (wholeTarget && (!singlePass || eyes == 3) && !caps.forceClearWithQuad)
    {
        device.Clear(clearFlags, color, depth, static_cast<uint32_t>(stencil));
        return;
    }
    DrawClearQuad(clearFlags, color, passContext);
}

void DrawClearQuad(uint32_t clearFlags, const float color[4], ShaderPassContext& passContext)
{
    Shader* shader = Shader::GetClearShader();
    ShaderLabShader* runtime = shader ? shader->GetShaderLabShader() : nullptr;
    if (runtime == nullptr || runtime->m_SubShaders.empty())
        return;
    SubShader& subShader = runtime->GetActiveSubShader();
    // The low three flag bits pick the pass, which gives eight combinations: flags 5 runs pass 5.
    // A subshader with another number of passes draws nothing, and this check keeps the index
    // below in range.
    if (subShader.m_Passes.size() != 8)
        return;

    GfxDevice& device = GetGfxDevice();
    // Has to come before the projection is replaced, or the caller's matrices would be lost.
    SaveDeviceMatrices savedMatrices(device);
    LoadOrthoProjection(device, -1.0f, 100.0f);
    const bool singlePass = device.GetSinglePassStereoMode() != 0;
    // The per-eye matrices are separate from the mono ones, so they are saved, set to the same
    // unit projection and restored on their own.
    if (singlePass)
    {
        device.SaveStereoMatrices();
        SetStereoPixelMatrices(device, UnitOrtho());
    }
    const bool stencilAllowed = passContext.flag;
    // Must be set before the pass is applied, which receives the context. No return lies between
    // here and the line that puts the caller's value back.
    passContext.flag = true;

    // The shader's own properties: its stencil reference, not a global one.
    const int pass = static_cast<int>(clearFlags & 7);
    // Stands in when the shader has no default properties; it has to outlive the reference taken
    // to it below.
    ShaderPropertySheet empty(kMemTempAlloc);
    const ShaderPropertySheet& properties = runtime->m_DefaultProperties ? *runtime->m_DefaultProperties : empty;
    const uint32_t channels =
        ApplyShaderPass(*subShader.m_Passes[pass], 0, properties, passContext, shader, pass, nullptr, nullptr, nullptr);

    const bool wireframe = device.GetWireframe();
    // In wireframe the quad would be drawn as lines and leave the viewport unfilled.
    device.SetWireframe(false);
    device.ImmediateBegin(kPrimitiveQuads, channels);
    device.ImmediateColor(color[0], color[1], color[2], color[3]);
    // z -100 lies on the far plane: depth clears to the far value.
    device.ImmediateVertex(0, 0, -100);
    device.ImmediateVertex(0, 1, -100);
    device.ImmediateVertex(1, 1, -100);
    device.ImmediateVertex(1, 0, -100);
    device.ImmediateEnd();
    device.SetWireframe(wireframe);

    passContext.flag = stencilAllowed;
    if (singlePass)
        device.RestoreStereoMatrices();
}

// Fills a chunk without drawing it; the caller passes it on to DrawBlitQuad, and must not after a
// false return, when no vertices were written. With v from 0.25 and height 0.5, the bottom edge
// gets 0.25 and the top 0.75; flipV exchanges the two.
bool WriteBlitQuad(GfxDevice& device, bool flipV, const Rectf& uvRect, DynamicVBOChunkHandle& chunk)
{
    DynamicVBO& vbo = device.GetDynamicVBO();
    if (!vbo.GetChunkShortIndices(sizeof(BlitQuadVertex), 4, 0, kPrimitiveQuads, chunk) || chunk.vertices == nullptr)
        return false;
    float va = uvRect.y, vb = uvRect.y + uvRect.height;
    if (flipV)
        std::swap(va, vb);
    const float u0 = uvRect.x, u1 = uvRect.x + uvRect.width;
    BlitQuadVertex* v = static_cast<BlitQuadVertex*>(chunk.vertices);
    // Positions stay in the unit square, so the matrices set at draw time decide what the quad
    // covers.
    v[0] = BlitQuadVertex{0, 0, 0.1f, u0, va};
    v[1] = BlitQuadVertex{0, 1, 0.1f, u0, vb};
    v[2] = BlitQuadVertex{1, 1, 0.1f, u1, vb};
    v[3] = BlitQuadVertex{1, 0, 0.1f, u1, va};
    vbo.ReleaseChunk(chunk, 4, 0);
    return true;
}

// Expects a chunk filled by WriteBlitQuad, since the format used describes that vertex layout. The
// shader channels are those the applied pass reads.
void DrawBlitQuad(GfxDevice& device, uint32_t shaderChannels, const DynamicVBOChunkHandle& chunk)
{
    MeshVertexFormat* format = BlitQuadFormat();
    if (format == nullptr)
        return;
    device.GetDynamicVBO().DrawChunk(chunk, shaderChannels, format->GetChannelMask(),
                                     format->GetVertexDeclaration(shaderChannels, nullptr, false), nullptr, 0);
}

bool DrawColoredQuad(GfxDevice& device, uint32_t shaderChannels, const Rectf& rect, const Rectf& uv, const ColorRGBA32& color)
{
    MeshVertexFormat* format = FormatForChannels(kColoredQuadChannels);
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    // The format is tested first, so no chunk is taken for a quad that could not be drawn.
    if (format == nullptr || !vbo.GetChunkShortIndices(sizeof(ColoredQuadVertex), 4, 0, kPrimitiveQuads, chunk) ||
        chunk.vertices == nullptr)
        return false;
    // Corners are used as given, in whatever space the current matrices define: x 10 with width 30
    // spans 10 to 40.
    const float x0 = rect.x, y0 = rect.y, x1 = rect.x + rect.width, y1 = rect.y + rect.height;
    const float u0 = uv.x, v0 = uv.y, u1 = uv.x + uv.width, v1 = uv.y + uv.height;
    ColoredQuadVertex* v = static_cast<ColoredQuadVertex*>(chunk.vertices);
    v[0] = ColoredQuadVertex{x0, y0, 0, color, u0, v0};
    v[1] = ColoredQuadVertex{x0, y1, 0, color, u0, v1};
    v[2] = ColoredQuadVertex{x1, y1, 0, color, u1, v1};
    v[3] = ColoredQuadVertex{x1, y0, 0, color, u1, v0};
    vbo.ReleaseChunk(chunk, 4, 0);
    vbo.DrawChunk(chunk, shaderChannels, format->GetChannelMask(), format->GetVertexDeclaration(shaderChannels, nullptr, false),
                  nullptr, 0);
    return true;
}

void GLPushMatrix()
{
    GfxDevice& device = GetGfxDevice();
    GLMatrixStacks& stacks = Stacks();
    stacks.view.Push(device.GetViewMatrix());
    stacks.world.Push(device.GetWorldMatrix());
    stacks.projection.Push(device.GetProjectionMatrix());
    // The stereo stacks grow only in this mode, so it has to be the same at the matching pop or
    // they fall out of step with the mono ones.
    if (device.GetSinglePassStereoMode() == 0)
        return;
    for (int eye = 0; eye < 2; ++eye)
        for (int k = 0; k < 3; ++k)
            stacks.stereo[eye][k].Push(device.GetStereoMatrix(eye, kStereoKinds[k]));
}

void GLPopMatrix()
{
    GfxDevice& device = GetGfxDevice();
    GLMatrixStacks& stacks = Stacks();
    stacks.world.Pop();
    stacks.view.Pop();
    stacks.projection.Pop();
    device.SetProjectionMatrix(stacks.projection.GetTop());
    device.SetViewMatrix(stacks.view.GetTop());
    device.SetWorldMatrix(stacks.world.GetTop());
    if (device.GetSinglePassStereoMode() == 0)
        return;
    for (int eye = 0; eye < 2; ++eye)
        for (int k = 0; k < 3; ++k)
        {
            stacks.stereo[eye][k].Pop();
            device.SetStereoMatrix(eye, kStereoKinds[k], stacks.stereo[eye][k].GetTop());
        }
}

void ResetGLMatrixStacks() { Stacks().Reset(); }

// Makes one unit equal one pixel of the current camera's viewport: with x 100 and width 800, 100
// is the left edge and 900 the right. Without a current camera nothing changes. The mono world
// matrix is left as it was.
void GLLoadPixelMatrix()
{
    Camera* camera = GetCurrentCamera();
    if (camera == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    const Rectf viewport = camera->GetScreenViewportRect(true);
    Matrix4x4f projection;
    projection.SetOrtho(viewport.x, viewport.x + viewport.width, viewport.y, viewport.y + viewport.height, -1, 100);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    if (device.GetSinglePassStereoMode() != 0)
        SetStereoPixelMatrices(device, device.GetProjectionMatrix());
}

// Draws with the shader pass applied last, as the set-pass record describes it. A shader that no
// longer resolves and a pass that failed are told apart by their messages, and neither draws.
void DrawMeshNowWithSetPass(Mesh& mesh, int subMeshIndex, const Matrix4x4f& matrix)
{
    const SetPassRecord& record = GetSetPassRecord();
    if (PPtr<Shader>(record.shaderInstanceID).Dereference() == nullptr)
    {
        ErrorString("DrawMesh requires material.SetPass before!");
        return;
    }
    // Tested while still signed: cast to unsigned, -1 would become a mask with all channels set.
    if (record.channelMask == -1)
    {
        ErrorString("DrawMesh requires a successful material.SetPass before!");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedView = device.GetViewMatrix();
    // Without a current camera the draw keeps the view matrix the device already has.
    if (Camera* camera = GetCurrentCamera())
        device.SetViewMatrix(camera->GetWorldToViewMatrix());
    DrawMeshNow(static_cast<uint32_t>(record.channelMask), mesh, subMeshIndex, matrix, 1);
    device.SetViewMatrix(savedView);
}

void DrawMeshRequest(const DrawMeshRequestArguments& arguments, ShaderPropertySheet* propertyBlock, Material* material,
                     Mesh* mesh, Camera* camera)
{
    // Cameras here carry no scene culling mask of their own.
    const uint64_t sceneCullMask = 0x8000000000000000ull;
    // A missing camera or material is passed on as instance ID 0.
    const int32_t cameraID = camera ? camera->GetInstanceID() : 0;
    MeshIntermediateRenderer* renderer = CreateMeshIntermediateRenderer(
        arguments.matrix, mesh, material ? material->GetInstanceID() : 0, arguments.layer, arguments.castShadows,
        arguments.receiveShadows != 0, arguments.submeshIndex, sceneCullMask, cameraID);
    if (renderer == nullptr)
        return;
    // Probe settings are touched only on request, so otherwise the renderer keeps the values it
    // was created with.
    if (arguments.probeAnchorInstanceID != 0)
    {
        renderer->SetReflectionProbeUsage(3);
        renderer->SetProbeAnchor(arguments.probeAnchorInstanceID);
    }
    if (arguments.useLightProbes)
        renderer->SetLightProbeUsage(1);
    if (propertyBlock != nullptr)
        renderer->SetPropertyBlock(*propertyBlock);
}
