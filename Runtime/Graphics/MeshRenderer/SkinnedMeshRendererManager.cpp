#include "Runtime/Graphics/MeshRenderer/SkinnedMeshRendererManager.h"

#include <atomic>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/RendererUpdateTable.h"
#include "Runtime/Graphics/MeshRenderer/Skinning.h"
#include "Runtime/Graphics/MeshRenderer/SkinnedMeshRenderer.h"
#include "Runtime/Transform/Transform.h"

SkinnedMeshRendererManager* SkinnedMeshRendererManager::s_Instance = nullptr;

void SkinnedSlotBits::Resize(int slots)
{
    const size_t words = (static_cast<size_t>(slots) + 31) / 32;
    const size_t old = m_Words.size();
    if (words > old)
    {
        m_Words.resize_uninitialized(words);
        for (size_t i = old; i < words; ++i)
            m_Words[i] = 0;
    }
}

bool SkinnedSlotBits::Set(int slot, bool value)
{
    uint32_t& word = m_Words[static_cast<size_t>(slot) >> 5];
    const uint32_t bit = 1u << (slot & 31);
    if (((word & bit) != 0) == value)
        return false;
    word ^= bit;
    m_Count += value ? 1 : -1;
    return true;
}

void SkinnedSlotBits::ClearAll()
{
    for (uint32_t& word : m_Words)
        word = 0;
    m_Count = 0;
}

namespace
{
// The job data of renderer type 2: the shared record first (the update
// table sets its frame), then which pending slots a job already refreshed
// and the renderers left to the calling thread.
struct SkinnedTransformJobData
{
    RendererTransformJobData base;
    std::atomic<uint8_t>* handled;
    int32_t slotCount;
    SkinnedMeshRenderer** deferred;
    std::atomic<int32_t> deferredCount;
    int32_t deferredCapacity;
};

SkinnedTransformJobData* MakeJobData(RendererScene* scene, MemLabelId label, int slots, int deferredCapacity)
{
    SkinnedTransformJobData* data = VELMO_NEW(SkinnedTransformJobData, label);
    data->base.Init(scene);
    data->slotCount = slots;
    data->handled = nullptr;
    if (slots > 0)
    {
        data->handled = static_cast<std::atomic<uint8_t>*>(VELMO_MALLOC(label, static_cast<size_t>(slots)));
        for (int i = 0; i < slots; ++i)
            new (&data->handled[i]) std::atomic<uint8_t>(0);
    }
    data->deferredCapacity = deferredCapacity;
    data->deferred = static_cast<SkinnedMeshRenderer**>(
        VELMO_MALLOC(label, sizeof(SkinnedMeshRenderer*) * static_cast<size_t>(std::max(deferredCapacity, 1))));
    data->deferredCount.store(0, std::memory_order_relaxed);
    return data;
}

SkinnedMeshRenderer* RendererOfTransform(const TransformAccess& access)
{
    const Transform* transform = access.hierarchy->transforms[access.index];
    GameObject* go = transform ? transform->GetGameObjectPtr() : nullptr;
    return go ? go->QueryComponent<SkinnedMeshRenderer>() : nullptr;
}

void RefreshRenderer(SkinnedMeshRenderer& renderer, int32_t frame)
{
    renderer.UpdateMatrixHistory(frame);
    renderer.ComputeTransformInfo(frame);
}
} // namespace

SkinnedMeshRendererManager::SkinnedMeshRendererManager()
    : m_Dirty(kMemDefault), m_Visible(kMemDefault), m_UpdateOffscreen(kMemDefault), m_BoundsInterest(kMemDefault),
      m_Pending(kMemDefault), m_Renderers(kMemDefault), m_FreeSlots(kMemDefault)
{
}

void SkinnedMeshRendererManager::Create()
{
    if (s_Instance != nullptr)
        return;
    s_Instance = VELMO_NEW(SkinnedMeshRendererManager, kMemDefault);
    if (RendererUpdateTable* table = GetRendererUpdateTablePtr())
        table->RegisterRendererType(kRendererSkinnedMesh, &TransformChangedJob, &CreateJobData, &CreateJobDataForOne,
                                    &ReleaseJobData);
}

void SkinnedMeshRendererManager::Destroy()
{
    if (s_Instance == nullptr)
        return;
    for (SkinnedMeshRenderer* renderer : s_Instance->m_Renderers)
        if (renderer != nullptr)
            renderer->SetManagerSlot(-1);
    VELMO_DELETE(s_Instance, kMemDefault);
    s_Instance = nullptr;
}

int SkinnedMeshRendererManager::AllocateSlot()
{
    if (!m_FreeSlots.empty())
    {
        const int slot = m_FreeSlots.back();
        m_FreeSlots.pop_back();
        return slot;
    }
    const int slot = static_cast<int>(m_Renderers.size());
    m_Renderers.push_back(nullptr);
    for (SkinnedSlotBits* bits : {&m_Dirty, &m_Visible, &m_UpdateOffscreen, &m_BoundsInterest, &m_Pending})
        bits->Resize(slot + 1);
    return slot;
}

