/*
 * Stores recorded rendering commands together with the references they need, and keeps lists of
 * such buffers per camera or light event. A buffer turns its recorded instance IDs into object
 * pointers in ResolveTables before a run, and gives back what the run took in
 * ReleaseFrameResources. The event lists hold one counted reference per entry beside a mask that
 * decides which executions the entry takes part in. Camera and light code reach the lists through
 * tables of function pointers, which are installed at runtime start and must be in place before
 * either side uses them.
 */
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"

#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Camera/CameraEvents.h"
#include "Runtime/Camera/ShadowMapRendering.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Camera/RenderNodeQueue.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/GpuFencePool.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TemporaryRenderTexturePool.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Record sizes, element sizes of the variable records, 8-byte starts and
// the commands asynchronous compute may run, by command id.
const RenderCommandLayout kLayouts[kRenderCommandCount] = {
    {12, 0, 0, false, false},  // DrawRenderer
    {80, 0, 0, false, false},  // DrawMesh
    {88, 0, 0, false, false},  // DrawProcedural
    {88, 0, 0, false, false},  // DrawProceduralIndirect
    {16, 0, 0, false, false},  // DrawMeshInstanced
    {24, 0, 0, false, false},  // DrawMeshInstancedIndirect
    {12, 1, 8, false, true},   // SetComputeParam: byte count at 8
    {24, 0, 0, false, true},   // SetComputeTextureParam
    {16, 0, 0, false, true},   // SetComputeBufferParam
    {28, 0, 0, false, true},   // DispatchCompute
    {24, 0, 0, true, true},    // CopyCounterValue
    {24, 0, 0, false, false},  // SetRenderTarget
    {124, 0, 0, false, false}, // SetRenderTargetMulti
    {8, 0, 0, false, false},   // SetRandomWriteTarget
    {16, 0, 0, true, false},   // SetRandomWriteTargetBuffer
    {0, 0, 0, false, false},   // ClearRandomWriteTargets
    {16, 0, 0, false, false},  // SetViewport
    {68, 0, 0, false, true},   // CopyTexture
    {48, 0, 0, false, false},  // Blit
    {28, 0, 0, false, false},  // ClearRenderTarget
    {60, 0, 0, false, false},  // GetTemporaryRT
    {4, 0, 0, false, false},   // ReleaseTemporaryRT
    {8, 0, 0, false, false},   // SetGlobalFloat
    {20, 0, 0, false, false},  // SetGlobalVector
    {68, 0, 0, false, false},  // SetGlobalMatrix
    {16, 0, 0, false, false},  // SetGlobalTexture
    {8, 0, 0, false, false},   // SetGlobalBuffer
    {8, 4, 4, false, false},   // SetGlobalFloatArray
    {8, 16, 4, false, false},  // SetGlobalVectorArray
    {8, 64, 4, false, false},  // SetGlobalMatrixArray
    {8, 0, 0, false, false},   // SetShaderKeyword
    {132, 0, 0, false, false}, // SetViewProjectionMatrices
    {8, 0, 0, false, false},   // SetGlobalDepthBias
    {16, 0, 0, false, false},  // SetShadowSamplingMode
    {16, 0, 0, true, true},    // IssuePluginEvent
    {8, 0, 0, true, true},     // MarkerA
    {8, 0, 0, true, true},     // MarkerB
    {16, 0, 0, true, true},    // FenceCommandA
    {16, 0, 0, true, true},    // FenceCommandB
    {4, 0, 0, false, false},   // GenerateMips
    {24, 0, 0, true, false},   // IssuePluginEventAndData
    {48, 0, 0, true, false},   // IssuePluginCustomBlit
    {16, 0, 0, true, false},   // IssuePluginTextureUpdate
};

// Allocates raw memory and constructs each list in place with its own label. Pass the same count
// to DeleteLists, since the block does not record how many elements were constructed.
template<class T>
T* NewLists(int count)
{
    // A count of zero still allocates room for one element, so an event-less owner gets a real
    // block that DeleteLists can free; no element is constructed in it.
    T* lists = static_cast<T*>(VELMO_MALLOC_ALIGNED(kMemDynamicArray, sizeof(T) * static_cast<size_t>(count > 0 ? count : 1), 16));
    for (int i = 0; i < count; ++i)
        new (&lists[i]) T(kMemDynamicArray);
    return lists;
}

