/*
 * Gives each registered skinned renderer a slot and, where it can, a packed copy of the hierarchy
 * data its bones need, so that jobs can compute matrices and bounds from stored local transforms.
 * Bit sets over the slots tell which renderers lack a cache, are visible, update off screen or
 * await new bounds. A transform update runs CreateJobData, which rebuilds dirty caches, then
 * TransformChangedJob, then ReleaseJobData, which finishes what the jobs left. The jobs read
 * caches without a lock, so no cache may be released while they run. Hierarchy callbacks drop
 * caches whose recorded indices may no longer hold.
 */
#include "Runtime/Graphics/MeshRenderer/SkinnedMeshRendererManager.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/RendererUpdateTable.h"
#include "Runtime/Graphics/MeshRenderer/Skinning.h"
#include "Runtime/Graphics/MeshRenderer/SkinnedMeshRenderer.h"
#include "Runtime/Jobs/BatchedJobScheduler.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

SkinnedMeshRendererManager* SkinnedMeshRendererManager::s_Instance = nullptr;
// Both IDs are -1 while no system is registered; SetHierarchyInterest then does nothing.
int SkinnedMeshRendererManager::s_SystemReparented = -1;
int SkinnedMeshRendererManager::s_SystemBoneHierarchy = -1;

// A compact copy of the hierarchy part that leads to a renderer's bones, in
// one block with its arrays. Node 0 is the space above the hierarchy's top
// transform; every other node is one transform, parents before children.
struct SkinnedBoneCache
{
    bool animatorDriven;
    // The matrix handed to the renderer then has rotation and position only, and the scale of the
    // root bone's chain goes into the local bounds instead.
    bool scaleFree;
    bool multiBone;
    // False when no entry of the bone list resolved; GetBoneWorldMatrices returns it, as its path
    // without a cache does.
    bool bonesFound;
    // The bounds come from the moved bone boxes instead of from `bounds`.
    bool boneBounds;
    // Instance ID of the game object at the common ancestor of root bone and bones, or of the
    // animator's transform. Caches with the same key share one hierarchy interest and one hash
    // chain.
    int32_t key;
    // The renderer's place when the cache was built. UsableCache compares it with the current
    // place before any index here is used.
    TransformAccess rendererTransform;
    int32_t rootBoneIndex;
    // Number of node matrices to reserve, node 0 included. In an animator cache it counts the
    // job's output plus the identity, and the three node and bone arrays below are empty.
    int32_t nodeCount;
    int32_t boneCount;
    int32_t boneBoxCount;
    int32_t* nodeParents;
    int32_t* nodeTransforms;
    int32_t* boneNodes;
    int32_t* boneBoxNodes;
    // Boxes in the space of their bone, as centre and half size; empty mesh boxes are left out, so
    // entry i belongs to node boneBoxNodes[i] and not to bone i.
    AABB* boneBoxes;
    // Copy of the renderer's stored box in root bone space; StoreLocalBounds refreshes it without
    // a rebuild.
    AABB bounds;
    // Lies in the cache's own block, null unless animatorDriven. Its output is null: a user copies
    // the record and sets the output in the copy.
    BoneMatrixJobData* jobData;
};

// Grows only. Rounds up to whole words, so 33 slots take 2 words, and zeroes the new ones because
// the resize leaves them uninitialized.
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

// Returns whether the bit changed, and moves m_Count only then, so the count stays equal to the
// number of set bits. Slot 37 is bit 5 of word 1. The slot must already be covered by Resize.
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
    // One byte per slot rather than one bit, so that jobs marking different slots store to
    // different objects and need no read-modify-write.
    std::atomic<uint8_t>* handled;
    int32_t slotCount;
    bool pendingPresent;
    SkinnedMeshRenderer** deferred;
    // Jobs reserve entries of `deferred` by adding to this count.
    std::atomic<int32_t> deferredCount;
    int32_t deferredCapacity;
};

// With zero slots `handled` stays null and pendingPresent false, which turns off the marking in
// the jobs and the pending pass in ReleaseJobData. The label must be the one later given to
// ReleaseJobData.
SkinnedTransformJobData* MakeJobData(RendererScene* scene, MemLabelId label, int slots, int deferredCapacity)
{
    SkinnedTransformJobData* data = VELMO_NEW(SkinnedTransformJobData, label);
    data->base.Init(scene);
    data->slotCount = slots;
    data->pendingPresent = slots > 0;
    data->handled = nullptr;
    if (slots > 0)
    {
        data->handled = static_cast<std::atomic<uint8_t>*>(VELMO_MALLOC(label, static_cast<size_t>(slots)));
        // Raw memory holds no atomics yet, so each one is constructed in place with 0, meaning not
        // refreshed.
        for (int i = 0; i < slots; ++i)
            new (&data->handled[i]) std::atomic<uint8_t>(0);
    }
    data->deferredCapacity = deferredCapacity;
    data->deferred = static_cast<SkinnedMeshRenderer**>(
        VELMO_MALLOC(label, sizeof(SkinnedMeshRenderer*) * static_cast<size_t>(std::max(deferredCapacity, 1))));
    data->deferredCount.store(0, std::memory_order_relaxed);
    return data;
}

// Goes from a packed hierarchy index back to the component. Null when the index has no transform,
// the transform no game object, or the object no skinned renderer.
SkinnedMeshRenderer* RendererOfTransform(const TransformAccess& access)
{
    const Transform* transform = access.hierarchy->transforms[access.index];
    GameObject* go = transform ? transform->GetGameObjectPtr() : nullptr;
    return go ? go->QueryComponent<SkinnedMeshRenderer>() : nullptr;
}

// The path through Transform objects, run on the calling thread. The matrix history is updated
// before the new transform info, in the same order as in the jobs.
void RefreshRenderer(SkinnedMeshRenderer& renderer, int32_t frame)
{
    renderer.UpdateMatrixHistory(frame);
    renderer.ComputeTransformInfo(frame);
}

// Looks the object up by ID because a cache key may outlive its game object; ID 0 and IDs that
// resolve to nothing or to another type give null.
Transform* TransformOfGameObjectID(int32_t instanceID)
{
    Object* object = instanceID != 0 ? Object::IDToPointer(instanceID) : nullptr;
    GameObject* go = object != nullptr && object->Is<GameObject>() ? static_cast<GameObject*>(object) : nullptr;
    return go ? go->QueryComponent<Transform>() : nullptr;
}

Transform* RendererTransform(const SkinnedMeshRenderer& renderer)
{
    const GameObject* go = renderer.GetGameObjectPtr();
    return go ? go->QueryComponent<Transform>() : nullptr;
}

void SetHierarchyInterest(Transform* transform, int system, bool interested)
{
    if (transform == nullptr || system < 0 || transform->GetHierarchy() == nullptr)
        return;
    const TransformAccess access = transform->GetTransformAccess();
    TransformHierarchyChangeDispatch::SetSystemInterested(*access.hierarchy, access.index, system, interested);
}

