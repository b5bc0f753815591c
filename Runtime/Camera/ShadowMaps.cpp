/*
 * Turns light, camera and quality settings into the numbers that shadow rendering needs. Automatic
 * sizes start from screen coverage and end between a small minimum and a limit drawn from the
 * graphics caps. Spot and point matrices come from the light record's transform and derived
 * fields, so the record has to be up to date before they are built. ComputeShadowSplits fills the
 * five-entry distance array that SetCascadedShadowConstants uploads whole. No state is kept here;
 * the upload writes shared shader builtins and a keyword.
 */
#include "Runtime/Camera/ShadowMaps.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LightingBuiltins.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/ShadowCulling.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderKeywords.h"

// Copies the highest set bit of v - 1 into all lower bits, then adds one. For 5, 4 is 100b and
// becomes 111b, giving 8; the decrement is what keeps 8 at 8. Above 2^31 the sum wraps to 0.
uint32_t NextPowerOfTwo(uint32_t v)
{
    if (v == 0)
        return 0;
    --v;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1;
}

// -1 on the light defers to the current quality level, or to 1 when there are no levels. The clamp
// covers both sources: a stored 7 gives 3 and -2 gives 0.
int GetLightShadowResolution(const SharedLightData& light)
{
    int level = light.m_Shadows.m_Resolution;
    if (level == -1)
    {
        QualitySettings* q = GetQualitySettingsPtr();
        level = q != nullptr && q->GetLevelCount() > 0 ? q->GetCurrent().shadowResolution : 1;
    }
    return std::clamp(level, 0, 3);
}

int GetMaxShadowMapSize(int lightType, int customResolution, int resolutionShift)
{
    const GraphicsCaps& caps = *GetGraphicsCaps();
    int limit = 8192;
    if (lightType == kLightSpot || lightType == kLightDirectional)
        limit = std::min(caps.maxRenderTextureSize, 8192);
    else if (lightType == kLightPoint)
        limit = std::min(caps.maxCubemapSize, 8192);
    // A custom resolution is bound by the device limit alone; the video memory table below applies
    // to automatic sizes.
    if (customResolution > 0)
        return limit;
    const bool large = caps.videoMemoryMB >= 480.0f;
    int table;
    switch (lightType)
    {
    case kLightDirectional: table = resolutionShift == 0 ? (large ? 4096 : 2048) : (large ? 2048 : 1024); break;
    case kLightSpot: table = large ? 2048 : 1024; break;
    case kLightPoint: table = large ? 1024 : 512; break;
    default: return limit;
    }
    return std::min(table, limit);
}

int CalculateShadowMapSize(const ShadowCullData& cull, int lightType, const float extent[2], int resolutionShift,
                           int customResolution)
{
    if (lightType != kLightDirectional && lightType != kLightSpot && lightType != kLightPoint)
        return 128;
    const int limit = GetMaxShadowMapSize(lightType, customResolution, resolutionShift);
    int size;
    // Custom sizes ignore both screen coverage and resolutionShift: 1000 becomes 1024 at any
    // shift.
    if (customResolution > 0)
        // Clamped before rounding up, so that a huge value cannot overflow.
        size = static_cast<int>(NextPowerOfTwo(static_cast<uint32_t>(std::min(customResolution, limit))));
    else
    {
        const float W = cull.pixelWidth, H = cull.pixelHeight;
        uint32_t s;
        // A 1920x1080 view gives 1920 * 3.8 = 7296, rounded up to 8192. At shift 1 that halves to
        // 4096, and the limit then allows at most 2048.
        if (lightType == kLightDirectional)
            s = NextPowerOfTwo(static_cast<uint32_t>(static_cast<float>(static_cast<int>(std::max(W, H))) * 3.8f));
        else if (lightType == kLightSpot)
            s = NextPowerOfTwo(static_cast<uint32_t>(2.0f * std::max(extent[0] * W, extent[1] * H)));
        else
            s = NextPowerOfTwo(static_cast<uint32_t>(std::max(extent[0] * W, extent[1] * H)));
        size = static_cast<int>(s >> resolutionShift);
    }
    const int minimum = lightType == kLightDirectional ? 32 : 16;
    // The minimum is tested first, so it also lifts a size that coverage or the shift brought down
    // to 0.
    return size < minimum ? minimum : std::min(size, limit);
}

