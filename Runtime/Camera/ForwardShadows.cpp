/*
 * Gathers the shadow receivers of an opaque list per light, gets a shadow map for each light, and
 * sets the shadow constants and keywords of each draw. The calls follow a fixed order: Begin
 * decides whether to collect, AddObject widens receiver bounds, PrepareShadows finds a cached map
 * or starts a job, RenderShadowMaps draws, then SetupBaseShadows and SetupAddShadows serve the
 * draws until ReleaseShadowMaps. The state they share is one record per light: m_Main for the
 * first shadowed main light met, m_Others for the rest. A record's map belongs either to the
 * camera's cache or, when mapOwned is set, to the record.
 */
#include "Runtime/Camera/ForwardShadows.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/LightKeywords.h"
#include "Runtime/Camera/LightShaderSetup.h"
#include "Runtime/Camera/LightingBuiltins.h"
#include "Runtime/Camera/ObjectLightList.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/ScreenSpaceShadows.h"
#include "Runtime/Camera/ShadowMapCache.h"
#include "Runtime/Camera/ShadowMapJob.h"
#include "Runtime/Camera/ShadowMapRendering.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxPassMarkers.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TemporaryRenderTexturePool.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/MaterialTextures.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
namespace forward_shadows_local
{
// Tested against rendererFlags in IsReceiver; an object without this bit adds nothing to the
// bounds of a light.
const uint32_t kReceiveShadowsBit = 1u << 8;

// Null when there are no quality settings or no levels, so callers bring their own fallback:
// projection 0 in Begin, the passed distance in AddShadowReceiver.
const QualitySetting* CurrentQuality()
{
    QualitySettings* q = GetQualitySettingsPtr();
    return q != nullptr && q->GetLevelCount() > 0 ? &q->GetCurrent() : nullptr;
}
} // namespace forward_shadows_local

// The two opposite corners are enough, because both boxes are axis-aligned.
void Merge(MinMaxAABB& into, const AABB& bounds)
{
    into.Encapsulate(bounds.GetMin());
    into.Encapsulate(bounds.GetMax());
}

bool IsEmpty(const MinMaxAABB& b)
{
    // Written as a negated "is valid" test so that NaN bounds count as empty too. A flat box, with
    // min equal to max on an axis, is not empty.
    return !(b.m_Min.x <= b.m_Max.x && b.m_Min.y <= b.m_Max.y && b.m_Min.z <= b.m_Max.z);
}

// Resolved again by each start of the name table.
FastPropertyName s_ShadowMapTexture("_ShadowMapTexture");

const FastPropertyName& ShadowMapTextureName() { return s_ShadowMapTexture; }

// Looks each index up once and keeps it: -2 means not looked up yet, -1 means looked up and not
// found, so a missing name is not searched for again. i must be 0 to 3.
int ShadowOffsetsIndex(int i)
{
    static int s_Indices[4] = {-2, -2, -2, -2};
    if (s_Indices[i] == -2)
    {
        static const char* const kNames[4] = {"_ShadowOffsets0", "_ShadowOffsets1", "_ShadowOffsets2", "_ShadowOffsets3"};
        InitializeBuiltinParamNames();
        int index = -1;
        s_Indices[i] = FindBuiltinVectorParam(kNames[i], index) ? index : -1;
    }
    return s_Indices[i];
}

void ReleaseToPool(RenderTexture* texture)
{
    if (texture != nullptr)
        ReleaseTemporaryRenderTexture(GetTemporaryRenderTexturePool(), texture);
}

// Without tier settings the answer is no, and directional lights then use their shadow map
// directly.
bool ScreenSpaceShadowsAllowed()
{
    const TierGraphicsSettings* tier = GetActiveTierSettings();
    return tier != nullptr && tier->useCascadedShadowMaps;
}

// Copies by value, so the entry stays usable after the job is released. All four slots are copied
// whatever the cascade count; there are five distances because four cascades have five boundaries.
void CopyCascadeData(CachedShadowMap& out, const ShadowMapJobHeader& job)
{
    for (int i = 0; i < 4; ++i)
    {
        out.worldToShadow[i] = job.worldToShadow[i];
        out.splitSpheres[i] = job.splitSpheres[i];
    }
    for (int i = 0; i < 5; ++i)
        out.splitDistances[i] = job.splits.distances[i];
    out.cascadeCount = job.splits.cascadeCount;
}
}

