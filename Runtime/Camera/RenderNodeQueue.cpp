/*
 * Turns the visible lists of a culling pass into a packed array of render nodes, filled on job
 * threads where a renderer type has a job extractor and on the main thread otherwise.
 * BeginExtraction empties the queue, gives each batch its own range of slots and schedules the
 * batches, after which a closing step packs their runs together. EndExtraction waits for that,
 * fills the deferred items behind the packed nodes, appends projection nodes and frees the record
 * both calls share. The index and scene node arrays must stay alive between the two calls. Nodes
 * hold counted references, which Cleanup drops before the array is reused.
 */
#include "Runtime/Camera/RenderNodeQueue.h"

#include <new>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/SharedMaterialData.h"

// The record of one extraction, from BeginExtraction to EndExtraction.
struct alignas(64) RenderNodeExtraction
{
    RenderNodeQueue* queue;
    // Read before Cleanup sets the queue's count to zero; EndExtraction compares the new count
    // with it.
    int32_t nodeCountAtStart;
    RendererCullingList rendererLists[kRendererListCount];
    // The list headers are copied, so the caller's array of them may be a local, but the index
    // arrays they point to are still read by the jobs and by the deferred fills.
    RenderNodeVisibleList visibleLists[kRendererListCount];
    RenderNodeLODData lodData;
    int32_t batchCount;
    RenderNodeExtractionJob jobs[kMaxRenderNodeExtractionBatches];
    JobFence fence;
    JobBatchRange ranges[kMaxRenderNodeExtractionBatches];
    int32_t flags;
    void* scratch[kRenderNodeExtractorCount];
    // Nodes each batch wrote, counted from the start of its range; less than the range's length
    // when items were skipped or deferred.
    int32_t written[kMaxRenderNodeExtractionBatches];
};

namespace
{
const int kMinItemsPerExtractionBatch = 128;

// An entry with no main-thread extractor counts as unregistered, which is also the state of the
// zero-initialised table at start-up.
struct ExtractorEntry
{
    RenderNodeScratchCreate scratchCreate;
    RenderNodeScratchDestroy scratchDestroy;
    RenderNodeExtractor mainThread;
    RenderNodeExtractor job;
};

ExtractorEntry s_Extractors[kRenderNodeExtractorCount];
const RenderNodeProjectionSource* s_RegisteredProjectionSource = nullptr;

// A node without a renderer reports type 0, so it joins a run of type 0 and the extractor of that
// type meets it.
int RendererTypeOf(const RenderSceneNode& node)
{
    return node.renderer ? node.renderer->GetRendererType() : 0;
}

bool SameTypeAsFirst(const RenderNodeExtractionJob& job, int type)
{
    // The range test comes first: CurrentSceneNode reads the index array at currentItem and must
    // not be called at endItem.
    return job.currentItem < job.endItem && RendererTypeOf(job.CurrentSceneNode()) == type;
}

// Kinds without job extractors: the run goes to the main thread.
void DefaultJobExtractor(RenderNodeExtractionJob& job)
{
    const int type = RendererTypeOf(job.CurrentSceneNode());
    while (SameTypeAsFirst(job, type))
    {
        // A removed node is neither deferred nor written, but the cursor still moves past it,
        // otherwise the loop would never end.
        if ((job.CurrentSceneNode().flags & RenderSceneNode::kRemovedWhileLocked) == 0)
            RenderNodeQueue::DeferToMainThread(job);
        ++job.currentItem;
    }
}

// The renderer's own fill, one item at a time.
void DefaultMainExtractor(RenderNodeExtractionJob& job)
{
    const int type = RendererTypeOf(job.CurrentSceneNode());
    while (SameTypeAsFirst(job, type))
    {
        const RenderSceneNode& sceneNode = job.CurrentSceneNode();
        if ((sceneNode.flags & RenderSceneNode::kRemovedWhileLocked) == 0 && sceneNode.renderer)
        {
            RenderNodeFillArgs args;
            args.lodFade = job.CurrentLODFade();
            args.nodeIndex = job.nextOutputIndex;
            args.pageBuffer = &job.pageBuffer;
            args.fillProbes = job.WantsProbes();
            // The fill returns the index of the node it wrote, or -1 for none. On -1 the output
            // index stays put, so the next item uses the same slot and no hole appears in the run.
            const int32_t written = sceneNode.renderer->FillRenderNode(*job.extraction->queue, args);
            if (written != -1)
                job.nextOutputIndex = written + 1;
        }
        ++job.currentItem;
    }
}

// The main-thread extractor alone decides whether a type is registered. An entry with only a job
// extractor is treated as absent, since its deferred items would have nobody to fill them.
bool HasExtractors(int type)
{
    return type >= 0 && type < kRenderNodeExtractorCount && s_Extractors[type].mainThread != nullptr;
}

RenderNodeExtractor JobExtractorFor(int type)
{
    // A type that has only a main-thread extractor also gets the default here, which defers its
    // whole run to EndExtraction.
    return HasExtractors(type) && s_Extractors[type].job ? s_Extractors[type].job : &DefaultJobExtractor;
}

RenderNodeExtractor MainExtractorFor(int type)
{
    return HasExtractors(type) ? s_Extractors[type].mainThread : &DefaultMainExtractor;
}
}