// Scratch ints on the stack while few, else from TempAlloc.
class ScratchInts
{
public:
    // The contents are uninitialized in both cases: 499 values fit on the stack, 500 go to the
    // heap. Users fill every entry they read.
    explicit ScratchInts(size_t count) : m_Heap(kMemTempAlloc)
    {
        if (count > kStack)
        {
            m_Heap.resize_uninitialized(count);
            m_Data = m_Heap.data();
        }
    }
    int32_t& operator[](size_t i) { return m_Data[i]; }

private:
    enum { kStack = 499 };
    int32_t m_Stack[kStack];
    dynamic_array<int32_t> m_Heap;
    int32_t* m_Data = m_Stack;
};

Matrix4x4f LocalMatrix(const TransformTRS& trs)
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(trs.position.x, trs.position.y, trs.position.z), trs.rotation,
             Vector3f(trs.scale.x, trs.scale.y, trs.scale.z));
    return m;
}

// Climbs the parent indices from `node`, so the cost is the depth of the node. A node counts as
// its own ancestor.
bool IsAncestorOrSelf(const TransformHierarchy& h, int ancestor, int node)
{
    for (int n = node; n != -1; n = h.parentIndices[n])
        if (n == ancestor)
            return true;
    return false;
}

// Lays out header, int arrays, boxes and the optional job record in one block, each part starting
// on a 16-byte boundary. With 4 nodes, 3 bones and 2 boxes there are 8 + 3 + 2 = 13 ints:
// boneNodes starts at int 8, boneBoxNodes at int 11, and the 52 bytes are padded to 64 before the
// boxes.
SkinnedBoneCache* AllocateCache(int nodeCount, int boneCount, int boxCount, bool withJob)
{
    const size_t ints = static_cast<size_t>(nodeCount) * 2 + static_cast<size_t>(boneCount) + static_cast<size_t>(boxCount);
    const size_t intsAt = (sizeof(SkinnedBoneCache) + 15) & ~size_t(15);
    const size_t boxesAt = (intsAt + ints * sizeof(int32_t) + 15) & ~size_t(15);
    const size_t jobAt = (boxesAt + static_cast<size_t>(boxCount) * sizeof(AABB) + 15) & ~size_t(15);
    const size_t size = jobAt + (withJob ? sizeof(BoneMatrixJobData) : 0);
    uint8_t* block = static_cast<uint8_t*>(VELMO_MALLOC_ALIGNED(kMemDefault, size, 16));
    // Zeroing makes the flags false and gives node 0 parent 0, so the builders set just what
    // differs.
    std::memset(block, 0, size);
    SkinnedBoneCache* cache = reinterpret_cast<SkinnedBoneCache*>(block);
    int32_t* at = reinterpret_cast<int32_t*>(block + intsAt);
    cache->nodeCount = nodeCount;
    cache->boneCount = boneCount;
    cache->boneBoxCount = boxCount;
    cache->nodeParents = at;
    cache->nodeTransforms = at + nodeCount;
    cache->boneNodes = at + 2 * nodeCount;
    cache->boneBoxNodes = at + 2 * nodeCount + boneCount;
    cache->boneBoxes = reinterpret_cast<AABB*>(block + boxesAt);
    cache->jobData = withJob ? reinterpret_cast<BoneMatrixJobData*>(block + jobAt) : nullptr;
    return cache;
}

// The arrays and the job record lie in the same block, so this one call releases them all.
void FreeCache(SkinnedBoneCache* cache)
{
    VELMO_FREE(kMemDefault, cache);
}

// Node 0 is the identity; node k is its parent's matrix times its own local
// matrix from the hierarchy's stored position, rotation and scale.
void ComputeNodeMatrices(const SkinnedBoneCache& cache, Matrix4x4f* out)
{
    // The local values are read from the hierarchy at each call; the cache stores indices only, so
    // moving a bone does not make it stale.
    const TransformHierarchy& h = *cache.rendererTransform.hierarchy;
    out[0] = Matrix4x4f(Matrix4x4f::kIdentity);
    // Relies on parents having smaller node numbers than their children: out[parent] is finished
    // before it is used.
    for (int k = 1; k < cache.nodeCount; ++k)
        out[k] = out[cache.nodeParents[k]] * LocalMatrix(h.localTRS[cache.nodeTransforms[k]]);
}

// Node matrices on the stack up to 31 nodes, else in TempAlloc memory.
class NodeMatrices
{
public:
    explicit NodeMatrices(int count) : m_Heap(kMemTempAlloc)
    {
        if (count > kStack)
        {
            m_Heap.resize_uninitialized(static_cast<size_t>(count));
            m_Data = m_Heap.data();
        }
    }
    Matrix4x4f* Data() { return m_Data; }

private:
    enum { kStack = 31 };
    alignas(16) Matrix4x4f m_Stack[kStack];
    dynamic_array<Matrix4x4f> m_Heap;
    Matrix4x4f* m_Data = m_Stack;
};

// An empty box is one whose minimum is +infinity on all three axes or whose maximum is -infinity
// on all three. Taking centre and size of such a box would give infinities or NaN, so the builders
// skip it.
bool BoxIsEmpty(const MeshBoneBox& box)
{
    return (box.minimum.x == INFINITY && box.minimum.y == INFINITY && box.minimum.z == INFINITY) ||
           (box.maximum.x == -INFINITY && box.maximum.y == -INFINITY && box.maximum.z == -INFINITY);
}

Vector3f Apply(const Matrix3x3f& m, const Vector3f& v)
{
    return Vector3f(m.Get(0, 0) * v.x + m.Get(0, 1) * v.y + m.Get(0, 2) * v.z,
                    m.Get(1, 0) * v.x + m.Get(1, 1) * v.y + m.Get(1, 2) * v.z,
                    m.Get(2, 0) * v.x + m.Get(2, 1) * v.y + m.Get(2, 2) * v.z);
}

// Gives the axis-aligned box around the moved box. The absolute matrix entries add up the reach of
// each old axis: half sizes (1, 2, 3) turned 90 degrees about z become (2, 1, 3).
AABB MoveBox(const AABB& box, const Matrix4x4f& m)
{
    const Vector3f c = m.MultiplyPoint3(box.GetCenter());
    const Vector3f e = box.GetExtent();
    Vector3f extent;
    for (int row = 0; row < 3; ++row)
        extent[row] = std::fabs(m.Get(row, 0)) * e.x + std::fabs(m.Get(row, 1)) * e.y + std::fabs(m.Get(row, 2)) * e.z;
    return AABB(c, extent);
}

// The animator's bone-matrix job record for the renderer; false without an
// animator, a bone map or the animator's job.
bool FillAnimatorJobData(const SkinnedMeshRenderer& renderer, int boneCount, Matrix4x4f* out, BoneMatrixJobData& data)
{
    // `out` may be null when the record is a template for a cache.
    const SkinnedMeshAnimatorHooks& hooks = GetSkinnedMeshAnimatorHooks();
    Object* animator = renderer.GetBoundAnimator();
    if (hooks.boneMatrixJob == nullptr || animator == nullptr || renderer.GetBoneToSkeletonMap().empty())
        return false;
    data = BoneMatrixJobData();
    data.animator = animator;
    // Borrowed from the renderer's array, not copied: a record kept in a cache relies on that
    // array staying in place until the cache is released.
    data.boneMap = renderer.GetBoneToSkeletonMap().data();
    data.rootSkeletonIndex = renderer.GetRootSkeletonIndex();
    data.boneCount = boneCount;
    data.worldSpace = true;
    data.animatorTransform = hooks.getAnimatorTransform ? hooks.getAnimatorTransform(animator) : nullptr;
    data.output = out;
    return true;
}

