#include "Runtime/Camera/SkyboxDrawing.h"
#include "Runtime/Camera/ReflectionProbes.h"

#include <cmath>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightShaderSetup.h"
#include "Runtime/Camera/LightingBuiltins.h"
#include "Runtime/Camera/PerObjectLighting.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Transform/Transform.h"

namespace
{
struct CubeVertex
{
    float x, y, z;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(CubeVertex) == 24, "cube vertices are 24 bytes");

struct SphereVertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector3f uv;
};
static_assert(sizeof(SphereVertex) == 28, "sphere vertices are 28 bytes");

const uint32_t kSkyChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
// The device's projection epsilon, in millionths (this engine's choice for
// its OpenGL ES device).
const float kProjectionEpsilonMillionths = 1.0f;

CubeVertex s_CubeVertices[36];
StaticMeshVertexFormat s_CubeFormat;
GfxBuffer* s_CubeBuffer = nullptr;
GfxBuffer* s_SphereBuffer = nullptr;
uint32_t s_SphereVertexCount = 0;
MeshVertexFormat* s_SphereFormat = nullptr;
int s_DrawCount = 0;

// Start-up: the six faces (a, b, c, d) as triangles a-b-c and a-c-d.
struct CubeBuilder
{
    CubeBuilder()
    {
        const float faces[6][4][3] = {
            {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},     {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},
            {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}},     {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
            {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},     {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
        };
        const float uvs[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        const int order[6] = {0, 1, 2, 0, 2, 3};
        const ColorRGBA32 white(255, 255, 255, 255);
        for (int f = 0; f < 6; ++f)
            for (int i = 0; i < 6; ++i)
            {
                const int c = order[i];
                s_CubeVertices[f * 6 + i] =
                    CubeVertex{faces[f][c][0], faces[f][c][1], faces[f][c][2], white, uvs[c][0], uvs[c][1]};
            }
    }
} s_CubeBuilder;

GfxBuffer* MakeStaticBuffer(GfxDevice& device, const void* data, uint32_t size, uint32_t stride)
{
    GfxBufferDesc desc;
    desc.size = size;
    desc.stride = stride;
    desc.target = kGfxBufferTargetVertex;
    return device.CreateBuffer(desc, data);
}

MeshVertexFormat* CubeFormat()
{
    if (s_CubeFormat.format == nullptr)
    {
        VertexChannelsLayout layout = {};
        BuildChannelLayoutFromMask(kSkyChannels, GetDefaultChannelFormats(), layout.channels);
        s_CubeFormat.format = GetMeshVertexFormatManager().GetMeshVertexFormat(layout);
    }
    return s_CubeFormat.format;
}

Vector3f Mid(const Vector3f& a, const Vector3f& b)
{
    return Normalize(a * 0.5f + b * 0.5f);
}

struct Triangle
{
    Vector3f a, b, c;
};

void Refine(std::vector<Triangle>& triangles, float limit)
{
    std::vector<Triangle> out;
    out.reserve(triangles.size() * 2);
    for (const Triangle& t : triangles)
    {
        if (std::fabs(t.a.y) > limit || std::fabs(t.b.y) > limit || std::fabs(t.c.y) > limit)
        {
            out.push_back(t);
            continue;
        }
        const float ab = std::fabs(t.a.y - t.b.y), bc = std::fabs(t.b.y - t.c.y), ac = std::fabs(t.a.y - t.c.y);
        Vector3f p, r, s;
        if (ab < bc && ab < ac)
            p = t.c, r = t.a, s = t.b;
        else if (bc < ab && bc < ac)
            p = t.a, r = t.b, s = t.c;
        else
            p = t.b, r = t.c, s = t.a;
        const Vector3f m = Mid(p, r);
        const Vector3f n = Mid(p, s);
        out.push_back(Triangle{p, m, n});
        if (Magnitude(n - r) > Magnitude(m - s))
        {
            out.push_back(Triangle{m, r, s});
            out.push_back(Triangle{n, m, s});
        }
        else
        {
            out.push_back(Triangle{n, m, r});
            out.push_back(Triangle{n, r, s});
        }
    }
    triangles.swap(out);
}

void BuildSphere(GfxDevice& device)
{
    const Vector3f up(0, 1, 0), down(0, -1, 0), px(1, 0, 0), nx(-1, 0, 0), pz(0, 0, 1), nz(0, 0, -1);
    std::vector<Triangle> triangles = {{up, nz, px},   {up, px, pz},   {up, pz, nx},   {up, nx, nz},
                                       {down, px, nz}, {down, pz, px}, {down, nx, pz}, {down, nz, nx}};
    for (int level = 0; level < 3; ++level)
    {
        std::vector<Triangle> next;
        next.reserve(triangles.size() * 4);
        for (const Triangle& t : triangles)
        {
            const Vector3f ab = Mid(t.a, t.b), bc = Mid(t.b, t.c), ca = Mid(t.c, t.a);
            next.push_back(Triangle{t.a, ab, ca});
            next.push_back(Triangle{ab, t.b, bc});
            next.push_back(Triangle{bc, ca, ab});
            next.push_back(Triangle{t.c, ca, bc});
        }
        triangles.swap(next);
    }
    Refine(triangles, 0.5f);
    Refine(triangles, 0.25f);
    std::vector<SphereVertex> vertices;
    vertices.reserve(triangles.size() * 3);
    const ColorRGBA32 white(255, 255, 255, 255);
    for (const Triangle& t : triangles)
        for (const Vector3f& v : {t.a, t.b, t.c})
            vertices.push_back(SphereVertex{v, white, v});
    s_SphereVertexCount = static_cast<uint32_t>(vertices.size());
    s_SphereBuffer = MakeStaticBuffer(device, vertices.data(), static_cast<uint32_t>(vertices.size() * sizeof(SphereVertex)),
                                      sizeof(SphereVertex));
    VertexChannelFormats formats;
    for (int i = 0; i < kShaderChannelCount; ++i)
        formats[i] = GetDefaultChannelFormats()[i];
    formats[kShaderChannelTexCoord0] = VertexChannelFormat{kVertexFormatFloat, 3};
    VertexChannelsLayout layout = {};
    BuildChannelLayoutFromMask(kSkyChannels, formats, layout.channels);
    s_SphereFormat = GetMeshVertexFormatManager().GetMeshVertexFormat(layout);
}

ShaderPassContext& PassContext(ShaderPassContext& local)
{
    ShaderPassContext* global = GetGlobalPassContextPtr();
    return global ? *global : local;
}

void Draw(GfxDevice& device, GfxBuffer* buffer, uint32_t stride, uint32_t first, uint32_t count, MeshVertexFormat& format,
          int32_t channels)
{
    VertexStreamSource stream = {buffer, stride};
    DrawBuffersRange range;
    range.firstVertex = first;
    range.vertexCount = count;
    VertexDeclaration* declaration = format.GetVertexDeclaration(static_cast<uint32_t>(channels), nullptr, false);
    device.DrawBuffers(nullptr, kIndexFormat16, &stream, 1, &range, 1, declaration, static_cast<uint32_t>(channels));
    ++s_DrawCount;
}
}

int GetSkyboxDrawCount()
{
    return s_DrawCount;
}

void RegisterSkyboxVertexFormat()
{
    if (s_CubeFormat.channelMask == 0)
        RegisterStaticMeshVertexFormat(s_CubeFormat, kSkyChannels);
}

void ReleaseSkyboxMeshes()
{
    if (HasGfxDevice())
    {
        if (s_CubeBuffer)
            GetGfxDevice().DeleteBuffer(s_CubeBuffer);
        if (s_SphereBuffer)
            GetGfxDevice().DeleteBuffer(s_SphereBuffer);
    }
    s_CubeBuffer = nullptr;
    s_SphereBuffer = nullptr;
    s_SphereVertexCount = 0;
    s_SphereFormat = nullptr;
}

void SetupSkyboxLighting()
{
    const LightingBuiltinIndices& b = GetLightingBuiltins();
    RenderSettings* settings = GetRenderSettingsPtr();
    Light* sun = settings ? settings->GetSun() : nullptr;
    Vector4f direction(0, 0, -1, 0);
    Vector4f color(0, 0, 0, 0);
    if (sun)
    {
        Transform* transform = sun->GetGameObjectPtr() ? sun->GetGameObjectPtr()->QueryComponent<Transform>() : nullptr;
        if (transform)
        {
            const Vector3f d = transform->TransformDirection(Vector3f(0, 0, -1));
            direction = Vector4f(d.x, d.y, d.z, 0);
        }
        // A probe's sky carries no sun: the sun lights the probed objects
        // by itself.
        const ColorRGBAf& c = sun->GetLightData().m_FinalColor;
        if (GetRenderingReflectionProbeDepth() == 0)
            color = Vector4f(c.r, c.g, c.b, c.a);
    }
    SetBuiltinVector(b.worldSpaceLightPos0, direction);
    SetBuiltinVector(b.lightColor0, color);
    ShaderPassContext local;
    ShaderPassContext& context = PassContext(local);
    SetupVertexLitLights(0, nullptr, context);
    SphericalHarmonicsL2 zero;
    zero.SetZero();
    SetAmbientSHDirect(context, zero, false);
}

void DrawSkyboxCubeFace(Material& material, int face)
{
    GfxDevice& device = GetGfxDevice();
    if (s_CubeBuffer == nullptr)
        s_CubeBuffer = MakeStaticBuffer(device, s_CubeVertices, sizeof(s_CubeVertices), sizeof(CubeVertex));
    Shader* shader = material.GetShader();
    ShaderLabShader* runtime = shader ? shader->GetShaderLabShader() : nullptr;
    if (runtime == nullptr)
        return;
    SubShader& sub = runtime->GetActiveSubShader();
    if (face < 0 || face >= static_cast<int>(sub.m_Passes.size()) || sub.m_Passes[static_cast<size_t>(face)]->m_Kind != 0)
        return;
    ShaderPassContext local;
    const int32_t channels = material.SetPass(face, PassContext(local), runtime->m_ActiveSubShader);
    if (channels == -1)
        return;
    Draw(device, s_CubeBuffer, sizeof(CubeVertex), static_cast<uint32_t>(6 * face), 6, *CubeFormat(), channels);
}

void DrawSkyboxSphere(Material& material)
{
    GfxDevice& device = GetGfxDevice();
    if (s_SphereBuffer == nullptr)
        BuildSphere(device);
    Shader* shader = material.GetShader();
    ShaderLabShader* runtime = shader ? shader->GetShaderLabShader() : nullptr;
    if (runtime == nullptr || s_SphereBuffer == nullptr)
        return;
    SubShader& sub = runtime->GetActiveSubShader();
    for (size_t p = 0; p < sub.m_Passes.size(); ++p)
    {
        ShaderPass& pass = *sub.m_Passes[p];
        const int mode = pass.GetLightMode();
        if ((mode != 0 && mode != 1 && mode != 4) || pass.m_Kind != 0)
            continue;
        ShaderPassContext local;
        const int32_t channels = material.SetPass(static_cast<int>(p), PassContext(local), runtime->m_ActiveSubShader);
        if (channels == -1)
            continue;
        Draw(device, s_SphereBuffer, sizeof(SphereVertex), 0, s_SphereVertexCount, *s_SphereFormat, channels);
    }
}

void DrawSkybox(Material* material, const Camera& camera)
{
    s_DrawCount = 0;
    if (material == nullptr || !HasGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    SaveDeviceMatrices saved(device);
    StereoBuiltinsGuard savedStereo(device);
    const float farPlane = camera.GetFarClipPlane();
    Matrix4x4f world;
    world.SetTRS(camera.GetPosition(), Quaternionf::identity(), Vector3f(1, 1, 1) * (farPlane * 10.0f));
    const float n = 0.01f * camera.GetNearClipPlane();
    const float epsilon = kProjectionEpsilonMillionths * 1e-6f;
    Matrix4x4f projection = camera.GetOrthographic() ? Matrix4x4f(Matrix4x4f::kIdentity) : camera.GetNonObliqueProjection(n);
    projection.Get(2, 2) = epsilon - 1.0f;
    projection.Get(2, 3) = n * (epsilon - 2.0f);
    projection.Get(3, 2) = -1.0f;
    device.SetProjectionMatrix(projection);
    device.UpdateViewProjectionMatrix();
    device.SetWorldMatrix(world);
    SetupSkyboxLighting();
    Shader* shader = material->GetShader();
    ShaderLabShader* runtime = shader ? shader->GetShaderLabShader() : nullptr;
    if (runtime && !runtime->m_SubShaders.empty() && runtime->GetActiveSubShader().m_Passes.size() == 6)
    {
        for (int f = 0; f < 6; ++f)
            DrawSkyboxCubeFace(*material, f);
    }
    else
        DrawSkyboxSphere(*material);
}
