#pragma once
// How large a light's shadow map is, how a directional light's view is cut
// into cascades, the light-space matrices of spot and point lights and the
// constants receivers look cascaded maps up with.

#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

class SharedLightData;
struct ShadowCullData;
struct ShaderKeywordSet;
struct QualitySetting;

enum { kMaxShadowCascades = 4 };

// Level 0 (low) to 3 (very high): the light's own, or the quality level's.
int GetLightShadowResolution(const SharedLightData& light);
int GetMaxShadowMapSize(int lightType, int customResolution, int resolutionShift);
// extent: the light's width and height on screen as fractions of the view.
int CalculateShadowMapSize(const ShadowCullData& cull, int lightType, const float extent[2], int resolutionShift,
                           int customResolution);
// The smallest power of two at or above v (0 for 0).
uint32_t NextPowerOfTwo(uint32_t v);

struct ShadowSplits
{
    int cascadeCount = 1;
    // Near edge of cascade 0, then the far edge of each; slots above the
    // count keep rising by 1%.
    float distances[kMaxShadowCascades + 1];
    float fractions[kMaxShadowCascades + 1];
};

// The cascades of a light for a camera: one for other lights and for
// orthographic cameras, else the quality level's count when the tier has
// cascaded maps on.
void ComputeShadowSplits(int lightType, bool orthographic, float nearClip, float shadowDistance,
                         const QualitySetting& quality, bool tierCascades, ShadowSplits& out);

// All zero except m33 (and m23 under a reversed depth range): a lookup
// that never shadows.
Matrix4x4f NeverShadowedMatrix(bool reversedZ);
// Scale 0.5 and offset 0.5 on x, y and z.
Matrix4x4f ShadowTextureScaleBias();
// The projection as the device uses it (z negated under a reversed range).
Matrix4x4f DeviceShadowProjection(const Matrix4x4f& projection, bool reversedZ);

float ShadowNearPlane(const SharedLightData& light);
void CalculateSpotShadowMatrices(const SharedLightData& light, bool reversedZ, Matrix4x4f& view, Matrix4x4f& projection,
                                 Matrix4x4f& worldToShadow);
// Face 0 to 5 of a point light's cube: view and projection; direction is
// the face's axis.
void CalculatePointShadowFace(const SharedLightData& light, int face, Matrix4x4f& view, Matrix4x4f& projection,
                              Vector3f& direction);

void SetCascadedShadowConstants(const Matrix4x4f worldToShadow[kMaxShadowCascades], int cascadeCount,
                                const float splitDistances[kMaxShadowCascades + 1],
                                const Vector4f splitSpheres[kMaxShadowCascades], ShaderKeywordSet& keywords);

// Whether lightmapped renderers stay out of the light's casters.
bool ExcludesLightmappedShadowCasters(const SharedLightData& light, bool cameraFlag);
// Grows target (min xyz, max xyz) by count such boxes; null does nothing.
void MergeBoundsArray(const float* boxes, int count, float* target);