// Finds the counter among the slots and hands out one reference. For one record, the first call
// adds 1, the second adds 64 and keeps 63, and the next 63 calls touch no shared memory; the 66th
// adds 64 again. So 65 references cost two atomic additions.
void RenderNodeReferenceReserve::Take(std::atomic<int32_t>& counter)
{
    for (int s = 0; s < kSlots; ++s)
    {
        if (m_Counters[s] != &counter)
            continue;
        if (m_Left[s] == 0)
        {
            counter.fetch_add(kBlock, std::memory_order_relaxed);
            m_Left[s] = kBlock;
        }
        --m_Left[s];
        return;
    }
    // A record met for the first time takes its one reference alone: most
    // records are not shared.
    const int slot = m_Next;
    // Slots are replaced in turn, whichever was used last. The evicted record's unused references
    // must go back now, because its counter is forgotten on the next lines and GiveBack could no
    // longer reach it.
    m_Next = (m_Next + 1) % kSlots;
    if (m_Counters[slot] != nullptr && m_Left[slot] != 0)
        m_Counters[slot]->fetch_sub(m_Left[slot], std::memory_order_relaxed);
    m_Counters[slot] = &counter;
    m_Left[slot] = 0;
    counter.fetch_add(1, std::memory_order_relaxed);
}

// Must run once a job has finished taking references: a remainder left behind would keep the
// counter too high and the record would never be freed. The slots are cleared too, so the same
// reserve can serve the main-thread fills later.
void RenderNodeReferenceReserve::GiveBack()
{
    for (int s = 0; s < kSlots; ++s)
    {
        if (m_Counters[s] != nullptr && m_Left[s] != 0)
            m_Counters[s]->fetch_sub(m_Left[s], std::memory_order_relaxed);
        m_Counters[s] = nullptr;
        m_Left[s] = 0;
    }
    m_Next = 0;
}

RenderNodeExtractionJob::RenderNodeExtractionJob()
    : nodes(nullptr), nextOutputIndex(0), currentList(0), currentItem(0), itemIndices(nullptr), endItem(0), listCapacity(0),
      rendererList{nullptr, nullptr, 0}, deferred(kMemTempJobAlloc), extraction(nullptr),
      lastMaterialID(0), lastMaterial(nullptr)
{
}

// Goes through two tables: the item's entry in the visible list gives an index into the scene
// nodes of the same list. Valid only after SetJobList and while currentItem is below endItem.
const RenderSceneNode& RenderNodeExtractionJob::CurrentSceneNode() const
{
    return rendererList.nodes[itemIndices[currentItem]];
}

