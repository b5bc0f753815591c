#pragma once
// Finished shadow maps of one camera render, keyed by the light's owner, so
// that the loops drawn after the first one reuse a map instead of rendering
// it again. Emptied after every render of the camera.

#include <cstdint>
#include <map>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

class RenderTexture;

struct CachedShadowMap
{
    int32_t lightID = 0;
    RenderTexture* shadowMap = nullptr;
    Matrix4x4f worldToShadow[4];
    float splitDistances[5] = {0, 0, 0, 0, 0};
    Vector4f splitSpheres[4];
    int32_t cascadeCount = 0;
};

class CameraShadowMapCache
{
public:
    static CameraShadowMapCache* Create();
    // Frees the entries; maps still held are not released.
    static void Destroy(CameraShadowMapCache* cache);
    // Hands every entry's map back to the temporary render texture pool.
    static void Clear(CameraShadowMapCache& cache);
    static const CachedShadowMap* Find(const CameraShadowMapCache& cache, int32_t lightID);
    // False when the light already has an entry: the cache keeps that one
    // and the caller still owns the map it offered.
    static bool Store(CameraShadowMapCache& cache, const CachedShadowMap& data, int32_t lightID);

    size_t GetCount() const { return m_Entries.size(); }

private:
    std::map<int32_t, CachedShadowMap> m_Entries;
};

// Releases a map that the cache did not take to the temporary pool.
void StoreOrReleaseShadowMap(CameraShadowMapCache& cache, const CachedShadowMap& data, int32_t lightID);
