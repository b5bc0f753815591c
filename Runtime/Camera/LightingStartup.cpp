#include "Runtime/Camera/LightingStartup.h"

#include <mutex>

#include "Runtime/Allocator/FixedBlockPool.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Camera/ScreenSpaceShadows.h"

namespace
{
LightingPropertyIDs s_IDs;

struct NodePool
{
    FixedBlockPool* pool = nullptr;
    std::mutex lock;
};
NodePool s_Pools[2];
const uint32_t kBlockSizes[2] = {72, 80};
const uint32_t kBubbleSize = 32768;

void CreateNodePool(void* user)
{
    const int which = static_cast<int>(reinterpret_cast<intptr_t>(user));
    NodePool& p = s_Pools[which];
    std::lock_guard<std::mutex> guard(p.lock);
    if (p.pool != nullptr)
        return;
    p.pool = VELMO_NEW(FixedBlockPool, kMemPoolAlloc, kMemPoolAlloc, true, "mempoolalloc", kBlockSizes[which], kBubbleSize, 16);
    RegisterFixedBlockPool(p.pool);
}

void DestroyNodePool(void* user)
{
    const int which = static_cast<int>(reinterpret_cast<intptr_t>(user));
    NodePool& p = s_Pools[which];
    std::lock_guard<std::mutex> guard(p.lock);
    FixedBlockPool* pool = p.pool;
    p.pool = nullptr;
    if (pool != nullptr)
        VELMO_DELETE(pool, kMemPoolAlloc);
}

RegisterRuntimeInitializeAndCleanup s_LightingUnit(&InitializeLightingUnit, &CleanupLightingUnit);
RegisterRuntimeInitializeAndCleanup s_Pool72(&CreateNodePool, &DestroyNodePool, 1, reinterpret_cast<void*>(0));
RegisterRuntimeInitializeAndCleanup s_Pool80(&CreateNodePool, &DestroyNodePool, 1, reinterpret_cast<void*>(1));

int PoolFor(size_t size)
{
    return size <= kBlockSizes[0] ? 0 : (size <= kBlockSizes[1] ? 1 : -1);
}
}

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

void* AllocateLightingNode(size_t size)
{
    const int which = PoolFor(size);
    if (which < 0)
        return nullptr;
    NodePool& p = s_Pools[which];
    std::lock_guard<std::mutex> guard(p.lock);
    return p.pool != nullptr ? p.pool->Allocate(static_cast<uint32_t>(size)) : nullptr;
}

void FreeLightingNode(void* node, size_t size)
{
    const int which = PoolFor(size);
    if (which < 0 || node == nullptr)
        return;
    NodePool& p = s_Pools[which];
    std::lock_guard<std::mutex> guard(p.lock);
    if (p.pool != nullptr)
        p.pool->Deallocate(node);
}

bool LightingNodePoolsExist()
{
    return s_Pools[0].pool != nullptr && s_Pools[1].pool != nullptr;
}