// Any missing link gives a fade of 0: no LOD group, an empty LOD mask, no selection array, or an
// index or group outside it. Otherwise the node's level mask is weighed against the active mask
// and fade value of its group.
float RenderNodeExtractionJob::CurrentLODFade() const
{
    const RenderSceneNode& node = CurrentSceneNode();
    const uint32_t group = node.flags & RenderSceneNode::kLODGroupMask;
    if (group == 0 || node.lodMask == 0 || extraction == nullptr)
        return 0.0f;
    const RenderNodeLODData& lod = extraction->lodData;
    if (lod.selections == nullptr || node.lodDataIndex >= lod.count)
        return 0.0f;
    const LODSelectionRecord& selection = lod.selections[node.lodDataIndex];
    if (selection.activeMasks == nullptr || selection.fadeValues == nullptr || group >= selection.slotCount)
        return 0.0f;
    return ComputeLODFade(node.lodMask, selection.activeMasks[group], selection.fadeValues[group]);
}

bool RenderNodeExtractionJob::WantsProbes() const
{
    return extraction && (extraction->flags & kExtractProbeData) != 0;
}

// An out-of-range type is ignored, and a second registration replaces the first. The table has no
// lock and job threads read it, so change it only while no extraction is open; EndExtraction also
// looks up scratchDestroy here for scratch made in BeginExtraction.
void RegisterRenderNodeExtractor(int rendererType, RenderNodeExtractor mainThread, RenderNodeExtractor job,
                                 RenderNodeScratchCreate scratchCreate, RenderNodeScratchDestroy scratchDestroy)
{
    if (rendererType < 0 || rendererType >= kRenderNodeExtractorCount)
        return;
    s_Extractors[rendererType] = ExtractorEntry{scratchCreate, scratchDestroy, mainThread, job};
}

void UnregisterRenderNodeExtractor(int rendererType)
{
    if (rendererType >= 0 && rendererType < kRenderNodeExtractorCount)
        s_Extractors[rendererType] = ExtractorEntry{};
}

// Only the pointer is kept, so the source must outlive its use here. Null turns projection nodes
// off.
void SetRenderNodeProjectionSource(const RenderNodeProjectionSource* source)
{
    s_RegisteredProjectionSource = source;
}

RenderNodeQueue::RenderNodeQueue(MemLabelId label)
    : m_Nodes(label), m_PageAllocator("RenderNodeQueue", label), m_NodeCount(0), m_ExtraNodeCount(0),
      m_DependentFences(kMemDynamicArray)
{
}

RenderNodeQueue::~RenderNodeQueue()
{
    // Cleanup has to precede freeing the pages, since the material lists and kind data of the
    // nodes live in them.
    Cleanup();
    m_DependentFences.clear();
    m_PageAllocator.FreeAllPages();
}

void RenderNodeQueue::Cleanup()
{
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        RenderNode& node = m_Nodes[i];
        // The callback runs before the node's references are dropped, so it can still use the
        // property sheet and materials. It gets the index, so the array must keep its order until
        // the loop is done.
        if (node.cleanup)
            node.cleanup(*this, static_cast<uint32_t>(i));
        if (node.propertySheet)
            node.propertySheet->Release();
        node.propertySheet = nullptr;
        ReleaseRenderNodeMaterials(node);
    }
    m_Nodes.clear();
    m_NodeCount = 0;
    m_ExtraNodeCount = 0;
}

void RenderNodeQueue::AddDependentFence(const JobFence& fence)
{
    m_DependentFences.push_back(fence);
}

// Waits for the fences in the order they were added, then forgets them, so a second call does not
// wait on them again.
void RenderNodeQueue::SyncDependentJobs()
{
    for (JobFence& fence : m_DependentFences)
    {
        if (!fence.IsEmpty())
            SyncJobFence(fence);
    }
    m_DependentFences.clear();
}

