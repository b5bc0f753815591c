/*
 * Implements reference-counted background operations, the block queue that hands entries from the
 * loading thread to the main thread, and two kinds of work built on them: loading objects by id
 * and unloading unused ones. A load's Perform reads the objects while OnObjectLoaded sorts those
 * that can wake early into two queues; IntegrateTimeSliced drains these within a time budget, and
 * IntegrateMainThread wakes what is left. Perform must have finished before IntegrateMainThread,
 * which frees the queue blocks and relies on the id list Perform leaves behind. Completion comes
 * last, through InvokeCompletion or, for discarded operations, CancelCompletion.
 */
#include "Runtime/SceneManager/AsyncOperation.h"

#include <algorithm>
#include <ctime>
#include <new>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Callbacks/ModuleInterfaces.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Persistent/LoadedObjectAwakeQueue.h"
#include "Runtime/Persistent/PersistentManager.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/TextRendering/ITextRendering.h"

namespace
{
// Both hooks stay null until another layer installs them, so each use tests for null first.
InvokeCompletionEventFunction s_InvokeCompletionEvent = nullptr;
CollectUnusedAssetsFunction s_CollectUnusedAssets = nullptr;

const TypeRecord* TypeByName(const char* name)
{
    return GetTypeRegistryPtr() ? FindTypeByName(name) : nullptr;
}
}

uint64_t GetMonotonicTicks()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Seconds are widened before the multiplication: 2 s and 5 ns give 2000000005.
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t TicksToNanoseconds(uint64_t ticks)
{
    // The monotonic clock counts nanoseconds: numerator and denominator 1.
    const uint64_t numerator = 1, denominator = 1;
    return denominator == 0 ? 0 : ticks * numerator / denominator;
}

float TicksToMilliseconds(uint64_t ticks)
{
    // The scaling is done in double, since a float would already round large tick counts; 2500000
    // ticks give 2.5.
    return static_cast<float>(static_cast<double>(TicksToNanoseconds(ticks)) * 1e-6);
}

void SetInvokeCompletionEventFunction(InvokeCompletionEventFunction function)
{
    s_InvokeCompletionEvent = function;
}

void SetCollectUnusedAssetsFunction(CollectUnusedAssetsFunction function)
{
    s_CollectUnusedAssets = function;
}

// ---------------------------------------------------------------------------
// AsyncOperation

AsyncOperation::AsyncOperation(MemLabelId label)
    : m_Label(label), m_RefCount(1), m_Completion(nullptr), m_Cleanup(nullptr), m_UserData(nullptr), m_Context(0)
{
}

AsyncOperation::~AsyncOperation()
{
}

void AsyncOperation::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // Acquire-release ordering makes the other owners' writes visible before destruction.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // Copied out first, because the member may not be read once the destructor has run and the
        // free still needs it.
        const MemLabelId label = m_Label;
        this->~AsyncOperation();
        FreeWithLabel(this, label);
    }
}

void AsyncOperation::SetCompletionCallback(CompletionCallback callback, Object* context, void* userData, CleanupFunction cleanup)
{
    m_Completion = callback;
    // The id is kept rather than the pointer, so that InvokeCompletion can find out whether the
    // context still exists.
    m_Context = context ? context->GetInstanceID() : 0;
    m_UserData = userData;
    m_Cleanup = cleanup;
}

void AsyncOperation::InvokeCompletion()
{
    if (m_Completion)
    {
        if (Object* context = Object::IDToPointer(m_Context))
            m_Completion(context, m_UserData);
        // Runs even when the context object is gone and the callback was skipped, so the user data
        // is still given up.
        if (m_Cleanup)
            m_Cleanup(m_UserData);
        // Cleared so that a second call does not repeat the callback or free the user data twice.
        m_Completion = nullptr;
        m_Cleanup = nullptr;
    }
    if (m_Handle.HasTarget() || m_Handle.kind == ScriptingGCHandle::kStrong)
    {
        IScriptingHooks* scripting = GetScriptingHooks();
        ScriptingObjectPtr target = scripting ? scripting->GetTarget(m_Handle) : m_Handle.object;
        if (target && s_InvokeCompletionEvent)
            s_InvokeCompletionEvent(target);
        // Released only after the event, so that the strong handle keeps the wrapper alive while
        // its handlers run.
        ReleaseScriptingObject();
    }
}

void AsyncOperation::CancelCompletion()
{
    if (m_Cleanup)
        m_Cleanup(m_UserData);
    m_Completion = nullptr;
    m_Cleanup = nullptr;
}

void AsyncOperation::SetScriptingObject(ScriptingObjectPtr wrapper)
{
    if (IScriptingHooks* scripting = GetScriptingHooks())
        scripting->AcquireStrong(m_Handle, wrapper);
}

