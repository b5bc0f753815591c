// The light drawing of the deferred paths: the light list with its shadow
// jobs, each light's constants, shadows and stencil, and its geometry (a
// screen quad, a pyramid or a sphere).

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/DeferredRenderLoop.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/LightKeywords.h"
#include "Runtime/Camera/LightShaderSetup.h"
#include "Runtime/Camera/LightingBuiltins.h"
#include "Runtime/Camera/LightingSnapshot.h"
#include "Runtime/Camera/PerObjectLighting.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/ScreenSpaceShadows.h"
#include "Runtime/Camera/ShadowMapCache.h"
#include "Runtime/Camera/ShadowMapJob.h"
#include "Runtime/Camera/ShadowMapRendering.h"
#include "Runtime/Camera/ShadowMaps.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TemporaryRenderTexturePool.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialTextures.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// Gives null when there are no settings or no quality levels, so callers must test it. The shadow
// code here takes null as shadows off.
const QualitySetting* CurrentQuality()
{
    QualitySettings* q = GetQualitySettingsPtr();
    return q != nullptr && q->GetLevelCount() > 0 ? &q->GetCurrent() : nullptr;
}

// Fills sampling info straight from a binding, with no Texture object needed. The binding holds
// one size, so data and GPU sizes are set alike, and a dimension left at 0 becomes 2.
void SetContextTexture(ShaderPassContext& context, const char* name, const TextureBindingInfo& b)
{
    TextureSamplingInfo info;
    info.textureID = static_cast<int32_t>(b.textureID);
    info.samplingTextureID = static_cast<int32_t>(b.textureID);
    info.dimension = b.properties[0] != 0 ? b.properties[0] : 2;
    info.dataWidth = info.gpuWidth = b.width;
    info.dataHeight = info.gpuHeight = b.height;
    info.texelSizeX = b.texelSizeX;
    info.texelSizeY = b.texelSizeY;
    context.properties.SetTexture(TexturePropertyName(PropertyNameToID(name)), &info);
}

void SetContextTexture(ShaderPassContext& context, const char* name, Texture* texture)
{
    // A null texture leaves whatever the context already holds under this name.
    if (texture == nullptr)
        return;
    TextureSamplingInfo info;
    GetTextureSamplingInfo(*texture, info);
    context.properties.SetTexture(TexturePropertyName(PropertyNameToID(name)), &info);
}

void SetContextVector(ShaderPassContext& context, const char* name, const Vector4f& v)
{
    const float values[4] = {v.x, v.y, v.z, v.w};
    context.properties.SetVector(PropertyNameToID(name), values, 0);
}

// Gives the index of a builtin vector, or -1 when the name is not one. The name table is
// initialized first because the lookup depends on it.
int VectorBuiltin(const char* name)
{
    InitializeBuiltinParamNames();
    int index = -1;
    return FindBuiltinVectorParam(name, index) ? index : -1;
}

// The light volumes, looked up by name once and kept by instance id.
int32_t s_MeshIDs[3] = {0, 0, 0};
// Resource names; the meshes themselves carry the names without ".fbx".
const char* const kMeshNames[3] = {"icosahedron.fbx", "icosphere.fbx", "pyramid.fbx"};
const char* const kMeshObjectNames[3] = {"icosahedron", "icosphere", "pyramid"};

// The index selects the same entry in all three arrays: 0 and 1 are the two point light shapes, 2
// the spot pyramid. The id slot is passed by reference, so LoadBuiltinMesh updates it. Can return
// null.
Mesh* LightMesh(int which)
{
    return DeferredRenderLoop::LoadBuiltinMesh(kMeshNames[which], kMeshObjectNames[which], s_MeshIDs[which]);
}

void DrawMeshNow(Mesh& mesh, const Matrix4x4f& matrix, int32_t channels)
{
    DeferredRenderLoop::DrawMeshNow(mesh, matrix, channels);
}
}

