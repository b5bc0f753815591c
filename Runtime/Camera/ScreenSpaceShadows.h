#pragma once
// A directional light's cascaded shadow collected into a screen-sized
// texture: one quad drawn with the screen-space shadow shader rebuilds each
// pixel's world position from the camera depth texture and a ray to the far
// plane, picks the cascade and writes the shadow attenuation. Receivers then
// sample that texture under SHADOWS_SCREEN.

#include <cstdint>

#include "Runtime/Math/Vector3.h"

class Camera;
class Material;
class RenderTexture;
class SharedLightData;
struct ShaderPassContext;

// The "Screenspace ShadowMap" texture, or null. A mono camera's shadow map
// goes back to the pool here. Leaves the receivers' shadow keywords set.
RenderTexture* CollectScreenSpaceShadows(Camera& camera, const SharedLightData& light, RenderTexture* shadowMap,
                                         int lightShadowType, int shadowProjection, ShaderPassContext& passState,
                                         uint32_t renderTargetFlags);

// The material of the graphics settings' screen-space shadow shader, made
// on first use (null when the setting is off or its shader has no pass).
Material* GetScreenSpaceShadowMaterial();
// The start-up unit's cleanup.
void ResetScreenSpaceShadowMaterial();

// The subshader the collection draws with: 0 is the default, hard
// shadows with rays from the vertices.
int ChooseScreenSpaceShadowSubShader(bool softAllowed, bool inverseProjection, int (*findTag)(const char* value, void* user),
                                     void* user);
// Camera-space rays to the far-plane corners (bottom-left, bottom-right,
// top-right, top-left) of a mono camera at far distance F.
void ComputeFarPlaneRays(const Camera& camera, Vector3f rays[4]);
