/*
 * Keeps one shared list of halos, which the lights' hooks add to, update and remove from by
 * handle, and draws it for the current camera as a single triangle strip. RenderHalos refreshes
 * the positions, copies the entries that pass the depth and layer tests, expands each copy to 21
 * vertices in the dynamic vertex buffer and draws them with pass 0 of the halo material. Mono
 * cameras get view-space vertices and stereo ones world-space vertices, so FillHaloVertices and
 * the matrix setup must agree on the mode.
 */
#include "Runtime/Camera/LightHalos.h"

#include <cmath>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Transform/Transform.h"

namespace
{
HaloList* s_List = nullptr;
HaloRenderStats s_Stats;
PPtr<Material> s_HaloMaterial;

const uint32_t kHaloChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);

MeshVertexFormat* HaloVertexFormat()
{
    // Offsets 0, 12 and 16 follow HaloVertex: three floats, four colour bytes, two floats. A
    // change to that struct has to be repeated here and in kHaloChannels.
    VertexChannelsLayout layout = {};
    layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
    layout.channels[kShaderChannelColor] = ChannelInfo{0, 12, kVertexFormatUNorm8, 4};
    layout.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 16, kVertexFormatFloat, 2};
    return GetMeshVertexFormatManager().GetMeshVertexFormat(layout);
}

float GammaToLinear(float x)
{
    // The sRGB curve below 1: a straight piece near black, then the 2.4 power. FillHaloVertices
    // passes bytes divided by 255, so its values don't reach the 2.2 power at the end.
    if (x <= 0.04045f)
        return x / 12.92f;
    if (x < 1.0f)
        return std::pow((x + 0.055f) / 1.055f, 2.4f);
    if (x == 1.0f)
        return 1.0f;
    return std::pow(x, 2.2f);
}

// Texture coordinates of C and R0..R8.
const float kCenterUV[2] = {0.5f, 0.5f};
// The ninth point repeats the first to close the fan. The order has to match the ring positions in
// FillHaloVertices.
const float kRingUV[9][2] = {{0, 0.5f}, {0, 0}, {0.5f, 0}, {1, 0}, {1, 0.5f}, {1, 1}, {0.5f, 1}, {0, 1}, {0, 0.5f}};

int HookAddHalo()
{
    return GetHaloList().AddHalo();
}

void HookRemoveHalo(int handle)
{
    GetHaloList().RemoveHalo(handle);
}

void HookUpdateHalo(int handle, Transform* transform, ColorRGBA32 color, float size, uint32_t layerMask)
{
    if (HaloEntry* entry = GetHaloList().FindHalo(handle))
    {
        entry->transformID = transform ? transform->GetInstanceID() : 0;
        entry->color = color;
        entry->size = size;
        entry->layerBit = layerMask;
    }
}
}

HaloList::HaloList() : m_Entries(kMemRenderer)
{
}

int32_t HaloList::AddHalo()
{
    HaloEntry entry;
    // Entries are appended and removal keeps their order, so the last handle is the highest and
    // the new one is unique in the list. Removing the last entry frees its number: when 1, 2, 3
    // lose 3, the next add gives 3 again.
    entry.handle = m_Entries.empty() ? 1 : m_Entries.back().handle + 1;
    m_Entries.push_back(entry);
    return entry.handle;
}

void HaloList::RemoveHalo(int32_t handle)
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        if (m_Entries[i].handle != handle)
            continue;
        m_Entries.erase(m_Entries.begin() + i);
        return;
    }
}

// The pointer goes into the array, so don't keep it across an add or a remove.
HaloEntry* HaloList::FindHalo(int32_t handle)
{
    for (HaloEntry& entry : m_Entries)
        if (entry.handle == handle)
            return &entry;
    return nullptr;
}

HaloList& GetHaloList()
{
    if (s_List == nullptr)
        s_List = new HaloList();
    return *s_List;
}

