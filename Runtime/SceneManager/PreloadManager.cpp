/*
 * Queues load operations, performs them one at a time on a worker thread and integrates them on
 * the main thread. AddToQueue fills m_Waiting, RunWorker moves an operation to m_Integrating and
 * performs it, and UpdatePreloadingSingleStep finishes the front of that list, so activation
 * follows the order in which the worker picked. m_QueueMutex guards both lists, while an
 * operation's state tells the main thread when the worker is through with it. UpdatePreloading
 * repeats the step within a time budget, or until the queue is empty when something must complete.
 */
#include "Runtime/SceneManager/PreloadManager.h"

#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/SceneManager/AsyncOperation.h"

namespace
{
PreloadManager* s_PreloadManager = nullptr;
const PreloadThreadScriptingHooks* s_ScriptingHooks = nullptr;
void (*s_TextureUploadStep)() = nullptr;
PreloadGenerationHooks s_GenerationHooks = {nullptr, nullptr, nullptr};
// Read on the loading thread as objects are read.
std::atomic<const PreloadUploadFenceHooks*> s_UploadFenceHooks{nullptr};
}

void SetPreloadThreadScriptingHooks(const PreloadThreadScriptingHooks* hooks)
{
    // Keeps only the pointer, so the hooks must outlive the worker, which uses them when it starts
    // and when it ends.
    s_ScriptingHooks = hooks;
}

PreloadManager& GetPreloadManager()
{
    if (!s_PreloadManager)
        s_PreloadManager = VELMO_NEW(PreloadManager, kMemManager);
    return *s_PreloadManager;
}

PreloadManager* GetPreloadManagerPtr()
{
    return s_PreloadManager;
}

void StopPreloadManager()
{
    if (s_PreloadManager)
        s_PreloadManager->Stop();
}

void DestroyPreloadManager()
{
    if (!s_PreloadManager)
        return;
    // Stopped while the global pointer is still set, so operations that finish during the stop can
    // reach the manager. The destructor's own Stop then finds nothing left to do.
    s_PreloadManager->Stop();
    VELMO_DELETE(s_PreloadManager, kMemManager);
    s_PreloadManager = nullptr;
}

PreloadManager::PreloadManager()
    : m_Waiting(kMemManager), m_Integrating(kMemManager), m_Quit(false), m_Priority(kBelowNormalPriority), m_ScriptingDomain(nullptr)
{
    m_Thread.SetName("VelmoPreload");
    m_Thread.SetPriority(kBelowNormalPriority);
    m_Thread.SetTempAllocatorSize(256 * 1024);
}

PreloadManager::~PreloadManager()
{
    Stop();
}

// Milliseconds that UpdatePreloading may spend in one call: priority 2 gives 10, priority 4 gives
// 50, and a value outside 0 to 4 gives 4.
int PreloadManager::GetIntegrationBudgetMs(int priority)
{
    switch (priority)
    {
        case 0: return 2;
        case 1: return 4;
        case 2: return 10;
        case 3: return 4;
        case 4: return 50;
        default: return 4;
    }
}

void PreloadManager::AddToQueue(PreloadManagerOperation* operation)
{
    if (!operation)
        return;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        // The queue's own reference, released after completion in UpdatePreloadingSingleStep, or
        // in Stop for an operation that was never performed.
        operation->Retain();
        m_Waiting.push_back(operation);
    }
    // One signal for each operation, since the worker takes at most one per wake-up.
    m_WorkAvailable.Signal();
}

bool PreloadManager::IsLoadingOrQueued()
{
    // The worker moves an operation from list to list under this same lock, so it cannot be missed
    // on its way.
    Mutex::AutoLock lock(m_QueueMutex);
    return !m_Waiting.empty() || !m_Integrating.empty();
}

void* PreloadManager::WorkerMain(void* self)
{
    static_cast<PreloadManager*>(self)->RunWorker();
    return nullptr;
}

void PreloadManager::AttachWorkerToScripting()
{
    const PreloadThreadScriptingHooks* hooks = s_ScriptingHooks;
    // The domain also records whether the worker was attached: when it is null,
    // DetachWorkerFromScripting detaches nothing.
    m_ScriptingDomain = hooks ? hooks->getDomain() : nullptr;
    if (m_ScriptingDomain)
        hooks->attach(m_ScriptingDomain);
}

