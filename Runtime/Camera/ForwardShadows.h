#pragma once
// The forward loop's shadows: while passes are chosen, the receivers of
// each shadowed light are gathered into one record per light; before the
// draws the lights' maps are taken from the camera's cache or rendered
// (a directional light's collected into screen space when its tier allows);
// while drawing, a receiver's pass is given its light's map, matrix and
// keywords; at the end the jobs are dropped and owned textures released.

#include <cstdint>

#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"

class Camera;
class RenderTexture;
class ShadowMapJobHeader;
struct ActiveLight;
struct CachedShadowMap;
struct CullingResults;
struct ObjectLightList;
struct RenderLoopContext;
struct RenderNode;
struct ShaderPassContext;
struct ShadowCullData;

struct ForwardShadowLight
{
    const ActiveLight* light = nullptr;
    // The texture receivers sample (the map, or its screen-space form).
    TextureBindingInfo shadowMap;
    RenderTexture* texture = nullptr;
    // A screen-space texture made this draw for a stereo camera.
    RenderTexture* screenSpaceMap = nullptr;
    Matrix4x4f worldToShadow = Matrix4x4f(Matrix4x4f::kIdentity);
    MinMaxAABB receiverBounds;
    const CachedShadowMap* cached = nullptr;
    ShadowMapJobHeader* job = nullptr;
    bool mapOwned = false;
    // Receivers sample the collected screen-space texture.
    bool screenSpace = false;
};

class ForwardShadows
{
public:
    ForwardShadows();
    ~ForwardShadows();
    ForwardShadows(const ForwardShadows&) = delete;
    ForwardShadows& operator=(const ForwardShadows&) = delete;

    // Receivers are collected for an opaque list when shadows are
    // available and the path is not vertex lit.
    void Begin(bool opaque, bool vertexLitPath, const CullingResults& results);
    bool CollectsReceivers() const { return m_Collect; }
    // Whether a node is a receiver: it receives shadows and reaches within
    // the shadow distance.
    bool IsReceiver(const RenderNode& node) const;
    // The per-object receiver step, after the object's light list is built.
    void AddObject(const RenderNode& node, const ObjectLightList& lights, bool subShaderAddShadows, const Matrix4x4f& worldToView);

    // Merges a receiver's bounds into the light's record, making one when
    // needed (a local light wholly beyond the shadow distance gets none).
    static void AddShadowReceiver(const AABB& bounds, const ActiveLight& light, const Matrix4x4f& worldToView,
                                  dynamic_array<ForwardShadowLight>& list, float shadowDistance);
    // Cached maps or started jobs; answers the main light, or null.
    const ActiveLight* PrepareShadows(Camera& camera, CullingResults& results);
    void RenderShadowMaps(Camera& camera, RenderLoopContext& context, ShaderPassContext& passContext);
    bool SetShadowReceiverConstants(const ActiveLight& light, const ForwardShadowLight& record, ShaderPassContext& passContext) const;
    // keywordsSet: the slice's note of whether shadow keywords are on.
    void SetupShadowReceiver(bool& keywordsSet, const ActiveLight& light, const ForwardShadowLight& record, bool screenSpace,
                             ShaderPassContext& passContext) const;
    void ReleaseShadowMaps();

    // Shadow set-up of a base pass; false when the object gets none.
    bool SetupBaseShadows(bool& keywordsSet, const ObjectLightList& lights, bool receives, ShaderPassContext& passContext) const;
    // Shadow set-up of an additive light.
    bool SetupAddShadows(bool& keywordsSet, const ActiveLight& light, bool receives, ShaderPassContext& passContext) const;

    const ActiveLight* GetMainLight() const { return m_Main.light; }
    const ForwardShadowLight& GetMainRecord() const { return m_Main; }
    const dynamic_array<ForwardShadowLight>& GetOtherRecords() const { return m_Others; }
    bool AnyShadows() const { return m_AnyShadows; }

private:
    void RenderLightShadowMap(ForwardShadowLight& record, Camera& camera, RenderLoopContext& context,
                              ShaderPassContext& passContext);
    RenderTexture* MakeScreenSpaceShadowMap(ForwardShadowLight& record, RenderTexture* map, Camera& camera,
                                            ShaderPassContext& passContext);
    bool PrepareRecord(ForwardShadowLight& record, Camera& camera, CullingResults& results);
    const ForwardShadowLight* FindRecord(const ActiveLight& light) const;

    ForwardShadowLight m_Main;
    dynamic_array<ForwardShadowLight> m_Others;
    const ShadowCullData* m_Cull = nullptr;
    const Camera* m_Camera = nullptr;
    int32_t m_ShadowProjection = 0;
    float m_ShadowDistance = 0.0f;
    bool m_Collect = false;
    bool m_AdditiveShadows = false;
    bool m_AnyShadows = false;
    bool m_SoftAllowed = false;
};
