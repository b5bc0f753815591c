#include "Runtime/Transform/TransformChangeDispatch.h"

#include <atomic>
#include <cstddef>

#include "Runtime/Allocator/GroupedAllocation.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Jobs/BatchedJobScheduler.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
TransformChangeDispatch* s_ChangeDispatch = nullptr;
TransformHierarchyChangeDispatch* s_HierarchyChangeDispatch = nullptr;

void CreateDispatches(void*)
{
    if (!s_ChangeDispatch)
        s_ChangeDispatch = VELMO_NEW(TransformChangeDispatch, kMemDefault);
    if (!s_HierarchyChangeDispatch)
        s_HierarchyChangeDispatch = VELMO_NEW(TransformHierarchyChangeDispatch, kMemDefault);
}

void DestroyDispatches(void*)
{
    VELMO_DELETE(s_ChangeDispatch, kMemDefault);
    s_ChangeDispatch = nullptr;
    VELMO_DELETE(s_HierarchyChangeDispatch, kMemDefault);
    s_HierarchyChangeDispatch = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_DispatchRegistration(&CreateDispatches, &DestroyDispatches, -2);

// The job data of one collection: one grouped allocation of a header, one
// record per batch and one fence per batch. Every job reads the header and
// writes only its own batch record (its kept count, at its end); the fences
// are touched by the calling thread alone. Each of the three sits on cache
// lines of its own, so that no job's write takes away a line that another
// job or the calling thread is reading.
struct CollectJobData;

struct alignas(64) CollectBatch
{
    JobBatchRange range;
    CollectJobData* data;
    int index;
};

struct alignas(64) CollectJobData
{
    uint64_t mask;
    TransformHierarchy** list;
    TransformChangeOutputFunction output;
    void* userData;
    CollectBatch* batches;
    int batchCount;
    uint64_t unqueuedSystems;
    JobFence* fences;
};

// The blocks of a batch lie anywhere in memory, and a collection usually
// finds them out of this thread's cache; within a block the hardware
// prefetcher follows the node arrays, but not the jump to the next block.
// The walk therefore fetches ahead in two stages: the header of the block
// kHeaderAhead places ahead (it says where that block's arrays are), and the
// changed and next arrays of the block kArraysAhead places ahead, whose
// header has had several blocks' time to arrive. A block of a hundred nodes
// is walked in well under a memory latency, so one block ahead is not enough.
enum
{
    kHeaderAhead = 8,
    kArraysAhead = 3,
    kCacheLine = 64,
    kHeaderLines = (sizeof(TransformHierarchy) + kCacheLine - 1) / kCacheLine,
    kArrayPrefetchBytes = 1024
};

inline void PrefetchHeader(const TransformHierarchy* block)
{
    const char* header = reinterpret_cast<const char*>(block);
    for (int line = 0; line < kHeaderLines; ++line)
        __builtin_prefetch(header + line * kCacheLine);
}

inline void PrefetchArray(const void* array, size_t bytes, bool forWriting)
{
    const size_t capped = bytes < static_cast<size_t>(kArrayPrefetchBytes) ? bytes : static_cast<size_t>(kArrayPrefetchBytes);
    const char* start = static_cast<const char*>(array);
    for (size_t offset = 0; offset < capped; offset += kCacheLine)
    {
        if (forWriting)
            __builtin_prefetch(start + offset, 1);
        else
            __builtin_prefetch(start + offset);
    }
}

// The arrays a collection walks, for a block with bits to collect.
inline void PrefetchArrays(const TransformHierarchy* block, uint64_t wanted)
{
    if ((block->combinedChanged & wanted) == 0)
        return;
    PrefetchArray(block->changed, block->capacity * sizeof(uint64_t), true);
    PrefetchArray(block->next, block->capacity * sizeof(int32_t), false);
}

void CollectJob(void* userData)
{
    CollectBatch& batchRecord = *static_cast<CollectBatch*>(userData);
    const CollectJobData& data = *batchRecord.data;
    // Everything the loop reads from the shared job data is copied first:
    // its stores into the blocks could otherwise alias it and make the
    // compiler read it again on every node.
    const uint64_t mask = data.mask;
    const uint64_t unqueued = data.unqueuedSystems;
    TransformHierarchy** const list = data.list;
    const TransformChangeOutputFunction output = data.output;
    void* const outputUserData = data.userData;
    const int batch = batchRecord.index;
    const int start = batchRecord.range.start;
    const int end = start + batchRecord.range.count;

    TransformAccess entries[TransformChangeDispatch::kOutputChunk];
    uint64_t masks[TransformChangeDispatch::kOutputChunk];
    int buffered = 0;
    int kept = 0;
    const uint64_t wanted = mask & ~unqueued;
    for (int i = start; i < end && i < start + kHeaderAhead; ++i)
        PrefetchHeader(list[i]);
    for (int i = start; i < end && i < start + kArraysAhead; ++i)
        PrefetchArrays(list[i], wanted);
    for (int i = start; i < end; ++i)
    {
        TransformHierarchy* block = list[i];
        if (i + kHeaderAhead < end)
            PrefetchHeader(list[i + kHeaderAhead]);
        if (i + kArraysAhead < end)
            PrefetchArrays(list[i + kArraysAhead], wanted);
        uint64_t pending = block->combinedChanged & ~unqueued;
        if (pending & mask)
        {
            uint64_t* changed = block->changed;
            const int32_t* next = block->next;
            for (int node = 0; node != -1; node = next[node])
            {
                const uint64_t bits = changed[node] & mask;
                if (!bits)
                    continue;
                changed[node] &= ~bits;
                entries[buffered] = TransformAccess{ block, node };
                masks[buffered] = bits;
                if (++buffered == TransformChangeDispatch::kOutputChunk)
                {
                    output(outputUserData, batch, entries, masks, buffered);
                    buffered = 0;
                }
            }
            pending &= ~mask;
            block->combinedChanged = pending;
        }
        if (pending)
        {
            // Listed still, at the next kept place of this batch (the
            // compaction moves it when that place is past the kept total).
            const int at = start + kept++;
            block->dispatchListIndex = at;
            list[at] = block;
        }
        else
        {
            block->dispatchListIndex = -1;
        }
    }
    if (buffered)
        output(outputUserData, batch, entries, masks, buffered);
    batchRecord.range.count = kept;
}

// The shared counter of the gathering output functions: every call of every
// job adds to it, so it has a cache line to itself; the output pointers,
// which every call reads, live on another line.
struct GatherState
{
    TransformAccess* entries;
    uint64_t* masks;
    alignas(64) std::atomic<size_t> written;
    char padding[64 - sizeof(std::atomic<size_t>)];

    GatherState(TransformAccess* outEntries, uint64_t* outMasks) : entries(outEntries), masks(outMasks), written(0) {}
};

void GatherOutput(void* userData, int, const TransformAccess* entries, const uint64_t* masks, int count)
{
    GatherState& state = *static_cast<GatherState*>(userData);
    TransformAccess* const outEntries = state.entries;
    uint64_t* const outMasks = state.masks;
    const size_t at = state.written.fetch_add(static_cast<size_t>(count), std::memory_order_relaxed);
    for (int i = 0; i < count; ++i)
        outEntries[at + i] = entries[i];
    if (outMasks)
        for (int i = 0; i < count; ++i)
            outMasks[at + i] = masks[i];
}

void CountOutput(void* userData, int, const TransformAccess*, const uint64_t*, int)
{
    static_cast<std::atomic<int>*>(userData)->fetch_add(1, std::memory_order_relaxed);
}
}