void PreloadManager::DetachWorkerFromScripting()
{
    if (m_ScriptingDomain && s_ScriptingHooks)
        s_ScriptingHooks->detach();
    m_ScriptingDomain = nullptr;
}

void PreloadManager::RunWorker()
{
    AttachWorkerToScripting();
    for (;;)
    {
        m_WorkAvailable.WaitForSignal();
        GetEngineCallbacks().preloadThreadTick.Invoke();
        // Tested before the queue is looked at, so operations still waiting are left for Stop to
        // cancel.
        if (m_Quit.load(std::memory_order_acquire))
        {
            DetachWorkerFromScripting();
            return;
        }
        PreloadManagerOperation* operation = nullptr;
        {
            Mutex::AutoLock lock(m_QueueMutex);
            size_t best = m_Waiting.size();
            // The highest priority wins, and the strict comparison keeps the earlier entry on a
            // tie: priorities 1, 3, 3 pick index 1. While best equals the size, nothing has been
            // chosen.
            for (size_t i = 0; i < m_Waiting.size(); ++i)
                if (best == m_Waiting.size() || m_Waiting[i]->GetPriority() > m_Waiting[best]->GetPriority())
                    best = i;
            if (best != m_Waiting.size())
            {
                operation = m_Waiting[best];
                m_Waiting.erase(m_Waiting.begin() + best);
                m_Integrating.push_back(operation);
            }
        }
        if (!operation)
            continue;
        operation->m_StartTicks = GetMonotonicTicks();
        operation->Perform();
        operation->m_PerformTicks = GetMonotonicTicks() - operation->m_StartTicks;
        // Asked before the state changes: once kPerformed is visible the main thread may integrate
        // and release the operation, so the worker must not touch it after that.
        const bool proceed = operation->ContinueBeforeIntegration();
        operation->SetState(PreloadManagerOperation::kPerformed);
        // Keeps the worker from taking another operation until the main thread has integrated this
        // one.
        if (!proceed)
            m_IntegrationFinished.WaitForSignal();
    }
}

void PreloadManager::StartWorkerIfNeeded()
{
    // No new worker may start while Stop has the quit flag set. Otherwise the thread starts only
    // once something is waiting.
    if (m_Thread.IsRunning() || m_Quit.load(std::memory_order_acquire))
        return;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        if (m_Waiting.empty())
            return;
    }
    m_Thread.Run(&PreloadManager::WorkerMain, this, 128 * 1024);
}

void SetPreloadTextureUploadStep(void (*step)())
{
    s_TextureUploadStep = step;
}

void SetPreloadUploadFenceHooks(const PreloadUploadFenceHooks* hooks)
{
    s_UploadFenceHooks.store(hooks);
}

bool GetPendingPreloadUpload(Object* object, const void*& upload, int64_t& fence)
{
    const PreloadUploadFenceHooks* hooks = s_UploadFenceHooks.load();
    // An upload is reported only if its fence can be tested too, so the caller never gets a fence
    // it has no means to check.
    return hooks && hooks->getPendingUpload && hooks->isFencePassed && hooks->getPendingUpload(object, upload, fence);
}

bool IsPreloadUploadFencePassed(const void* upload, int64_t fence)
{
    const PreloadUploadFenceHooks* hooks = s_UploadFenceHooks.load();
    // Without hooks a fence counts as passed, so nobody waits for it forever.
    return !hooks || !hooks->isFencePassed || hooks->isFencePassed(upload, fence);
}

void SetPreloadGenerationHooks(const PreloadGenerationHooks& hooks)
{
    s_GenerationHooks = hooks;
}

void NotePreloadGenerationLoadStarted()
{
    if (s_GenerationHooks.loadStarted)
        s_GenerationHooks.loadStarted();
}

bool IsPreloadGenerationBusy()
{
    // The update hook is required as well, because UpdatePreloadingSingleStep calls it without a
    // test after a yes.
    return s_GenerationHooks.isBusy && s_GenerationHooks.update && s_GenerationHooks.isBusy();
}