void SkinnedMeshRendererManager::UpdateBoundsInterest(int slot)
{
    SkinnedMeshRenderer* renderer = m_Renderers[static_cast<size_t>(slot)];
    const bool interest = (renderer != nullptr && renderer->HasRootBoneReference()) || m_Visible.Get(slot) ||
                          m_UpdateOffscreen.Get(slot);
    m_BoundsInterest.Set(slot, interest);
}

void SkinnedMeshRendererManager::AddRenderer(SkinnedMeshRenderer& renderer)
{
    if (renderer.GetManagerSlot() != -1)
        return;
    const int slot = AllocateSlot();
    m_Renderers[static_cast<size_t>(slot)] = &renderer;
    renderer.SetManagerSlot(slot);
    m_Dirty.Set(slot, true);
    m_UpdateOffscreen.Set(slot, renderer.GetUpdateWhenOffscreen());
    UpdateBoundsInterest(slot);
}

void SkinnedMeshRendererManager::RemoveRenderer(SkinnedMeshRenderer& renderer)
{
    const int slot = renderer.GetManagerSlot();
    if (slot < 0 || slot >= GetSlotCount())
        return;
    for (SkinnedSlotBits* bits : {&m_Dirty, &m_Visible, &m_UpdateOffscreen, &m_BoundsInterest, &m_Pending})
        bits->Set(slot, false);
    m_Renderers[static_cast<size_t>(slot)] = nullptr;
    m_FreeSlots.push_back(slot);
    renderer.SetManagerSlot(-1);
}

void SkinnedMeshRendererManager::MarkDirty(SkinnedMeshRenderer& renderer)
{
    if (renderer.GetManagerSlot() >= 0)
        m_Dirty.Set(renderer.GetManagerSlot(), true);
}

void SkinnedMeshRendererManager::SetVisible(SkinnedMeshRenderer& renderer, bool visible)
{
    const int slot = renderer.GetManagerSlot();
    if (slot < 0)
        return;
    m_Visible.Set(slot, visible);
    UpdateBoundsInterest(slot);
}

void SkinnedMeshRendererManager::SetUpdateWhenOffscreen(SkinnedMeshRenderer& renderer, bool value)
{
    const int slot = renderer.GetManagerSlot();
    if (slot < 0)
        return;
    MarkDirty(renderer);
    m_UpdateOffscreen.Set(slot, value);
    UpdateBoundsInterest(slot);
}

void SkinnedMeshRendererManager::OnRootBoneChanged(SkinnedMeshRenderer& renderer)
{
    const int slot = renderer.GetManagerSlot();
    if (slot < 0)
        return;
    MarkDirty(renderer);
    UpdateBoundsInterest(slot);
}

void SkinnedMeshRendererManager::OnRendererAwake(SkinnedMeshRenderer& renderer)
{
    const int slot = renderer.GetManagerSlot();
    if (slot < 0)
        return;
    MarkDirty(renderer);
    m_UpdateOffscreen.Set(slot, renderer.GetUpdateWhenOffscreen());
    UpdateBoundsInterest(slot);
}

void SkinnedMeshRendererManager::StoreLocalBounds(SkinnedMeshRenderer&, const AABB&)
{
    // Only a clean slot keeps a copy of the bounds; slots stay on the
    // transform path here, so there is nothing to refresh.
}

bool SkinnedMeshRendererManager::GetBoneWorldMatrices(SkinnedMeshRenderer& renderer, Matrix4x4f* out, int n)
{
    Mesh* mesh = renderer.GetCachedMesh();
    const dynamic_array<PPtr<Transform>>& bones = renderer.GetBones();
    if (bones.empty() && mesh != nullptr && !mesh->GetBindPose().empty())
    {
        // The animator's skeleton: its job, run here, writes world matrices.
        const SkinnedMeshAnimatorHooks& hooks = GetSkinnedMeshAnimatorHooks();
        Object* animator = renderer.GetBoundAnimator();
        if (hooks.boneMatrixJob == nullptr || animator == nullptr || renderer.GetBoneToSkeletonMap().empty())
            return false;
        BoneMatrixJobData data = BoneMatrixJobData();
        data.animator = animator;
        data.boneMap = renderer.GetBoneToSkeletonMap().data();
        data.rootSkeletonIndex = renderer.GetRootSkeletonIndex();
        data.boneCount = n;
        data.worldSpace = true;
        data.animatorTransform = hooks.getAnimatorTransform ? hooks.getAnimatorTransform(animator) : nullptr;
        data.output = out;
        hooks.boneMatrixJob(&data);
        return true;
    }
    if (n <= 0 || static_cast<int>(bones.size()) < n)
        return false;
    bool found = false;
    for (int i = 0; i < n; ++i)
    {
        Transform* bone = bones[static_cast<size_t>(i)].Dereference();
        if (bone != nullptr)
        {
            bone->GetLocalToWorldMatrixInto(out[i]);
            found = true;
        }
        else
            out[i] = Matrix4x4f(Matrix4x4f::kIdentity);
    }
    return found;
}