ForwardShadows::ForwardShadows() : m_Others(kMemTempJobAlloc)
{
}

ForwardShadows::~ForwardShadows()
{
    // Gives back maps and jobs still held. A release made earlier does no harm, since it clears
    // the ownership flag and the job pointer.
    ReleaseShadowMaps();
}

void ForwardShadows::Begin(bool opaque, bool vertexLitPath, const CullingResults& results)
{
    // Transparent lists and the vertex-lit path collect nothing, so IsReceiver turns all their
    // objects away.
    m_Collect = opaque && !vertexLitPath && ShadowsAvailable(true);
    const BuildSettings* build = GetBuildSettingsPtr();
    m_AdditiveShadows = m_Collect && build != nullptr && build->hasLocalLightShadows;
    const QualitySetting* q = forward_shadows_local::CurrentQuality();
    m_ShadowProjection = q ? q->shadowProjection : 0;
    const CullingLightOutput* output = FindCullingLightOutput(results);
    if (output == nullptr || !output->hasShadowCullData)
    {
        m_Collect = m_AdditiveShadows = false;
        return;
    }
    // Points into the culling results, which therefore have to outlive the use of this object.
    m_Cull = &output->shadowCullData;
    m_ShadowDistance = m_Cull->shadowDistance;
}

bool ForwardShadows::IsReceiver(const RenderNode& node) const
{
    if (!m_Collect || m_Cull == nullptr || (node.rendererFlags & forward_shadows_local::kReceiveShadowsBit) == 0)
        return false;
    const Vector3f& dir = m_Cull->viewDir;
    const Vector3f c = node.worldBounds.GetCenter();
    const Vector3f e = node.worldBounds.GetExtent();
    // Distance of the box centre along the view direction, not the straight-line distance, so the
    // limit is a plane facing the camera.
    const float depth = Dot(c - m_Cull->position, dir);
    if (depth <= m_ShadowDistance)
        return true;
    // Half the size of the box as projected on the view direction. With a shadow distance of 50, a
    // centre at depth 54 and a reach of 5, the near side is at 49 and the object still receives;
    // at depth 56 it is at 51 and it does not.
    const float reach = e.x * std::fabs(dir.x) + e.y * std::fabs(dir.y) + e.z * std::fabs(dir.z);
    return depth - reach <= m_ShadowDistance;
}

void ForwardShadows::AddObject(const RenderNode& node, const ObjectLightList& lights, bool subShaderAddShadows,
                               const Matrix4x4f& worldToView)
{
    if (!IsReceiver(node) || lights.header == nullptr)
        return;
    const ActiveLight* main = lights.header->mainLight;
    if (main != nullptr && main->HasShadows())
    {
        // The first shadowed main light met takes the m_Main slot. Objects with another main light
        // put theirs in m_Others, so the order in which objects are added decides which light is
        // the main one.
        if (m_Main.light == nullptr)
            m_Main.light = main;
        if (m_Main.light == main)
            Merge(m_Main.receiverBounds, node.worldBounds);
        else
            AddShadowReceiver(node.worldBounds, *main, worldToView, m_Others, m_ShadowDistance);
    }
    // Additive lights need both local light shadows in the build and a sub-shader that asks for
    // them; otherwise only the main light of the object counts.
    if (!m_AdditiveShadows || !subShaderAddShadows)
        return;
    for (int i = 0; i < lights.header->pixelLightCount; ++i)
    {
        const ActiveLight* light = lights.GetPixelLight(i);
        // The light in m_Main is left out here, because its bounds grow from the objects that have
        // it as main light.
        if (light != nullptr && light->HasShadows() && light->castsShadows && light != m_Main.light)
            AddShadowReceiver(node.worldBounds, *light, worldToView, m_Others, m_ShadowDistance);
    }
}