// An empty bone list alone is not enough: without bind poses the renderer stays on the bone path,
// with zero bones.
bool UsesAnimatorPath(const SkinnedMeshRenderer& renderer)
{
    Mesh* mesh = renderer.GetCachedMesh();
    return renderer.GetBones().empty() && mesh != nullptr && !mesh->GetBindPose().empty();
}
} // namespace

SkinnedMeshRendererManager::SkinnedMeshRendererManager()
    : m_Dirty(kMemDefault), m_Visible(kMemDefault), m_UpdateOffscreen(kMemDefault), m_BoundsInterest(kMemDefault),
      m_Pending(kMemDefault), m_Renderers(kMemDefault), m_Caches(kMemDefault), m_HashLinks(kMemDefault),
      m_FreeSlots(kMemDefault)
{
    // -1 ends a chain, since 0 is a valid slot.
    for (int32_t& head : m_Buckets)
        head = -1;
}

// Mixes the bits with wrapping unsigned arithmetic so that nearby IDs spread over the buckets. The
// final mask keeps the low bits, so kBucketCount must be a power of two for every bucket to be
// used.
uint32_t SkinnedMeshRendererManager::HashKey(int32_t key)
{
    uint32_t a = static_cast<uint32_t>(key);
    a = (a + 0x7ed55d16u) + (a << 12);
    a = (a ^ 0xc761c23cu) ^ (a >> 19);
    a = (a + 0x165667b1u) + (a << 5);
    a = (a + 0xd3a2646cu) ^ (a << 9);
    a = (a + 0xfd7046c5u) + (a << 3);
    a = (a ^ 0xb55a4f09u) ^ (a >> 16);
    return a & (kBucketCount - 1);
}

// A second call does nothing.
void SkinnedMeshRendererManager::Create()
{
    if (s_Instance != nullptr)
        return;
    s_Instance = VELMO_NEW(SkinnedMeshRendererManager, kMemDefault);
    if (RendererUpdateTable* table = GetRendererUpdateTablePtr())
        table->RegisterRendererType(kRendererSkinnedMesh, &TransformChangedJob, &CreateJobData, &CreateJobDataForOne,
                                    &ReleaseJobData);
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
    {
        // Two systems with different subjects: this one watches the renderers' own transforms and
        // marks single renderers dirty, the next watches the key transforms and drops every cache
        // of a key.
        s_SystemReparented = dispatch->RegisterSystem(kHierarchyChangeBlockChanged, &OnRendererReparented);
        s_SystemBoneHierarchy = dispatch->RegisterSystem(
            kHierarchyChangeBlockChanged | kHierarchyChangeChildren | kHierarchyChangeParent | kHierarchyChangeWillDestroy,
            &OnBoneHierarchyChanged);
    }
}

// Frees the caches but not the renderers, which the manager does not own. Their slots go back to
// -1 so that their later calls into a manager return early.
void SkinnedMeshRendererManager::Destroy()
{
    if (s_Instance == nullptr)
        return;
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
    {
        if (s_SystemReparented >= 0)
            dispatch->UnregisterSystem(&s_SystemReparented);
        if (s_SystemBoneHierarchy >= 0)
            dispatch->UnregisterSystem(&s_SystemBoneHierarchy);
    }
    s_SystemReparented = -1;
    s_SystemBoneHierarchy = -1;
    for (size_t slot = 0; slot < s_Instance->m_Renderers.size(); ++slot)
    {
        if (s_Instance->m_Caches[slot] != nullptr)
            FreeCache(s_Instance->m_Caches[slot]);
        if (SkinnedMeshRenderer* renderer = s_Instance->m_Renderers[slot])
            renderer->SetManagerSlot(-1);
    }
    VELMO_DELETE(s_Instance, kMemDefault);
    s_Instance = nullptr;
}

// Takes the slot freed last, whose bits, cache and link RemoveRenderer has already cleared.
// Otherwise it appends, growing the three arrays and all bit sets together, because each is
// indexed by slot without further checks.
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
    m_Caches.push_back(nullptr);
    m_HashLinks.push_back(-1);
    for (SkinnedSlotBits* bits : {&m_Dirty, &m_Visible, &m_UpdateOffscreen, &m_BoundsInterest, &m_Pending})
        bits->Resize(slot + 1);
    return slot;
}

// Recomputes the bit from its three sources, so it has to run after any of them changes: a root
// bone reference, visibility, or updating off screen.
void SkinnedMeshRendererManager::UpdateBoundsInterest(int slot)
{
    SkinnedMeshRenderer* renderer = m_Renderers[static_cast<size_t>(slot)];
    const bool interest = (renderer != nullptr && renderer->HasRootBoneReference()) || m_Visible.Get(slot) ||
                          m_UpdateOffscreen.Get(slot);
    m_BoundsInterest.Set(slot, interest);
}

// The slot starts dirty, so the next rebuild tries to make its cache; until then updates read the
// Transform objects. Adding a renderer that has a slot does nothing.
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
    // Must come before the renderer pointer is cleared, because ReleaseCache reaches the
    // renderer's transform through it to drop the interest there.
    ReleaseCache(slot);
    for (SkinnedSlotBits* bits : {&m_Dirty, &m_Visible, &m_UpdateOffscreen, &m_BoundsInterest, &m_Pending})
        bits->Set(slot, false);
    m_Renderers[static_cast<size_t>(slot)] = nullptr;
    m_FreeSlots.push_back(slot);
    renderer.SetManagerSlot(-1);
}

// Frees the cache at once, which keeps the rule that a dirty slot has no cache. PublishCache
// depends on it, as it overwrites the pointer.
void SkinnedMeshRendererManager::MarkDirty(SkinnedMeshRenderer& renderer)
{
    const int slot = renderer.GetManagerSlot();
    if (slot < 0 || slot >= GetSlotCount())
        return;
    m_Dirty.Set(slot, true);
    ReleaseCache(slot);
}

void SkinnedMeshRendererManager::SetVisible(SkinnedMeshRenderer& renderer, bool visible)
{
    const int slot = renderer.GetManagerSlot();
    if (slot < 0)
        return;
    m_Visible.Set(slot, visible);
    UpdateBoundsInterest(slot);
}

// The flag decides whether a cache holds bone boxes, hence the MarkDirty. The rebuild reads the
// flag from the renderer and not from `value`, so both must agree by then.
void SkinnedMeshRendererManager::SetUpdateWhenOffscreen(SkinnedMeshRenderer& renderer, bool value)
{
    const int slot = renderer.GetManagerSlot();
    if (slot < 0)
        return;
    MarkDirty(renderer);
    m_UpdateOffscreen.Set(slot, value);
    UpdateBoundsInterest(slot);
}