void ComputeShadowSplits(int lightType, bool orthographic, float nearClip, float shadowDistance,
                         const QualitySetting& quality, bool tierCascades, ShadowSplits& out)
{
    int count = 1;
    // Any cascade setting other than 2 or 4 falls back to a single cascade.
    if (lightType == kLightDirectional && !orthographic && tierCascades)
        count = quality.shadowCascades == 2 || quality.shadowCascades == 4 ? quality.shadowCascades : 1;
    out.cascadeCount = count;
    out.distances[0] = nearClip;
    out.fractions[0] = 0.0f;
    out.distances[count] = shadowDistance;
    out.fractions[count] = 1.0f;
    if (count == 4)
    {
        out.fractions[1] = quality.shadowCascade4Split.x;
        out.fractions[2] = quality.shadowCascade4Split.y;
        out.fractions[3] = quality.shadowCascade4Split.z;
    }
    else if (count == 2)
        out.fractions[1] = quality.shadowCascade2Split;
    // Fractions are measured from the near plane, not from the camera: near 1, distance 101 and
    // fraction 0.25 put the edge at 26.
    for (int k = 1; k < count; ++k)
        out.distances[k] = nearClip + (shadowDistance - nearClip) * out.fractions[k];
    // The upload reads every slot whatever the count, so the spare ones are filled too. With one
    // cascade ending at 100 they hold 101, 102.01 and about 103.03.
    for (int k = count + 1; k <= kMaxShadowCascades; ++k)
    {
        out.distances[k] = out.distances[k - 1] * 1.01f;
        out.fractions[k] = out.fractions[k - 1] * 1.01f;
    }
}

Matrix4x4f NeverShadowedMatrix(bool reversedZ)
{
    Matrix4x4f m;
    m.SetZero();
    m.Get(3, 3) = 1.0f;
    if (reversedZ)
        m.Get(2, 3) = 1.0f;
    return m;
}

// Maps clip coordinates from -1..1 to texture coordinates 0..1. The offset sits in the last column
// and so is multiplied by w, which lets the matrix apply before the perspective divide.
Matrix4x4f ShadowTextureScaleBias()
{
    Matrix4x4f b;
    b.SetIdentity();
    for (int i = 0; i < 3; ++i)
    {
        b.Get(i, i) = 0.5f;
        b.Get(i, 3) = 0.5f;
    }
    return b;
}

Matrix4x4f DeviceShadowProjection(const Matrix4x4f& projection, bool reversedZ)
{
    Matrix4x4f p = projection;
    if (reversedZ)
        for (int c = 0; c < 4; ++c)
            p.Get(2, c) = -p.Get(2, c);
    return p;
}

// The light's own near plane counts unless it is below 1% of the range, itself capped at 0.1.
// Range 5 with a setting of 0.01 gives 0.05.
float ShadowNearPlane(const SharedLightData& light)
{
    return std::max(light.m_Shadows.m_NearPlane, std::min(0.01f * light.GetEffectiveRange(), 0.1f));
}

void CalculateSpotShadowMatrices(const SharedLightData& light, bool reversedZ, Matrix4x4f& view, Matrix4x4f& projection,
                                 Matrix4x4f& worldToShadow)
{
    // The light looks along its +z axis while the projection expects views along -z, hence the
    // flip after the world-to-light transform.
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1, 1, -1));
    view = flip * light.m_WorldToLight;
    projection.SetPerspectiveCotan(light.m_SpotCotangent, ShadowNearPlane(light), light.GetEffectiveRange());
    // Applied right to left: view, projection, device depth direction, then bias. The depth
    // negation has to precede the bias, so that -1 ends at 1 instead of 0.
    worldToShadow = ShadowTextureScaleBias() * DeviceShadowProjection(projection, reversedZ) * view;
}

