#pragma once
// The per-frame bookkeeping of every skinned mesh renderer in the scene: a
// slot per renderer with bit sets of which ones are dirty, visible, updated
// while offscreen, interested in their bounds every frame and still pending
// this frame; per renderer a bone-hierarchy cache (a compact copy of the
// part of the transform hierarchy that leads to its bones, so bounds and
// bone matrices come from the packed local transforms inside jobs); the
// renderer type's transform job; and the step that skins the visible and
// update-offscreen renderers once a frame.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Geometry/AABB.h"

class GameObject;
class Matrix4x4f;
class RendererScene;
class Renderer;
class SkinnedMeshRenderer;
struct SkinnedBoneCache;
struct TransformAccess;

// Bits with their count, scanned a word at a time.
class SkinnedSlotBits
{
public:
    explicit SkinnedSlotBits(MemLabelId label) : m_Words(label) {}
    void Resize(int slots);
    bool Get(int slot) const { return (m_Words[static_cast<size_t>(slot) >> 5] >> (slot & 31)) & 1u; }
    // True when the bit changed.
    bool Set(int slot, bool value);
    int Count() const { return m_Count; }
    const dynamic_array<uint32_t>& Words() const { return m_Words; }
    void ClearAll();

private:
    dynamic_array<uint32_t> m_Words;
    int m_Count = 0;
};

class SkinnedMeshRendererManager
{
public:
    static void Create();
    static void Destroy();
    static SkinnedMeshRendererManager* Get() { return s_Instance; }

    void AddRenderer(SkinnedMeshRenderer& renderer);
    void RemoveRenderer(SkinnedMeshRenderer& renderer);
    void MarkDirty(SkinnedMeshRenderer& renderer);
    void SetVisible(SkinnedMeshRenderer& renderer, bool visible);
    void SetUpdateWhenOffscreen(SkinnedMeshRenderer& renderer, bool value);
    void OnRootBoneChanged(SkinnedMeshRenderer& renderer);
    void OnRendererAwake(SkinnedMeshRenderer& renderer);
    void StoreLocalBounds(SkinnedMeshRenderer& renderer, const AABB& bounds);

    // The world matrices of the renderer's first n bones (the animator's
    // job when the animator drives the bones); false when they cannot be
    // given (too few bones, no bone found).
    static bool GetBoneWorldMatrices(SkinnedMeshRenderer& renderer, Matrix4x4f* out, int n);

    // Skins every visible or update-offscreen renderer in slot order; the
    // renderers skinned go to `skinned` when it is given.
    void SkinActiveRenderers(dynamic_array<SkinnedMeshRenderer*>* skinned);

    bool IsDirty(int slot) const { return m_Dirty.Get(slot); }
    bool IsVisible(int slot) const { return m_Visible.Get(slot); }
    bool HasBoundsInterest(int slot) const { return m_BoundsInterest.Get(slot); }
    int GetVisibleCount() const { return m_Visible.Count(); }
    int GetSlotCount() const { return static_cast<int>(m_Renderers.size()); }
    SkinnedMeshRenderer* GetRenderer(int slot) const { return m_Renderers[static_cast<size_t>(slot)]; }

    // The renderer transform table's callbacks of renderer type 2.
    static void* CreateJobData(RendererScene* scene, MemLabelId label);
    static void* CreateJobDataForOne(RendererScene* scene, Renderer& renderer, MemLabelId label);
    static void ReleaseJobData(void* data, MemLabelId label);
    static void TransformChangedJob(void* data, int jobIndex, const struct TransformAccess* changed, const uint64_t* masks,
                                    int count);
    // Pending bounds: every bounds-interested renderer is refreshed once a
    // frame although its own transform did not move (its bones may have).
    void PreUpdate();

    // The renderer's world matrix, bounds and transform type from its clean
    // cache (any thread); false when the renderer has none, so the caller
    // takes the slow path.
    bool UpdateTransformInfoCached(SkinnedMeshRenderer& renderer, int32_t frameIndex) const;

    // Caches: built for dirty slots before the transform update starts,
    // dropped by MarkDirty and by the two hierarchy-change systems.
    void RebuildDirtyCaches();
    bool TryBuildCache(int slot);
    void InvalidateCachesOfKey(GameObject& gameObject);
    bool HasCache(int slot) const { return m_Caches[static_cast<size_t>(slot)] != nullptr; }
    int32_t GetCacheKey(int slot) const;
    int GetPendingCount() const { return m_Pending.Count(); }
    static int GetReparentedSystem() { return s_SystemReparented; }
    static int GetBoneHierarchySystem() { return s_SystemBoneHierarchy; }
    // Bucket of a cache key in the 1024-bucket table.
    static uint32_t HashKey(int32_t key);

    static void OnRendererReparented(const TransformAccess* changed, uint32_t count);
    static void OnBoneHierarchyChanged(const TransformAccess* changed, uint32_t count);

    SkinnedMeshRendererManager();

private:
    enum { kBucketCount = 1024 };
    int AllocateSlot();
    void UpdateBoundsInterest(int slot);
    void ReleaseCache(int slot);
    void PublishCache(int slot, SkinnedBoneCache* cache);
    void UnlinkFromBucket(int slot, int32_t key);
    bool BucketHasKey(int32_t key) const;
    bool BuildBoneHierarchyCache(int slot);
    bool BuildAnimatorCache(int slot);
    const SkinnedBoneCache* UsableCache(const SkinnedMeshRenderer& renderer) const;
    void UpdatePendingBounds(const dynamic_array<uint32_t>& pending, int32_t frameIndex);

    static SkinnedMeshRendererManager* s_Instance;
    static int s_SystemReparented;
    static int s_SystemBoneHierarchy;
    SkinnedSlotBits m_Dirty, m_Visible, m_UpdateOffscreen, m_BoundsInterest, m_Pending;
    dynamic_array<SkinnedMeshRenderer*> m_Renderers;
    dynamic_array<SkinnedBoneCache*> m_Caches;
    dynamic_array<int32_t> m_HashLinks;
    dynamic_array<int32_t> m_FreeSlots;
    int32_t m_Buckets[kBucketCount];
};
