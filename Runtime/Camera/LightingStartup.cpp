/*
 * Fills one shared table of shader property ids when the runtime starts, and serves nodes from two
 * block pools chosen by the requested size. Users reach the table by reference, so they see the
 * ids once the start-up function has run.
 */
#include "Runtime/Camera/LightingStartup.h"

#include "Runtime/Allocator/SharedNodePool.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Camera/ScreenSpaceShadows.h"

namespace
{
LightingPropertyIDs s_IDs;

// Constructing this static object hooks both functions into the runtime's list.
RegisterRuntimeInitializeAndCleanup s_LightingUnit(&InitializeLightingUnit, &CleanupLightingUnit);
}

VELMO_USES_SHARED_NODE_POOL(72)
VELMO_USES_SHARED_NODE_POOL(80)

const LightingPropertyIDs& GetLightingPropertyIDs()
{
    return s_IDs;
}

void InitializeLightingUnit(void*)
{
    LightingPropertyIDs& ids = s_IDs;
    ids.lightmapHDR.Init("velmo_Lightmap_HDR");
    ids.dynamicLightmapHDR.Init("velmo_DynamicLightmap_HDR");
    ids.lightTextureB0.Init("_LightTextureB0");
    ids.lightTexture0.Init("_LightTexture0");
    ids.shadowMapTexture.Init("_ShadowMapTexture");
    ids.haloFalloff.Init("_HaloFalloff");
    ids.lightPos.Init("_LightPos");
    ids.lightDir.Init("_LightDir");
    ids.lightColor.Init("_LightColor");
    ids.lightAsQuad.Init("_LightAsQuad");
    ids.lightmapHDR2.Init("velmo_Lightmap_HDR");
    ids.dynamicLightmapHDR2.Init("velmo_DynamicLightmap_HDR");
    ids.screenSpaceShadowMapTexture.Init("_ShadowMapTexture");
}

void CleanupLightingUnit(void*)
{
    ResetScreenSpaceShadowMaterial();
}

// Takes the smallest block that fits: 60 bytes come from the 72-byte pool, 76 from the 80-byte
// pool, and 81 answers null.
void* AllocateLightingNode(size_t size)
{
    if (size <= 72)
        return SharedNodePool<72>::Get() ? SharedNodePool<72>::Allocate(size) : nullptr;
    if (size <= 80)
        return SharedNodePool<80>::Get() ? SharedNodePool<80>::Allocate(size) : nullptr;
    return nullptr;
}

// The size alone selects the pool, so it must be the size the node was allocated with.
void FreeLightingNode(void* node, size_t size)
{
    if (size <= 72)
        SharedNodePool<72>::Deallocate(node);
    else if (size <= 80)
        SharedNodePool<80>::Deallocate(node);
}

bool LightingNodePoolsExist()
{
    return SharedNodePool<72>::Get() != nullptr && SharedNodePool<80>::Get() != nullptr;
}