// Destroys the elements by hand because they were made with placement new. This frees the lists'
// own storage but not the buffers they point to, so references must be released beforehand.
template<class T>
void DeleteLists(T* lists, int count)
{
    for (int i = 0; i < count; ++i)
        lists[i].~T();
    VELMO_FREE(kMemDynamicArray, lists);
}

void ReleaseFence(GpuFence* fence)
{
    if (fence != nullptr)
        ReleaseGpuFence(fence);
}
} // namespace

// An id outside the table falls back to entry 0, so the lookup stays in bounds but the caller
// cannot tell a bad id from DrawRenderer. For variable records the layout also gives the element
// size and where the count sits: SetGlobalVectorArray has an 8-byte head, 16-byte elements and its
// count at offset 4.
const RenderCommandLayout& GetRenderCommandLayout(uint32_t command)
{
    return kLayouts[command < kRenderCommandCount ? command : 0];
}

// A new buffer starts with one reference, which belongs to its creator and must be given back with
// Release. An event list takes a further one of its own.
RenderingCommandBuffer::RenderingCommandBuffer(MemLabelId label)
    : m_Label(label), m_RefCount(1), m_Stream(label), m_Snapshots(label), m_ExecutionMaterials(label), m_OwnTempRTs(label),
      m_ActiveTempRTs(nullptr), m_DrawTargets(label), m_NodeIndices(label), m_TextureIDs(label), m_Textures(label),
      m_MaterialIDs(label), m_Materials(label), m_Shaders(label), m_RenderTextureIDs(label), m_RenderTextures(label),
      m_Flags(0), m_Fences(label)
{
    // The texture slots are missing from the initializer list, so they must be nulled here before
    // anything reads them.
    for (RenderTexture*& slot : m_BuiltinTextures)
        slot = nullptr;
}

// Makes an independent buffer with a reference count of 1. Recorded data is copied, while
// snapshots and fences are shared and gain a reference for each slot, matching the release per
// slot in Clear.
RenderingCommandBuffer::RenderingCommandBuffer(MemLabelId label, const RenderingCommandBuffer& source)
    : RenderingCommandBuffer(label)
{
    m_Stream.assign(source.m_Stream.begin(), source.m_Stream.end());
    m_Snapshots.assign(source.m_Snapshots.begin(), source.m_Snapshots.end());
    for (CommandBufferPropertySnapshot* snapshot : m_Snapshots)
        if (snapshot != nullptr)
            snapshot->Retain();
    m_DrawTargets.assign(source.m_DrawTargets.begin(), source.m_DrawTargets.end());
    // The tables are copied slot by slot, null entries included, so a position in one means the
    // same object in source and copy.
    m_NodeIndices.assign(source.m_NodeIndices.begin(), source.m_NodeIndices.end());
    m_TextureIDs.assign(source.m_TextureIDs.begin(), source.m_TextureIDs.end());
    m_Textures.assign(source.m_Textures.begin(), source.m_Textures.end());
    m_MaterialIDs.assign(source.m_MaterialIDs.begin(), source.m_MaterialIDs.end());
    m_Materials.assign(source.m_Materials.begin(), source.m_Materials.end());
    m_Shaders.assign(source.m_Shaders.begin(), source.m_Shaders.end());
    m_RenderTextureIDs.assign(source.m_RenderTextureIDs.begin(), source.m_RenderTextureIDs.end());
    m_RenderTextures.assign(source.m_RenderTextures.begin(), source.m_RenderTextures.end());
    m_Flags = source.m_Flags;
    m_Name = source.m_Name;
    m_Fences.assign(source.m_Fences.begin(), source.m_Fences.end());
    // Relaxed order is enough for this increment: the source already holds a reference to the
    // fence, so the count cannot reach zero meanwhile.
    for (GpuFence* fence : m_Fences)
        if (fence != nullptr)
            __atomic_fetch_add(&fence->refCount, 1, __ATOMIC_RELAXED);
    // The execution's material references and temporaries belong to the
    // source: the copy starts without any, so nothing is released twice.
}

