#pragma once
// The queue of asynchronous operations and the "VelmoPreload" worker that
// performs them, highest priority first (ties in queue order), and the
// per-frame integration of performed operations on the main thread within a
// time budget that depends on the thread priority.

#include <atomic>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"

class Object;
class PreloadManagerOperation;

// The scripting layer's part in the worker's life. Loads on the worker make
// objects with managed instances, so the worker attaches to the managed
// runtime when it starts (the collector then sees what its stack holds and
// may collect from it) and detaches when it ends.
struct PreloadThreadScriptingHooks
{
    void* (*getDomain)();
    void (*attach)(void* domain);
    void (*detach)();
};
// Null (the default) leaves the worker unattached.
void SetPreloadThreadScriptingHooks(const PreloadThreadScriptingHooks* hooks);
// The texture-upload step every loading step runs first (installed with the
// graphics; none before).
void SetPreloadTextureUploadStep(void (*step)());
// The upload service's view of a loaded object: its upload still in flight
// (the upload's record and fence), and whether such a fence has passed.
// Null (the default) means no object has an upload in flight; the hooks
// stay installed until they are set to null.
struct PreloadUploadFenceHooks
{
    bool (*getPendingUpload)(Object* object, const void*& upload, int64_t& fence);
    bool (*isFencePassed)(const void* upload, int64_t fence);
};
void SetPreloadUploadFenceHooks(const PreloadUploadFenceHooks* hooks);
bool GetPendingPreloadUpload(Object* object, const void*& upload, int64_t& fence);
bool IsPreloadUploadFencePassed(const void* upload, int64_t fence);
// The procedural generation system's part in loading: while it is busy,
// loading steps let it run and no operation reports done. Null entries (the
// default) mean there is no system.
struct PreloadGenerationHooks
{
    bool (*isBusy)();
    void (*update)(bool integrationStep);
    // A load operation's work starts (loading thread).
    void (*loadStarted)();
};
void SetPreloadGenerationHooks(const PreloadGenerationHooks& hooks);

class PreloadManager
{
public:
    enum StepFlags { kStepStopping = 1, kStepWaitingForCompletion = 2 };

    PreloadManager();
    ~PreloadManager();
    PreloadManager(const PreloadManager&) = delete;
    PreloadManager& operator=(const PreloadManager&) = delete;

    // Adds one reference and queues the operation.
    void AddToQueue(PreloadManagerOperation* operation);
    // Once per frame on the main thread (player loop).
    void UpdatePreloading();
    bool UpdatePreloadingSingleStep(int flags, int timeSliceMs);
    void WaitForAllAsyncOperationsToComplete();
    void PrepareHeldOperations();
    bool IsLoadingOrQueued();
    // Runs what is performed, cancels what never ran, ends the worker.
    void Stop();

    // 0 → 2 ms, 1 → 4 ms, 2 → 10 ms, 3 → 4 ms, 4 → 50 ms, other → 4 ms.
    static int GetIntegrationBudgetMs(int priority);
    void SetThreadPriority(int priority) { m_Priority = priority; }
    int GetThreadPriority() const { return m_Priority; }
    bool IsWorkerRunning() const { return m_Thread.IsRunning(); }

private:
    static void* WorkerMain(void* self);
    void RunWorker();
    void StartWorkerIfNeeded();
    void AttachWorkerToScripting();
    void DetachWorkerFromScripting();

    Thread m_Thread;
    Semaphore m_WorkAvailable;
    Semaphore m_IntegrationFinished;
    Mutex m_QueueMutex;
    dynamic_array<PreloadManagerOperation*> m_Waiting;
    dynamic_array<PreloadManagerOperation*> m_Integrating;
    std::atomic<bool> m_Quit;
    int m_Priority;
    // The scripting domain the worker attached to; null while it is not.
    void* m_ScriptingDomain;
};

// Created on first use; destroyed at player shutdown.
PreloadManager& GetPreloadManager();
PreloadManager* GetPreloadManagerPtr();
void StopPreloadManager();
void DestroyPreloadManager();
