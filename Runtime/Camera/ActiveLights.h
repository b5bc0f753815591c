#pragma once
// The lights that can affect what one camera sees, one record per light for
// one culling: directional lights first (the main light in front), then the
// visible spot and point lights, then those whose volume lies just off the
// view. Per-object light lists, shadows and the render loops index lights by
// their position in this list.

#include <cstdint>

#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Plane.h"

struct ActiveLight
{
    // One reference held for the life of the list.
    const SharedLightData* lightData = nullptr;
    int32_t probeOcclusionLightIndex = -1;
    int32_t occlusionMaskChannel = -1;
    int32_t lightmapBakeType = kLightmapBakeRealtime;
    int32_t mixedLightingMode = 2;
    bool isBaked = false;
    int32_t shadowIndex = -1;
    bool castsShadows = false;
    bool inView = false;
    int32_t bakeState = 0;
    uint32_t cullingMask = 0;
    bool intersectsNear = false;
    bool intersectsFar = false;
    AABB bounds;
    float screenRects[2][4] = {};
    bool twoEyes = false;
    bool hasCookie = false;
    TextureBindingInfo cookieBinding;
    int32_t renderMode = 0;
    int32_t type = 0;
    Sphere boundingSphere;
    Vector3f position;
    float range = 0.0f;
    float luminance = 0.0f;
    bool offScreen = false;
    float fade = 1.0f;

    bool HasShadows() const { return lightData && lightData->HasShadows(); }
    bool IsShadowmaskMixed() const { return lightmapBakeType == kLightmapBakeMixed && mixedLightingMode == 2; }
};

class ActiveLights
{
public:
    explicit ActiveLights(MemLabelId label = kMemTempJobAlloc) : lights(label) {}
    ~ActiveLights() { Clear(); }
    ActiveLights(const ActiveLights&) = delete;
    ActiveLights& operator=(const ActiveLights&) = delete;

    // Releases every record's reference and resets counts and flags.
    void Clear();
    // Appends a copy that takes its own reference.
    void AppendCopy(const ActiveLight& light);
    int GetCount() const { return static_cast<int>(lights.size()); }
    int GetVisibleLocalCount() const { return numVisibleSpotLights + numVisiblePointLights; }
    int GetOffScreenCount() const { return numOffScreenSpotLights + numOffScreenPointLights; }
    const ActiveLight* GetMainLight() const { return hasMainLight && !lights.empty() ? &lights[0] : nullptr; }

    dynamic_array<ActiveLight> lights;
    bool hasMainLight = false;
    int numDirLights = 0;
    int numVisibleSpotLights = 0;
    int numVisiblePointLights = 0;
    int numOffScreenSpotLights = 0;
    int numOffScreenPointLights = 0;
    bool anyShadowedDirectional = false;
    bool dirShadowmask = false;
    bool visibleShadowmask = false;
};

struct ShadowCullData;
struct LightCullingJobData;
class Light;

// One directional record.
void FillDirectionalActiveLight(const SharedLightData& data, ActiveLight& out);
// Appends the directional candidates: the main light first, then the others
// in order.
void FillDirectionalActiveLights(const SharedLightData* const* candidates, int count, ActiveLights& out);
// One local (spot or point) record.
void FillLocalActiveLight(const ShadowCullData& cull, const Sphere& sphere, const float rects[2][4], bool twoEyes,
                          bool visible, float fade, const SharedLightData& data, ActiveLight& out);

// The normalized screen rectangle of a light volume under one eye's
// view-projection; false (and a zero rectangle) when nothing is on screen.
// nearPlane is the camera's near plane (forward, -offset) in world space;
// the volume is clipped a little in front of it.
bool ComputeLightScreenRect(const SharedLightData& data, const Matrix4x4f& worldToClip, const Plane& nearPlane,
                            float out[4]);