// The cache records the root bone's index and a key derived from it, and the bounds interest
// depends on there being a root bone.
void SkinnedMeshRendererManager::OnRootBoneChanged(SkinnedMeshRenderer& renderer)
{
    const int slot = renderer.GetManagerSlot();
    if (slot < 0)
        return;
    MarkDirty(renderer);
    UpdateBoundsInterest(slot);
}

// Loading may have changed any member the cache was built from, so the cache is dropped and the
// off-screen bit is read again.
void SkinnedMeshRendererManager::OnRendererAwake(SkinnedMeshRenderer& renderer)
{
    const int slot = renderer.GetManagerSlot();
    if (slot < 0)
        return;
    MarkDirty(renderer);
    m_UpdateOffscreen.Set(slot, renderer.GetUpdateWhenOffscreen());
    UpdateBoundsInterest(slot);
}

// Changed bounds alone need no rebuild. A dirty slot is skipped because the next build copies the
// renderer's stored box anyway.
void SkinnedMeshRendererManager::StoreLocalBounds(SkinnedMeshRenderer& renderer, const AABB& bounds)
{
    const int slot = renderer.GetManagerSlot();
    if (slot < 0 || slot >= GetSlotCount() || m_Dirty.Get(slot) || m_Caches[static_cast<size_t>(slot)] == nullptr)
        return;
    m_Caches[static_cast<size_t>(slot)]->bounds = bounds;
}

// 0 means no cache; a cache whose top index has no transform also has key 0.
int32_t SkinnedMeshRendererManager::GetCacheKey(int slot) const
{
    const SkinnedBoneCache* cache = m_Caches[static_cast<size_t>(slot)];
    return cache ? cache->key : 0;
}

// ---- Hash chains and hierarchy interests

bool SkinnedMeshRendererManager::BucketHasKey(int32_t key) const
{
    // Different keys can share a bucket, so the key itself is compared along the chain.
    for (int32_t s = m_Buckets[HashKey(key)]; s != -1; s = m_HashLinks[static_cast<size_t>(s)])
        if (m_Caches[static_cast<size_t>(s)] != nullptr && m_Caches[static_cast<size_t>(s)]->key == key)
            return true;
    return false;
}

// Walks with a pointer to the link instead of to the slot, so the bucket head and a middle link
// are changed by the same write. With head 5 and chain 5, 2, removing 2 stops at the link of 5 and
// sets it to -1.
void SkinnedMeshRendererManager::UnlinkFromBucket(int slot, int32_t key)
{
    int32_t* link = &m_Buckets[HashKey(key)];
    while (*link != -1 && *link != slot)
        link = &m_HashLinks[static_cast<size_t>(*link)];
    if (*link == slot)
        *link = m_HashLinks[static_cast<size_t>(slot)];
    m_HashLinks[static_cast<size_t>(slot)] = -1;
}

void SkinnedMeshRendererManager::ReleaseCache(int slot)
{
    SkinnedBoneCache* cache = m_Caches[static_cast<size_t>(slot)];
    if (cache == nullptr)
        return;
    const int32_t key = cache->key;
    // Unlinking comes first, or BucketHasKey would find this very cache and the key transform
    // would keep its interest.
    UnlinkFromBucket(slot, key);
    m_Caches[static_cast<size_t>(slot)] = nullptr;
    // Other renderers may still have caches under this key and need the callback, so the interest
    // goes with the last of them.
    if (!BucketHasKey(key))
        SetHierarchyInterest(TransformOfGameObjectID(key), s_SystemBoneHierarchy, false);
    // Through the renderer's transform as it is now: the recorded place may
    // belong to another transform after a move between hierarchies.
    if (SkinnedMeshRenderer* renderer = m_Renderers[static_cast<size_t>(slot)])
        SetHierarchyInterest(RendererTransform(*renderer), s_SystemReparented, false);
    FreeCache(cache);
}

// Takes ownership of the cache. The slot must be dirty and hold none; afterwards it is clean,
// linked at the head of its bucket, and watched at both the key transform and the renderer's
// transform.
void SkinnedMeshRendererManager::PublishCache(int slot, SkinnedBoneCache* cache)
{
    m_Caches[static_cast<size_t>(slot)] = cache;
    // One interest on the key transform serves every cache of that key.
    SetHierarchyInterest(TransformOfGameObjectID(cache->key), s_SystemBoneHierarchy, true);
    TransformHierarchyChangeDispatch::SetSystemInterested(*cache->rendererTransform.hierarchy, cache->rendererTransform.index,
                                                          s_SystemReparented, true);
    int32_t& head = m_Buckets[HashKey(cache->key)];
    m_HashLinks[static_cast<size_t>(slot)] = head;
    head = slot;
    m_Dirty.Set(slot, false);
}

// Drops every cache of the object in one pass over the chain and marks their slots dirty, so the
// next rebuild tries them again.
void SkinnedMeshRendererManager::InvalidateCachesOfKey(GameObject& gameObject)
{
    const int32_t key = gameObject.GetInstanceID();
    int32_t* link = &m_Buckets[HashKey(key)];
    while (*link != -1)
    {
        const int slot = *link;
        SkinnedBoneCache* cache = m_Caches[static_cast<size_t>(slot)];
        if (cache == nullptr || cache->key != key)
        {
            // The link moves on only past caches that stay. After a removal the same link already
            // names the next slot, so advancing then would skip one.
            link = &m_HashLinks[static_cast<size_t>(slot)];
            continue;
        }
        *link = m_HashLinks[static_cast<size_t>(slot)];
        m_HashLinks[static_cast<size_t>(slot)] = -1;
        m_Dirty.Set(slot, true);
        if (SkinnedMeshRenderer* renderer = m_Renderers[static_cast<size_t>(slot)])
            SetHierarchyInterest(RendererTransform(*renderer), s_SystemReparented, false);
        m_Caches[static_cast<size_t>(slot)] = nullptr;
        FreeCache(cache);
    }
    // The chain has no cache of this key left, so the shared interest ends here once, not per
    // cache.
    SetHierarchyInterest(gameObject.QueryComponent<Transform>(), s_SystemBoneHierarchy, false);
}

// Marks dirty only; the rebuild waits for the next CreateJobData or CreateJobDataForOne.
void SkinnedMeshRendererManager::OnRendererReparented(const TransformAccess* changed, uint32_t count)
{
    SkinnedMeshRendererManager* manager = s_Instance;
    for (uint32_t i = 0; manager != nullptr && i < count; ++i)
        if (SkinnedMeshRenderer* renderer = RendererOfTransform(changed[i]))
            manager->MarkDirty(*renderer);
}

// The transforms are those that carry a cache key, so the game object's ID is looked up directly
// as the key.
void SkinnedMeshRendererManager::OnBoneHierarchyChanged(const TransformAccess* changed, uint32_t count)
{
    SkinnedMeshRendererManager* manager = s_Instance;
    for (uint32_t i = 0; manager != nullptr && i < count; ++i)
    {
        const Transform* transform = changed[i].hierarchy->transforms[changed[i].index];
        if (GameObject* go = transform ? transform->GetGameObjectPtr() : nullptr)
            manager->InvalidateCachesOfKey(*go);
    }
}