RenderingCommandBuffer::~RenderingCommandBuffer()
{
    // Clear gives up the recording's snapshots and fences but leaves the execution's materials and
    // temporaries alone, which is why both are released separately afterwards.
    Clear();
    ReleaseExecutionMaterials();
    // A buffer let go of between its execution and the render's release
    // would otherwise keep its temporaries out of the pool for good.
    ReleaseOwnTemporaries();
}

// Drops one reference and destroys the buffer on the last one. The caller must not touch the
// buffer afterwards unless it holds another reference.
void RenderingCommandBuffer::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes writes by earlier releasers visible before destruction.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The label is copied to the stack because the member dies with the object being deleted.
    const MemLabelId label = m_Label;
    RenderingCommandBuffer* self = this;
    VELMO_DELETE(self, label);
}

// Empties the recording so the buffer can be filled again. State of a past execution, such as own
// temporaries, material references, node indices and shaders, stays until ReleaseFrameResources.
void RenderingCommandBuffer::Clear()
{
    m_Stream.resize_uninitialized(0);
    m_DrawTargets.clear_dealloc();
    // References are dropped before the array is emptied, because the array holds plain pointers
    // and would otherwise lose them without releasing.
    for (CommandBufferPropertySnapshot* snapshot : m_Snapshots)
        if (snapshot != nullptr)
            snapshot->Release();
    m_Snapshots.clear_dealloc();
    m_TextureIDs.clear_dealloc();
    m_Textures.clear_dealloc();
    m_MaterialIDs.clear_dealloc();
    m_Materials.clear_dealloc();
    m_RenderTextureIDs.clear_dealloc();
    m_RenderTextures.clear_dealloc();
    for (GpuFence* fence : m_Fences)
        ReleaseFence(fence);
    m_Fences.clear_dealloc();
    m_Flags = 1;
}

// Gives back the references taken in ResolveTables. Emptying the array makes a second call do
// nothing; null slots stand for materials that did not resolve.
void RenderingCommandBuffer::ReleaseExecutionMaterials()
{
    for (SharedMaterialData* shared : m_ExecutionMaterials)
        if (shared != nullptr)
            shared->Release();
    m_ExecutionMaterials.clear_dealloc();
}

void RenderingCommandBuffer::ReleaseOwnTemporaries()
{
    // The pool is fetched once and may be null. In that case the entries are dropped without any
    // release call.
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    for (const TempRTPair& pair : m_OwnTempRTs)
        if (pair.texture != nullptr && pool != nullptr)
            ReleaseTemporaryRenderTexture(pool, pair.texture);
    m_OwnTempRTs.clear_dealloc();
}

// Ends the buffer's part in a render while keeping the recording, so it can be executed again.
// Calling it twice is harmless to the counts, as each release empties its list.
void RenderingCommandBuffer::ReleaseFrameResources()
{
    ReleaseOwnTemporaries();
    // From here on FindTempRTPair reports an error and returns null until an execution sets the
    // active list again.
    m_ActiveTempRTs = nullptr;
    ReleaseExecutionMaterials();
    m_NodeIndices.clear_dealloc();
    m_Shaders.clear_dealloc();
    // The built-in textures are just forgotten, not released: this buffer holds no reference to
    // them.
    for (RenderTexture*& slot : m_BuiltinTextures)
        slot = nullptr;
}

// Searches the active temporaries in order and returns the first match. Null with an error means
// no execution is set up; null without one means the name is not in the list. The result points
// into the array, so do not keep it across changes to that list.
TempRTPair* RenderingCommandBuffer::FindTempRTPair(int32_t nameID)
{
    if (m_ActiveTempRTs == nullptr)
    {
        // The name is rebuilt from its index just for the message; a missing text is printed as an
        // empty string.
        FastPropertyName name;
        name.index = nameID;
        const char* text = name.GetName();
        ErrorString(FormatString("CommandBuffer %s FindTempRTPair %s called while command buffer is not setup for execution "
                                 "(m_ActiveTempRTs is NULL)",
                                 m_Name.c_str(), text ? text : "")
                        .c_str());
        return nullptr;
    }
    for (TempRTPair& pair : *m_ActiveTempRTs)
        if (pair.nameID == nameID)
            return &pair;
    return nullptr;
}