void AsyncOperation::ReleaseScriptingObject()
{
    if (!m_Handle.HasTarget())
        return;
    if (IScriptingHooks* scripting = GetScriptingHooks())
        scripting->Release(m_Handle);
    // Reset even without scripting hooks, so that a repeated release finds no target and returns
    // early.
    m_Handle = ScriptingGCHandle();
}

// ---------------------------------------------------------------------------
// Single-producer single-consumer queue

template<class T>
SingleProducerSingleConsumerQueue<T>::SingleProducerSingleConsumerQueue(size_t firstBlockBytes, MemLabelId label)
    : m_Label(label), m_FirstBlockBytes(firstBlockBytes), m_First(nullptr), m_WriteBlock(nullptr), m_WriteIndex(0),
      m_ReadBlock(nullptr), m_ReadIndex(0), m_Capacity(0), m_Pushed(0), m_Popped(0)
{
}

template<class T>
SingleProducerSingleConsumerQueue<T>::~SingleProducerSingleConsumerQueue()
{
    FreeBlocks();
}

template<class T>
typename SingleProducerSingleConsumerQueue<T>::Block* SingleProducerSingleConsumerQueue<T>::AddBlock(size_t capacity)
{
    // Header and items share one allocation, with the items starting right behind the header. With
    // 64-bit pointers the header is 16 bytes, so 1024 ints take 16 + 4096 = 4112 bytes.
    void* memory = VELMO_MALLOC_ALIGNED(m_Label, sizeof(Block) + capacity * sizeof(T), 16);
    if (!memory)
        return nullptr;
    Block* block = new (memory) Block{ nullptr, capacity };
    m_Capacity += capacity;
    return block;
}

template<class T>
void SingleProducerSingleConsumerQueue<T>::Push(const T& value)
{
    if (!m_WriteBlock)
    {
        // The first block is made on the first push, so an unused queue costs no block. 32768
        // bytes hold 1365 upload entries of 24 bytes; 4096 bytes hold 1024 ids.
        m_First = m_WriteBlock = AddBlock(m_FirstBlockBytes / sizeof(T));
        m_WriteIndex = 0;
        if (!m_WriteBlock)
            return;
        // The producer may set the reading side here because the consumer does not touch it while
        // the counts are equal, and the count rises only at the end of the push.
        m_ReadBlock = m_WriteBlock;
        m_ReadIndex = 0;
    }
    if (m_WriteIndex == m_WriteBlock->capacity)
    {
        // The largest power of two not above twice the capacity minus one.
        size_t target = 1;
        // From 1024 entries the limit is 2047, so the new block holds 1024 and the total becomes
        // 2048; the next block holds 2048. From 1365 the limit is 2729, which also gives a block
        // of 2048.
        while (target * 2 <= m_Capacity * 2 - 1)
            target *= 2;
        Block* block = AddBlock(target);
        if (!block)
            return;
        m_WriteBlock->next = block;
        m_WriteBlock = block;
        m_WriteIndex = 0;
    }
    m_WriteBlock->Items()[m_WriteIndex++] = value;
    // This must come last: it publishes the item, and any new block linked before it, to the
    // consumer.
    m_Pushed.fetch_add(1, std::memory_order_seq_cst);
}

template<class T>
bool SingleProducerSingleConsumerQueue<T>::Front(T& out) const
{
    if (IsEmpty())
        return false;
    Block* block = m_ReadBlock;
    size_t index = m_ReadIndex;
    // A fully read block is left only when another item exists. The queue is not empty here, so
    // the next block is already linked. The hop uses local copies; Pop makes the lasting one.
    if (index == block->capacity)
    {
        block = block->next;
        index = 0;
    }
    out = block->Items()[index];
    return true;
}

template<class T>
void SingleProducerSingleConsumerQueue<T>::Pop()
{
    if (IsEmpty())
        return;
    if (m_ReadIndex == m_ReadBlock->capacity)
    {
        m_ReadBlock = m_ReadBlock->next;
        m_ReadIndex = 0;
    }
    ++m_ReadIndex;
    m_Popped.fetch_add(1, std::memory_order_seq_cst);
}

// Blocks that were read to the end also stay allocated until this call, which is why the chain is
// walked from the first block. Afterwards the queue is as new and a push starts again with the
// first block size.
template<class T>
void SingleProducerSingleConsumerQueue<T>::FreeBlocks()
{
    Block* block = m_First;
    while (block)
    {
        Block* next = block->next;
        VELMO_FREE(m_Label, block);
        block = next;
    }
    m_First = m_WriteBlock = m_ReadBlock = nullptr;
    m_WriteIndex = m_ReadIndex = 0;
    m_Capacity = 0;
    m_Pushed.store(0);
    m_Popped.store(0);
}