TransformChangeDispatch* GetTransformChangeDispatchPtr()
{
    return s_ChangeDispatch;
}

TransformChangeDispatch& GetTransformChangeDispatch()
{
    return *s_ChangeDispatch;
}

TransformHierarchyChangeDispatch* GetTransformHierarchyChangeDispatchPtr()
{
    return s_HierarchyChangeDispatch;
}

TransformHierarchyChangeDispatch& GetTransformHierarchyChangeDispatch()
{
    return *s_HierarchyChangeDispatch;
}

// ---------------------------------------------------------------------------
// TransformChangeDispatch

TransformChangeDispatch::TransformChangeDispatch()
    : m_AnyChanged(0), m_Hierarchies(kMemDynamicArray), m_Registered(0), m_UnqueuedSystems(0)
{
    for (uint64_t& mask : m_InterestMasks)
        mask = 0;
}

TransformChangeDispatch::~TransformChangeDispatch()
{
    // Blocks that outlive the dispatch must not point into a freed list.
    for (TransformHierarchy* block : m_Hierarchies)
        block->dispatchListIndex = -1;
}

int TransformChangeDispatch::RegisterSystem(uint32_t interests)
{
    for (int i = 0; i < kMaxSystems; ++i)
    {
        const uint64_t bit = uint64_t(1) << i;
        if (m_Registered & bit)
            continue;
        m_Registered |= bit;
        for (int k = 0; k < kTransformChangeInterestKindCount; ++k)
            if (interests & (1u << k))
                m_InterestMasks[k] |= bit;
        return i;
    }
    core::string message = FormatString("Only up to %d systems are supported in TransformChangeDispatch", static_cast<int>(kMaxSystems));
    ErrorString(message.c_str());
    return -1;
}