// Changes the counts only. Between packing and the resize in EndExtraction the array is still at
// its full length, so GetTotalNodeCount can exceed the sum of the two counts.
void RenderNodeQueue::SetCounts(int nodeCount, int extraNodeCount)
{
    m_NodeCount = nodeCount;
    m_ExtraNodeCount = extraNodeCount;
}

// Stores only the position of the item, in a list owned by the job, so no lock is needed. It moves
// neither cursor: the calling extractor must still step past the item and leaves the output index
// alone.
void RenderNodeQueue::DeferToMainThread(RenderNodeExtractionJob& job)
{
    job.deferred.push_back(RenderNodeDeferredItem{job.currentList, job.currentItem});
}

namespace
{
// The index array and the scene nodes belong together and are switched as one; mixing two lists
// would make CurrentSceneNode return the wrong node.
void SetJobList(RenderNodeExtractionJob& job, const RenderNodeExtraction& record, int list)
{
    job.currentList = list;
    job.itemIndices = record.visibleLists[list].indices;
    job.listCapacity = record.visibleLists[list].capacity;
    job.rendererList = record.rendererLists[list];
}

// Fills one batch's range of the sequence formed by all lists laid end to end. With list counts
// 100, 0 and 200 and a range of 128 to 255, the first list ends before the range and the second is
// empty; the third starts at 100, so its items 28 to 155 are handled. Output begins at slot 128,
// in slots no other batch writes.
void ExtractBatch(void* userData, unsigned batch)
{
    RenderNodeExtraction& record = *static_cast<RenderNodeExtraction*>(userData);
    RenderNodeExtractionJob& job = record.jobs[batch];
    const JobBatchRange& range = record.ranges[batch];
    const int batchEnd = range.start + range.count;
    // The batch's own slots start out as empty nodes here rather than on
    // the main thread before the jobs: in parallel, and still in this
    // processor's cache when the extractors fill them.
    const RenderNode empty = RenderNode();
    for (int i = range.start; i < batchEnd; ++i)
        job.nodes[i] = empty;
    int offset = 0;
    for (int list = 0; list < kRendererListCount; ++list)
    {
        const int count = record.visibleLists[list].count;
        const int listStart = offset;
        offset += count;
        if (count == 0 || listStart >= batchEnd || offset <= range.start)
            continue;
        SetJobList(job, record, list);
        job.currentItem = (range.start > listStart ? range.start : listStart) - listStart;
        job.endItem = (count < batchEnd - listStart) ? count : batchEnd - listStart;
        while (job.currentItem < job.endItem)
        {
            const int before = job.currentItem;
            // Each call consumes a run of one renderer type, so the extractor is looked up per run
            // rather than per item.
            JobExtractorFor(RendererTypeOf(job.CurrentSceneNode()))(job);
            if (job.currentItem == before) // an extractor that handled nothing: skip the item
                ++job.currentItem;
        }
    }
    // Given back on the job thread as soon as the batch is done, before its written count is
    // published.
    job.references.GiveBack();
    record.written[batch] = job.nextOutputIndex - range.start;
}

// Every batch wrote a run at its start; the gaps are closed with nodes
// taken from the end of the last batches.
void CompactBatches(void* userData)
{
    RenderNodeExtraction& record = *static_cast<RenderNodeExtraction*>(userData);
    RenderNode* nodes = record.queue->GetNodes();
    JobBatchOutput outputs[kMaxRenderNodeExtractionBatches];
    for (int i = 0; i < record.batchCount; ++i)
        outputs[i] = JobBatchOutput{record.ranges[i].start, record.written[i]};
    for (int i = 0; i < record.batchCount; ++i)
    {
        // The gap of a batch ends where the next batch starts. The last batch has nothing behind
        // it, so its limit is its own end and its loop does nothing.
        const int limit = i + 1 < record.batchCount ? outputs[i + 1].start : outputs[i].start + outputs[i].count;
        bool exhausted = false;
        while (outputs[i].start + outputs[i].count < limit)
        {
            // With starts 0 and 128 and written counts 100 and 120, slots 100 to 127 take the
            // nodes from 247 down to 220, leaving 220 nodes in a row. Node order therefore does
            // not follow the visible order.
            const int from = TakeLastBatchedOutput(outputs, record.batchCount, i);
            if (from < 0)
            {
                exhausted = true;
                break;
            }
            // The node's references move with this plain copy. The old slot must later be
            // overwritten or cut off, as EndExtraction does, or Cleanup would release them twice.
            nodes[outputs[i].start + outputs[i].count] = nodes[from];
            ++outputs[i].count;
        }
        // With no nodes left in later batches, this gap lies behind the last node and needs no
        // filling.
        if (exhausted)
            break;
    }
    record.queue->SetCounts(GetBatchedOutputEnd(outputs, record.batchCount), 0);
}
}