// Draws a mesh at once by building a render queue that holds a single node and calling that node's
// draw function for each submesh. The pass must have been set already; channels is what SetPass
// returned for it.
void DeferredRenderLoop::DrawMeshNow(Mesh& mesh, const Matrix4x4f& matrix, int32_t channels)
{
    // MarkVolumeStencil passes channels -1 when it has no material, and nothing is drawn then.
    MeshIntermediateNodeFill fill = GetMeshIntermediateNodeFill();
    if (fill == nullptr || channels == -1)
        return;
    // Pending vertex or index changes are brought into the mesh before the fill function reads it.
    if (mesh.GetChangeFlags() & (kMeshVerticesChanged | kMeshIndicesChanged))
        mesh.CreateMesh();
    RenderNodeQueue queue(kMemTempAlloc);
    // The buffer takes its pages from the queue's allocator, so the queue must not be cleaned up
    // until the last submesh is drawn.
    LinearPageBuffer buffer(queue.GetPageAllocator());
    RenderNode& node = queue.GetNodeArray().emplace_back();
    // Node fields that are not set below must read as zero, so this has to come before the
    // assignments.
    std::memset(static_cast<void*>(&node), 0, sizeof(RenderNode));
    node.worldMatrix = matrix;
    // Equal current and previous matrices mean the volume shows no motion between frames.
    node.previousWorldMatrix = matrix;
    node.lightmapIndex = node.realtimeLightmapIndex = 0xFFFF;
    queue.SetCounts(1, 0);
    if (fill(mesh, buffer, node) && node.drawSingle != nullptr)
        for (int s = 0; s < mesh.GetSubMeshCount(); ++s)
            node.drawSingle(queue, 0, channels, static_cast<uint32_t>(s));
    queue.Cleanup();
}

// Looks a mesh up in three steps: the kept id, the builtin resource manager, then the meshes
// already loaded. The manager is asked by resource name, while the other two steps compare the
// object's own name. keptID is read and written.
Mesh* DeferredRenderLoop::LoadBuiltinMesh(const char* resourceName, const char* objectName, int32_t& keptID)
{
    // The kept id may name another mesh once the object ids start over.
    if (keptID != 0)
        if (Mesh* mesh = PPtr<Mesh>(keptID).Dereference(); mesh && std::strcmp(mesh->GetName(), objectName) == 0)
            return mesh;
    Mesh* found = nullptr;
    if (BuiltinResourceManager* builtins = GetBuiltinResourceManager())
        found = static_cast<Mesh*>(builtins->GetResource(TypeOf<Mesh>(), resourceName));
    if (found == nullptr)
    {
        // The built-in file loaded whole (tools and tests) without a table.
        dynamic_array<Object*> meshes(kMemTempAlloc);
        FindObjectsOfType(TypeOf<Mesh>(), meshes);
        for (Object* o : meshes)
            if (std::strcmp(o->GetName(), objectName) == 0)
            {
                found = static_cast<Mesh*>(o);
                break;
            }
    }
    // A miss stores 0, so the next call searches again instead of remembering the failure.
    keptID = found ? found->GetInstanceID() : 0;
    return found;
}

namespace
{
// The types drawn as a mesh volume. Directional and area lights fail this test and are drawn as
// screen quads.
bool IsLocal(int type)
{
    return type == kLightSpot || type == kLightPoint;
}

// Draws the light's shape with the pass and device state the caller has set. RenderLight uses it
// for the lighting itself and MarkVolumeStencil for the mark, so both cover the same pixels.
void DrawLightGeometry(GfxDevice& device, Camera& camera, const ActiveLight& light, bool asQuad, int32_t channels)
{
    const SharedLightData& data = *light.lightData;
    if (asQuad || !IsLocal(light.type))
    {
        const float* r = light.screenRects[0];
        // A directional light covers the whole view; other lights drawn as quads cover only their
        // first screen rectangle.
        const Rectf rect = light.type == kLightDirectional ? Rectf(0, 0, 1, 1) : Rectf(r[0], r[1], r[2], r[3]);
        // The quad sits just beyond the near plane so that the plane does not clip it: a near
        // distance of 0.3 puts it at 0.3003.
        DeferredRenderLoop::DrawScreenQuad(device, camera, rect, camera.GetProjectionNear() * 1.001f, channels);
        return;
    }
    const float range = data.GetEffectiveRange();
    Matrix4x4f matrix;
    Mesh* mesh = nullptr;
    if (light.type == kLightSpot)
    {
        // The pyramid's base widens as the cotangent shrinks. A range of 10 with cotangent 2 gives
        // a scale of 5, 5, 10. A cotangent of 0 would divide by zero, so the range itself is used.
        const float side = data.m_SpotCotangent != 0.0f ? range / data.m_SpotCotangent : range;
        Matrix4x4f scale;
        scale.SetScale(Vector3f(side, side, range));
        matrix = data.m_LightToWorld * scale;
        mesh = LightMesh(2);
    }
    else
    {
        // A point light whose screen rectangle is higher than a quarter of the view gets the
        // icosphere, a smaller one the icosahedron: 0.3 gives mesh 1, 0.2 mesh 0. RenderLight
        // repeats this test for its sphere count, so change both together.
        const bool large = light.screenRects[0][3] > 0.25f;
        // Position and range are enough here, as a sphere looks the same under any rotation.
        matrix.SetTranslate(data.GetPosition());
        Matrix4x4f scale;
        scale.SetScale(Vector3f(range, range, range));
        matrix = matrix * scale;
        mesh = LightMesh(large ? 1 : 0);
    }
    if (mesh != nullptr)
        DrawMeshNow(*mesh, matrix, channels);
}

const DeviceBlendState* ColorWrites(GfxDevice& device, bool on)
{
    return DeferredRenderLoop::ColorWriteState(device, on);
}

const DeviceStencilState* MakeStencil(GfxDevice& device, int readMask, int writeMask, int func, int pass, int fail, int zFail)
{
    return DeferredRenderLoop::MakeStencilState(device, readMask, writeMask, func, pass, fail, zFail);
}
}