void TransformChangeDispatch::UnregisterSystem(int* systemIndex)
{
    if (!systemIndex || *systemIndex < 0 || *systemIndex >= kMaxSystems)
    {
        if (systemIndex)
            *systemIndex = -1;
        return;
    }
    const uint64_t bit = uint64_t(1) << *systemIndex;
    m_Registered &= ~bit;
    m_UnqueuedSystems &= ~bit;
    for (uint64_t& mask : m_InterestMasks)
        mask &= ~bit;
    *systemIndex = -1;
}

uint64_t TransformChangeDispatch::GetSystemMaskForInterests(uint32_t interests) const
{
    uint64_t mask = 0;
    for (int k = 0; k < kTransformChangeInterestKindCount; ++k)
        if (interests & (1u << k))
            mask |= m_InterestMasks[k];
    return mask;
}

void TransformChangeDispatch::RefreshInterestMasks(TransformHierarchy& hierarchy) const
{
    hierarchy.positionInterest = m_InterestMasks[0];
    hierarchy.rotationInterest = m_InterestMasks[1];
    hierarchy.scaleInterest = m_InterestMasks[2];
}

void TransformChangeDispatch::SetSystemInterested(TransformHierarchy& hierarchy, int node, int system, bool interested)
{
    RefreshInterestMasks(hierarchy);
    if (system < 0 || system >= kMaxSystems)
        return;
    const uint64_t bit = uint64_t(1) << system;
    if (interested)
    {
        hierarchy.interested[node] |= bit;
    }
    else
    {
        hierarchy.interested[node] &= ~bit;
        hierarchy.changed[node] &= ~bit;
    }
}

void TransformChangeDispatch::QueueChangedHierarchy(TransformHierarchy& hierarchy)
{
    m_AnyChanged |= hierarchy.combinedChanged;
    if (hierarchy.dispatchListIndex != -1 || (hierarchy.combinedChanged & ~m_UnqueuedSystems) == 0)
        return;
    hierarchy.dispatchListIndex = static_cast<int32_t>(m_Hierarchies.size());
    m_Hierarchies.push_back(&hierarchy);
}