// Faces follow the world axes: the light's position is used but not its rotation. The third row of
// each basis is the backward axis, so its negation is the direction; face 0 has (-1, 0, 0) there
// and looks along +x. The far plane lies 1% beyond the range.
void CalculatePointShadowFace(const SharedLightData& light, int face, Matrix4x4f& view, Matrix4x4f& projection,
                              Vector3f& direction)
{
    static const float kRows[6][3][3] = {
        {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},  {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},   {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}};
    face = std::clamp(face, 0, 5);
    Matrix4x4f basis;
    basis.SetIdentity();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            basis.Get(r, c) = kRows[face][r][c];
    Matrix4x4f move;
    move.SetTranslate(-light.GetPosition());
    view = basis * move;
    direction = Vector3f(-kRows[face][2][0], -kRows[face][2][1], -kRows[face][2][2]);
    projection.SetPerspective(90.0f, 1.0f, ShadowNearPlane(light), 1.01f * light.GetEffectiveRange());
}

// All four matrices and spheres and all five distances are read whatever cascadeCount says, so
// callers must fill the unused entries. Matrix 0 is used for the scales but is not uploaded here.
void SetCascadedShadowConstants(const Matrix4x4f worldToShadow[kMaxShadowCascades], int cascadeCount,
                                const float splitDistances[kMaxShadowCascades + 1],
                                const Vector4f splitSpheres[kMaxShadowCascades], ShaderKeywordSet& keywords)
{
    const LightingBuiltinIndices& b = GetLightingBuiltins();
    for (int i = 1; i < 4; ++i)
        SetBuiltinMatrix(b.worldToShadow[i], worldToShadow[i]);
    SetBuiltinVector(b.lightSplitsNear, Vector4f(splitDistances[0], splitDistances[1], splitDistances[2], splitDistances[3]));
    SetBuiltinVector(b.lightSplitsFar, Vector4f(splitDistances[1], splitDistances[2], splitDistances[3], splitDistances[4]));
    for (int i = 0; i < 4; ++i)
        SetBuiltinVector(b.shadowSplitSpheres[i], splitSpheres[i]);
    SetBuiltinVector(b.shadowSplitSqRadii,
                     Vector4f(splitSpheres[0].w, splitSpheres[1].w, splitSpheres[2].w, splitSpheres[3].w));
    float lengths[4];
    for (int i = 0; i < 4; ++i)
    {
        const Vector4f c = worldToShadow[i].GetColumn(0);
        // The column length tells how much shadow space one world unit along x covers. Lengths of
        // 0.1 and 0.05 give cascade 1 a scale of about 2. The small addend keeps the division
        // finite for an all-zero column, as in NeverShadowedMatrix.
        lengths[i] = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z) + 1e-6f;
    }
    SetBuiltinVector(b.shadowCascadeScales,
                     Vector4f(1.0f, lengths[0] / lengths[1], lengths[0] / lengths[2], lengths[0] / lengths[3]));
    if (cascadeCount < 2)
        keywords.Enable(kKeywordShadowsSingleCascade);
    else
        keywords.Disable(kKeywordShadowsSingleCascade);
}

bool ExcludesLightmappedShadowCasters(const SharedLightData& light, bool cameraFlag)
{
    return (cameraFlag && light.m_BakingOutput.occlusionMaskChannel != -1) || GetLightBakeState(light) != 0;
}

// Target is grown, never reset, so it must hold a valid starting box. Boxes are packed six floats
// apart, and a count of 0 leaves target unchanged.
void MergeBoundsArray(const float* boxes, int count, float* target)
{
    if (target == nullptr)
        return;
    for (int i = 0; i < count; ++i)
    {
        const float* b = boxes + 6 * i;
        for (int k = 0; k < 3; ++k)
        {
            target[k] = std::min(target[k], b[k]);
            target[k + 3] = std::max(target[k + 3], b[k + 3]);
        }
    }
}