RenderNodeExtraction* RenderNodeQueue::BeginExtraction(RenderNodeQueue& queue, const RendererCullingList* rendererLists,
                                                       const RenderNodeVisibleList* visibleLists, const RenderNodeLODData& lodData,
                                                       int32_t flags, const JobFence* dependency)
{
    if (rendererLists == nullptr || visibleLists == nullptr)
        return nullptr;
    // The item total is the number of slots the jobs need, as each visible item gets one.
    // Returning on zero happens before Cleanup, so the old nodes survive.
    int sum = 0;
    for (int list = 0; list < kRendererListCount; ++list)
        sum += visibleLists[list].count;
    if (sum == 0)
        return nullptr;

    // The record outlives this call, and the jobs hold pointers into it, so it is built in place
    // at a fixed address. EndExtraction runs the destructor by hand and frees it with the same
    // label.
    void* memory = VELMO_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(RenderNodeExtraction), alignof(RenderNodeExtraction));
    RenderNodeExtraction* record = new (memory) RenderNodeExtraction();
    record->queue = &queue;
    record->nodeCountAtStart = queue.m_NodeCount;
    for (int list = 0; list < kRendererListCount; ++list)
    {
        record->rendererLists[list] = rendererLists[list];
        record->visibleLists[list] = visibleLists[list];
    }
    record->lodData = lodData;
    record->flags = flags;
    for (int type = 0; type < kRenderNodeExtractorCount; ++type)
        record->scratch[type] = s_Extractors[type].scratchCreate ? s_Extractors[type].scratchCreate() : nullptr;

    // An extraction overwrites the queue from index 0.
    queue.Cleanup();
    int projections = 0;
    if ((flags & kExtractProjectionEntries) && s_RegisteredProjectionSource && s_RegisteredProjectionSource->getEntryCount)
        projections = s_RegisteredProjectionSource->getEntryCount();
    // The batches cover the visible items and empty their own slots; the
    // projection entries' slots after them are emptied here.
    queue.m_Nodes.resize_uninitialized(static_cast<size_t>(sum + projections));
    const RenderNode empty = RenderNode();
    for (int i = sum; i < sum + projections; ++i)
        queue.m_Nodes[static_cast<size_t>(i)] = empty;

    record->batchCount = SplitIntoJobBatches(record->ranges, sum, kMinItemsPerExtractionBatch);
    for (int i = 0; i < record->batchCount; ++i)
    {
        RenderNodeExtractionJob& job = record->jobs[i];
        job.nodes = queue.m_Nodes.data();
        // Each batch writes from the start of its own range, so a batch that writes fewer nodes
        // leaves a gap at its end for CompactBatches.
        job.nextOutputIndex = record->ranges[i].start;
        job.currentItem = 0;
        job.pageBuffer.Init(queue.m_PageAllocator);
        job.extraction = record;
        record->written[i] = 0;
    }
    // The packing step is handed over with the batches and runs after them, so the one fence in
    // the record covers both.
    if (dependency && !dependency->IsEmpty())
        ScheduleJobForEachDepends(record->fence, &ExtractBatch, record, record->batchCount, *dependency, &CompactBatches);
    else
        ScheduleJobForEach(record->fence, &ExtractBatch, record, record->batchCount, &CompactBatches);
    return record;
}

