#pragma once
// The process-wide pool of short-lived render textures (depth textures,
// intermediate targets, blit temporaries). A texture given back stays free
// for reuse by a later request with a matching description and is destroyed
// once it has gone unused for more than the collection's maximum age.

#include <cstdint>
#include <list>
#include <map>

#include "Runtime/Allocator/SharedNodePool.h"
#include "Runtime/Graphics/RenderTexture.h"

// Request flags of GetTemporaryRenderTexture.
enum
{
    kTempRTCube = 0x1,
    kTempRTCreateLazily = 0x2,
    kTempRTRandomWrite = 0x10,
    kTempRTArray = 0x20,
    kTempRTDynamicallyScalable = 0x40
};
// Descriptor flag: the texture's surfaces are made when first used.
constexpr uint32_t kRTCreateLazily = 0x20;
// Descriptor flags that must be equal for a free texture to be reused.
constexpr uint32_t kTempRTMatchedFlags = 0x554;
// Age after which the player loop destroys a free texture.
constexpr int kTempRTMaximumAge = 15;

class TemporaryRenderTexturePool
{
public:
    TemporaryRenderTexturePool();
    ~TemporaryRenderTexturePool();
    TemporaryRenderTexturePool(const TemporaryRenderTexturePool&) = delete;
    TemporaryRenderTexturePool& operator=(const TemporaryRenderTexturePool&) = delete;

    // A free texture of a matching description, else a new one; null for an
    // invalid request (no log: callers report their own failure).
    RenderTexture* Acquire(const RenderTextureDesc& desc);
    // Null is ignored; a texture that was not handed out logs an error.
    void Release(RenderTexture* texture);
    // Advances the frame counter and destroys free textures older than
    // maximumAge frames.
    void GarbageCollect(int maximumAge);
    // Destroys free textures older than maximumAge frames of the current
    // counter (0: every free texture not released in the current frame).
    void DestroyUnused(int maximumAge);
    // Destroys every texture, handed out or free.
    void Cleanup();

    int GetStereoMode() const { return m_StereoMode; }
    void SetStereoMode(int mode) { m_StereoMode = mode; }
    int GetCreationCount() const { return m_CreationCount; }
    int GetFrameCounter() const { return m_FrameCounter; }
    int GetFreeCount() const { return (int)m_Free.size(); }
    int GetHandedOutCount() const { return (int)m_HandedOut.size(); }
    bool IsHandedOut(const RenderTexture* texture) const;

    // Every hand-out gets the next serial number. A user that gave a
    // texture back may ask for that very texture again: Reacquire hands it
    // out when it is still free and has not been handed out since the
    // hand-out with the serial (so nobody drew into it meanwhile, and its
    // surfaces were kept), else answers null.
    uint32_t GetHandOutSerial(const RenderTexture* texture) const;
    RenderTexture* Reacquire(int32_t textureID, uint32_t serial);

private:
    struct FreeEntry
    {
        int32_t releaseFrame;
        int32_t textureID;
        RenderTextureDesc desc;
    };
    // The descriptor a handed-out texture was made for, less the shadow
    // sampling word, which matching never reads: keyed by the texture's id,
    // a map node fills one 80-byte block.
    struct HandedOutDesc
    {
        int32_t width, height, antiAliasing, volumeDepth, bindMS, colorFormat, depthFormat, dimension, vrUsage;
        uint32_t creationFlags, memoryless;
    };
    // Oldest release first; nodes from the shared 72-byte pool.
    typedef std::list<FreeEntry, SharedNodeAllocator<FreeEntry, 72>> FreeList;
    // Nodes from the shared 80-byte pool.
    typedef std::map<int32_t, HandedOutDesc, std::less<int32_t>, SharedNodeAllocator<std::pair<const int32_t, HandedOutDesc>, 80>> HandedOutMap;

    static HandedOutDesc PackDesc(const RenderTextureDesc& desc);
    static RenderTextureDesc UnpackDesc(const HandedOutDesc& packed);
    FreeList::iterator FindFree(const RenderTextureDesc& desc);
    RenderTexture* Reuse(FreeList::iterator entry, const RenderTextureDesc& desc);
    RenderTexture* Create(const RenderTextureDesc& desc);

    FreeList m_Free;
    HandedOutMap m_HandedOut;
    int32_t m_StereoMode;
    int32_t m_CreationCount;
    int32_t m_FrameCounter;
    // The serial of each live texture's latest hand-out.
    std::map<int32_t, uint32_t> m_HandOutSerials;
    uint32_t m_HandOutSerial;
};

// Made by CreateTemporaryRenderTexturePool at start-up; null before and
// after DestroyTemporaryRenderTexturePool (which destroys every texture).
TemporaryRenderTexturePool* GetTemporaryRenderTexturePool();
void CreateTemporaryRenderTexturePool();
void DestroyTemporaryRenderTexturePool();

// Builds the descriptor from request flags (kTempRT*): readWrite 1 is
// linear, anything else sRGB. The form without slices uses one slice.
RenderTexture* GetTemporaryRenderTexture(TemporaryRenderTexturePool* pool, int width, int height, int depthFormat,
                                         int colorFormat, uint32_t flags, int slices, int readWrite, int samples,
                                         uint32_t memoryless);
RenderTexture* GetTemporaryRenderTexture(TemporaryRenderTexturePool* pool, int width, int height, int depthFormat,
                                         int colorFormat, uint32_t flags, int readWrite, int samples,
                                         uint32_t memoryless);
RenderTexture* AcquireTemporaryRenderTexture(TemporaryRenderTexturePool* pool, const RenderTextureDesc& desc);
void ReleaseTemporaryRenderTexture(TemporaryRenderTexturePool* pool, RenderTexture* texture);

// The player loop's per-frame collection (maximum age 15) of the process
// pool; registration fills the loop's hook, unregistration clears it.
void CollectTemporaryRenderTexturesForFrame();
void RegisterTemporaryRenderTexturePoolCallbacks();
void UnregisterTemporaryRenderTexturePoolCallbacks();