// The template bodies live here and not in the header, so a queue of another element type needs
// its own line to link.
template class SingleProducerSingleConsumerQueue<int32_t>;
template class SingleProducerSingleConsumerQueue<PendingUploadEntry>;

// ---------------------------------------------------------------------------
// LoadOperation

LoadOperation::LoadOperation(MemLabelId label, bool plainLoad)
    : PreloadManagerOperation(label), m_PreloadList(label), m_PlainLoad(plainLoad), m_Uploads(32768, kMemSerialization),
      m_IntegrationIDs(4096, kMemSerialization)
{
}

LoadOperation::~LoadOperation()
{
}

void LoadOperation::SetUpProgress(LoadProgress& progress, float total)
{
    // The load gets a pointer to the operation's own field, so GetProgress can follow it while
    // Perform is still running.
    progress.progress = &m_Progress;
    progress.scale = 0.9f;
    progress.total = total;
    progress.done = 0.0f;
    progress.callbacks.push_back(LoadProgress::Callback{ &LoadOperation::OnObjectLoaded, this });
}

void LoadOperation::OnObjectLoaded(Object* object, void* operation)
{
    if (!object)
        return;
    LoadOperation* self = static_cast<LoadOperation*>(operation);
    PendingUploadEntry upload = { nullptr, 0, object->GetInstanceID(), 0 };
    // Tested before the type list, so a texture with a pending upload enters only the upload queue
    // and waits for its fence.
    if (GetPendingPreloadUpload(object, upload.upload, upload.fence))
    {
        self->m_Uploads.Push(upload);
        return;
    }
    static const char* const kIntegrated[] = { "AnimationClip", "Texture", "AudioClip", "Mesh" };
    // Names that have no registered type are skipped. The return after the push keeps an object
    // from being queued twice.
    for (const char* name : kIntegrated)
        if (const TypeRecord* type = TypeByName(name))
            if (object->IsDerivedFrom(type))
            {
                self->m_IntegrationIDs.Push(object->GetInstanceID());
                return;
            }
}

void LoadOperation::Perform()
{
    NotePreloadGenerationLoadStarted();
    LoadProgress progress;
    SetUpProgress(progress, static_cast<float>(m_PreloadList.size()));
    // The load has to stand between the two notes, since the operation's own ids are the
    // difference between them.
    NoteQueuedBeforeLoading();
    if (PersistentManager* pm = GetPersistentManager())
        pm->LoadObjectsByInstanceID(m_PreloadList.data(), static_cast<int>(m_PreloadList.size()), &progress, !m_PlainLoad);
    NoteOwnQueuedObjects();
    m_PreloadList.clear_dealloc();
    m_Progress = 1.0f;
}

// Under the manager's lock, so that no load of another thread is half done
// at either note: one on the main thread wakes its own objects before it
// lets go of the lock.
void LoadOperation::NoteQueuedBeforeLoading()
{
    // Until NoteOwnQueuedObjects runs, this list holds the ids queued before the load, not the
    // operation's own.
    m_OwnIDs.clear();
    PersistentManager* pm = GetPersistentManager();
    if (!pm)
        return;
    pm->Lock();
    pm->CollectQueuedObjectIDs(m_OwnIDs);
    pm->Unlock();
    std::sort(m_OwnIDs.begin(), m_OwnIDs.end());
}

void LoadOperation::NoteOwnQueuedObjects()
{
    PersistentManager* pm = GetPersistentManager();
    if (!pm)
        return;
    dynamic_array<SInt32> now(kMemTempAlloc);
    pm->Lock();
    pm->CollectQueuedObjectIDs(now);
    pm->Unlock();
    std::sort(now.begin(), now.end());
    dynamic_array<int32_t> own(kMemTempAlloc);
    // Both inputs must be sorted, and the result needs its own array because it may not overlap
    // them. Before {3, 7} and after {3, 5, 7, 9} leave {5, 9}, still sorted for the binary search
    // in IsOwnObject.
    std::set_difference(now.begin(), now.end(), m_OwnIDs.begin(), m_OwnIDs.end(), std::back_inserter(own));
    m_OwnIDs.assign(own.begin(), own.end());
}

bool LoadOperation::IsOwnObject(int32_t instanceID) const
{
    return std::binary_search(m_OwnIDs.begin(), m_OwnIDs.end(), instanceID);
}