bool HasHalosToRender(const HaloList& list, const CullingResults* results)
{
    if (list.GetCount() == 0)
        return false;
    return results == nullptr || results->replacementShader == 0;
}

const HaloRenderStats& GetHaloRenderStats()
{
    return s_Stats;
}

void FillHaloVertices(const HaloEntry& entry, bool stereo, const Vector3f& cameraPosition, bool linearColorSpace,
                      HaloVertex out[kHaloVerticesPerEntry])
{
    const float s = entry.size;
    const float z = entry.viewPosition.z;
    ColorRGBA32 color = entry.color;
    // k is the fade in 256ths. At z = -2s it is 256 and the colour is unchanged; at -1.5s it is
    // 129 and a channel of 200 becomes 100; at -s it is 1 and even 255 becomes 0. RenderHalos
    // drops anything nearer, so k stays above 0 and a size of 0 is not divided by.
    if (z > -2.0f * s)
    {
        // Fades out over the last size in front of the camera.
        const int k = static_cast<int>(std::floor(-255.0f * z / s - 255.0f + 0.5f)) + 1;
        color.r = static_cast<uint8_t>((color.r * k) >> 8);
        color.g = static_cast<uint8_t>((color.g * k) >> 8);
        color.b = static_cast<uint8_t>((color.b * k) >> 8);
        color.a = static_cast<uint8_t>((color.a * k) >> 8);
    }
    if (linearColorSpace)
    {
        ColorRGBAf c(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
        c.r = GammaToLinear(c.r);
        c.g = GammaToLinear(c.g);
        c.b = GammaToLinear(c.b);
        color = ColorRGBA32(c);
    }
    Vector3f p, x, y, centre;
    if (stereo)
    {
        p = entry.worldPosition;
        Vector3f toCamera = cameraPosition - p;
        const float length = Magnitude(toCamera);
        const Vector3f forward = length > 0.0f ? toCamera / length : Vector3f(0, 0, 1);
        Matrix3x3f m;
        // No rotation can be built when forward runs along the up vector, as for a halo straight
        // above the camera; the X axis then serves as up.
        if (!LookRotationToMatrix(forward, Vector3f(0, 1, 0), &m) && !LookRotationToMatrix(forward, Vector3f(1, 0, 0), &m))
            m.SetIdentity();
        x = m.GetColumn(0) * s;
        y = m.GetColumn(1) * s;
        centre = p - forward * (0.333f * s);
    }
    else
    {
        p = entry.viewPosition;
        x = Vector3f(s, 0, 0);
        y = Vector3f(0, s, 0);
        // The view looks down -z, so adding to z moves the centre a third of the size towards the
        // camera.
        centre = Vector3f(p.x, p.y, p.z + 0.333f * s);
    }
    const Vector3f ring[9] = {p - x, p - x - y, p - y, p + x - y, p + x, p + x + y, p + y, p - x + y, p - x};
    int n = 0;
    auto put = [&](const Vector3f& position, const float uv[2]) { out[n++] = HaloVertex{position, color, uv[0], uv[1]}; };
    // The strip runs C C R0 C R1 C ... R8 C C. Only the triples R(i) C R(i+1) have area, which
    // gives the eight triangles. The doubled centre at both ends makes the triangles between two
    // halos collapse; without it they would stretch from one halo to the next.
    put(centre, kCenterUV);
    put(centre, kCenterUV);
    for (int i = 0; i < 9; ++i)
    {
        put(ring[i], kRingUV[i]);
        put(centre, kCenterUV);
    }
    put(centre, kCenterUV);
}

int RenderHalos(HaloList& list, const CullingResults* results, ShaderPassContext& context, const Matrix4x4f& worldToView)
{
    s_Stats = HaloRenderStats();
    if (!HasHalosToRender(list, results) || !HasGfxDevice())
        return 0;
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    Material* material = settings ? LoadCustomShaderMaterial(settings->m_LightHalo, s_HaloMaterial, 1) : nullptr;
    Shader* shader = material ? material->GetShader() : nullptr;
    ShaderLabShader* runtime = shader ? shader->GetShaderLabShader() : nullptr;
    if (runtime == nullptr || runtime->m_SubShaders.empty() || runtime->GetActiveSubShader().m_Passes.empty())
        return 0;
    Camera* camera = GetCurrentCamera();
    const uint32_t cullingMask = camera ? camera->GetCullingMask() : ~0u;
    const Vector3f cameraPosition = camera ? camera->GetPosition() : Vector3f(0, 0, 0);
    const bool stereo = camera && camera->IsStereoEnabled();

    dynamic_array<HaloEntry> drawn(kMemTempAlloc);
    for (int i = 0; i < list.GetCount(); ++i)
    {
        HaloEntry& entry = list.GetEntry(i);
        // The position is written back to the list, so a halo whose transform can't be found stays
        // where it was last seen.
        if (Transform* transform = entry.transformID ? PPtr<Transform>(entry.transformID).Dereference() : nullptr)
            entry.worldPosition = transform->GetPosition();
        entry.viewPosition = worldToView.MultiplyPoint3(entry.worldPosition);
        // Drops halos behind the camera or nearer than their size, where the fade has reached
        // zero: with size 5, z = -4 goes and z = -6 stays.
        if (entry.viewPosition.z > -entry.size || (entry.layerBit & cullingMask) == 0)
            continue;
        drawn.push_back(entry);
    }
    const int count = static_cast<int>(drawn.size());
    if (count == 0)
        return 0;
    // Batches of 64 entries, one draw range each.
    for (int first = 0; first < count; first += kHalosPerBatch)
    {
        const int inBatch = count - first < kHalosPerBatch ? count - first : kHalosPerBatch;
        // These ranges only feed the counters; the draw below is one chunk. 150 halos give 64, 64
        // and 22, so 1344, 1344 and 462 vertices. Past four ranges the count goes on but sizes are
        // no longer stored.
        if (s_Stats.ranges < 4)
            s_Stats.rangeVertices[s_Stats.ranges] = inBatch * kHaloVerticesPerEntry;
        ++s_Stats.ranges;
    }
    GfxDevice& device = GetGfxDevice();
    const uint32_t vertexCount = static_cast<uint32_t>(count * kHaloVerticesPerEntry);
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    if (!vbo.GetChunk(sizeof(HaloVertex), vertexCount, 0, 0, kPrimitiveTriangleStrip, chunk))
        return 0;
    HaloVertex* vertices = static_cast<HaloVertex*>(chunk.vertices);
    const bool linear = GetActiveColorSpace() == 1;
    for (int i = 0; i < count; ++i)
        FillHaloVertices(drawn[static_cast<size_t>(i)], stereo, cameraPosition, linear, vertices + i * kHaloVerticesPerEntry);
    vbo.ReleaseChunk(chunk, vertexCount, 0);
    s_Stats.vertices = static_cast<int>(vertexCount);

    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    // Mono vertices are already in view space and would be transformed twice with the camera's
    // view matrix. Stereo vertices are in world space and still need it.
    if (!stereo)
        device.SetViewMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    device.SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    const int32_t channels = material->SetPass(0, context, runtime->m_ActiveSubShader);
    // A result of -1 skips only the draw, so the saved matrices are restored either way.
    if (channels != -1)
    {
        VertexDeclaration* declaration = HaloVertexFormat()->GetVertexDeclaration(static_cast<uint32_t>(channels), nullptr, false);
        vbo.DrawChunk(chunk, static_cast<uint32_t>(channels), kHaloChannels, declaration, nullptr, 0);
    }
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
    return count;
}

void InstallLightHaloHooks()
{
    // Starts from the installed hooks so that those not set here are kept.
    LightHaloFlareHooks hooks = GetLightHaloFlareHooks();
    hooks.addHalo = &HookAddHalo;
    hooks.removeHalo = &HookRemoveHalo;
    hooks.updateHalo = &HookUpdateHalo;
    SetLightHaloFlareHooks(hooks);
}