// Colour writes off for the marking draws: the destination kept by the
// blend (the device treats a write mask of 0 on a stored target as the
// default state), the other targets written as usual.
const DeviceBlendState* DeferredRenderLoop::ColorWriteState(GfxDevice& device, bool on)
{
    GfxBlendState b = {};
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
    {
        b.renderTargets[i].renderTargetWriteMask = 15;
        b.renderTargets[i].srcBlend = 1;
        b.renderTargets[i].destBlend = 0;
        b.renderTargets[i].srcBlendAlpha = 1;
        b.renderTargets[i].destBlendAlpha = 0;
    }
    if (!on)
    {
        // Source factor 0 and destination factor 1 give 0 * source + 1 * destination, so target 0
        // keeps its colour although its write mask stays 15.
        GfxRenderTargetBlendState& t = b.renderTargets[0];
        t.srcBlend = t.srcBlendAlpha = 0;
        t.destBlend = t.destBlendAlpha = 1;
        // Target 0 now differs from the other targets, so the blend has to be taken per target.
        b.separateMRTBlend = 1;
    }
    return device.CreateBlendState(b);
}

// Both faces get the same function and operations, so the result does not depend on the winding of
// the volume's triangles. The reference value is not part of the state; callers pass it to
// SetStencilState. Masks and codes are cut to 8 bits.
const DeviceStencilState* DeferredRenderLoop::MakeStencilState(GfxDevice& device, int readMask, int writeMask, int func, int pass,
                                                               int fail, int zFail)
{
    GfxStencilState s = {};
    s.stencilEnable = 1;
    s.readMask = static_cast<uint8_t>(readMask);
    s.writeMask = static_cast<uint8_t>(writeMask);
    s.stencilFuncFront = s.stencilFuncBack = static_cast<uint8_t>(func);
    s.stencilPassOpFront = s.stencilPassOpBack = static_cast<uint8_t>(pass);
    s.stencilFailOpFront = s.stencilFailOpBack = static_cast<uint8_t>(fail);
    s.stencilZFailOpFront = s.stencilZFailOpBack = static_cast<uint8_t>(zFail);
    return device.CreateStencilState(s);
}

const DeviceStencilState* DeferredRenderLoop::MakeDisabledStencilState(GfxDevice& device)
{
    // stencilEnable stays 0 from the initializer; the masks and function are still filled in.
    GfxStencilState off = {};
    off.readMask = off.writeMask = 0xFF;
    off.stencilFuncFront = off.stencilFuncBack = 8;
    return device.CreateStencilState(off);
}

