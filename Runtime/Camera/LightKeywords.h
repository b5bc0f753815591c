#pragma once
// Keywords, textures and values a draw needs for its lightmaps, its light's
// shadow mask and its light's shadows; the shadow fade values; the quality
// level's pass requirement and the choice of a replacement subshader.

#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

struct ShaderPassContext;
class SharedLightData;
struct LightmapData;
struct LightmapBakeMode;
struct ShadowCullData;
class Camera;
class Shader;
class Material;

// The bake type and mixed lighting mode a light renders with.
LightmapBakeMode GetLightmapBakeMode(const SharedLightData& light);
bool IsShadowMaskLight(const SharedLightData& light);

void SetupLightmapState(const LightmapData& data, uint16_t staticIndex, uint16_t realtimeIndex, ShaderPassContext& state);
void SetLightmapDecodeValues(const Vector4f& staticDecode, const Vector4f& realtimeDecode, ShaderPassContext& state);
void SetupLightShadowMaskState(bool mixing, const SharedLightData& light, const LightmapData& data, uint16_t staticIndex,
                               uint16_t realtimeIndex, ShaderPassContext& state);
void SetShadowKeywords(ShaderPassContext& state, int lightType, int shadowType, int shadowProjection, bool screenSpace,
                       bool softAllowed);
// Turns off every shadow keyword.
void ClearShadowKeywords(ShaderPassContext& state);

bool SoftShadowsAllowed();
bool ShadowsAvailable(bool requireDistance);

void GetShadowFadeCenterAndType(const ShadowCullData& data, Vector4f& out, float& distance, float& fadeRadius);
void ComputeShadowFadeValues(const Camera& camera, Vector4f& out, float strength, float distance, float fadeRadius);
// The same with the camera's far plane given.
Vector4f ComputeShadowFadeValues(float farPlane, float strength, float distance, float fadeRadius);

void SetDeviceWorldMatrixAndType(const Matrix4x4f& matrix, int transformType);

bool GetSoftVegetation();
bool PassAllowedByQuality(int passIndex, Material& material);

struct ReplacementShader
{
    Shader* shader = nullptr;
    int32_t tag = 0;
};

// Sorted by tag id.
typedef std::vector<std::pair<int32_t, int32_t> > MaterialTagList;

// The replacement subshader an object draws with, or -1 when it is not
// drawn by the replacement.
int SelectReplacementSubshader(const Shader& objectShader, const ReplacementShader& replacement,
                               const MaterialTagList* materialTags);
