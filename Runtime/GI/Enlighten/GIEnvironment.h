#pragma once
// The sky the real-time GI kit lights the scene with: six square faces of
// linear colour (+X, -X, +Y, -Y, +Z, -Z), four floats a texel, made from the
// scene's ambient settings.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"

// False with a null buffer, and when a skybox ambient cannot be captured (no
// device frame or no render texture). A skybox ambient is drawn into the six
// faces; without a skybox material, and for flat ambient, the faces take the
// sky colour, and a three-colour ambient its equator, sky and ground.
bool RenderGIEnvironment(int32_t resolution, float* buffer);
float GIGammaToLinear(float x);

class Light;
class SharedLightData;
// A light's two baking values: the effective bake type (2 for area lights;
// the baking output's type when baked; else 4, real-time) and the mixed
// lighting mode.
void GetLightBakingValues(const SharedLightData& light, int32_t& bakeType, int32_t& mixedMode);
// Appends the lights that take part in real-time GI (scene lights, enabled
// on active objects, with intensity, not baked); the count appended.
int GatherRealtimeGILights(dynamic_array<Light*>& lights);
float GILinearToGamma(float x);
