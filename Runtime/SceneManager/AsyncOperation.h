#pragma once
// Loads that may take longer than a frame run as reference-counted
// asynchronous operations. The preload manager's worker thread
// ("VelmoPreload") performs them one at a time in priority order; the main
// thread integrates each performed operation in time slices from the player
// loop and finally in full on one frame, then raises its completion.

#include <atomic>
#include <cstdint>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ObjectModelHooks.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"

class LoadedObjectAwakeQueue;
class Object;
class PersistentManager;
struct LoadProgress;

class AsyncOperation
{
public:
    typedef void (*CompletionCallback)(Object* context, void* userData);
    typedef void (*CleanupFunction)(void* userData);

    explicit AsyncOperation(MemLabelId label);
    virtual ~AsyncOperation();
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release destroys the operation and frees it under its label.
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    virtual bool IsDone() = 0;
    virtual float GetProgress() = 0;
    virtual int GetPriority() { return 0; }
    virtual void SetPriority(int) {}
    virtual bool GetAllowSceneActivation() { return true; }
    virtual void SetAllowSceneActivation(bool) {}

    void SetCompletionCallback(CompletionCallback callback, Object* context, void* userData, CleanupFunction cleanup);
    // After integration: the callback (when its context object still
    // exists), the cleanup, then the managed completion event.
    void InvokeCompletion();
    // Operations discarded at shutdown: only the cleanup runs.
    void CancelCompletion();
    void SetScriptingObject(ScriptingObjectPtr wrapper);
    void ReleaseScriptingObject();

    MemLabelId GetMemoryLabel() const { return m_Label; }

private:
    MemLabelId m_Label;
    std::atomic<int32_t> m_RefCount;
    CompletionCallback m_Completion;
    CleanupFunction m_Cleanup;
    void* m_UserData;
    int32_t m_Context;
    ScriptingGCHandle m_Handle;
};

// The managed side's completion event ("InvokeCompletionEvent" of the
// wrapper); installed by the scripting layer, absent before it.
typedef void (*InvokeCompletionEventFunction)(ScriptingObjectPtr wrapper);
void SetInvokeCompletionEventFunction(InvokeCompletionEventFunction function);

// Monotonic ticks (nanoseconds here; timebase 1/1) and their conversion.
uint64_t GetMonotonicTicks();
uint64_t TicksToNanoseconds(uint64_t ticks);
float TicksToMilliseconds(uint64_t ticks);

// A chain of blocks filled by one thread and drained by another without a
// lock; every new block doubles the capacity, entries are never copied.
template<class T>
class SingleProducerSingleConsumerQueue
{
public:
    SingleProducerSingleConsumerQueue(size_t firstBlockBytes, MemLabelId label);
    ~SingleProducerSingleConsumerQueue();
    SingleProducerSingleConsumerQueue(const SingleProducerSingleConsumerQueue&) = delete;
    SingleProducerSingleConsumerQueue& operator=(const SingleProducerSingleConsumerQueue&) = delete;

    void Push(const T& value);
    bool Front(T& out) const;
    void Pop();
    bool IsEmpty() const { return m_Popped.load(std::memory_order_seq_cst) == m_Pushed.load(std::memory_order_seq_cst); }
    size_t GetCapacity() const { return m_Capacity; }
    // Frees every block (main thread, once the producer is done).
    void FreeBlocks();

private:
    struct Block
    {
        Block* next;
        size_t capacity;
        T* Items() { return reinterpret_cast<T*>(this + 1); }
    };
    Block* AddBlock(size_t capacity);

    MemLabelId m_Label;
    size_t m_FirstBlockBytes;
    Block* m_First;
    Block* m_WriteBlock;
    size_t m_WriteIndex;
    Block* m_ReadBlock;
    size_t m_ReadIndex;
    size_t m_Capacity;
    std::atomic<uint64_t> m_Pushed;
    std::atomic<uint64_t> m_Popped;
};

// Whether a procedural generation system has work pending, and a load's
// word to it that its work starts (PreloadManager.h).
bool IsPreloadGenerationBusy();
void NotePreloadGenerationLoadStarted();

// A loaded texture whose pixels the upload service still moves: it is
// integrated once the upload's fence has passed, so that waking it does not
// wait for the upload.
struct PendingUploadEntry
{
    const void* upload;
    int64_t fence;
    int32_t instanceID;
    int32_t padding;
};
static_assert(sizeof(PendingUploadEntry) == 24, "an upload entry is 24 bytes");

// The operations of the preload manager.
class PreloadManagerOperation : public AsyncOperation
{
public:
    enum State { kQueued = 0, kPerformed = 1, kDone = 2 };