// ---- Building caches

void SkinnedMeshRendererManager::RebuildDirtyCaches()
{
    const dynamic_array<uint32_t>& dirty = m_Dirty.Words();
    for (size_t w = 0; w < dirty.size(); ++w)
    {
        // A copy of the word, since a successful build clears its bit in m_Dirty during the loop.
        uint32_t word = dirty[w];
        while (word != 0)
        {
            // The lowest set bit gives the slot, and the next line clears it. In word 1 the bits
            // 10100 give slots 34 and 36. The loop condition keeps zero away from __builtin_ctz,
            // which is undefined for it.
            const int slot = static_cast<int>(w * 32) + __builtin_ctz(word);
            word &= word - 1;
            TryBuildCache(slot);
        }
    }
}

// False leaves the slot dirty: the renderer is updated through Transform objects and the build is
// tried again at the next rebuild.
bool SkinnedMeshRendererManager::TryBuildCache(int slot)
{
    SkinnedMeshRenderer* renderer = m_Renderers[static_cast<size_t>(slot)];
    // A dirty box would be copied into the cache as its bounds, so the build waits until the
    // renderer has a valid one.
    if (renderer == nullptr || !m_Dirty.Get(slot) || renderer->IsAABBDirty())
        return false;
    if (UsesAnimatorPath(*renderer))
        return BuildAnimatorCache(slot);
    return BuildBoneHierarchyCache(slot);
}

// Turns the bone list into a compact node list. Root bone, bones and renderer must share one
// hierarchy, because the cache stores plain indices into it.
bool SkinnedMeshRendererManager::BuildBoneHierarchyCache(int slot)
{
    SkinnedMeshRenderer& renderer = *m_Renderers[static_cast<size_t>(slot)];
    Transform* own = RendererTransform(renderer);
    Transform* root = renderer.GetRootBoneTransform();
    if (own == nullptr || root == nullptr || own->GetHierarchy() == nullptr || root->GetHierarchy() != own->GetHierarchy())
        return false;
    TransformHierarchy& h = *own->GetHierarchy();
    const int rootIndex = root->GetTransformAccess().index;

    // Every found bone must be in the renderer's hierarchy; the key is the
    // lowest common ancestor of the root bone and the bones.
    const dynamic_array<PPtr<Transform>>& bones = renderer.GetBones();
    const size_t boneCount = bones.size();
    ScratchInts boneIndex(boneCount);
    int top = rootIndex;
    bool found = false;
    for (size_t b = 0; b < boneCount; ++b)
    {
        Transform* bone = bones[b].Dereference();
        // -1 marks a missing bone, which is allowed and later maps to node 0.
        boneIndex[b] = -1;
        if (bone == nullptr)
            continue;
        if (bone->GetHierarchy() != &h)
            return false;
        boneIndex[b] = bone->GetTransformAccess().index;
        found = true;
        // Climbs until `top` covers this bone too; earlier bones stay covered because it only
        // moves up. With root bone 1, bone 2 and both under 0, index 1 is no ancestor of 2, so
        // `top` becomes 0.
        while (top != -1 && !IsAncestorOrSelf(h, top, boneIndex[b]))
            top = h.parentIndices[top];
    }
    if (top == -1)
        return false;

    // Compact nodes, parents first: every bone with the ancestors not yet
    // visited, up to the top of the hierarchy.
    const size_t capacity = h.capacity;
    // Indexed by hierarchy index: `compact` gives the node number or -1. `order` is its inverse,
    // with node k at entry k - 1, and `walk` holds one climb.
    ScratchInts compact(capacity), order(capacity), walk(capacity);
    for (size_t i = 0; i < capacity; ++i)
        compact[i] = -1;
    int nodeCount = 1;
    for (size_t b = 0; b < boneCount; ++b)
    {
        int collected = 0;
        // Stops at the first ancestor already numbered, so shared parents are entered once.
        for (int n = boneIndex[b]; n != -1 && compact[static_cast<size_t>(n)] == -1; n = h.parentIndices[n])
        {
            walk[static_cast<size_t>(collected++)] = n;
            compact[static_cast<size_t>(n)] = 0; // marked; numbered below
        }
        // The climb ran from child to parent; numbering it backwards puts parents first. For the
        // chain 0, 3, 5 and bone 5 the walk is 5, 3, 0 and the nodes are 1, 2, 3; a second bone 6
        // under 3 then adds just node 4.
        for (int k = collected - 1; k >= 0; --k)
        {
            const int n = walk[static_cast<size_t>(k)];
            compact[static_cast<size_t>(n)] = nodeCount;
            order[static_cast<size_t>(nodeCount - 1)] = n;
            ++nodeCount;
        }
    }

    // Bone boxes only when the bounds follow the bones.
    Mesh* mesh = renderer.GetCachedMesh();
    const bool updateOffscreen = renderer.GetUpdateWhenOffscreen();
    const bool skinned = mesh != nullptr && !mesh->GetSkin().empty();
    const dynamic_array<MeshBoneBox>* boxes = nullptr;
    if (updateOffscreen)
    {
        if (mesh == nullptr)
            return false;
        if (skinned)
        {
            const int maxBone = mesh->GetMaxBoneIndex();
            boxes = &mesh->GetBoneBounds();
            // -1 is accepted as no weighted bone. Otherwise each index used by a vertex needs a
            // bone, and the boxes must match the bone list one to one, since they are read with
            // the same index.
            if (maxBone < -1 || maxBone >= static_cast<int>(boneCount) || boxes->size() != boneCount)
                return false;
        }
    }
    int boxCount = 0;
    // Counted before the allocation because the block has a fixed size. The filling loop below
    // uses the same test, so it writes exactly boxCount entries.
    if (boxes != nullptr)
        for (const MeshBoneBox& box : *boxes)
            boxCount += BoxIsEmpty(box) ? 0 : 1;

    SkinnedBoneCache* cache = AllocateCache(nodeCount, static_cast<int>(boneCount), boxCount, false);
    // A skinned mesh gets its scale through the bone matrices, so the renderer's matrix leaves it
    // out; a mesh without skin data needs the full matrix.
    cache->scaleFree = mesh == nullptr || skinned;
    cache->multiBone = renderer.GetBonesPerVertex() != 1;
    cache->bonesFound = found;
    cache->boneBounds = updateOffscreen && skinned;
    Transform* keyTransform = h.transforms[top];
    cache->key = keyTransform ? keyTransform->GetGameObjectPtr()->GetInstanceID() : 0;
    cache->rendererTransform = own->GetTransformAccess();
    cache->rootBoneIndex = rootIndex;
    cache->bounds = renderer.GetStoredAABB();
    for (int k = 1; k < nodeCount; ++k)
    {
        const int n = order[static_cast<size_t>(k - 1)];
        const int parent = h.parentIndices[n];
        cache->nodeTransforms[k] = n;
        // A parent is numbered whenever its child is, because each climb goes on to the top. A
        // transform without a parent hangs under node 0.
        cache->nodeParents[k] = parent == -1 ? 0 : compact[static_cast<size_t>(parent)];
    }
    // Missing bones use node 0, whose matrix is the identity, as in the path without a cache.
    for (size_t b = 0; b < boneCount; ++b)
        cache->boneNodes[b] = boneIndex[b] == -1 ? 0 : compact[static_cast<size_t>(boneIndex[b])];
    int at = 0;
    for (size_t b = 0; boxes != nullptr && b < boneCount; ++b)
    {
        const MeshBoneBox& box = (*boxes)[b];
        if (BoxIsEmpty(box))
            continue;
        cache->boneBoxNodes[at] = cache->boneNodes[b];
        cache->boneBoxes[at] = AABB((box.minimum + box.maximum) * 0.5f, (box.maximum - box.minimum) * 0.5f);
        ++at;
    }
    PublishCache(slot, cache);
    return true;
}