void TransformChangeDispatch::RemoveHierarchy(TransformHierarchy& hierarchy)
{
    const int32_t index = hierarchy.dispatchListIndex;
    if (index < 0 || static_cast<size_t>(index) >= m_Hierarchies.size() || m_Hierarchies[index] != &hierarchy)
    {
        hierarchy.dispatchListIndex = -1;
        return;
    }
    TransformHierarchy* last = m_Hierarchies.back();
    m_Hierarchies[index] = last;
    last->dispatchListIndex = index;
    m_Hierarchies.pop_back();
    hierarchy.dispatchListIndex = -1;
}

void TransformChangeDispatch::CollectChangesWithJobs(uint64_t systemMask, TransformChangeOutputFunction output, void* userData, int jobFlags)
{
    if ((systemMask & m_AnyChanged) == 0 || m_Hierarchies.empty() || !output)
        return;

    JobBatchRange ranges[kMaxJobs];
    const int batchCount = SplitIntoJobBatches(ranges, static_cast<int>(m_Hierarchies.size()), 1);
    if (batchCount <= 0)
        return;

    CollectJobData* data = nullptr;
    GroupedAllocation::Builder builder;
    GroupedAllocation::Init(builder);
    GroupedAllocation::AddArray(builder, &data, -1, sizeof(CollectJobData), 1, alignof(CollectJobData));
    GroupedAllocation::AddArray(builder, reinterpret_cast<void*>(offsetof(CollectJobData, batches)), 0, sizeof(CollectBatch), batchCount, alignof(CollectBatch));
    GroupedAllocation::AlignNextTo64(builder);
    GroupedAllocation::AddArray(builder, reinterpret_cast<void*>(offsetof(CollectJobData, fences)), 0, sizeof(JobFence), batchCount, alignof(JobFence));
    void* block = GroupedAllocation::AllocateAll(builder, kMemTempJobAlloc);
    if (!block)
    {
        ErrorString("TransformChangeDispatch: could not allocate the collection's job data");
        return;
    }
    data->mask = systemMask;
    data->list = m_Hierarchies.data();
    data->output = output;
    data->userData = userData;
    data->batchCount = batchCount;
    data->unqueuedSystems = m_UnqueuedSystems;
    for (int i = 0; i < batchCount; ++i)
    {
        data->batches[i].range = ranges[i];
        data->batches[i].data = data;
        data->batches[i].index = i;
        new (&data->fences[i]) JobFence();
    }

    if (!(jobFlags & kJobFlagWaiterRuns) && !NodesReach(systemMask, kNodesWorthWaking))
        jobFlags |= kJobFlagWaiterRuns;
    if (GetJobQueue())
    {
        // The waits run from the last batch to the first, and a wait on a
        // batch that no worker has started yet runs it on this thread: the
        // workers take the batches from the front, this thread from the back.
        BatchedJobScheduler scheduler(jobFlags, -1);
        for (int i = 0; i < batchCount; ++i)
            scheduler.ScheduleJob(data->fences[i], &CollectJob, &data->batches[i]);
        scheduler.KickJobs();
        m_AnyChanged &= ~systemMask;
        for (int i = batchCount - 1; i >= 0; --i)
            SyncJobFence(data->fences[i]);
    }
    else
    {
        // Tools that run without the job system collect on this thread.
        for (int i = 0; i < batchCount; ++i)
            CollectJob(&data->batches[i]);
        m_AnyChanged &= ~systemMask;
    }

    // Compaction: every batch kept its blocks at the start of its range, and
    // each of them already holds its position there; the gaps are filled
    // from the end of the last non-empty later batch, and only the blocks
    // that move take a new position. Every kept block ends below the total,
    // so the ones that stay where they are hold the right position already.
    JobBatchOutput outputs[kMaxJobs];
    for (int i = 0; i < batchCount; ++i)
        outputs[i] = JobBatchOutput{ ranges[i].start, data->batches[i].range.count };
    TransformHierarchy** list = m_Hierarchies.data();
    for (int i = 0; i < batchCount - 1; ++i)
    {
        int gap = outputs[i].start + outputs[i].count;
        const int gapEnd = outputs[i + 1].start;
        while (gap < gapEnd)
        {
            const int from = TakeLastBatchedOutput(outputs, batchCount, i);
            if (from < 0)
                break;
            list[gap] = list[from];
            list[gap]->dispatchListIndex = gap;
            ++gap;
            ++outputs[i].count;
        }
    }
    size_t total = 0;
    for (int i = 0; i < batchCount; ++i)
        total += static_cast<size_t>(outputs[i].count);
    m_Hierarchies.resize_uninitialized(total);

    FreeWithLabel(block, kMemTempJobAlloc);
}