namespace
{
// Draws the light volume into the stencil's bit 4 where it covers
// geometry that is not excluded by layer.
void MarkVolumeStencil(GfxDevice& device, Camera& camera, const ActiveLight& light, ShaderPassContext& passContext,
                       uint32_t layerBits)
{
    Material* stencilWrite = Material::GetStencilWriteMaterial();
    // With no material, channels is -1 and DrawMeshNow skips the volume.
    const int32_t channels = stencilWrite ? stencilWrite->SetPass(0, passContext, 0) : -1;
    device.SetBlendState(ColorWrites(device, false));
    GfxRasterState r = {};
    r.cullMode = 0;
    r.depthClip = 1;
    device.SetRasterState(device.CreateRasterState(r));
    device.SetDepthState(device.CreateDepthState(GfxDepthState{0, 4}));
    // The write mask 0x10 limits the draw to bit 4, so the 0x80, 0x40 and layer bits that
    // RenderLight tests afterwards survive. The comparison depends on whether any layer is
    // excluded, and the reference carries those layer bits.
    device.SetStencilState(MakeStencil(device, 0xFF, 0x10, layerBits != 0 ? 6 : 8, 0, 0, 5), static_cast<int>(layerBits | 0xC0));
    DrawLightGeometry(device, camera, light, false, channels);
    // The lighting pass that follows needs its colour output back. The raster, depth and stencil
    // states are not restored here because RenderLight sets its own before drawing.
    device.SetBlendState(ColorWrites(device, true));
    ++GetDeferredLightStats().marked;
}

// Maps of lights rendered here that the camera's cache did not take go back
// to the pool after the light is drawn.
struct LightShadowState
{
    RenderTexture* owned = nullptr;
};

// Takes the light's map from the cache or renders it from its job, sets the shadow constants and
// keywords, and binds the map. Returns true when a map is bound; otherwise the shadow keywords
// have been cleared. A map left in state.owned must be released by the caller once the light is
// drawn.
bool SetupLightShadows(const DeferredLightDrawSetup& setup, const DeferredLightEntry& entry, ShaderPassContext& passContext,
                       const DeviceStencilState* stencilOff, LightShadowState& state)
{
    const QualitySetting* quality = CurrentQuality();
    const ActiveLight& light = *entry.light;
    const SharedLightData& data = *light.lightData;
    const BuildSettings* build = GetBuildSettingsPtr();
    int shadowType = data.m_Shadows.m_Type;
    // Spot, point and area lights cast shadows only if the build settings exist and allow it;
    // directional lights skip this test.
    if (light.type != kLightDirectional && !(build && build->hasLocalLightShadows))
        shadowType = 0;
    if (quality == nullptr || quality->shadows == 0 || (entry.cached == nullptr && entry.job == nullptr) || shadowType == 0)
    {
        // An earlier light's shadow keywords must not darken this one.
        ClearShadowKeywords(passContext);
        return false;
    }
    GfxDevice& device = GetGfxDevice();
    Camera& camera = *setup.camera;
    // Quality level 1 lowers the light's own type: a light of type 2 becomes type 1, so soft below
    // is false.
    if (quality->shadows == 1)
        shadowType = 1;
    const bool soft = shadowType == 2 && SoftShadowsAllowed();
    SetShadowKeywords(passContext, light.type, soft ? 2 : 1, quality->shadowProjection, false, soft);
    // Rendering the map must not inherit the stencil test that the previous light left on the
    // device.
    device.SetViewMatrix(setup.context->viewMatrix);
    device.SetStencilState(stencilOff, 0);

    CachedShadowMap record;
    RenderTexture* map = nullptr;
    if (entry.cached != nullptr)
    {
        // Works on a copy, so setting lightID below does not touch the cached entry.
        record = *entry.cached;
        map = record.shadowMap;
    }
    else
    {
        map = RenderShadowMap(*entry.job, passContext, 0);
        for (int i = 0; i < 4; ++i)
        {
            record.worldToShadow[i] = entry.job->worldToShadow[i];
            record.splitSpheres[i] = entry.job->splitSpheres[i];
        }
        // Four splits have five boundaries, hence one more distance than there are matrices and
        // spheres.
        for (int i = 0; i < 5; ++i)
            record.splitDistances[i] = entry.job->splits.distances[i];
        record.cascadeCount = entry.job->splits.cascadeCount;
        ++GetDeferredLightStats().shadowMaps;
    }
    record.lightID = data.m_OwnerInstanceID;
    const LightingBuiltinIndices& b = GetLightingBuiltins();
    bool screenSpace = false;
    RenderTexture* used = map;
    if (map != nullptr)
    {
        // Strength 0.8 gives 0.2 here. This value stands while screen-space shadows are collected;
        // RenderLight writes the vector again, with the fade, before the light itself is drawn.
        SetBuiltinVector(b.lightShadowData, Vector4f(1.0f - data.m_Shadows.m_Strength, 0, 0, 0));
        if (light.type == kLightDirectional)
        {
            SetBuiltinMatrix(b.worldToShadow[0], record.worldToShadow[0]);
            const TierGraphicsSettings* tier = GetActiveTierSettings();
            const bool collect = tier != nullptr && tier->useCascadedShadowMaps;
            if (collect)
                SetCascadedShadowConstants(record.worldToShadow, record.cascadeCount, record.splitDistances, record.splitSpheres,
                                           passContext.keywords);
            if (collect && entry.cached == nullptr)
            {
                // The map was rendered from the light, so the camera's matrices are set up again
                // before shadows are collected over its screen.
                camera.SetupRender(camera.GetRenderMatrices(), 0);
                RenderTexture* collected =
                    CollectScreenSpaceShadows(camera, data, map, shadowType, quality->shadowProjection, passContext, 0);
                // The collection gave the map back to the pool.
                used = collected;
                screenSpace = collected != nullptr;
                if (collected == nullptr)
                    ClearShadowKeywords(passContext);
                else
                    SetShadowKeywords(passContext, light.type, soft ? 2 : 1, quality->shadowProjection, true, soft);
            }
            else if (collect)
            {
                // A directional map is stored below only once it has been collected, so one that
                // comes from the cache is treated as already in screen space.
                screenSpace = true;
                SetShadowKeywords(passContext, light.type, soft ? 2 : 1, quality->shadowProjection, true, soft);
            }
        }
        else if (light.type == kLightSpot)
            SetBuiltinMatrix(b.worldToShadow[0], record.worldToShadow[0]);
        else
        {
            const Vector3f p = data.GetPosition();
            // A range of 0 or less becomes 1, because the range is a divisor below.
            const float range = data.GetEffectiveRange() > 0.0f ? data.GetEffectiveRange() : 1.0f;
            SetBuiltinVector(b.lightPositionRange, Vector4f(p.x, p.y, p.z, 1.0f / range));
            const float f = 1.01f * range;
            // The near distance is 1% of the range, capped at 0.1, unless the light's own near
            // plane is larger. With range 10 and near plane 0.2, f is 10.1 and n is 0.2, so the
            // first two components become about -1.020 and -0.204.
            const float n = std::max(data.m_Shadows.m_NearPlane, std::min(0.01f * range, 0.1f));
            SetBuiltinVector(b.lightProjectionParams, Vector4f(f / (n - f), f * n / (n - f), data.m_Shadows.m_Bias, 0.97f));
        }
    }
    if (used != nullptr)
    {
        // The offsets are half a texel towards each corner, measured on the texture that is bound,
        // which may be the collected one. A width of 1024 gives about 0.00049. The lower limit of
        // 1 avoids dividing by zero.
        const float w = static_cast<float>(std::max(used->GetWidth(), 1));
        const float h = static_cast<float>(std::max(used->GetHeight(), 1));
        const float hs = 0.5f / w, vs = 0.5f / h;
        const Vector4f offsets[4] = {Vector4f(-hs, -vs, 0, 0), Vector4f(hs, -vs, 0, 0), Vector4f(-hs, vs, 0, 0), Vector4f(hs, vs, 0, 0)};
        static const char* const kOffsets[4] = {"_ShadowOffsets0", "_ShadowOffsets1", "_ShadowOffsets2", "_ShadowOffsets3"};
        for (int i = 0; i < 4; ++i)
            SetBuiltinVector(VectorBuiltin(kOffsets[i]), offsets[i]);
        SetContextTexture(passContext, "_ShadowMapTexture", used);
        if (entry.cached == nullptr)
        {
            // Forward objects drawn later find the map in the cache. A map
            // the cache refused (the light has an entry already) is ours
            // to give back after the light.
            const bool wanted = setup.forwardReceivers && !(light.type == kLightDirectional && !screenSpace);
            bool stored = false;
            if (wanted)
                if (CameraShadowMapCache* cache = camera.GetShadowMapCache())
                {
                    // Stores the bound texture rather than map, which may have gone back to the
                    // pool during collection.
                    record.shadowMap = used;
                    stored = CameraShadowMapCache::Store(*cache, record, record.lightID);
                }
            if (!stored)
                state.owned = used;
        }
    }
    else
        ClearShadowKeywords(passContext);
    return used != nullptr;
}
}