// Looks up every recorded ID afresh, so pointers from an earlier run are overwritten. Each result
// keeps its ID's position: if the second of three materials does not resolve, slot 1 is null in
// the material, shared data and shader tables, and slot 2 still belongs to the third.
void RenderingCommandBuffer::ResolveTables()
{
    // The new size leaves slots uninitialized, so the loop has to write each one, null included,
    // before anything reads them.
    m_Textures.resize_uninitialized(m_TextureIDs.size());
    for (size_t i = 0; i < m_TextureIDs.size(); ++i)
        m_Textures[i] = PPtr<Texture>(m_TextureIDs[i]).Dereference();
    m_Materials.resize_uninitialized(m_MaterialIDs.size());
    for (size_t i = 0; i < m_MaterialIDs.size(); ++i)
        m_Materials[i] = PPtr<Material>(m_MaterialIDs[i]).Dereference();
    // A second execution before the frame release gives back the set the
    // first one took before taking a new one.
    ReleaseExecutionMaterials();
    // Sizing comes after the release above, which empties this array; the other way round the loop
    // would write past its end.
    m_ExecutionMaterials.resize_uninitialized(m_Materials.size());
    m_Shaders.resize_uninitialized(m_Materials.size());
    for (size_t i = 0; i < m_Materials.size(); ++i)
    {
        Material* material = m_Materials[i];
        // The acquired shared data is a counted reference, held until ReleaseExecutionMaterials.
        // The shader pointer next to it is stored without one.
        m_ExecutionMaterials[i] = material ? material->AcquireSharedMaterialData() : nullptr;
        m_Shaders[i] = material ? material->GetShader() : nullptr;
    }
    m_RenderTextures.resize_uninitialized(m_RenderTextureIDs.size());
    for (size_t i = 0; i < m_RenderTextureIDs.size(); ++i)
        m_RenderTextures[i] = PPtr<RenderTexture>(m_RenderTextureIDs[i]).Dereference();
}

// ---- Event lists

EventCommandBufferLists::EventCommandBufferLists(int eventCount) : m_EventCount(eventCount > 0 ? eventCount : 0)
{
    // Both arrays are indexed by event, and within an event entry i of the masks belongs to entry
    // i of the buffers. Code that changes one list must change the other alike.
    m_Buffers = NewLists<dynamic_array<RenderingCommandBuffer*>>(m_EventCount);
    m_Masks = NewLists<dynamic_array<uint32_t>>(m_EventCount);
}

// Splits the lists in two and changes the source as well: the new lists take over the existing
// buffer objects, while the source receives fresh copies of them.
EventCommandBufferLists::EventCommandBufferLists(EventCommandBufferLists& source) : EventCommandBufferLists(source.m_EventCount)
{
    for (int e = 0; e < m_EventCount; ++e)
    {
        dynamic_array<RenderingCommandBuffer*>& from = source.m_Buffers[e];
        // No Retain is needed, because the source's reference to each old buffer passes to the new
        // lists when its slot is overwritten below.
        m_Buffers[e].assign(from.begin(), from.end());
        for (RenderingCommandBuffer*& slot : from)
        {
            RenderingCommandBuffer* listed = slot;
            // The copy's initial reference becomes the source list's own. A buffer listed twice
            // gets two separate copies, one per entry.
            slot = VELMO_NEW(RenderingCommandBuffer, listed->GetMemoryLabel(), listed->GetMemoryLabel(), *listed);
            // Temporaries taken in the render under way go with the copy,
            // which that render's release reaches; the listed buffer keeps
            // none, so they go back to the pool once.
            slot->GetOwnTempRTs().swap(listed->GetOwnTempRTs());
        }
        m_Masks[e].assign(source.m_Masks[e].begin(), source.m_Masks[e].end());
    }
}

EventCommandBufferLists::~EventCommandBufferLists()
{
    // Releasing must come first: the arrays hold plain pointers, so destroying them would leak the
    // references.
    ReleaseAll();
    DeleteLists(m_Buffers, m_EventCount);
    DeleteLists(m_Masks, m_EventCount);
}

// Appends an entry and takes one reference for it. Adding the same buffer twice gives two entries,
// which can both run; a mask of 0 gives an entry that no execution selects. A bad event or null
// buffer is ignored.
void EventCommandBufferLists::Add(int event, RenderingCommandBuffer* buffer, uint32_t mask)
{
    if (event < 0 || event >= m_EventCount || buffer == nullptr)
        return;
    buffer->Retain();
    m_Buffers[event].push_back(buffer);
    m_Masks[event].push_back(mask);
}