bool TransformChangeDispatch::NodesReach(uint64_t mask, size_t limit) const
{
    size_t nodes = 0;
    for (const TransformHierarchy* block : m_Hierarchies)
    {
        if ((block->combinedChanged & mask) && (nodes += static_cast<size_t>(block->deepChildCount[0])) >= limit)
            return true;
    }
    return false;
}

size_t TransformChangeDispatch::UpperBoundForMask(uint64_t mask) const
{
    // The blocks are scattered in memory and usually not in this thread's
    // cache: their headers are prefetched well ahead, the node counts they
    // point to a little less far ahead.
    enum { kHeaderAhead = 16, kCountAhead = 8 };
    TransformHierarchy* const* list = m_Hierarchies.data();
    const size_t count = m_Hierarchies.size();
    size_t bound = 0;
    for (size_t i = 0; i < count; ++i)
    {
        if (i + kHeaderAhead < count)
            __builtin_prefetch(list[i + kHeaderAhead]);
        if (i + kCountAhead < count)
            __builtin_prefetch(list[i + kCountAhead]->deepChildCount);
        const TransformHierarchy* block = list[i];
        if (block->combinedChanged & mask)
            bound += static_cast<size_t>(block->deepChildCount[0]);
    }
    return bound;
}

size_t TransformChangeDispatch::GetChangedTransforms(int system, dynamic_array<TransformAccess>& out)
{
    out.resize_uninitialized(0);
    if (system < 0 || system >= kMaxSystems)
        return 0;
    const uint64_t mask = uint64_t(1) << system;
    out.resize_uninitialized(UpperBoundForMask(mask));
    GatherState state(out.data(), nullptr);
    CollectChangesWithJobs(mask, &GatherOutput, &state);
    const size_t count = state.written.load();
    out.resize_uninitialized(count);
    return count;
}

size_t TransformChangeDispatch::GetChangedTransformsAndMasks(uint64_t systemMask, dynamic_array<TransformAccess>& out, dynamic_array<uint64_t>& masks)
{
    const size_t bound = UpperBoundForMask(systemMask);
    out.resize_uninitialized(bound);
    masks.resize_uninitialized(bound);
    GatherState state(out.data(), masks.data());
    CollectChangesWithJobs(systemMask, &GatherOutput, &state);
    const size_t count = state.written.load();
    out.resize_uninitialized(count);
    return count;
}

bool TransformChangeDispatch::CheckChanged(uint64_t systemMask, int jobFlags)
{
    std::atomic<int> calls{ 0 };
    CollectChangesWithJobs(systemMask, &CountOutput, &calls, jobFlags);
    return calls.load() != 0;
}

// ---------------------------------------------------------------------------
// TransformHierarchyChangeDispatch

TransformHierarchyChangeDispatch::TransformHierarchyChangeDispatch() : m_Registered(0)
{
    for (Slot& slot : m_Slots)
        slot = Slot{ 0, nullptr };
}