// Accepts the null that BeginExtraction returns when nothing is visible. Otherwise the record is
// destroyed here, so it must be passed in exactly once.
bool RenderNodeQueue::EndExtraction(RenderNodeExtraction* record)
{
    if (record == nullptr)
        return false;
    // Everything below reads what the jobs wrote, including the node count set by the packing
    // step, so nothing may move above this wait.
    SyncJobFence(record->fence);
    RenderNodeQueue& queue = *record->queue;

    int running = queue.m_NodeCount;
    for (int i = 0; i < record->batchCount; ++i)
    {
        RenderNodeExtractionJob& job = record->jobs[i];
        // The main-thread fills may write past the job slots (no gap is left
        // after compaction), so the array is the queue's own from here on.
        for (const RenderNodeDeferredItem& item : job.deferred)
        {
            SetJobList(job, *record, item.listIndex);
            // Fetched again for each item, since an earlier fill may have grown the array and
            // moved it.
            job.nodes = queue.m_Nodes.data();
            job.currentItem = item.itemIndex;
            // A range of one item keeps the extractor from running on into neighbours that a job
            // has already handled.
            job.endItem = item.itemIndex + 1;
            job.nextOutputIndex = running;
            MainExtractorFor(RendererTypeOf(job.CurrentSceneNode()))(job);
            running = job.nextOutputIndex;
        }
        // The main-thread extractors may have reserved references again after the job gave its own
        // back.
        job.references.GiveBack();
    }
    int extra = 0;
    // Projection nodes go behind all renderer nodes and are counted apart, so the first
    // m_NodeCount entries hold renderer nodes only.
    if ((record->flags & kExtractProjectionEntries) && s_RegisteredProjectionSource && s_RegisteredProjectionSource->appendNodes &&
        s_RegisteredProjectionSource->getEntryCount && s_RegisteredProjectionSource->getEntryCount() > 0)
        extra = s_RegisteredProjectionSource->appendNodes(queue, running);
    queue.m_NodeCount = running;
    queue.m_ExtraNodeCount = extra;
    // Cuts off the slots nobody filled. With 300 slots, 220 packed nodes, 10 deferred ones and 2
    // projections, the array ends at 232.
    queue.m_Nodes.resize_initialized(static_cast<size_t>(running + extra), RenderNode());

    for (int type = 0; type < kRenderNodeExtractorCount; ++type)
    {
        // Called even when the type has no create function, so a destroy callback must then accept
        // null.
        if (s_Extractors[type].scratchDestroy)
            s_Extractors[type].scratchDestroy(record->scratch[type]);
    }
    const bool changed = queue.m_NodeCount != record->nodeCountAtStart;
    record->~RenderNodeExtraction();
    VELMO_FREE(kMemTempJobAlloc, record);
    return changed;
}

// Begins and ends in one call, so the culling results need to live only until it returns. With
// nothing visible the record is null and the result is false.
bool RenderNodeQueue::ExtractCullingResults(const CullingResults& results, int32_t flags, RenderNodeQueue& queue)
{
    RenderNodeVisibleList visible[kRendererListCount];
    for (int list = 0; list < kRendererListCount; ++list)
    {
        const VisibleIndices& source = results.visible[list];
        visible[list] = RenderNodeVisibleList{source.indices.data(), source.count, static_cast<int32_t>(source.indices.capacity())};
    }
    RenderNodeExtraction* record =
        BeginExtraction(queue, results.rendererLists, visible,
                        RenderNodeLODData{results.parameters.lodSelections, results.parameters.lodSelectionCount}, flags,
                        nullptr);
    return EndExtraction(record);
}