// Keeps one record per light in the list: a known light only has its bounds widened, a new one is
// appended unless it lies wholly beyond the shadow distance.
void ForwardShadows::AddShadowReceiver(const AABB& bounds, const ActiveLight& light, const Matrix4x4f& worldToView,
                                       dynamic_array<ForwardShadowLight>& list, float shadowDistance)
{
    for (ForwardShadowLight& record : list)
    {
        if (record.light == &light)
        {
            Merge(record.receiverBounds, bounds);
            return;
        }
    }
    // A directional light has no position or range to cull by, so it always gets a record.
    if (light.type != kLightDirectional && light.lightData != nullptr)
    {
        const Vector3f p = light.lightData->GetPosition();
        const Vector4f row = worldToView.GetRow(2);
        // View space looks down negative z, so the sign is turned to make depth positive in front
        // of the camera.
        const float depth = -(row.x * p.x + row.y * p.y + row.z * p.z + row.w);
        const QualitySetting* q = forward_shadows_local::CurrentQuality();
        const float distance = q ? q->shadowDistance : shadowDistance;
        // Compares the nearest point the light reaches with the shadow distance. A light at depth
        // 80 with range 20 starts at 60 and is dropped for a distance of 50; with range 40 it
        // starts at 40 and is kept.
        if (distance < depth - light.lightData->GetEffectiveRange())
            return;
    }
    ForwardShadowLight& record = list.emplace_back();
    record = ForwardShadowLight();
    record.light = &light;
    Merge(record.receiverBounds, bounds);
}

// Fills the record from the camera's cache or starts a job for it; false means the light has
// neither. Receivers must all be collected by now, since the job is started with the bounds as
// they stand.
bool ForwardShadows::PrepareRecord(ForwardShadowLight& record, Camera& camera, CullingResults& results)
{
    if (record.light == nullptr || record.light->lightData == nullptr || IsEmpty(record.receiverBounds))
        return false;
    if (CameraShadowMapCache* cache = camera.GetShadowMapCache())
        record.cached = CameraShadowMapCache::Find(*cache, record.light->lightData->m_OwnerInstanceID);
    // A cached map spares the job, and the record only borrows it: mapOwned is not set here.
    if (record.cached != nullptr)
    {
        record.texture = record.cached->shadowMap;
        FillTextureBindingInfo(record.shadowMap, record.texture, false);
        record.worldToShadow = record.cached->worldToShadow[0];
        return true;
    }
    // Gives flat receivers some thickness: a ground plane at y = 0 becomes a box from -0.01 to
    // 0.01.
    const Vector3f grow(0.01f, 0.01f, 0.01f);
    record.receiverBounds = MinMaxAABB(record.receiverBounds.m_Min - grow, record.receiverBounds.m_Max + grow);
    record.job = StartShadowMapJob(results, *record.light, &record.receiverBounds);
    return record.job != nullptr;
}

const ActiveLight* ForwardShadows::PrepareShadows(Camera& camera, CullingResults& results)
{
    // Kept for the fade values that SetShadowReceiverConstants computes later, so the camera has
    // to stay alive until the last draw is set up.
    m_Camera = &camera;
    // A main light that can't be prepared is dropped altogether, and the caller gets null. Failed
    // records in m_Others stay in the list without job or cached map, and RenderShadowMaps passes
    // over them.
    if (m_Main.light != nullptr && !PrepareRecord(m_Main, camera, results))
        m_Main = ForwardShadowLight();
    for (ForwardShadowLight& record : m_Others)
        PrepareRecord(record, camera, results);
    return m_Main.light;
}

void ForwardShadows::RenderShadowMaps(Camera& camera, RenderLoopContext& context, ShaderPassContext& passContext)
{
    ClearShadowKeywords(passContext);
    // Read once per run, so that casters and receivers agree on the soft shadow keywords.
    m_SoftAllowed = SoftShadowsAllowed();
    m_AnyShadows = m_Main.light != nullptr;
    for (const ForwardShadowLight& record : m_Others)
        m_AnyShadows = m_AnyShadows || record.job != nullptr || record.cached != nullptr;
    if (m_Cull != nullptr)
    {
        Vector4f center;
        float distance = 0.0f, radius = 0.0f;
        GetShadowFadeCenterAndType(*m_Cull, center, distance, radius);
        SetBuiltinVector(GetLightingBuiltins().shadowFadeCenterAndType, center);
    }
    bool any = false;
    if (m_Main.light != nullptr && (m_Main.cached != nullptr || m_Main.job != nullptr))
    {
        RenderLightShadowMap(m_Main, camera, context, passContext);
        any = true;
    }
    for (ForwardShadowLight& record : m_Others)
    {
        if (record.cached == nullptr && record.job == nullptr)
            continue;
        RenderLightShadowMap(record, camera, context, passContext);
        any = true;
    }
    // Drawing the maps moved the device away from the camera's view and viewport, so both are set
    // up again. The keywords are cleared so that the draws start without shadows, matching a
    // keywordsSet of false.
    if (any)
    {
        camera.SetupRender(camera.GetRenderMatrices(), kCameraRenderSetupViewport);
        ClearShadowKeywords(passContext);
    }
}