void SkinnedMeshRendererManager::SkinActiveRenderers(dynamic_array<SkinnedMeshRenderer*>* skinned)
{
    const int slots = GetSlotCount();
    if (m_Visible.Count() + m_UpdateOffscreen.Count() == 0)
        return;
    dynamic_array<SkinnedMeshRenderer*> list(kMemTempAlloc);
    list.reserve(static_cast<size_t>(m_Visible.Count() + m_UpdateOffscreen.Count()));
    const dynamic_array<uint32_t>& visible = m_Visible.Words();
    const dynamic_array<uint32_t>& offscreen = m_UpdateOffscreen.Words();
    for (size_t w = 0; w < visible.size(); ++w)
    {
        uint32_t word = visible[w] | offscreen[w];
        while (word != 0)
        {
            const int slot = static_cast<int>(w * 32) + __builtin_ctz(word);
            word &= word - 1;
            if (slot < slots && m_Renderers[static_cast<size_t>(slot)] != nullptr)
                list.push_back(m_Renderers[static_cast<size_t>(slot)]);
        }
    }
    if (list.empty())
        return;
    Skinning::SkinMultiple(list.data(), static_cast<int>(list.size()));
    if (skinned != nullptr)
        skinned->assign(list.begin(), list.end());
}

void SkinnedMeshRendererManager::PreUpdate()
{
    const dynamic_array<uint32_t>& interest = m_BoundsInterest.Words();
    for (size_t w = 0; w < interest.size(); ++w)
    {
        uint32_t word = interest[w];
        while (word != 0)
        {
            m_Pending.Set(static_cast<int>(w * 32) + __builtin_ctz(word), true);
            word &= word - 1;
        }
    }
}

void* SkinnedMeshRendererManager::CreateJobData(RendererScene* scene, MemLabelId label)
{
    SkinnedMeshRendererManager* manager = s_Instance;
    const int slots = manager ? manager->GetSlotCount() : 0;
    // The pending set is filled where the transform update starts.
    if (manager != nullptr)
        manager->PreUpdate();
    return MakeJobData(scene, label, slots, slots);
}

void* SkinnedMeshRendererManager::CreateJobDataForOne(RendererScene* scene, Renderer& renderer, MemLabelId label)
{
    SkinnedTransformJobData* data = MakeJobData(scene, label, 0, 1);
    data->base.single = &renderer;
    return data;
}

void SkinnedMeshRendererManager::TransformChangedJob(void* userData, int, const TransformAccess* changed, const uint64_t*,
                                                     int count)
{
    SkinnedTransformJobData& data = *static_cast<SkinnedTransformJobData*>(userData);
    for (int i = 0; i < count; ++i)
    {
        SkinnedMeshRenderer* renderer = RendererOfTransform(changed[i]);
        if (renderer == nullptr)
            continue;
        // Without a bone-hierarchy cache the update reads Transform objects,
        // which is left to the calling thread.
        const int32_t at = data.deferredCount.fetch_add(1, std::memory_order_relaxed);
        if (at < data.deferredCapacity)
            data.deferred[at] = renderer;
        else
            data.deferredCount.fetch_sub(1, std::memory_order_relaxed);
        const int slot = renderer->GetManagerSlot();
        if (slot >= 0 && slot < data.slotCount)
            data.handled[slot].store(1, std::memory_order_relaxed);
    }
}

void SkinnedMeshRendererManager::ReleaseJobData(void* userData, MemLabelId label)
{
    SkinnedTransformJobData* data = static_cast<SkinnedTransformJobData*>(userData);
    const int32_t frame = data->base.frameIndex;
    const int deferred = std::min(data->deferredCount.load(std::memory_order_acquire), data->deferredCapacity);
    for (int i = 0; i < deferred; ++i)
        RefreshRenderer(*data->deferred[i], frame);
    SkinnedMeshRendererManager* manager = s_Instance;
    if (manager != nullptr && data->base.single == nullptr && manager->m_Pending.Count() != 0)
    {
        // Pending renderers that no changed transform refreshed, once each.
        const int slots = manager->GetSlotCount();
        for (int slot = 0; slot < slots; ++slot)
        {
            if (!manager->m_Pending.Get(slot))
                continue;
            manager->m_Pending.Set(slot, false);
            const bool handled = slot < data->slotCount && data->handled[slot].load(std::memory_order_relaxed) != 0;
            if (!handled && manager->m_Renderers[static_cast<size_t>(slot)] != nullptr)
                RefreshRenderer(*manager->m_Renderers[static_cast<size_t>(slot)], frame);
        }
    }
    if (data->handled != nullptr)
        VELMO_FREE(label, data->handled);
    VELMO_FREE(label, data->deferred);
    VELMO_DELETE(data, label);
}
