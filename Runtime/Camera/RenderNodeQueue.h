#pragma once
// The flat list of everything one camera (or one shadow-casting light) will
// draw: one node per visible renderer with copies of its matrices, bounds,
// flags, materials and probe data, and the callbacks that draw it. Render
// loops read only the queue, so renderers may change while it is drawn and
// extraction may run on job threads.
//
// A renderer kind registers its extractors once at start-up
// (RegisterRenderNodeExtractor). An extractor receives a
// RenderNodeExtractionJob whose current item is below its end item, and
// handles items from there while they exist and while their renderer has the
// type of the first one: it skips scene nodes marked removed while locked,
// writes each node at job.nodes[job.nextOutputIndex] (BaseRenderer's
// FillRenderNodeBase, FillRenderNodeProbes when the job's extraction asks for
// probes, then the materials and its own kind data and callbacks), and moves
// job.currentItem past every item it handled and job.nextOutputIndex past
// every node it wrote. A job extractor hands an item it cannot handle off
// the main thread to RenderNodeQueue::DeferToMainThread.

#include <atomic>
#include <cstdint>

#include "Runtime/Allocator/PageAllocator.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

class BaseRenderer;
class Material;
class SharedMaterialData;
class ShaderPropertySheet;
class RenderNodeQueue;
struct RenderNodeExtraction;
struct InstancingBatchState;

// One material slot of a node: a counted reference to the material's shared
// data and the material's custom render queue (-1 for the default material).
struct RenderNodeMaterial
{
    SharedMaterialData* sharedMaterial;
    int32_t customRenderQueue;
};

// Light-probe weights of a node; the index names a tetrahedron (-1 = none),
// or a single probe when the renderer keeps its probe sample.
struct LightProbeSample
{
    float weights[4];
    int32_t tetrahedron;
};

struct RenderNodeProbes
{
    int16_t reflectionProbeIndices[2];  // -1 = none
    int16_t lightProbeProxyVolumeIndex; // -1 = none
    float reflectionProbeBlend;
    LightProbeSample lightProbeSample;
};

// One object of a batch: a node and the sub-mesh it draws.
struct BatchRendererEntry
{
    uint32_t nodeIndex;
    uint32_t subMeshIndex;
};

// What a multi-draw callback is handed for a run of nodes that share both
// callbacks and both batch words.
struct RenderMultipleArgs
{
    const BatchRendererEntry* entries;
    int32_t count;
    bool dynamicBatching;
    bool notMultiPass;
    InstancingBatchState* instancing; // null when instancing is off
};

// passState is the applied pass's state (-1 = unusable; bit 0 = the pass
// allows batching).
typedef void (*RenderNodeDrawSingle)(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t passState, uint32_t subMesh);
typedef void (*RenderNodeDrawCustom)(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t passState, uint32_t subMesh,
                                     bool useCustom);
typedef void (*RenderNodeDrawMultiple)(const RenderNodeQueue& queue, const RenderMultipleArgs& args, int32_t passState);
typedef void (*RenderNodeCleanup)(RenderNodeQueue& queue, uint32_t nodeIndex);

enum RenderNodeBatchFlags : int32_t
{
    kRenderNodeDynamicBatching = 1 << 0,
    kRenderNodeInstancing = 1 << 1,
    kRenderNodeProceduralInstancing = 1 << 2
};

enum RenderNodeKind : int32_t
{
    kRenderNodeRenderer = 0,
    kRenderNodeProjection = 1
};