void ForwardShadows::RenderLightShadowMap(ForwardShadowLight& record, Camera& camera, RenderLoopContext& context,
                                          ShaderPassContext& passContext)
{
    const ActiveLight& light = *record.light;
    const SharedLightData& data = *light.lightData;
    SetShadowKeywords(passContext, light.type, data.m_Shadows.m_Type, m_ShadowProjection, false, m_SoftAllowed);
    GfxDevice& device = GetGfxDevice();
    // Set again for each light, because the map drawn before may have left another view matrix.
    device.SetViewMatrix(context.viewMatrix);
    RenderTexture* map = nullptr;
    CachedShadowMap entry;
    if (record.cached != nullptr)
    {
        map = record.cached->shadowMap;
        entry = *record.cached;
        // A mono camera's cache keeps a directional light's collected
        // texture in place of its map.
        record.screenSpace = light.type == kLightDirectional && ScreenSpaceShadowsAllowed() && !camera.IsStereoEnabled();
    }
    else
    {
        CameraMatrixState saved;
        const bool stereo = camera.IsStereoEnabled();
        // In stereo the camera's matrices are saved around the map rendering and put back, since
        // the screen-space step below sets up its render from them.
        if (stereo)
            camera.SaveMatrices(saved);
        map = RenderShadowMap(*record.job, passContext, 0);
        if (stereo)
            camera.RestoreMatrices(saved);
        CopyCascadeData(entry, *record.job);
    }
    entry.lightID = data.m_OwnerInstanceID;
    entry.shadowMap = map;
    record.texture = map;
    FillTextureBindingInfo(record.shadowMap, map, false);
    record.worldToShadow = entry.worldToShadow[0];
    // A mono camera skips this for a cached light, whose entry already holds the collected
    // texture. A stereo camera collects every time, because its cache keeps the plain map.
    if (light.type == kLightDirectional && map != nullptr && ScreenSpaceShadowsAllowed() &&
        (camera.IsStereoEnabled() || record.cached == nullptr))
    {
        SetCascadedShadowConstants(entry.worldToShadow, entry.cascadeCount, entry.splitDistances, entry.splitSpheres,
                                   passContext.keywords);
        RenderTexture* screen = nullptr;
        {
            GfxPassMarker marker("Screen-space shadows");
            screen = MakeScreenSpaceShadowMap(record, map, camera, passContext);
        }
        if (camera.IsStereoEnabled())
        {
            // In stereo the entry keeps the plain map for the cache, so the collected texture has
            // no other holder and the record must release it. In mono it replaces the map in the
            // entry instead.
            record.screenSpaceMap = screen;
            record.mapOwned = screen != nullptr;
        }
        else
            entry.shadowMap = screen;
        record.texture = screen;
        record.screenSpace = screen != nullptr;
        FillTextureBindingInfo(record.shadowMap, screen, false);
    }
    else
        ClearShadowKeywords(passContext);
    if (record.cached == nullptr)
    {
        if (CameraShadowMapCache* cache = camera.GetShadowMapCache())
        {
            // Hands the entry's map over to the cache. The record then looks the light up again,
            // as the call may release the map rather than store it.
            StoreOrReleaseShadowMap(*cache, entry, entry.lightID);
            record.cached = CameraShadowMapCache::Find(*cache, entry.lightID);
        }
        else
            record.mapOwned = true;
        // The job's data now lives in the record and the cache.
        if (record.job != nullptr && record.cached != nullptr)
            record.texture = record.cached->shadowMap;
    }
}