// Advances the front operation and answers true only when that operation was completed and
// released. An empty list, unfinished work and a held activation all give false.
bool PreloadManager::UpdatePreloadingSingleStep(int flags, int timeSliceMs)
{
    if ((flags & kStepStopping) == 0)
        StartWorkerIfNeeded();
    // Pending texture uploads and procedural generations advance with every
    // loading step.
    if (s_TextureUploadStep)
        s_TextureUploadStep();
    if (IsPreloadGenerationBusy())
        s_GenerationHooks.update(true);
    PreloadManagerOperation* operation = nullptr;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        if (m_Integrating.empty())
            return false;
        // Still the front at the erase below, although the lock is dropped: the worker only
        // appends to this list.
        operation = m_Integrating[0];
    }
    // Read before the sliced call: a perform that ends during it is
    // integrated on a later step.
    const int state = operation->GetState();
    const uint64_t slicedStart = GetMonotonicTicks();
    const bool sliced = operation->IntegrateTimeSliced(timeSliceMs);
    operation->m_TimeSlicedTicks += GetMonotonicTicks() - slicedStart;
    if (!sliced)
        return false;
    if (state != PreloadManagerOperation::kPerformed)
        return false;
    // Stopping or waiting for completion overrides a held activation; otherwise those loops could
    // wait without end for a permission that never comes.
    if (!((flags & (kStepStopping | kStepWaitingForCompletion)) || operation->GetAllowSceneActivation()))
        return false;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        // Taken out before the integration, so IsLoadingOrQueued no longer counts this operation
        // when called from inside it.
        m_Integrating.erase(m_Integrating.begin());
    }
    const uint64_t integrateStart = GetMonotonicTicks();
    operation->IntegrateMainThread();
    const uint64_t integrateTicks = GetMonotonicTicks() - integrateStart;
    // Counterpart of the wait in RunWorker: the operation must give the same answer in both
    // places, or the signals and waits no longer pair up.
    if (!operation->ContinueBeforeIntegration())
        m_IntegrationFinished.Signal();
    operation->ReportTimes(TicksToMilliseconds(operation->m_PerformTicks), TicksToMilliseconds(integrateTicks),
                           TicksToMilliseconds(operation->m_TimeSlicedTicks),
                           TicksToMilliseconds(GetMonotonicTicks() - operation->m_StartTicks));
    operation->SetState(PreloadManagerOperation::kDone);
    operation->InvokeCompletion();
    // The last use of the operation, since this release may destroy it.
    operation->Release();
    return true;
}

void PreloadManager::UpdatePreloading()
{
    bool mustComplete = false, activationHeld = false;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        for (PreloadManagerOperation* op : m_Waiting)
        {
            mustComplete |= op->MustCompleteNextFrame();
            activationHeld |= !op->GetAllowSceneActivation();
        }
        for (PreloadManagerOperation* op : m_Integrating)
        {
            mustComplete |= op->MustCompleteNextFrame();
            activationHeld |= !op->GetAllowSceneActivation();
        }
    }
    // On the virtual clock a run must repeat exactly, so a background load
    // cannot land at whichever frame the loading thread happens to finish:
    // the frame that sees it queued completes it. An operation whose scene
    // activation a script holds back keeps the sliced path.
    if (!mustComplete && !activationHeld && IsVirtualClockEnabled() && IsLoadingOrQueued())
        mustComplete = true;
    // One operation that must complete finishes the whole queue, held ones included, because the
    // wait covers both lists.
    if (mustComplete)
    {
        WaitForAllAsyncOperationsToComplete();
        return;
    }
    // Held back, it still reads and prepares in that frame: the frame its
    // progress reaches the activation point must not depend on the thread.
    if (activationHeld && IsVirtualClockEnabled() && IsLoadingOrQueued())
    {
        PrepareHeldOperations();
        return;
    }
    const int budget = GetIntegrationBudgetMs(m_Priority);
    const uint64_t start = GetMonotonicTicks();
    for (;;)
    {
        // Each further step gets what is left: with 7 ms of a 10 ms budget spent, 3 ms. A step
        // that completes nothing ends the loop as well, leaving the rest for the next call.
        const int remaining = budget - static_cast<int>(TicksToMilliseconds(GetMonotonicTicks() - start));
        if (remaining <= 0 || !UpdatePreloadingSingleStep(0, remaining))
            break;
    }
    GetEngineCallbacks().afterLoadingStep.Invoke(false);
}