    explicit PreloadManagerOperation(MemLabelId label) : AsyncOperation(label) {}

    bool IsDone() override { return m_State.load(std::memory_order_seq_cst) == kDone && !IsPreloadGenerationBusy(); }
    float GetProgress() override { return m_Progress; }
    int GetPriority() override { return m_Priority; }
    void SetPriority(int priority) override { m_Priority = priority; }

    virtual void ReportTimes(float performMs, float integrateMs, float slicedMs, float totalMs) {}
    virtual void Perform() = 0;
    virtual bool IntegrateTimeSliced(int milliseconds) = 0;
    virtual void IntegrateMainThread() = 0;
    virtual bool MustCompleteNextFrame() { return false; }
    virtual bool ContinueBeforeIntegration() { return true; }
    virtual core::string GetDebugName() { return core::string(); }

    int GetState() const { return m_State.load(std::memory_order_seq_cst); }
    void SetState(int state)
    {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        m_State.store(state, std::memory_order_seq_cst);
    }

    uint64_t m_StartTicks = 0;
    uint64_t m_TimeSlicedTicks = 0;
    uint64_t m_PerformTicks = 0;

protected:
    std::atomic<int> m_State{ kQueued };
    int m_Priority = 0;
    float m_Progress = 0.0f;
};

// Loads a list of objects by instance id.
class LoadOperation : public PreloadManagerOperation
{
public:
    LoadOperation(MemLabelId label, bool plainLoad);
    ~LoadOperation() override;

    dynamic_array<int32_t>& GetPreloadList() { return m_PreloadList; }

    void Perform() override;
    bool IntegrateTimeSliced(int milliseconds) override;
    void IntegrateMainThread() override;

    // Per-object callback of the persistent manager's load.
    static void OnObjectLoaded(Object* object, void* operation);

protected:
    void SetUpProgress(LoadProgress& progress, float total);
    // The operation's own objects: the ids the persistent manager holds
    // queued are noted before the operation's loads, and those queued after
    // them that were not there before are its own. An operation wakes only
    // its own, so one integrating while the loading thread has already read
    // the next operation (a scene) leaves that one's objects to it.
    void NoteQueuedBeforeLoading();
    void NoteOwnQueuedObjects();
    bool IsOwnObject(int32_t instanceID) const;
    // Takes the operation's own queued objects, in awake order.
    void TakeOwnQueuedObjects(LoadedObjectAwakeQueue& queue);
    // Registers and wakes the operation's own queued objects.
    void IntegrateQueuedObjects();
    // Integrates queued entries one at a time while the slice lasts; false
    // when the slice ended, an upload is not done or the loading thread
    // holds the integration lock.
    bool IntegrateUploads(PersistentManager& manager, uint64_t start, int milliseconds);
    bool IntegrateLoadedAssets(PersistentManager& manager, uint64_t start, int milliseconds);
    void FreeQueueBlocks();

    dynamic_array<int32_t> m_PreloadList;
    bool m_PlainLoad;
    // Sorted; written by the loading thread before the state says performed.
    dynamic_array<int32_t> m_OwnIDs;
    // Filled on the loading thread as objects are read, drained by the
    // time-sliced integration on the main thread.
    SingleProducerSingleConsumerQueue<PendingUploadEntry> m_Uploads;
    SingleProducerSingleConsumerQueue<int32_t> m_IntegrationIDs;
};

// Loads through the resource table (a ResourceRequest in scripts).
class LoadResourceOperation : public LoadOperation
{
public:
    LoadResourceOperation() : LoadOperation(kMemFile, false) {}
};

class UnloadUnusedAssetsOperation : public PreloadManagerOperation
{
public:
    explicit UnloadUnusedAssetsOperation(int mode) : PreloadManagerOperation(kMemDefault), m_Mode(mode) {}
    void Perform() override;
    bool IntegrateTimeSliced(int) override { return true; }
    void IntegrateMainThread() override;
    bool ContinueBeforeIntegration() override { return false; }

private:
    int m_Mode;
    // The closed files' line, written by Perform, printed on the main thread.
    core::string m_FilesMessage;
};

// The collection an unload operation runs on the main thread (installed by
// the unused-asset collector; without it the operation only closes files).
typedef void (*CollectUnusedAssetsFunction)(int mode);
void SetCollectUnusedAssetsFunction(CollectUnusedAssetsFunction function);

// Makes and queues an unload; the caller owns one reference.
UnloadUnusedAssetsOperation* CreateUnloadUnusedAssetsOperation(int mode);