RenderTexture* ForwardShadows::MakeScreenSpaceShadowMap(ForwardShadowLight& record, RenderTexture* map, Camera& camera,
                                                        ShaderPassContext& passContext)
{
    // Rendering the shadow map changed the device state, so the camera's matrices are set up again
    // before the collect reads them.
    camera.SetupRender(camera.GetRenderMatrices(), 0);
    GfxDevice& device = GetGfxDevice();
    const int stereoMode = device.GetSinglePassStereoMode();
    // Single-pass stereo is switched off, on the device and in the keywords, while the light
    // constants are set, and back on before the collect. Both blocks must map the mode to the same
    // keyword, or one would stay enabled or go missing.
    if (stereoMode != 0)
    {
        passContext.keywords.Disable(stereoMode == 1 ? kKeywordSinglePassStereo
                                                     : (stereoMode == 2 ? kKeywordStereoInstancingOn : kKeywordStereoMultiviewOn));
        device.SetSinglePassStereo(0);
    }
    const ActiveLight& light = *record.light;
    // A copy that points at the plain map, so that the texel offsets are derived from its size and
    // the caller's record stays untouched.
    ForwardShadowLight view = record;
    view.texture = map;
    SetShadowReceiverConstants(light, view, passContext);
    SetLightTextureAndColor(*light.lightData, passContext, light.cookieBinding, GetDefaultSpotCookieBinding(),
                            GetDefaultPointAttenuationBinding(), 1.0f);
    if (stereoMode != 0)
    {
        device.SetSinglePassStereo(stereoMode);
        passContext.keywords.Enable(stereoMode == 1 ? kKeywordSinglePassStereo
                                                    : (stereoMode == 2 ? kKeywordStereoInstancingOn : kKeywordStereoMultiviewOn));
    }
    const SharedLightData& data = *light.lightData;
    return CollectScreenSpaceShadows(camera, data, map, data.m_Shadows.m_Type, m_ShadowProjection, passContext, 0);
}

// Sets the texture, matrix, fade and filter offsets a shader needs to sample this record. False
// means nothing was set, and the shadow keywords must then be off.
bool ForwardShadows::SetShadowReceiverConstants(const ActiveLight& light, const ForwardShadowLight& record,
                                                ShaderPassContext& passContext) const
{
    if (record.texture == nullptr || light.lightData == nullptr)
        return false;
    const LightingBuiltinIndices& b = GetLightingBuiltins();
    const SharedLightData& data = *light.lightData;
    SetBuiltinMatrix(b.worldToShadow[0], record.worldToShadow);
    TextureSamplingInfo info;
    GetTextureSamplingInfo(*record.texture, info);
    passContext.properties.SetTexture(TexturePropertyName(ShadowMapTextureName().index), &info);
    if (light.type == kLightPoint)
    {
        const Vector3f p = data.GetPosition();
        // A range of zero or less becomes 1, which keeps the reciprocal below finite.
        const float range = data.GetEffectiveRange() > 0.0f ? data.GetEffectiveRange() : 1.0f;
        SetBuiltinVector(b.lightPositionRange, Vector4f(p.x, p.y, p.z, 1.0f / range));
        const float f = 1.01f * range;
        const float n = std::max(data.m_Shadows.m_NearPlane, std::min(0.01f * range, 0.1f));
        // Depth projection terms for the point light's cube faces. With range 10 and a near plane
        // of 0.05, f is 10.1 and n is max(0.05, 0.1) = 0.1, which gives -1.01 and -0.101.
        SetBuiltinVector(b.lightProjectionParams, Vector4f(f / (n - f), f * n / (n - f), data.m_Shadows.m_Bias, 0.97f));
    }
    // x is the light left inside full shadow: a strength of 0.8 leaves 0.2. This value stands as
    // it is when there is no culling data or camera to compute a distance fade from.
    Vector4f fade(1.0f - data.m_Shadows.m_Strength, 0, 0, 1);
    if (m_Cull != nullptr && m_Camera != nullptr)
    {
        Vector4f center;
        float distance = 0.0f, radius = 0.0f;
        GetShadowFadeCenterAndType(*m_Cull, center, distance, radius);
        ComputeShadowFadeValues(*m_Camera, fade, data.m_Shadows.m_Strength, distance, radius);
    }
    SetBuiltinVector(b.lightmapFade, fade);
    SetBuiltinVector(b.lightShadowData, fade);
    const float w = static_cast<float>(std::max(record.texture->GetWidth(), 1));
    const float h = static_cast<float>(std::max(record.texture->GetHeight(), 1));
    // Half a texel in texture coordinates, about 0.000488 for a width of 1024. The offsets below
    // place four samples diagonally around the lookup point; the size is held to at least 1 to
    // avoid a division by zero.
    const float hs = 0.5f / w, vs = 0.5f / h;
    const Vector4f offsets[4] = {Vector4f(-hs, -vs, 0, 0), Vector4f(hs, -vs, 0, 0), Vector4f(-hs, vs, 0, 0), Vector4f(hs, vs, 0, 0)};
    for (int i = 0; i < 4; ++i)
        SetBuiltinVector(ShadowOffsetsIndex(i), offsets[i]);
    return true;
}

