/*
 * Keeps one shadow map per light id in a map and gives the textures back to the temporary pool,
 * either when the cache is cleared or when an offered map is turned down.
 */
#include "Runtime/Camera/ShadowMapCache.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/TemporaryRenderTexturePool.h"

CameraShadowMapCache* CameraShadowMapCache::Create()
{
    return VELMO_NEW(CameraShadowMapCache, kMemShadow);
}

void CameraShadowMapCache::Destroy(CameraShadowMapCache* cache)
{
    VELMO_DELETE(cache, kMemShadow);
}

void CameraShadowMapCache::Clear(CameraShadowMapCache& cache)
{
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    // Maps go back before the entries are erased, because the entries hold the pointers. Without a
    // pool the entries are just dropped.
    for (auto& entry : cache.m_Entries)
        if (entry.second.shadowMap != nullptr && pool != nullptr)
            ReleaseTemporaryRenderTexture(pool, entry.second.shadowMap);
    cache.m_Entries.clear();
}

const CachedShadowMap* CameraShadowMapCache::Find(const CameraShadowMapCache& cache, int32_t lightID)
{
    auto it = cache.m_Entries.find(lightID);
    return it != cache.m_Entries.end() ? &it->second : nullptr;
}

bool CameraShadowMapCache::Store(CameraShadowMapCache& cache, const CachedShadowMap& data, int32_t lightID)
{
    // The stored id comes from the key, whatever the caller left in data.
    CachedShadowMap copy = data;
    copy.lightID = lightID;
    return cache.m_Entries.emplace(lightID, copy).second;
}

// After this call the caller must not use its map unless the cache took it, since a second map for
// the same light goes straight back to the pool.
void StoreOrReleaseShadowMap(CameraShadowMapCache& cache, const CachedShadowMap& data, int32_t lightID)
{
    if (!CameraShadowMapCache::Store(cache, data, lightID) && data.shadowMap != nullptr)
        if (TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool())
            ReleaseTemporaryRenderTexture(pool, data.shadowMap);
}