// Runs the queue until its first operation is held at the activation point
// (read, and its sliced integration done) or the queue is empty; operations
// before it that may activate complete on the way.
void PreloadManager::PrepareHeldOperations()
{
    for (;;)
    {
        PreloadManagerOperation* first = nullptr;
        bool waiting = false;
        {
            Mutex::AutoLock lock(m_QueueMutex);
            waiting = !m_Waiting.empty();
            first = m_Integrating.empty() ? nullptr : m_Integrating[0];
        }
        if (first == nullptr && !waiting)
            return;
        if (first != nullptr && first->GetState() == PreloadManagerOperation::kPerformed && !first->GetAllowSceneActivation())
        {
            // What is left may wait on other threads (the scene's lighting)
            // or on texture uploads, which move with the upload step.
            while (!first->IntegrateTimeSliced(2147483647))
            {
                if (s_TextureUploadStep)
                    s_TextureUploadStep();
                ThreadSleep(0.001);
            }
            GetEngineCallbacks().afterLoadingStep.Invoke(false);
            return;
        }
        // Flags of 0 respect a held activation, while the largest int as the slice sets no
        // practical time limit.
        if (!UpdatePreloadingSingleStep(0, 2147483647))
            ThreadSleep(0.001);
        GetEngineCallbacks().afterLoadingStep.Invoke(true);
    }
}

void PreloadManager::WaitForAllAsyncOperationsToComplete()
{
    // The caller is blocked here, so the worker is hurried along; the old priority returns when
    // the queue is empty.
    const int previous = m_Priority;
    m_Priority = kHighPriority;
    m_Thread.SetPriority(kHighPriority);
    while (IsLoadingOrQueued())
    {
        UpdatePreloadingSingleStep(kStepWaitingForCompletion, 16);
        // A step that made progress goes again at once; otherwise the
        // worker gets time to finish its perform.
        if (IsLoadingOrQueued())
            ThreadSleep(0.001);
        GetEngineCallbacks().afterLoadingStep.Invoke(IsLoadingOrQueued());
    }
    m_Priority = previous;
    m_Thread.SetPriority(previous);
}

void PreloadManager::Stop()
{
    // Set before the signal, so that a woken worker sees it. A worker waiting for its operation to
    // be integrated can end only after that has happened, which is why the loop below keeps
    // stepping.
    m_Quit.store(true, std::memory_order_seq_cst);
    m_WorkAvailable.Signal();
    for (;;)
    {
        bool integrating;
        {
            Mutex::AutoLock lock(m_QueueMutex);
            integrating = !m_Integrating.empty();
        }
        if (!m_Thread.IsRunning() && !integrating)
            break;
        if (!UpdatePreloadingSingleStep(kStepStopping, 2147483647))
            ThreadSleep(0.01);
        // Only an operation the worker took can finish; a worker that
        // already ended leaves none behind.
        if (!m_Thread.IsRunning())
        {
            Mutex::AutoLock lock(m_QueueMutex);
            for (size_t i = 0; i < m_Integrating.size();)
            {
                if (m_Integrating[i]->GetState() == PreloadManagerOperation::kQueued)
                {
                    // Goes back to the waiting list to be cancelled with the rest. The index
                    // stays, because the erase moves the next entry into its place.
                    m_Waiting.push_back(m_Integrating[i]);
                    m_Integrating.erase(m_Integrating.begin() + i);
                }
                else
                    ++i;
            }
        }
    }
    m_Thread.WaitForExit(false);
    // Drops signals left over from operations that will not be performed, so a later worker does
    // not wake for them.
    m_WorkAvailable.Reset();
    Mutex::AutoLock lock(m_QueueMutex);
    for (PreloadManagerOperation* op : m_Waiting)
    {
        // These operations were never integrated, so their completion is cancelled before the
        // queue's reference is released.
        op->CancelCompletion();
        op->Release();
    }
    m_Waiting.clear();
    // Lets StartWorkerIfNeeded start a worker again for operations queued after the stop.
    m_Quit.store(false, std::memory_order_seq_cst);
}