// Fills the list that RenderLights draws, keeping the main light apart from the others. Entries
// point into lights, so that must outlive the list. Jobs started here are held until
// ReleaseLightList, which has to run before the list is built again, since clearing the entries
// releases nothing.
void DeferredRenderLoop::BuildLightList(DeferredLightList& out, const ActiveLights& lights, CullingResults& results,
                                        CameraShadowMapCache* cache, const MinMaxAABB& receiverBounds)
{
    out.entries.clear();
    out.hasMain = false;
    const QualitySetting* quality = CurrentQuality();
    const bool shadows = quality != nullptr && quality->shadows != 0;
    const ActiveLight* main = lights.GetMainLight();
    auto make = [&](const ActiveLight& light) {
        DeferredLightEntry entry;
        entry.light = &light;
        if (light.lightData == nullptr)
            return entry;
        // The cache is asked first; a light found there needs no new shadow job.
        if (cache != nullptr)
            entry.cached = CameraShadowMapCache::Find(*cache, light.lightData->m_OwnerInstanceID);
        if (entry.cached == nullptr && light.shadowIndex >= 0 && shadows && light.HasShadows())
            entry.job = StartShadowMapJob(results, light, &receiverBounds);
        return entry;
    };
    for (const ActiveLight& light : lights.lights)
    {
        if (&light == main || light.lightData == nullptr)
            continue;
        // Directional lights have no bounds that could leave the view, so inView is tested only
        // for the others.
        if (light.type != kLightDirectional && !light.inView)
            continue;
        out.entries.push_back(make(light));
    }
    if (main != nullptr && main->lightData != nullptr)
    {
        out.main = make(*main);
        out.hasMain = true;
    }
}