// Keeps keywords and constants in step: the shadow variant is chosen only if its constants could
// be set. keywordsSet tells later calls whether there is anything to clear.
void ForwardShadows::SetupShadowReceiver(bool& keywordsSet, const ActiveLight& light, const ForwardShadowLight& record,
                                         bool screenSpace, ShaderPassContext& passContext) const
{
    if (SetShadowReceiverConstants(light, record, passContext))
    {
        SetShadowKeywords(passContext, light.type, light.lightData->m_Shadows.m_Type, m_ShadowProjection, screenSpace,
                          m_SoftAllowed);
        keywordsSet = true;
    }
    else
    {
        ClearShadowKeywords(passContext);
        keywordsSet = false;
    }
}

// Looks at m_Main first, then at the others. The pointer may go into m_Others, so it holds only
// until that list grows.
const ForwardShadowLight* ForwardShadows::FindRecord(const ActiveLight& light) const
{
    if (m_Main.light == &light)
        return &m_Main;
    for (const ForwardShadowLight& record : m_Others)
        if (record.light == &light)
            return &record;
    return nullptr;
}

// Prepares the base pass of one object. The caller carries keywordsSet from draw to draw, so
// keywords left by an earlier object are cleared when this one has no shadows, and nothing is
// touched when none were set.
bool ForwardShadows::SetupBaseShadows(bool& keywordsSet, const ObjectLightList& lights, bool receives,
                                      ShaderPassContext& passContext) const
{
    const ActiveLight* main = lights.header ? lights.header->mainLight : nullptr;
    if (receives && main != nullptr)
    {
        if (main == m_Main.light)
        {
            SetupShadowReceiver(keywordsSet, *main, m_Main, m_Main.screenSpace, passContext);
            return true;
        }
        if (main->HasShadows())
        {
            const ForwardShadowLight* record = FindRecord(*main);
            // A record whose preparation failed has no texture; the object is then drawn without
            // shadows.
            if (record != nullptr && record->texture != nullptr)
            {
                SetupShadowReceiver(keywordsSet, *main, *record, record->screenSpace, passContext);
                return true;
            }
        }
    }
    if (keywordsSet)
    {
        ClearShadowKeywords(passContext);
        keywordsSet = false;
    }
    return false;
}

bool ForwardShadows::SetupAddShadows(bool& keywordsSet, const ActiveLight& light, bool receives, ShaderPassContext& passContext) const
{
    if (receives && light.HasShadows())
    {
        // Also finds m_Main, since the main light of one object can be an additive light of
        // another.
        const ForwardShadowLight* record = FindRecord(light);
        if (record != nullptr && record->texture != nullptr)
        {
            SetupShadowReceiver(keywordsSet, light, *record, record->screenSpace, passContext);
            return true;
        }
    }
    if (keywordsSet)
    {
        ClearShadowKeywords(passContext);
        keywordsSet = false;
    }
    return false;
}

void ForwardShadows::ReleaseShadowMaps()
{
    auto release = [](ForwardShadowLight& record) {
        // Only maps the record owns go back to the pool; a map borrowed from the cache is left to
        // the cache. The texture pointer is not cleared, so no draw may be set up from these
        // records afterwards.
        if (record.mapOwned)
        {
            ReleaseToPool(record.screenSpaceMap != nullptr ? record.screenSpaceMap : record.texture);
            record.screenSpaceMap = nullptr;
            record.mapOwned = false;
        }
        // Jobs are released whether or not the map was owned, including those that were started
        // but never rendered.
        if (record.job != nullptr)
        {
            record.job->Release();
            record.job = nullptr;
        }
    };
    release(m_Main);
    for (ForwardShadowLight& record : m_Others)
        release(record);
}