// For renderers that take their bones from an animator. The cache holds the job record instead of
// nodes, and the animator's transform must be in the renderer's hierarchy, as its game object is
// the key.
bool SkinnedMeshRendererManager::BuildAnimatorCache(int slot)
{
    SkinnedMeshRenderer& renderer = *m_Renderers[static_cast<size_t>(slot)];
    Mesh* mesh = renderer.GetCachedMesh();
    const int bindPoses = renderer.GetBindposeCount();
    BoneMatrixJobData job;
    if (mesh == nullptr || !FillAnimatorJobData(renderer, bindPoses, nullptr, job))
        return false;
    Transform* own = RendererTransform(renderer);
    Transform* animatorTransform = static_cast<Transform*>(job.animatorTransform);
    Transform* root = renderer.GetRootBoneTransform();
    if (own == nullptr || own->GetHierarchy() == nullptr || animatorTransform == nullptr || root == nullptr ||
        animatorTransform->GetHierarchy() != own->GetHierarchy() || root->GetHierarchy() != own->GetHierarchy())
        return false;

    const bool skinned = !mesh->GetSkin().empty();
    const bool boneBounds = renderer.GetUpdateWhenOffscreen() && skinned;
    const dynamic_array<MeshBoneBox>* boxes = nullptr;
    if (boneBounds)
    {
        const int maxBone = mesh->GetMaxBoneIndex();
        boxes = &mesh->GetBoneBounds();
        // There is no bone list here, so the bind pose count takes its place in the checks.
        if (maxBone < -1 || maxBone >= bindPoses || static_cast<int>(boxes->size()) != bindPoses)
            return false;
    }
    int boxCount = 0;
    if (boxes != nullptr)
        for (const MeshBoneBox& box : *boxes)
            boxCount += BoxIsEmpty(box) ? 0 : 1;

    // No node or bone arrays are reserved, so nothing may read nodeParents, nodeTransforms or
    // boneNodes of this cache.
    SkinnedBoneCache* cache = AllocateCache(0, 0, boxCount, true);
    cache->animatorDriven = true;
    cache->scaleFree = skinned;
    cache->multiBone = renderer.GetBonesPerVertex() != 1;
    cache->bonesFound = true;
    cache->boneBounds = boneBounds;
    cache->key = animatorTransform->GetGameObjectPtr()->GetInstanceID();
    cache->rendererTransform = own->GetTransformAccess();
    cache->rootBoneIndex = root->GetTransformAccess().index;
    // Set after the allocation on purpose: it sizes the matrix buffer, not the arrays. 20 bind
    // poses need 21 matrices, one of them the identity at 0. Without bone bounds no matrices are
    // needed.
    cache->nodeCount = boneBounds ? bindPoses + 1 : 0;
    cache->bounds = renderer.GetStoredAABB();
    *cache->jobData = job;
    int at = 0;
    for (int b = 0; boxes != nullptr && b < bindPoses; ++b)
    {
        const MeshBoneBox& box = (*boxes)[static_cast<size_t>(b)];
        if (BoxIsEmpty(box))
            continue;
        // Shifted by one because the job writes bone b to matrix b + 1.
        cache->boneBoxNodes[at] = b + 1;
        cache->boneBoxes[at] = AABB((box.minimum + box.maximum) * 0.5f, (box.maximum - box.minimum) * 0.5f);
        ++at;
    }
    PublishCache(slot, cache);
    return true;
}

// ---- Computations