// Removes every entry of the buffer and keeps the others in order by shifting them down. Removing
// A from A, B, A, C leaves B, C with kept = 2 and removed = 2, so two references are released, one
// per Add.
void EventCommandBufferLists::Remove(int event, RenderingCommandBuffer* buffer)
{
    if (event < 0 || event >= m_EventCount || buffer == nullptr)
        return;
    dynamic_array<RenderingCommandBuffer*>& buffers = m_Buffers[event];
    dynamic_array<uint32_t>& masks = m_Masks[event];
    size_t kept = 0;
    int removed = 0;
    for (size_t i = 0; i < buffers.size(); ++i)
    {
        if (buffers[i] == buffer)
        {
            ++removed;
            continue;
        }
        // kept never exceeds i, so this overwrites only entries already examined. The mask moves
        // with its buffer to keep the pair together.
        buffers[kept] = buffers[i];
        masks[kept] = masks[i];
        ++kept;
    }
    buffers.resize_uninitialized(kept);
    masks.resize_uninitialized(kept);
    // Released after the lists no longer name it: the last release frees it.
    for (int i = 0; i < removed; ++i)
        buffer->Release();
}

// One Release per entry balances the Retain in Add, also for a buffer listed several times.
void EventCommandBufferLists::ReleaseList(int event)
{
    if (event < 0 || event >= m_EventCount)
        return;
    for (RenderingCommandBuffer* buffer : m_Buffers[event])
        buffer->Release();
    m_Buffers[event].clear_dealloc();
    m_Masks[event].clear_dealloc();
}

void EventCommandBufferLists::ReleaseAll()
{
    for (int e = 0; e < m_EventCount; ++e)
        ReleaseList(e);
}

// Counts entries, not distinct buffers: one buffer added at two events counts twice.
int EventCommandBufferLists::GetTotalCount() const
{
    int total = 0;
    for (int e = 0; e < m_EventCount; ++e)
        total += static_cast<int>(m_Buffers[e].size());
    return total;
}

// Visits all entries whatever their mask, including buffers that did not run. A buffer met again
// finds its lists already empty.
void EventCommandBufferLists::ReleaseFrameResourcesOfAll()
{
    for (int e = 0; e < m_EventCount; ++e)
        for (RenderingCommandBuffer* buffer : m_Buffers[e])
            buffer->ReleaseFrameResources();
}

// Runs the matching buffers of one event in the order they were added, all feeding the same queue.
// One common bit is enough: an entry with mask 5 runs for mask 4 but not for mask 2.
void ExecuteEventCommandBuffers(EventCommandBufferLists& lists, int event, uint32_t mask, ShaderPassContext& context,
                                RenderNodeQueue& queue)
{
    if (event < 0 || event >= lists.GetEventCount())
        return;
    const dynamic_array<RenderingCommandBuffer*>& buffers = lists.GetBuffers(event);
    const dynamic_array<uint32_t>& masks = lists.GetMasks(event);
    for (size_t i = 0; i < buffers.size(); ++i)
        if ((masks[i] & mask) != 0)
            buffers[i]->Execute(context, queue, false, nullptr, 3, nullptr);
}