void LoadOperation::TakeOwnQueuedObjects(LoadedObjectAwakeQueue& queue)
{
    PersistentManager* pm = GetPersistentManager();
    if (!pm)
        return;
    // Under the manager's lock: no load of the worker is half done meanwhile.
    pm->Lock();
    dynamic_array<SInt32> ids(kMemTempAlloc);
    // The queue is asked again instead of using the noted ids directly, so ids that have left it
    // since are not requested.
    pm->CollectQueuedObjectIDs(ids);
    ids.erase(std::remove_if(ids.begin(), ids.end(), [this](SInt32 id) { return !IsOwnObject(id); }), ids.end());
    pm->TakeQueuedObjects(ids.data(), static_cast<int>(ids.size()), queue);
    pm->Unlock();
    m_OwnIDs.clear_dealloc();
}

void LoadOperation::IntegrateQueuedObjects()
{
    LoadedObjectAwakeQueue queue(kMemSerialization);
    TakeOwnQueuedObjects(queue);
    // All the objects are registered before the first one wakes, so the order of these two calls
    // matters.
    queue.RegisterInIDMap();
    queue.CheckConsistencyAndAwakeAll(kDidLoadFromDisk);
}

namespace
{
bool SliceLasts(uint64_t start, int milliseconds)
{
    // Checked between entries only, so one slow object can overrun the slice. At 0 milliseconds
    // nothing is integrated.
    return TicksToMilliseconds(GetMonotonicTicks() - start) < static_cast<float>(milliseconds);
}
}

bool LoadOperation::IntegrateUploads(PersistentManager& manager, uint64_t start, int milliseconds)
{
    PendingUploadEntry entry;
    while (SliceLasts(start, milliseconds) && m_Uploads.Front(entry))
    {
        // The fence is tested before the lock is tried. On failure the entry stays at the front
        // for the next slice, and those behind it wait too.
        if (!IsPreloadUploadFencePassed(entry.upload, entry.fence) || !manager.TryLockIntegration())
            return false;
        manager.IntegrateObject(entry.instanceID);
        // Popped only after integration; until then Front keeps returning the same entry.
        m_Uploads.Pop();
    }
    return m_Uploads.IsEmpty();
}

bool LoadOperation::IntegrateLoadedAssets(PersistentManager& manager, uint64_t start, int milliseconds)
{
    int32_t id = 0;
    while (SliceLasts(start, milliseconds) && m_IntegrationIDs.Front(id))
    {
        if (!manager.TryLockIntegration())
            return false;
        manager.IntegrateObject(id);
        m_IntegrationIDs.Pop();
    }
    return m_IntegrationIDs.IsEmpty();
}

// Textures, meshes, sounds and clips are woken one by one as the loading
// thread reads them, a slice per frame, so that a large load does not wake
// them all in its activation frame; everything else waits for activation.
bool LoadOperation::IntegrateTimeSliced(int milliseconds)
{
    if (m_Uploads.IsEmpty() && m_IntegrationIDs.IsEmpty())
        return true;
    PersistentManager* manager = GetPersistentManager();
    if (!manager)
        return true;
    const uint64_t start = GetMonotonicTicks();
    // Both loops measure from the same start: if the uploads use 3 of 4 milliseconds, the assets
    // get 1. Assets are not touched while uploads remain.
    if (!IntegrateUploads(*manager, start, milliseconds) || !IntegrateLoadedAssets(*manager, start, milliseconds))
        return false;
    return !IsPreloadGenerationBusy();
}

void LoadOperation::FreeQueueBlocks()
{
    m_Uploads.FreeBlocks();
    m_IntegrationIDs.FreeBlocks();
}

void LoadOperation::IntegrateMainThread()
{
    // Entries still waiting are dropped with the blocks. Their objects are woken by the next call
    // if the persistent manager still has them queued.
    FreeQueueBlocks();
    IntegrateQueuedObjects();
}

// ---------------------------------------------------------------------------
// UnloadUnusedAssetsOperation

// The files close on the loading thread, which may get there before or after
// the scene ahead is activated; their line is printed with the collection on
// the main thread, always after that activation's own lines.
void UnloadUnusedAssetsOperation::Perform()
{
    if (PersistentManager* pm = GetPersistentManager())
        pm->UnloadUnusedFiles(&m_FilesMessage);
}

void UnloadUnusedAssetsOperation::IntegrateMainThread()
{
    // Passed as an argument, not as the format, so a percent sign in the message is printed as it
    // stands.
    if (!m_FilesMessage.empty())
        ConsolePrint("%s", m_FilesMessage.c_str());
    if (s_CollectUnusedAssets)
        s_CollectUnusedAssets(m_Mode);
    if (TextRendering::ITextRendering* text = GetTextRenderingInterface())
        text->ClearTextMeshCache();
    m_Progress = 1.0f;
}

UnloadUnusedAssetsOperation* CreateUnloadUnusedAssetsOperation(int mode)
{
    UnloadUnusedAssetsOperation* operation = VELMO_NEW(UnloadUnusedAssetsOperation, kMemDefault, mode);
    GetPreloadManager().AddToQueue(operation);
    return operation;
}