bool SkinnedMeshRendererManager::GetBoneWorldMatrices(SkinnedMeshRenderer& renderer, Matrix4x4f* out, int n)
{
    // Writes n world matrices from the first source that fits: the animator's job, a usable cache,
    // or the Transform objects. False means no animator data, too few bones, or not a single bone
    // found; in the last case `out` is still filled with identities.
    if (UsesAnimatorPath(renderer))
    {
        // The animator's skeleton: its job, run here, writes world matrices.
        BoneMatrixJobData data;
        if (!FillAnimatorJobData(renderer, n, out, data))
            return false;
        GetSkinnedMeshAnimatorHooks().boneMatrixJob(&data);
        return true;
    }
    const dynamic_array<PPtr<Transform>>& bones = renderer.GetBones();
    const SkinnedBoneCache* cache = s_Instance ? s_Instance->UsableCache(renderer) : nullptr;
    if (cache != nullptr && !cache->animatorDriven)
    {
        if (n <= 0 || cache->boneCount < n)
            return false;
        // All nodes are computed even when n is smaller than the bone count, since a bone's matrix
        // depends on its ancestors.
        NodeMatrices nodes(cache->nodeCount);
        ComputeNodeMatrices(*cache, nodes.Data());
        for (int i = 0; i < n; ++i)
            out[i] = nodes.Data()[cache->boneNodes[i]];
        return cache->bonesFound;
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

// Returns a cache only when the slot is clean and the renderer's transform is still at the
// recorded hierarchy and index. It changes nothing, so jobs may call it.
const SkinnedBoneCache* SkinnedMeshRendererManager::UsableCache(const SkinnedMeshRenderer& renderer) const
{
    const int slot = renderer.GetManagerSlot();
    if (slot < 0 || slot >= GetSlotCount() || m_Dirty.Get(slot))
        return nullptr;
    const SkinnedBoneCache* cache = m_Caches[static_cast<size_t>(slot)];
    const Transform* own = RendererTransform(renderer);
    // A transform that left the recorded place makes the cache useless
    // until the hierarchy systems drop it.
    if (cache == nullptr || own == nullptr || own->GetHierarchy() != cache->rendererTransform.hierarchy ||
        own->GetTransformAccess().index != cache->rendererTransform.index)
        return nullptr;
    return cache;
}

// Computes from the packed hierarchy what ComputeTransformInfo gets from Transform objects, and
// hands the result to the renderer. False means no usable cache and an untouched renderer.
bool SkinnedMeshRendererManager::UpdateTransformInfoCached(SkinnedMeshRenderer& renderer, int32_t frameIndex) const
{
    const SkinnedBoneCache* cache = UsableCache(renderer);
    if (cache == nullptr)
        return false;
    const TransformHierarchy& h = *cache->rendererTransform.hierarchy;

    // The root bone's full world matrix F, and its world position and
    // rotation carried up the same walk with the mirroring rule.
    const TransformTRS& rootTRS = h.localTRS[cache->rootBoneIndex];
    Matrix4x4f full = LocalMatrix(rootTRS);
    Vector3f p(rootTRS.position.x, rootTRS.position.y, rootTRS.position.z);
    Quaternionf q = rootTRS.rotation;
    for (int a = h.parentIndices[cache->rootBoneIndex]; a != -1; a = h.parentIndices[a])
    {
        const TransformTRS& trs = h.localTRS[a];
        full = LocalMatrix(trs) * full;
        // The parent's scale applies to the child's position first, then its rotation, then its
        // offset, the same order as in the matrix product above.
        const Vector3f scaled(trs.scale.x * p.x, trs.scale.y * p.y, trs.scale.z * p.z);
        p = Vector3f(trs.position.x, trs.position.y, trs.position.z) + RotateVectorByQuat(trs.rotation, scaled);
        // Only the signs of the scale count, and 0 is treated as positive. Mirroring along x alone
        // turns (x, y, z, w) into (x, -y, -z, w); two mirrored axes flip the components of those
        // two axes.
        const float sx = trs.scale.x < 0 ? -1.0f : 1.0f, sy = trs.scale.y < 0 ? -1.0f : 1.0f,
                    sz = trs.scale.z < 0 ? -1.0f : 1.0f;
        q = trs.rotation * Quaternionf(q.x * sy * sz, q.y * sx * sz, q.z * sx * sy, q.w);
    }
    const int combined = TransformHierarchy::GetWorldTransformType(h, cache->rootBoneIndex);
    // The full matrix is used only when the chain has a scale type at all and the mesh is not
    // marked scaleFree.
    const bool useFull = combined != 0 && !cache->scaleFree;
    Matrix4x4f scaleFree;
    scaleFree.SetTR(p, q);
    // Without the full matrix the scale flags would not describe it, so only the odd mirroring is
    // kept.
    uint32_t type = useFull ? static_cast<uint32_t>(combined) : static_cast<uint32_t>(combined & kOddNegativeScaleTransform);
    if (cache->multiBone)
        type |= 2;
    Matrix3x3f rotation(Matrix3x3f::kZero);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            rotation.Get(r, c) = scaleFree.Get(r, c);
    // Turns world directions into those of the rotation and position matrix; used for the local
    // box in both branches.
    const Matrix3x3f inverse = Matrix3x3f::InvertGeneral(rotation);

    AABB worldBox, localBox;
    if (cache->boneBounds)
    {
        const int count = std::max(cache->nodeCount, 1);
        NodeMatrices nodes(count);
        if (cache->animatorDriven)
        {
            nodes.Data()[0] = Matrix4x4f(Matrix4x4f::kIdentity);
            // A copy, because the cached record may be read by other threads; only the copy gets
            // an output pointer.
            BoneMatrixJobData job = *cache->jobData;
            // Leaves matrix 0 as the identity and matches the b + 1 stored in boneBoxNodes.
            job.output = nodes.Data() + 1;
            GetSkinnedMeshAnimatorHooks().boneMatrixJob(&job);
        }
        else
            ComputeNodeMatrices(*cache, nodes.Data());
        // Starting from reversed infinities lets the first box replace both corners.
        Vector3f minimum(INFINITY, INFINITY, INFINITY), maximum(-INFINITY, -INFINITY, -INFINITY);
        for (int i = 0; i < cache->boneBoxCount; ++i)
        {
            const AABB moved = MoveBox(cache->boneBoxes[i], nodes.Data()[cache->boneBoxNodes[i]]);
            minimum = Min(minimum, moved.GetCenter() - moved.GetExtent());
            maximum = Max(maximum, moved.GetCenter() + moved.GetExtent());
        }
        // No box at all leaves an empty box at the root, not a NaN one.
        worldBox = cache->boneBoxCount > 0 ? AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f)
                                           : AABB(p, Vector3f(0, 0, 0));
        const Vector3f e = worldBox.GetExtent();
        Vector3f extent;
        for (int r = 0; r < 3; ++r)
            extent[r] = std::fabs(inverse.Get(r, 0)) * e.x + std::fabs(inverse.Get(r, 1)) * e.y + std::fabs(inverse.Get(r, 2)) * e.z;
        // The world box goes back into root space: the centre relative to p is turned by the
        // inverse, the half sizes by its absolute entries. The result encloses the box but can be
        // larger than the bones need.
        localBox = AABB(Apply(inverse, worldBox.GetCenter() - p), extent);
    }
    else
    {
        // Uses the full matrix even when the renderer gets the one without scale, so the world box
        // keeps the real size.
        worldBox = MoveBox(cache->bounds, full);
        Matrix4x4f local(Matrix4x4f::kIdentity);
        // The matrix handed on lacks the scale here, so the local box must carry it: `local` is
        // chosen so that scaleFree times local equals F. With a scale of 2 and no rotation, half
        // sizes (1, 1, 1) become (2, 2, 2). In the other cases the stored box is already right.
        if (!useFull && combined != 0)
        {
            Matrix3x3f f3(Matrix3x3f::kZero);
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    f3.Get(r, c) = full.Get(r, c);
            const Matrix3x3f part = inverse * f3;
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    local.Get(r, c) = part.Get(r, c);
            local.SetPosition(Apply(inverse, full.GetPosition() - p));
        }
        localBox = MoveBox(cache->bounds, local);
    }
    renderer.SetTransformInfo(frameIndex, useFull ? full : scaleFree, worldBox, localBox, type);
    renderer.SetWorldAABB(worldBox);
    return true;
}

// Skins renderers that are visible or update off screen. When there are none it returns early and
// leaves `skinned` as it was, so the caller should pass an empty list.
void SkinnedMeshRendererManager::SkinActiveRenderers(dynamic_array<SkinnedMeshRenderer*>* skinned)
{
    const int slots = GetSlotCount();
    if (m_Visible.Count() + m_UpdateOffscreen.Count() == 0)
        return;
    dynamic_array<SkinnedMeshRenderer*> list(kMemTempAlloc);
    // An upper bound: a renderer in both sets is counted twice here but listed once, because the
    // words are combined with OR.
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

// Adds the interested slots to the pending set without clearing older ones; ReleaseJobData empties
// it.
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

// ---- The renderer transform update

void* SkinnedMeshRendererManager::CreateJobData(RendererScene* scene, MemLabelId label)
{
    SkinnedMeshRendererManager* manager = s_Instance;
    if (manager == nullptr)
        return MakeJobData(scene, label, 0, 0);
    // The pending set is filled where the transform update starts.
    manager->PreUpdate();
    // Done before any job starts, since the jobs only read the caches. Slots that fail stay dirty
    // and are deferred by the jobs.
    manager->RebuildDirtyCaches();
    // Every tracked renderer can be deferred at most once (a changed
    // transform goes to one job), so the slot count bounds the list.
    return MakeJobData(scene, label, manager->m_Pending.Count() != 0 ? manager->GetSlotCount() : 0, manager->GetSlotCount());
}

// Builds at most this renderer's cache. With zero slots and `single` set, ReleaseJobData skips the
// pending pass, so the pending set is kept for a full update.
void* SkinnedMeshRendererManager::CreateJobDataForOne(RendererScene* scene, Renderer& renderer, MemLabelId label)
{
    SkinnedMeshRenderer& skinned = static_cast<SkinnedMeshRenderer&>(renderer);
    SkinnedMeshRendererManager* manager = s_Instance;
    const int slot = skinned.GetManagerSlot();
    if (manager != nullptr && slot >= 0 && slot < manager->GetSlotCount() && manager->m_Dirty.Get(slot))
        manager->TryBuildCache(slot);
    SkinnedTransformJobData* data = MakeJobData(scene, label, 0, 1);
    data->base.single = &renderer;
    return data;
}

// May run in several jobs at once over different transforms. It refreshes a renderer from its
// cache or puts it on the deferred list.
void SkinnedMeshRendererManager::TransformChangedJob(void* userData, int, const TransformAccess* changed, const uint64_t*,
                                                     int count)
{
    SkinnedTransformJobData& data = *static_cast<SkinnedTransformJobData*>(userData);
    const SkinnedMeshRendererManager* manager = s_Instance;
    for (int i = 0; i < count; ++i)
    {
        SkinnedMeshRenderer* renderer = RendererOfTransform(changed[i]);
        if (renderer == nullptr)
            continue;
        const int slot = renderer->GetManagerSlot();
        // A clean cache answers from the hierarchy's packed transforms;
        // without one the update reads Transform objects, which is left to
        // the calling thread.
        bool done = false;
        if (manager != nullptr)
        {
            renderer->UpdateMatrixHistory(data.base.frameIndex);
            done = manager->UpdateTransformInfoCached(*renderer, data.base.frameIndex);
        }
        if (!done)
        {
            // The returned old value is this job's own entry, so two jobs cannot write the same
            // one. Relaxed order is enough for that; the list is read after the jobs are done.
            const int32_t at = data.deferredCount.fetch_add(1, std::memory_order_relaxed);
            if (at < data.deferredCapacity)
                data.deferred[at] = renderer;
            else
            {
                // The list is full, so the reservation is taken back.
                data.deferredCount.fetch_sub(1, std::memory_order_relaxed);
                continue; // not handled: the pending pass refreshes it
            }
        }
        // Deferred renderers are marked as well, since ReleaseJobData refreshes them before the
        // pending pass and they should not be done twice.
        if (data.pendingPresent && slot >= 0 && slot < data.slotCount)
            data.handled[slot].store(1, std::memory_order_relaxed);
    }
}

namespace
{
struct PendingBoundsJobData
{
    // A slice of a list owned by UpdatePendingBounds, valid until that method has synced the
    // fences.
    SkinnedMeshRenderer* const* renderers;
    int count;
    int32_t frameIndex;
};

void PendingBoundsJob(void* user)
{
    const PendingBoundsJobData& job = *static_cast<const PendingBoundsJobData*>(user);
    const SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::Get();
    for (int i = 0; i < job.count; ++i)
    {
        SkinnedMeshRenderer& renderer = *job.renderers[i];
        renderer.UpdateMatrixHistory(job.frameIndex);
        // Only renderers with a usable cache are handed to these jobs.
        if (manager != nullptr)
            manager->UpdateTransformInfoCached(renderer, job.frameIndex);
    }
}
} // namespace

// Refreshes the set slots of `pending`: renderers with a usable cache in up to 16 batches of jobs,
// the others on the calling thread meanwhile.
void SkinnedMeshRendererManager::UpdatePendingBounds(const dynamic_array<uint32_t>& pending, int32_t frameIndex)
{
    dynamic_array<SkinnedMeshRenderer*> clean(kMemTempAlloc), dirty(kMemTempAlloc);
    for (size_t w = 0; w < pending.size(); ++w)
    {
        uint32_t word = pending[w];
        while (word != 0)
        {
            const int slot = static_cast<int>(w * 32) + __builtin_ctz(word);
            word &= word - 1;
            SkinnedMeshRenderer* renderer = slot < GetSlotCount() ? m_Renderers[static_cast<size_t>(slot)] : nullptr;
            if (renderer == nullptr)
                continue;
            (UsableCache(*renderer) != nullptr ? clean : dirty).push_back(renderer);
        }
    }
    JobBatchRange ranges[16];
    PendingBoundsJobData jobs[16];
    JobFence fences[16];
    const int batches = clean.empty() ? 0 : SplitIntoJobBatches(ranges, static_cast<int>(clean.size()), 1);
    {
        BatchedJobScheduler scheduler(kJobFlagNone, -1);
        for (int b = 0; b < batches; ++b)
        {
            jobs[b] = PendingBoundsJobData{clean.data() + ranges[b].start, ranges[b].count, frameIndex};
            scheduler.ScheduleJob(fences[b], &PendingBoundsJob, &jobs[b]);
        }
        // Starts the jobs before the loop below, so that both halves overlap.
        scheduler.KickJobs();
        // The renderers without a cache read Transform objects here.
        for (SkinnedMeshRenderer* renderer : dirty)
            RefreshRenderer(*renderer, frameIndex);
    }
    // The jobs read `clean` and `jobs` from this stack frame, so each fence must be synced before
    // the method returns.
    for (int b = 0; b < batches; ++b)
        SyncJobFence(fences[b]);
}

// Runs after the transform jobs: deferred renderers first, then the pending ones, then the memory
// is freed with the label it was allocated with.
void SkinnedMeshRendererManager::ReleaseJobData(void* userData, MemLabelId label)
{
    SkinnedTransformJobData* data = static_cast<SkinnedTransformJobData*>(userData);
    const int32_t frame = data->base.frameIndex;
    // The count can briefly exceed the capacity while jobs take back reservations, so it is
    // clamped to the entries that exist.
    const int deferred = std::min(data->deferredCount.load(std::memory_order_acquire), data->deferredCapacity);
    for (int i = 0; i < deferred; ++i)
        RefreshRenderer(*data->deferred[i], frame);
    SkinnedMeshRendererManager* manager = s_Instance;
    // An update for one renderer must not consume the pending set, and without the `handled` bytes
    // there is nothing to compare against.
    if (manager != nullptr && data->base.single == nullptr && data->pendingPresent && manager->m_Pending.Count() != 0)
    {
        // Pending renderers that no changed transform refreshed, once each.
        dynamic_array<uint32_t> left(kMemTempAlloc);
        // The bits are copied before the set is cleared; the clearing below then touches just the
        // copy. If slot 37 was handled, bit 5 of word 1 is removed and the renderer is not
        // refreshed again.
        left.assign(manager->m_Pending.Words().begin(), manager->m_Pending.Words().end());
        manager->m_Pending.ClearAll();
        for (int slot = 0; slot < data->slotCount; ++slot)
            if (data->handled[slot].load(std::memory_order_relaxed) != 0)
                left[static_cast<size_t>(slot) >> 5] &= ~(1u << (slot & 31));
        manager->UpdatePendingBounds(left, frame);
    }
    if (data->handled != nullptr)
        VELMO_FREE(label, data->handled);
    VELMO_FREE(label, data->deferred);
    VELMO_DELETE(data, label);
}
