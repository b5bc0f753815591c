#pragma once
// Change dispatch of the transform hierarchy. Systems that keep their own copy
// of transform data register once and later collect the transforms changed
// since they last asked: each change sets one pending bit per interested
// system on the nodes of the changed subtree, blocks with pending bits sit in
// one list, and a collection walks that list with parallel jobs. Structural
// changes (blocks replaced, children changed, parents changed, subtrees about
// to be destroyed) are called back at once through the hierarchy-change
// dispatch.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Transform/TransformHierarchy.h"

class Transform;

// Interest kinds of change systems (the interests argument is a bit set).
enum TransformChangeInterest : uint32_t
{
    kInterestPosition = 1 << 0,
    kInterestRotation = 1 << 1,
    kInterestScale = 1 << 2,
    kInterestTracked = 1 << 3,
    kInterestParent = 1 << 4,
    kInterestSiblingOrder = 1 << 5,
    kInterestAnimation = 1 << 6
};
enum { kTransformChangeInterestKindCount = 7 };

// Output of a collection, called from job threads (possibly several at once)
// with at most 32 entries per call.
typedef void (*TransformChangeOutputFunction)(void* userData, int batchIndex, const TransformAccess* entries,
                                              const uint64_t* masks, int count);

class TransformChangeDispatch
{
public:
    enum { kMaxSystems = 64, kOutputChunk = 32, kMaxJobs = 16 };
    // Below this many nodes in the blocks a collection walks, waking workers
    // costs more than the walk: the calling thread runs the batches itself.
    enum { kNodesWorthWaking = 1024 };

    TransformChangeDispatch();
    ~TransformChangeDispatch();
    TransformChangeDispatch(const TransformChangeDispatch&) = delete;
    TransformChangeDispatch& operator=(const TransformChangeDispatch&) = delete;

    int RegisterSystem(uint32_t interests);
    void UnregisterSystem(int* systemIndex);
    uint64_t GetSystemMaskForInterests(uint32_t interests) const;
    // Systems whose pending bits alone never list a block.
    void SetUnqueuedSystems(uint64_t mask) { m_UnqueuedSystems = mask; }
    uint64_t GetUnqueuedSystems() const { return m_UnqueuedSystems; }

    void SetSystemInterested(TransformHierarchy& hierarchy, int node, int system, bool interested);
    static bool GetSystemInterested(const TransformHierarchy& hierarchy, int node, int system)
    {
        return (hierarchy.interested[node] >> system) & 1u;
    }
    // Copies the dispatch's position, rotation and scale masks into the block.
    void RefreshInterestMasks(TransformHierarchy& hierarchy) const;

    void QueueChangedHierarchy(TransformHierarchy& hierarchy);
    // Whether QueueChangedHierarchy would list the block now, asked from
    // jobs while the queue stays as it is: the blocks it would not list
    // need only their changes noted (NoteChanged).
    bool WouldQueue(const TransformHierarchy& hierarchy) const
    {
        return hierarchy.dispatchListIndex == -1 && (hierarchy.combinedChanged & ~m_UnqueuedSystems) != 0;
    }
    void NoteChanged(uint64_t changed) { m_AnyChanged |= changed; }
    void QueueTransformAccess(const TransformAccess& access) { QueueChangedHierarchy(*access.hierarchy); }
    // Takes a block out of the list (the list's last entry fills its place).
    void RemoveHierarchy(TransformHierarchy& hierarchy);

    // jobFlags: those of the batch (kJobFlagWaiterRuns: no sleeping worker
    // is woken, the calling thread runs the batches as it waits).
    void CollectChangesWithJobs(uint64_t systemMask, TransformChangeOutputFunction output, void* userData, int jobFlags = kJobFlagNone);
    size_t GetChangedTransforms(int system, dynamic_array<TransformAccess>& out);
    size_t GetChangedTransformsAndMasks(uint64_t systemMask, dynamic_array<TransformAccess>& out, dynamic_array<uint64_t>& masks);
    bool CheckChanged(uint64_t systemMask, int jobFlags = kJobFlagNone);

    uint64_t GetAnyChanged() const { return m_AnyChanged; }
    const dynamic_array<TransformHierarchy*>& GetQueuedHierarchies() const { return m_Hierarchies; }
    uint64_t GetRegisteredSystems() const { return m_Registered; }

private:
    size_t UpperBoundForMask(uint64_t mask) const;
    bool NodesReach(uint64_t mask, size_t limit) const;

    uint64_t m_AnyChanged;
    dynamic_array<TransformHierarchy*> m_Hierarchies;
    uint64_t m_InterestMasks[kTransformChangeInterestKindCount];
    uint64_t m_Registered;
    uint64_t m_UnqueuedSystems;
};

// Hierarchy-change kinds (bit sets).
enum TransformHierarchyChangeKind : uint32_t
{
    kHierarchyChangeBlockChanged = 1,
    kHierarchyChangeChildren = 2,
    kHierarchyChangeParent = 4,
    kHierarchyChangeParentAndBlock = 5,
    kHierarchyChangeWillDestroy = 8
};

typedef void (*TransformHierarchyChangeCallback)(const TransformAccess* entries, uint32_t count);

class TransformHierarchyChangeDispatch
{
public:
    enum { kMaxSystems = 31, kStackEntries = 124 };

    TransformHierarchyChangeDispatch();
    TransformHierarchyChangeDispatch(const TransformHierarchyChangeDispatch&) = delete;
    TransformHierarchyChangeDispatch& operator=(const TransformHierarchyChangeDispatch&) = delete;

    int RegisterSystem(uint32_t interests, TransformHierarchyChangeCallback callback);
    void UnregisterSystem(int* slot);
    static void SetSystemInterested(TransformHierarchy& hierarchy, int node, int slot, bool interested)
    {
        if (interested)
            hierarchy.hierarchyInterested[node] |= 1u << slot;
        else
            hierarchy.hierarchyInterested[node] &= ~(1u << slot);
    }
    static bool GetSystemInterested(const TransformHierarchy& hierarchy, int node, int slot)
    {
        return (hierarchy.hierarchyInterested[node] >> slot) & 1u;
    }

    void DispatchSelfAndParents(TransformHierarchy& hierarchy, int node, uint32_t kind);
    void DispatchSelfAndAllChildren(TransformHierarchy& hierarchy, int node, uint32_t kind);
    // Called as a block is destroyed: a dispatch walking it (a callback
    // destroyed it) calls no further systems.
    void ForgetHierarchy(const TransformHierarchy& hierarchy);

private:
    struct Slot
    {
        uint32_t interests;
        TransformHierarchyChangeCallback callback;
    };
    // The dispatches running, innermost first.
    struct RunningDispatch
    {
        const TransformHierarchy* hierarchy;
        bool destroyed;
        RunningDispatch* outer;
    };
    RunningDispatch* m_Running = nullptr;
    // Calls every interested slot with the candidates it is interested in.
    void Dispatch(TransformHierarchy& hierarchy, const int32_t* candidates, uint32_t count, uint32_t kind);

    uint32_t m_Registered;
    Slot m_Slots[kMaxSystems];
};

// The two singletons, created by the runtime initialisation and freed at
// clean-up; null outside that time.
TransformChangeDispatch* GetTransformChangeDispatchPtr();
TransformChangeDispatch& GetTransformChangeDispatch();
TransformHierarchyChangeDispatch* GetTransformHierarchyChangeDispatchPtr();
TransformHierarchyChangeDispatch& GetTransformHierarchyChangeDispatch();
