#pragma once
// What the lighting unit sets up once per run: the ids of the shader
// properties the lighting code writes, the cleanup that drops the
// screen-space shadow material, and the two node pools of the rendering
// units' lists and maps.

#include <cstddef>

#include "Runtime/Shaders/FastPropertyName.h"

struct LightingPropertyIDs
{
    FastPropertyName lightmapHDR, dynamicLightmapHDR;
    FastPropertyName lightTextureB0, lightTexture0, shadowMapTexture, haloFalloff;
    FastPropertyName lightPos, lightDir, lightColor, lightAsQuad;
    // The same names again for the users that keep their own ids.
    FastPropertyName lightmapHDR2, dynamicLightmapHDR2, screenSpaceShadowMapTexture;
};

// -1 ids until the lighting unit's start-up ran.
const LightingPropertyIDs& GetLightingPropertyIDs();
// The start-up and cleanup of the lighting unit (registered with the
// runtime's initialise/cleanup list; callable directly by tests).
void InitializeLightingUnit(void* = nullptr);
void CleanupLightingUnit(void* = nullptr);

// The shared "mempoolalloc" node pools with 72- and 80-byte blocks (32 KiB bubbles,
// 16-byte alignment, PoolAlloc label), usable from any thread. Null outside
// the runtime's lifetime. Blocks larger than the pool's come from nowhere:
// Allocate answers null for them.
void* AllocateLightingNode(size_t size);
void FreeLightingNode(void* node, size_t size);
bool LightingNodePoolsExist();