struct RenderNode
{
    Matrix4x4f worldMatrix;
    Matrix4x4f previousWorldMatrix;
    AABB worldBounds;
    AABB localBounds;
    uint32_t transformType;
    // The block copied as it is from the renderer's render data.
    uint16_t staticBatchFirstSubMesh;
    uint16_t staticBatchSubMeshCount;
    uint32_t sortingKey;
    uint32_t sortingGroup;
    ShaderPropertySheet* propertySheet; // a counted reference held by the node
    Vector4f lightmapST;
    Vector4f realtimeLightmapST;
    uint16_t lightmapIndex;
    uint16_t realtimeLightmapIndex;
    int32_t lightProbeTetrahedronHint;
    uint32_t rendererFlags; // the renderer's 24 flag bits
    // Node bookkeeping.
    int32_t nodeKind;
    uint32_t layer;
    int32_t materialCount;
    uint32_t kindValue; // free for the renderer kind; 0 by default
    float lodFade;
    uint8_t lodFadeByte;
    uint8_t lodMask; // the renderer's LOD levels (bit n = level n)
    uint32_t reserved;
    // The last tie-breaker of the draw orders before the list order (a
    // canvas's draw order); 0 for renderers.
    uint16_t canvasOrder;
    // Depth bias of the node's transparent sort (particle renderers).
    float sortingFudge;
    uint32_t propertySheetHashes[2];
    RenderNodeProbes probes;
    RenderNodeMaterial* materials; // in the queue's page buffers
    void* kindData;                // in the queue's page buffers
    RenderNodeDrawSingle drawSingle;
    RenderNodeDrawCustom drawCustom;
    RenderNodeDrawMultiple drawMultiple;
    RenderNodeCleanup cleanup;
    int32_t batchFlags; // RenderNodeBatchFlags
    uint32_t batchWord;
    int32_t rendererInstanceID;
    BaseRenderer* renderer;

    int GetRendererType() const { return static_cast<int>(rendererFlags & 0x3Fu); }
    int GetCastShadows() const { return static_cast<int>((rendererFlags >> 6) & 3u); }
    int GetLightProbeUsage() const { return static_cast<int>((rendererFlags >> 16) & 3u); }
    int GetReflectionProbeUsage() const { return static_cast<int>((rendererFlags >> 14) & 3u); }
    bool IsStaticBatched() const { return staticBatchSubMeshCount != 0; }
};

// References one extraction job takes on records that many of its nodes
// share (one sprite's mesh and device buffers, one material's drawable
// state). Every job thread adding one at a time to the same counter keeps
// its cache line moving between processors (most of a job's time with ten
// thousand sprites of one sprite), so a record met again is given a block
// of references in one step and the job hands them out; what is left goes
// back when the job ends. The counter never drops below the references
// really held, so a node that lets its reference go at once (a failed
// fill) cannot free the record.
class RenderNodeReferenceReserve
{
public:
    // One reference on the record counted by `counter`.
    void Take(std::atomic<int32_t>& counter);
    // Gives back every reference reserved and not handed out.
    void GiveBack();

private:
    static const int kSlots = 4;
    static const int32_t kBlock = 64;
    std::atomic<int32_t>* m_Counters[kSlots] = {};
    int32_t m_Left[kSlots] = {};
    int m_Next = 0;
};

struct RenderNodeDeferredItem
{
    int32_t listIndex;
    int32_t itemIndex;
};

// What an extractor receives. Each job's record has cache lines of its
// own: the jobs of one extraction lie side by side and every job thread
// writes its cursor and reserve per item.
struct alignas(64) RenderNodeExtractionJob
{
    RenderNode* nodes;
    int32_t nextOutputIndex;
    int32_t currentList;
    int32_t currentItem;
    LinearPageBuffer pageBuffer;
    const int32_t* itemIndices;
    int32_t endItem;
    int32_t listCapacity;
    RendererCullingList rendererList;
    dynamic_array<RenderNodeDeferredItem> deferred;
    RenderNodeExtraction* extraction;
    // The last material a job resolved by instance id. Renderers in a row
    // mostly share one, and objects are destroyed only on the main thread
    // after the extraction is synced, so the pointer holds for the batch;
    // the id map's lookup takes a lock every job thread contends for.
    int32_t lastMaterialID;
    Material* lastMaterial;
    RenderNodeReferenceReserve references;

    RenderNodeExtractionJob();
    // The scene node of the current item.
    const RenderSceneNode& CurrentSceneNode() const;
    // The LOD fade of the current item's renderer at extraction.
    float CurrentLODFade() const;
    // Whether the extraction fills probe data (the flag the caller gave).
    bool WantsProbes() const;
};