int TransformHierarchyChangeDispatch::RegisterSystem(uint32_t interests, TransformHierarchyChangeCallback callback)
{
    for (int i = 0; i < kMaxSystems; ++i)
    {
        if (m_Slots[i].interests != 0)
            continue;
        m_Slots[i] = Slot{ interests, callback };
        m_Registered |= 1u << i;
        return i;
    }
    ErrorString("TransformHierarchyChangeDispatch only supports up to 31 systems");
    return -1;
}

void TransformHierarchyChangeDispatch::UnregisterSystem(int* slot)
{
    if (!slot || *slot < 0 || *slot >= kMaxSystems)
    {
        if (slot)
            *slot = -1;
        return;
    }
    m_Registered &= ~(1u << *slot);
    m_Slots[*slot] = Slot{ 0, nullptr };
    *slot = -1;
}

void TransformHierarchyChangeDispatch::Dispatch(TransformHierarchy& hierarchy, const int32_t* candidates, uint32_t count, uint32_t kind)
{
    TransformAccess stackEntries[kStackEntries];
    TransformAccess* entries = stackEntries;
    dynamic_array<TransformAccess> heapEntries(kMemTempAlloc);
    RunningDispatch running{ &hierarchy, false, m_Running };
    m_Running = &running;
    for (int s = 0; s < kMaxSystems && !running.destroyed; ++s)
    {
        const Slot slot = m_Slots[s];
        if ((slot.interests & kind) == 0 || !slot.callback)
            continue;
        const uint32_t bit = 1u << s;
        uint32_t collected = 0;
        for (uint32_t i = 0; i < count; ++i)
        {
            const int32_t node = candidates[i];
            if ((hierarchy.hierarchyInterested[node] & bit) == 0)
                continue;
            if (collected == kStackEntries && entries == stackEntries)
            {
                heapEntries.resize_uninitialized(count);
                for (uint32_t k = 0; k < collected; ++k)
                    heapEntries[k] = stackEntries[k];
                entries = heapEntries.data();
            }
            entries[collected++] = TransformAccess{ &hierarchy, node };
        }
        if (collected)
            slot.callback(entries, collected);
    }
    m_Running = running.outer;
}

void TransformHierarchyChangeDispatch::ForgetHierarchy(const TransformHierarchy& hierarchy)
{
    for (RunningDispatch* r = m_Running; r; r = r->outer)
        if (r->hierarchy == &hierarchy)
            r->destroyed = true;
}

void TransformHierarchyChangeDispatch::DispatchSelfAndParents(TransformHierarchy& hierarchy, int node, uint32_t kind)
{
    if (node < 0)
        return;
    int32_t stackNodes[kStackEntries];
    dynamic_array<int32_t> heapNodes(kMemTempAlloc);
    int32_t* nodes = stackNodes;
    uint32_t count = 0;
    for (int n = node; n != -1; n = hierarchy.parentIndices[n])
    {
        if (count == kStackEntries && nodes == stackNodes)
        {
            heapNodes.assign(stackNodes, stackNodes + count);
            nodes = nullptr;
        }
        if (nodes)
            nodes[count] = n;
        else
            heapNodes.push_back(n);
        ++count;
    }
    Dispatch(hierarchy, nodes ? nodes : heapNodes.data(), count, kind);
}

void TransformHierarchyChangeDispatch::DispatchSelfAndAllChildren(TransformHierarchy& hierarchy, int node, uint32_t kind)
{
    if (node < 0)
        return;
    const uint32_t count = static_cast<uint32_t>(hierarchy.deepChildCount[node]);
    int32_t stackNodes[kStackEntries] = {};
    dynamic_array<int32_t> heapNodes(kMemTempAlloc);
    int32_t* nodes = stackNodes;
    if (count > kStackEntries)
    {
        heapNodes.resize_uninitialized(count);
        nodes = heapNodes.data();
    }
    int n = node;
    for (uint32_t i = 0; i < count; ++i, n = hierarchy.next[n])
        nodes[i] = n;
    Dispatch(hierarchy, nodes, count, kind);
}
