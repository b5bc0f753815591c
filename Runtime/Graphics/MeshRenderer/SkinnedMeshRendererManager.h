#pragma once
// The per-frame bookkeeping of every skinned mesh renderer in the scene: a
// slot per renderer with bit sets of which ones are dirty, visible, updated
// while offscreen, interested in their bounds every frame and still pending
// this frame; the renderer type's transform job; and the step that skins
// the visible and update-offscreen renderers once a frame.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Geometry/AABB.h"

class Matrix4x4f;
class RendererScene;
class Renderer;
class SkinnedMeshRenderer;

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

    SkinnedMeshRendererManager();

private:
    int AllocateSlot();
    void UpdateBoundsInterest(int slot);

    static SkinnedMeshRendererManager* s_Instance;
    SkinnedSlotBits m_Dirty, m_Visible, m_UpdateOffscreen, m_BoundsInterest, m_Pending;
    dynamic_array<SkinnedMeshRenderer*> m_Renderers;
    dynamic_array<int32_t> m_FreeSlots;
};