void ResetLightProbeSample(LightProbeSample& sample, int32_t tetrahedron);
// Drops the node's material references and empties its material list.
void ReleaseRenderNodeMaterials(RenderNode& node);

typedef void (*RenderNodeExtractor)(RenderNodeExtractionJob& job);
typedef void* (*RenderNodeScratchCreate)();
typedef void (*RenderNodeScratchDestroy)(void* scratch);

enum { kRenderNodeExtractorCount = 16, kMaxRenderNodeExtractionBatches = 16 };

// Renderer types above 15 cannot register and are extracted on the main
// thread through BaseRenderer::FillRenderNode. A kind registers both
// extractors or neither.
void RegisterRenderNodeExtractor(int rendererType, RenderNodeExtractor mainThread, RenderNodeExtractor job,
                                 RenderNodeScratchCreate scratchCreate, RenderNodeScratchDestroy scratchDestroy);
void UnregisterRenderNodeExtractor(int rendererType);

enum RenderNodeExtractionFlags : int32_t
{
    kExtractProjectionEntries = 1 << 0,
    kExtractProbeData = 1 << 1
};

// Visible item lists of a culling pass: five lists taken in order as one
// sequence.
struct RenderNodeVisibleList
{
    const int32_t* indices;
    int32_t count;
    int32_t capacity;
};

// The culling's LOD selections, indexed by a node's LOD data index (no
// array = every fade 0).
struct RenderNodeLODData
{
    const LODSelectionRecord* selections;
    int32_t count;
};

class RenderNodeQueue
{
public:
    explicit RenderNodeQueue(MemLabelId label);
    ~RenderNodeQueue();
    RenderNodeQueue(const RenderNodeQueue&) = delete;
    RenderNodeQueue& operator=(const RenderNodeQueue&) = delete;

    // Runs every node's cleanup callback, drops the nodes' references and
    // empties the node array.
    void Cleanup();
    void AddDependentFence(const JobFence& fence);
    void SyncDependentJobs();

    int GetNodeCount() const { return m_NodeCount; }
    int GetExtraNodeCount() const { return m_ExtraNodeCount; }
    int GetTotalNodeCount() const { return static_cast<int>(m_Nodes.size()); }
    RenderNode& GetNode(int index) { return m_Nodes[static_cast<size_t>(index)]; }
    const RenderNode& GetNode(int index) const { return m_Nodes[static_cast<size_t>(index)]; }
    RenderNode* GetNodes() { return m_Nodes.data(); }
    const RenderNode* GetNodes() const { return m_Nodes.data(); }
    PageAllocator& GetPageAllocator() { return m_PageAllocator; }

    // Null (and the queue unchanged) when no item is visible.
    static RenderNodeExtraction* BeginExtraction(RenderNodeQueue& queue, const RendererCullingList* rendererLists,
                                                 const RenderNodeVisibleList* visibleLists, const RenderNodeLODData& lodData,
                                                 int32_t flags, const JobFence* dependency);
    // Main thread, after BeginExtraction: true when nodes were made.
    static bool EndExtraction(RenderNodeExtraction* extraction);
    // Begin and end over a camera's culling results.
    static bool ExtractCullingResults(const CullingResults& results, int32_t flags, RenderNodeQueue& queue);
    static void DeferToMainThread(RenderNodeExtractionJob& job);

    // The node count and array size an extraction sets (extraction only).
    void SetCounts(int nodeCount, int extraNodeCount);
    dynamic_array<RenderNode>& GetNodeArray() { return m_Nodes; }

private:
    dynamic_array<RenderNode> m_Nodes;
    PageAllocator m_PageAllocator;
    int32_t m_NodeCount;
    int32_t m_ExtraNodeCount;
    dynamic_array<JobFence> m_DependentFences;
};

// Appends the projection nodes of the camera registry's projection entries
// that affect visible nodes; the projector code installs it.
struct RenderNodeProjectionSource
{
    int (*getEntryCount)();
    int (*appendNodes)(RenderNodeQueue& queue, int firstIndex);
};
void SetRenderNodeProjectionSource(const RenderNodeProjectionSource* source);