// Releases the jobs held by the entries and the main light. Each pointer is nulled after its
// release, so a second call finds nothing to release.
void DeferredRenderLoop::ReleaseLightList(DeferredLightList& list)
{
    for (DeferredLightEntry& entry : list.entries)
        if (entry.job != nullptr)
        {
            entry.job->Release();
            entry.job = nullptr;
        }
    if (list.main.job != nullptr)
    {
        list.main.job->Release();
        list.main.job = nullptr;
    }
    list.entries.clear();
    list.hasMain = false;
}

// Draws one light in a fixed order: keywords and constants, shadow map, target binding, optional
// stencil mark, then the lighting pass. Shadows come before the binding because rendering them
// uses other targets, and constants come before SetPass. An entry without light data is skipped.
void DeferredRenderLoop::RenderLight(const DeferredLightDrawSetup& setup, const DeferredLightEntry& entry,
                                     ShaderPassContext& passContext, const DeviceStencilState* stencilOff)
{
    if (entry.light == nullptr || entry.light->lightData == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    Camera& camera = *setup.camera;
    const ActiveLight& light = *entry.light;
    const SharedLightData& data = *light.lightData;
    const LightingBuiltinIndices& b = GetLightingBuiltins();

    SetLightKeywords(data, passContext);
    // The selector and mixing of a shadow-mask light: its baked occlusion
    // comes from G-buffer target 4, not from a lightmap of its own.
    const QualitySettings* quality = GetQualitySettingsPtr();
    const bool mixing = quality != nullptr && quality->GetLevelCount() > 0 && quality->GetCurrent().shadowmaskMode == 0;
    SetupLightShadowMaskState(mixing, data, LightmapData(), kLightmapIndexNone, kLightmapIndexNone, passContext);
    // With no shadow-mask target there is no baked occlusion to sample. This follows the state
    // setup so that it has the last word on the keyword.
    if (!setup.shadowMaskTarget)
        passContext.keywords.Disable(kKeywordShadowsShadowmask);
    Matrix4x4f worldToLight = data.m_WorldToLight;
    if (light.type == kLightDirectional)
    {
        // Maps light space to cookie coordinates centred on 0.5. A cookie size of 10 gives c =
        // 0.1, so x = 5 lands on 1 and x = -5 on 0. Size 0 gives c = 0 and puts every point at the
        // centre instead of dividing by zero.
        const float c = data.m_CookieSize != 0.0f ? 1.0f / data.m_CookieSize : 0.0f;
        Matrix4x4f t, s;
        t.SetTranslate(Vector3f(0.5f, 0.5f, 0));
        s.SetScale(Vector3f(c, c, 0));
        worldToLight = t * s * data.m_WorldToLight;
    }
    else if (light.type == kLightSpot)
    {
        // Projects into the cone, then moves the result to texture range. The shift is applied
        // before the divide by w, so it amounts to adding 0.5 after it: a projected -1 becomes 1
        // and a projected 1 becomes 0.
        Matrix4x4f t, s, p;
        t.SetTranslate(Vector3f(0.5f, 0.5f, 0));
        s.SetScale(Vector3f(-0.5f, -0.5f, 1));
        p.SetPerspectiveCotan(data.m_SpotCotangent, 0.0f, data.GetEffectiveRange());
        worldToLight = t * s * p * data.m_WorldToLight;
    }
    if (light.type != kLightArea)
        SetBuiltinMatrix(b.worldToLight, worldToLight);
    const bool hasCookie = data.m_HasCookie && light.cookieBinding.textureID != 0;
    if (hasCookie)
        SetContextTexture(passContext, "_LightTexture0", light.cookieBinding);
    else if (light.type == kLightSpot)
        SetContextTexture(passContext, "_LightTexture0", GetDefaultSpotCookieBinding());
    SetContextTexture(passContext, "_LightTextureB0", GetBuiltinAttenuationTexture());

    // An area light is no quad: it keeps the camera's projection, and its
    // shape is the quad over its screen rectangle (DrawLightGeometry).
    const bool asQuad = (light.intersectsNear && light.intersectsFar) || light.type == kLightDirectional;
    passContext.properties.SetFloat(PropertyNameToID("_LightAsQuad"), 0, asQuad ? 1.0f : 0.0f);
    const Vector3f position = data.GetPosition();
    const Vector3f direction = data.GetForward();
    const float range = data.GetEffectiveRange();
    // w holds the inverse squared range, 0.01 for a range of 10, and 0 when the range is 0.
    SetContextVector(passContext, "_LightPos", Vector4f(position.x, position.y, position.z, range != 0.0f ? 1.0f / (range * range) : 0.0f));
    SetContextVector(passContext, "_LightDir", Vector4f(direction.x, direction.y, direction.z, 0));
    const ColorRGBAf& color = data.m_FinalColor;
    SetContextVector(passContext, "_LightColor", Vector4f(color.r, color.g, color.b, color.a));

    LightShadowState shadow;
    {
        // The scope ends before the target is bound, so the view and projection changed for the
        // shadow map are restored before the light is drawn.
        SaveDeviceViewProjection saved(device);
        if (SetupLightShadows(setup, entry, passContext, stencilOff, shadow))
            SetCameraViewportOnly(camera);
        device.SetNegativeScaleBackface(false);
    }
    // A callback that returns false skips this light, but a map it owns must still go back to the
    // pool. A null callback means there is nothing to bind.
    if (setup.bindTarget != nullptr && !setup.bindTarget(setup.user))
    {
        ++GetDeferredLightStats().skippedPasses;
        if (shadow.owned != nullptr)
            ReleaseTemporaryRenderTexture(GetTemporaryRenderTexturePool(), shadow.owned);
        return;
    }
    // Binding a target can change the viewport, so it is set again even if the shadow step already
    // did so.
    SetCameraViewportOnly(camera);

    // The mark needs the whole volume between the near and far planes; a clipped volume would mark
    // the wrong pixels.
    const bool marking = !asQuad && !light.intersectsNear && !light.intersectsFar && light.bakeState == 0 && IsLocal(light.type);
    const uint32_t layerBits = setup.layers ? setup.layers->ExclusionBits(light.cullingMask) : 0u;
    SaveDeviceViewProjection saved(device);
    // Only quads use the orthographic projection, and saved puts the camera's back when the
    // function ends.
    if (asQuad)
        LoadOrthoProjection(device, 0.0f, camera.GetProjectionFar());
    device.SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    if (marking)
        MarkVolumeStencil(device, camera, light, passContext, layerBits);

    const Vector4f& fade = setup.fade;
    const float strength = data.m_Shadows.m_Strength;
    // Both vectors are written for each light, so nothing carries over from the one before. The
    // fade's z and w go to lightmapFade for a baked state and to lightShadowData otherwise; the
    // vector not chosen gets zeros there.
    if (light.bakeState != 0)
    {
        SetBuiltinVector(b.lightmapFade, Vector4f(fade.x, fade.y, fade.z, fade.w));
        SetBuiltinVector(b.lightShadowData, Vector4f(1.0f - strength, fade.y, 0, 0));
    }
    else
    {
        SetBuiltinVector(b.lightmapFade, Vector4f(fade.x, fade.y, 0, 0));
        SetBuiltinVector(b.lightShadowData, Vector4f(1.0f - strength, fade.y, fade.z, fade.w));
    }
    Material& material = *setup.material;
    // The blend factors must be in the material before SetPass. When setBlend is false the
    // material keeps its own.
    if (setup.setBlend)
    {
        material.SetFloat(PropertyNameToID("_SrcBlend"), setup.hdr ? 1.0f : 2.0f);
        material.SetFloat(PropertyNameToID("_DstBlend"), setup.hdr ? 1.0f : 0.0f);
    }
    const int32_t channels = material.SetPass(setup.pass, passContext, 0);

    const int bake1 = light.bakeState == 1 ? 0x40 : 0;
    // Layer bits enter the read mask but not the reference. With no layers, bake state 0 gives
    // mask and reference 0x80, and bake state 1 gives 0xC0 for both. Marking requires bake state 0
    // and gives 0x90 for both.
    const int readMask = static_cast<int>(layerBits) | 0x80 | bake1;
    if (marking)
        device.SetStencilState(MakeStencil(device, readMask | 0x10, 0x10, 3, 1, 1, 1), 0x80 | bake1 | 0x10);
    else
        device.SetStencilState(MakeStencil(device, readMask, 0xFF, 3, 0, 0, 0), 0x80 | bake1);
    // A volume that crosses only the near plane may contain the camera and lose its front faces to
    // clipping. Its back faces are drawn instead, and the depth comparison changes with them.
    const bool inside = IsLocal(light.type) && !asQuad && light.intersectsNear && !light.intersectsFar;
    GfxRasterState r = {};
    r.cullMode = inside ? 1 : 2;
    r.depthClip = 1;
    device.SetRasterState(device.CreateRasterState(r));
    device.SetDepthState(device.CreateDepthState(GfxDepthState{0, static_cast<int8_t>(inside ? 5 : 4)}));
    if (inside)
        ++GetDeferredLightStats().frontCulled;
    DrawLightGeometry(device, camera, light, asQuad, channels);
    DeferredLightStats& stats = GetDeferredLightStats();
    ++stats.lightsDrawn;
    if (asQuad || !IsLocal(light.type))
        ++stats.quads;
    else
    {
        ++stats.volumes;
        // Must match the mesh choice in DrawLightGeometry.
        if (light.type == kLightPoint && light.screenRects[0][3] > 0.25f)
            ++stats.spheres;
    }
    // The draw above samples this map, so it can go back to the pool only now.
    if (shadow.owned != nullptr)
        ReleaseTemporaryRenderTexture(GetTemporaryRenderTexturePool(), shadow.owned);
}

// Draws the whole list between the before and after lighting camera events. The early return comes
// before any device state is touched, so it has nothing to restore.
void DeferredRenderLoop::RenderLights(const DeferredLightDrawSetup& setup, DeferredLightList& list, RenderSurfaceBase* depthSurface)
{
    (void)depthSurface;
    ShaderPassContext* global = GetGlobalPassContextPtr();
    if (global == nullptr || setup.camera == nullptr || setup.material == nullptr)
        return;
    ShaderPassContext& passContext = *global;
    GfxDevice& device = GetGfxDevice();
    // Finds the three meshes up front, so the draws below normally need only the kept ids.
    for (int i = 0; i < 3; ++i)
        LightMesh(i);
    const bool wireframe = device.GetWireframe();
    // Wireframe would leave the light volumes unfilled. The previous setting is put back at the
    // end.
    device.SetWireframe(false);
    device.SetNegativeScaleBackface(false);
    const DeviceStencilState* stencilOff = DeferredRenderLoop::MakeDisabledStencilState(device);
    SaveDeviceMatrices saved(device);
    device.SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    ExecuteCameraEvent(*setup.camera, kCameraEventBeforeLighting, passContext, nullptr);
    // The main light is drawn last. BuildLightList keeps it out of the entries, so it is not drawn
    // twice.
    for (const DeferredLightEntry& entry : list.entries)
        RenderLight(setup, entry, passContext, stencilOff);
    if (list.hasMain)
        RenderLight(setup, list.main, passContext, stencilOff);
    // The context is the global one, so keywords left by the last light would otherwise reach
    // later passes.
    ClearShadowKeywords(passContext);
    passContext.keywords.Disable(kKeywordShadowsShadowmask);
    passContext.keywords.Disable(kKeywordLightmapShadowMixing);
    // The last light's stencil test is still set and would limit what afterLights and the camera
    // event draw.
    device.SetStencilState(stencilOff, 0);
    if (setup.afterLights != nullptr)
        setup.afterLights(setup.user);
    ExecuteCameraEvent(*setup.camera, kCameraEventAfterLighting, passContext, nullptr);
    device.SetWireframe(wireframe);
}