namespace
{
// Cameras run every buffer of an event: the mask of each entry is all ones.
const uint32_t kCameraBufferMask = 0xFFFFFFFFu;

// The memory label here has to match the one in DestroyLists.
EventCommandBufferLists* CreateLists(int eventCount)
{
    return VELMO_NEW(EventCommandBufferLists, kMemRenderer, eventCount);
}

void DestroyLists(EventCommandBufferLists* lists)
{
    VELMO_DELETE(lists, kMemRenderer);
}

void AddCameraBuffer(EventCommandBufferLists& lists, int event, RenderingCommandBuffer* buffer)
{
    lists.Add(event, buffer, kCameraBufferMask);
}

void RemoveBuffer(EventCommandBufferLists& lists, int event, RenderingCommandBuffer* buffer)
{
    lists.Remove(event, buffer);
}

void RemoveEvent(EventCommandBufferLists& lists, int event)
{
    lists.ReleaseList(event);
}

void RemoveAllBuffers(EventCommandBufferLists& lists)
{
    lists.ReleaseAll();
}

// Checks the event before touching the lists, so an event out of range simply counts as 0.
int CountAt(const EventCommandBufferLists& lists, int event)
{
    return event >= 0 && event < lists.GetEventCount() ? static_cast<int>(lists.GetBuffers(event).size()) : 0;
}

int CameraTotalCount(const EventCommandBufferLists& lists)
{
    return lists.GetTotalCount();
}

// CountAt returns 0 for a bad event, so the index test covers that case too. The pointer is
// borrowed: no reference is added, and a caller keeping it must retain it.
RenderingCommandBuffer* CameraBufferAt(const EventCommandBufferLists& lists, int event, int index)
{
    if (index < 0 || index >= CountAt(lists, event))
        return nullptr;
    return lists.GetBuffers(event)[static_cast<size_t>(index)];
}

void ExecuteCameraBuffers(EventCommandBufferLists& lists, int event, ShaderPassContext& context, RenderNodeQueue& queue)
{
    ExecuteEventCommandBuffers(lists, event, kCameraBufferMask, context, queue);
}

void ReleaseFrameResourcesOf(EventCommandBufferLists& lists)
{
    lists.ReleaseFrameResourcesOfAll();
}

// Entries are matched to the hook struct by position. RemoveAllBuffers and ReleaseFrameResourcesOf
// share a signature, so swapping them would compile and empty the lists at the end of a frame.
const CameraCommandBufferHooks kCameraHooks = {&CreateLists,   &DestroyLists, &AddCameraBuffer,      &RemoveBuffer,
                                               &RemoveEvent,   &RemoveAllBuffers, &CountAt, &CameraTotalCount,
                                               &CameraBufferAt,      &ExecuteCameraBuffers, &ReleaseFrameResourcesOf};

// ---- Lights: each entry keeps the shadow passes it runs for.

EventCommandBufferLists* CopyLightLists(EventCommandBufferLists& source)
{
    // Takes a non-const source because the copy constructor replaces the buffers listed there.
    return VELMO_NEW(EventCommandBufferLists, kMemRenderer, source);
}

void AddLightBuffer(EventCommandBufferLists& lists, int event, RenderingCommandBuffer* buffer, uint32_t passMask)
{
    lists.Add(event, buffer, passMask);
}

// Also positional. Lists are created, destroyed and counted by the same functions as for cameras,
// but running goes through ExecuteLightBuffers, which is registered separately.
const LightCommandBufferHooks kLightHooks = {&CreateLists, &CopyLightLists,         &DestroyLists,
                                             &AddLightBuffer,    &RemoveBuffer,     &RemoveEvent,
                                             &RemoveAllBuffers, &CountAt,     &ReleaseFrameResourcesOf};

// Shadow maps and screen-space masks have no node queue of their own: the
// renderers a buffer draws go to one made for the call.
void ExecuteLightBuffers(const SharedLightData& light, int event, int passMask, ShaderPassContext& state)
{
    // Leaves before a queue is built, so a light without buffers at this event costs next to
    // nothing.
    if (light.m_CommandBuffers == nullptr || light.m_CommandBuffers->GetBuffers(event).empty())
        return;
    RenderNodeQueue queue(kMemTempAlloc);
    ExecuteEventCommandBuffers(*light.m_CommandBuffers, event, static_cast<uint32_t>(passMask), state, queue);
    // Cleanup waits until every selected buffer has run, since they all share this queue.
    queue.Cleanup();
}

void InstallAtStart(void*)
{
    InstallCameraCommandBufferHooks();
}

// The function table stays valid for the whole process, so nothing is
// undone at the runtime's end: cameras destroyed later still free their
// lists through it.
RegisterRuntimeInitializeAndCleanup s_CameraHooksRegistration(&InstallAtStart, nullptr);
} // namespace

// Hands out pointers to constants with static storage, so they outlive this call. Calling it again
// sets the same three values.
void InstallCameraCommandBufferHooks()
{
    SetCameraCommandBufferHooks(&kCameraHooks);
    SetLightCommandBufferHooks(&kLightHooks);
    SetLightCommandBufferExecutor(&ExecuteLightBuffers);
}
