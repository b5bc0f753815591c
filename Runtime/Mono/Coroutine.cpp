/*
 * Drives script enumerators one step at a time: a start creates a record, links it into its
 * behaviour's list and runs the first step at once, and the value a step yields decides what
 * brings the next one: a delayed call, a completed operation or the end of another coroutine.
 * Whichever of these is pending holds one reference on the record; when the last reference goes,
 * ReleaseCoroutine undoes the links and frees the record, unless a script handle still points to
 * it. Stopping cancels delayed continuations first and then clears the record's behaviour, which
 * tells a step in progress not to continue. Script releases from other threads are queued under a
 * mutex and taken at the next start, continuation or main-thread release.
 */
#include "Runtime/Mono/Coroutine.h"

#include <cmath>
#include <cstring>

#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/CallByName.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/SceneManager/AsyncOperation.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Continuation modes of the delayed-call manager.
const int kContinueNextFrame = kRunDynamicFrameRate | kWaitForNextFrame;
const int kContinueFixedStep = kRunFixedFrameRate;
const int kContinueEndOfFrame = kEndOfFrame;

// Native objects of the managed handles sit in their first field.
void* ManagedFirstField(ScriptingObjectPtr object)
{
    return object ? *reinterpret_cast<void**>(reinterpret_cast<char*>(object) + 16) : nullptr;
}

void LogAt(const char* message, int mode, int32_t instanceID, int line)
{
    LogMessage(message, 0, "", line, mode, instanceID, 0, nullptr);
}

// Operations that carry a coroutine's continuation (main thread only).
dynamic_array<const AsyncOperation*>& OperationsWithCoroutineCallback()
{
    static dynamic_array<const AsyncOperation*> s_Operations(kMemScriptManager);
    return s_Operations;
}

// Erases one entry at most, which is enough because HandleYieldedValue adds an operation only when
// it is not listed yet.
void ForgetOperationCallback(const AsyncOperation* operation)
{
    dynamic_array<const AsyncOperation*>& operations = OperationsWithCoroutineCallback();
    for (size_t i = 0; i < operations.size(); ++i)
        if (operations[i] == operation)
        {
            operations.erase(operations.begin() + i);
            return;
        }
}

// The caller must have added a reference for the continuation beforehand. Without a manager that
// reference is given back here, which may free the record, so callers must not touch the record
// after this call.
void ScheduleContinuation(Coroutine* record, int mode, float time)
{
    DelayedCallManager* delayed = GetDelayedCallManagerPtr();
    if (!delayed)
    {
        ErrorString("Coroutine continue failure");
        Coroutine::ReleaseCoroutine(record);
        return;
    }
    // CancelContinuations looks calls up by this same function and instance ID, so a change to
    // either argument here has to be made there too.
    delayed->CallDelayed(&Coroutine::ContinueCoroutine, record->behaviour->GetInstanceID(), record, &Coroutine::CleanupCoroutine, mode,
                         time, 0.0f);
}

void ContinueFromOperation(Object* context, void* userData)
{
    Coroutine* record = static_cast<Coroutine*>(userData);
    // The operation leaves the list before the step runs. If it stayed, a stop during the step
    // would take the callback for still pending and release its reference a second time.
    ForgetOperationCallback(record->asyncOperation);
    Coroutine::ContinueCoroutine(context, record);
}

void DropOperationCallback(Coroutine* record)
{
    AsyncOperation* operation = record->asyncOperation;
    if (!operation || !AsyncOperationHasCoroutineCallback(operation))
        return;
    // Empties the slot that HandleYieldedValue filled, so that a later completion cannot call back
    // with a record that may be gone.
    operation->SetCompletionCallback(nullptr, nullptr, nullptr, nullptr);
    ForgetOperationCallback(operation);
}

// Resolves the two interface methods to the enumerator's own implementations. CreateCoroutine does
// this once and keeps both in the record, so the steps need no lookup; if either is missing, the
// coroutine does not start.
bool EnumeratorMethods(ScriptingObjectPtr enumerator, ScriptingMethodPtr& moveNext, ScriptingMethodPtr& current)
{
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    moveNext = common.iEnumerator_MoveNext ? ScriptingObjectGetVirtualMethod(enumerator, common.iEnumerator_MoveNext) : nullptr;
    current = common.iEnumerator_Current ? ScriptingObjectGetVirtualMethod(enumerator, common.iEnumerator_Current) : nullptr;
    return moveNext && current;
}

// One step through SetupCoroutine.InvokeMoveNext; true when it raised
// nothing and the enumerator moved on.
bool StepEnumerator(Coroutine* record, bool& raised)
{
    ScriptingObjectPtr enumerator = record->GetEnumerator();
    // The context is read before the invocation because the script code may stop this coroutine
    // and so clear the behaviour.
    const int32_t context = record->behaviour ? record->behaviour->GetInstanceID() : 0;
    ScriptingExceptionPtr exception = nullptr;
    bool result = false;
    if (ScriptingMethodPtr invokeMoveNext = GetCoreModuleScriptingClasses()->setupCoroutine_InvokeMoveNext)
    {
        ScriptingInvocation invocation(invokeMoveNext);
        invocation.AddObject(enumerator);
        // The managed helper reports through this pointer to the local, so its own return value is
        // not used. The fallback below calls MoveNext directly and takes the returned bool.
        invocation.AddIntPtr(&result);
        invocation.logContext = context;
        invocation.logException = true;
        invocation.Invoke(&exception);
    }
    else
    {
        ScriptingInvocation invocation(enumerator, record->moveNext);
        invocation.logContext = context;
        invocation.logException = true;
        result = invocation.InvokeBool(&exception);
    }
    raised = exception != nullptr;
    // After an exception the result counts as false whatever was written to it; the separate flag
    // lets Run tell a failure from a normal end.
    return !raised && result;
}

ScriptingObjectPtr ReadCurrent(Coroutine* record, bool& raised)
{
    ScriptingObjectPtr enumerator = record->GetEnumerator();
    ScriptingInvocation invocation(enumerator, record->current);
    // An enumerator that is a struct arrives boxed. Its getter is invoked on the unboxed value
    // inside the box, so it sees the state that the steps have advanced.
    if (ScriptingClassIsValueType(ScriptingObjectGetClass(enumerator)))
    {
        invocation.object = nullptr;
        invocation.objectValue = ScriptingObjectUnbox(enumerator);
    }
    invocation.logContext = record->behaviour->GetInstanceID();
    invocation.logException = true;
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr value = invocation.Invoke(&exception);
    raised = exception != nullptr;
    return value;
}

// A null class on either side answers false, so a class missing from the registry is not
// recognised and the yielded value falls through to the one-frame wait.
bool IsInstanceOf(ScriptingClassPtr klass, ScriptingClassPtr candidate)
{
    return klass && candidate && ScriptingClassIsSubclassOf(klass, candidate);
}

// Chooses what continues the record after a step that moved on. Each branch that arranges a
// continuation adds a reference for it first; a branch that returns without one leaves the
// coroutine with nothing to wake it. Run calls this only while the behaviour is set.
void HandleYieldedValue(Coroutine* record)
{
    bool raised = false;
    ScriptingObjectPtr value = ReadCurrent(record, raised);
    // A getter that stopped this coroutine (or destroyed its behaviour)
    // leaves nothing to continue.
    if (raised || !record->behaviour)
        return;
    if (!value)
    {
        ++record->refCount;
        ScheduleContinuation(record, kContinueNextFrame, 0.0f);
        return;
    }
    const CoreModuleScriptingClasses* core = GetCoreModuleScriptingClasses();
    ScriptingClassPtr klass = ScriptingObjectGetClass(value);
    MonoBehaviour& behaviour = *record->behaviour;

    if (IsInstanceOf(klass, core->waitForSeconds))
    {
        ++record->refCount;
        float seconds;
        // The wait time is the first field of the managed object, which starts at byte 16. A value
        // of 0.5 there becomes a delayed call with a time of 0.5.
        memcpy(&seconds, reinterpret_cast<char*>(value) + 16, sizeof(seconds));
        // Comparisons of order with NaN are false, so such a time never counts as reached. It is
        // only reported here; the call is still scheduled.
        if (std::isnan(seconds))
            LogAt("float.NaN has been passed into WaitForSeconds which will result in an infinite wait time.", kLogModeError, 0, 359);
        ScheduleContinuation(record, kContinueNextFrame, seconds);
        return;
    }
    if (IsInstanceOf(klass, core->waitForFixedUpdate))
    {
        ++record->refCount;
        ScheduleContinuation(record, kContinueFixedStep, 0.0f);
        return;
    }
    if (IsInstanceOf(klass, core->waitForEndOfFrame))
    {
        ++record->refCount;
        ScheduleContinuation(record, kContinueEndOfFrame, -1.0f);
        return;
    }
    if (IsInstanceOf(klass, GetCommonScriptingClasses().ienumerator))
    {
        Coroutine* inner = nullptr;
        if (!CreateCoroutine(behaviour, value, nullptr, &inner))
            return; // not continued
        // The inner coroutine's first step stopped this one (or destroyed the
        // behaviour): it is not continued, and the inner one, when it still
        // runs, has no waiter.
        if (!record->behaviour)
            return;
        ++record->refCount;
        // A null inner after a successful start has nothing left to continue it, for example
        // because its enumerator ended in the first step. It would never wake this record, so the
        // record is scheduled for the next frame instead. Otherwise the reference added above
        // belongs to the waiter link.
        if (inner)
        {
            inner->nested = true;
            record->nested = true;
            inner->waiter = record;
            record->waitingFor = inner;
        }
        else
            ScheduleContinuation(record, kContinueNextFrame, 0.0f);
        return;
    }
    if (IsInstanceOf(klass, core->coroutine))
    {
        Coroutine* other = static_cast<Coroutine*>(ManagedFirstField(value));
        // An awaited coroutine that is gone or finished costs no frame: the next step runs at
        // once, nested in this call. No reference is added because no continuation is left pending
        // and Run takes its own.
        if (!other || other->done)
        {
            Coroutine::Run(record);
            return;
        }
        // A record has room for a single waiter. The second one is logged and gets no
        // continuation, so it does not run on.
        if (other->waiter)
        {
            LogAt("Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can wait for another coroutine!",
                  kLogModeLog, behaviour.GetInstanceID(), 427);
            return;
        }
        ++record->refCount;
        other->waiter = record;
        record->waitingFor = other;
        return;
    }
    if (IsInstanceOf(klass, core->asyncOperation))
        if (AsyncOperation* operation = static_cast<AsyncOperation*>(ManagedFirstField(value)))
        {
            // This one reference serves all three outcomes below: a finished operation, an
            // operation already taken by another coroutine, and a registered callback.
            ++record->refCount;
            if (operation->IsDone())
            {
                ScheduleContinuation(record, kContinueNextFrame, 0.0f);
                return;
            }
            // The operation has one completion callback, and setting it again would replace the
            // first coroutine's continuation. The later coroutine therefore goes on next frame
            // without waiting for the operation.
            if (AsyncOperationHasCoroutineCallback(operation))
            {
                LogAt("This asynchronous operation is already being yielded from another coroutine. An asynchronous operation can only "
                      "be yielded once.",
                      kLogModeError, 0, 451);
                ScheduleContinuation(record, kContinueNextFrame, 0.0f);
                return;
            }
            operation->SetCompletionCallback(&ContinueFromOperation, &behaviour, record, &Coroutine::CleanupCoroutine);
            OperationsWithCoroutineCallback().push_back(operation);
            // The new operation is retained before the old one is released because both may be the
            // same object: a count of 1 goes to 2 and back to 1, whereas the reverse order would
            // pass through 0.
            operation->Retain();
            if (record->asyncOperation)
                record->asyncOperation->Release();
            record->asyncOperation = operation;
            return;
        }
    // Other values, such as a boxed number, wait one frame just as null does. So does an
    // asynchronous operation whose native pointer is null.
    ++record->refCount;
    ScheduleContinuation(record, kContinueNextFrame, 0.0f);
}

void FreeRecord(Coroutine* record) { VELMO_DELETE(record, kMemDefault); }

// Releases made by the managed finalizer on its own thread wait here until
// the main thread, which owns every record, takes them.
Mutex s_ScriptReleasesMutex;
dynamic_array<Coroutine*>& PendingScriptReleases()
{
    static dynamic_array<Coroutine*> s_Pending(kMemScriptManager);
    return s_Pending;
}

void ReleaseFromScriptOnMainThread(Coroutine* record);

void DrainScriptReleases()
{
    // The queue is swapped out under the lock and worked off after it is released, so the
    // finalizer thread is not held up while records are freed.
    dynamic_array<Coroutine*> records(kMemTempAlloc);
    {
        Mutex::AutoLock lock(s_ScriptReleasesMutex);
        if (PendingScriptReleases().empty())
            return;
        records.swap(PendingScriptReleases());
    }
    for (Coroutine* record : records)
        ReleaseFromScriptOnMainThread(record);
}

// Match functions of the delayed-call manager's cancellation.
int MatchMethodName(void* userData, void* matchData)
{
    Coroutine* record = static_cast<Coroutine*>(userData);
    return record->method && strcmp(ScriptingMethodGetName(record->method), static_cast<const char*>(matchData)) == 0;
}

// A delayed call also matches when its record is a nested coroutine whose waiter runs the
// enumerator. If A yields enumerator B, the pending call belongs to B, so stopping A has to find
// it through B's waiter.
int MatchEnumerator(void* userData, void* matchData)
{
    Coroutine* record = static_cast<Coroutine*>(userData);
    ScriptingObjectPtr enumerator = static_cast<ScriptingObjectPtr>(matchData);
    if (record->GetEnumerator() == enumerator)
        return 1;
    return record->nested && record->waiter && record->waiter->GetEnumerator() == enumerator;
}

int MatchRecord(void* userData, void* matchData)
{
    Coroutine* record = static_cast<Coroutine*>(userData);
    return record == matchData || (record->nested && record->waiter == matchData);
}

void CancelContinuations(MonoBehaviour& behaviour, ShouldCancelCallFunction match, void* matchData)
{
    if (DelayedCallManager* delayed = GetDelayedCallManagerPtr())
        delayed->CancelCallDelayed(behaviour.GetInstanceID(), &Coroutine::ContinueCoroutine, match, matchData);
}

// Walks backwards from the head. New records are inserted right after the head, so the oldest
// match is found first: after starting A, B and C the order of the walk is A, B, C.
Coroutine* FirstListed(MonoBehaviour& behaviour, bool (*matches)(Coroutine*, const void*), const void* data)
{
    CoroutineListNode& head = behaviour.GetActiveCoroutines();
    for (CoroutineListNode* node = head.previous; node != &head; node = node->previous)
        if (matches(static_cast<Coroutine*>(node), data))
            return static_cast<Coroutine*>(node);
    return nullptr;
}
} // namespace

// ---- list ------------------------------------------------------------------

void CoroutineListNode::InsertAfter(CoroutineListNode& head)
{
    // Unlinks first, so a node that is already listed moves instead of breaking its old
    // neighbours. An empty head must point at itself, since head.next is dereferenced below.
    RemoveFromList();
    next = head.next;
    previous = &head;
    head.next->previous = this;
    head.next = this;
}

void CoroutineListNode::RemoveFromList()
{
    // A null next marks an unlinked node and makes repeated removal harmless: a stopped record is
    // unlinked at once and passes through here again on its last release.
    if (!next)
        return;
    previous->next = next;
    next->previous = previous;
    next = nullptr;
    previous = nullptr;
}

// ---- running ---------------------------------------------------------------

bool Coroutine::Run(Coroutine* record, bool* raisedOut)
{
    // This reference keeps the record alive while script code runs, since the step may stop the
    // very coroutine it belongs to.
    ++record->refCount;
    bool raised = false;
    const bool moved = StepEnumerator(record, raised);
    // The count is noted before the release because the record may be gone after it. Entered with
    // 1, it is 2 during the step; if a stop drops one meanwhile, 1 is noted, the release ends the
    // record, and it must not be touched again.
    const int noted = record->refCount;
    ReleaseCoroutine(record);
    if (noted == 1)
        return false;
    if (raisedOut)
        *raisedOut = raised;
    // An exception ends the coroutine without running its waiter. The waiter stays linked until
    // the last release of this record lets it go, so it does not continue either.
    if (raised)
        return true;
    if (moved)
    {
        if (record->behaviour)
            HandleYieldedValue(record);
        return true;
    }
    if (Coroutine* waiter = record->waiter)
    {
        // Both ends of the link are cleared before the waiter runs, because its next step may wait
        // for something else and set these fields anew.
        waiter->waitingFor = nullptr;
        record->waiter = nullptr;
        if (waiter->behaviour)
        {
            // Set before the waiter's step, so that yielding this same coroutine again finds it
            // finished and continues at once instead of waiting forever.
            record->done = true;
            Run(waiter);
        }
        // Gives back the reference that was added when the waiter was linked, whether or not the
        // waiter was run.
        ReleaseCoroutine(waiter);
    }
    return true;
}

int Coroutine::ContinueCoroutine(Object* object, void* userData)
{
    DrainScriptReleases();
    Coroutine* record = static_cast<Coroutine*>(userData);
    // A stopped record has a null behaviour and fails this test, so it is reported instead of
    // stepped.
    if (object && object == record->behaviour)
        return Run(record) ? 1 : 0;
    LogAt("Coroutine continue failure", kLogModeError, 0, 64);
    return 1;
}

// Returns true while the record still exists, through other references or the script handle, and
// false once it is freed. Callers that do not check the result must not use the record afterwards.
bool Coroutine::ReleaseCoroutine(void* userData)
{
    Coroutine* record = static_cast<Coroutine*>(userData);
    if (--record->refCount > 0)
        return true;
    // A script handle can outlive the last reference; this flag lets a coroutine that yields the
    // handle later go straight on.
    record->done = true;
    if (Coroutine* waiter = record->waiter)
    {
        // The waiter is unlinked and loses the reference its link held, without being run. This
        // can free it in turn, and so on up a chain of waiting coroutines.
        record->waiter = nullptr;
        waiter->waitingFor = nullptr;
        ReleaseCoroutine(waiter);
    }
    if (Coroutine* awaited = record->waitingFor)
    {
        // The awaited coroutine runs on without a waiter. No reference is released for it because
        // the link holds one on the waiting side only.
        awaited->waiter = nullptr;
        record->waitingFor = nullptr;
    }
    record->RemoveFromList();
    if (AsyncOperation* operation = record->asyncOperation)
    {
        // The callback has to go first: the helper reads the operation from the record, and the
        // release below may be the last one.
        DropOperationCallback(record);
        record->asyncOperation = nullptr;
        operation->Release();
    }
    record->enumerator.Release();
    // The managed handle still holds the address of this record, so the memory stays until
    // ReleaseFromScript gives it up.
    if (record->referencedByScript)
        return true;
    FreeRecord(record);
    return false;
}

void Coroutine::CleanupCoroutine(void* userData) { ReleaseCoroutine(userData); }

void Coroutine::ReleaseFromScript(Coroutine* record)
{
    if (!record)
        return;
    // Reference counts and lists are changed without a lock, so a release from another thread is
    // only queued here.
    if (!CurrentThreadIsMainThread())
    {
        Mutex::AutoLock lock(s_ScriptReleasesMutex);
        PendingScriptReleases().push_back(record);
        return;
    }
    DrainScriptReleases();
    ReleaseFromScriptOnMainThread(record);
}

namespace
{
void ReleaseFromScriptOnMainThread(Coroutine* record)
{
    if (!record->referencedByScript)
        return;
    // While a continuation or waiter link still holds the record, only the flag is cleared, and
    // the last ReleaseCoroutine then frees it. With no reference left, that release has already
    // happened and the record is freed below.
    if (record->refCount > 0)
    {
        record->referencedByScript = false;
        return;
    }
    if (record->IsInList())
    {
        // A record freed while still listed would leave its behaviour's list
        // pointing at freed memory: it is unlinked first.
        LogAt("coroutine->IsInList()", kLogModeError, 0, 155);
        record->RemoveFromList();
    }
    FreeRecord(record);
}
} // namespace

void InvokeAsyncOperationCompletionEvent(ScriptingObjectPtr handle)
{
    CoreModuleScriptingClasses* core = GetCoreModuleScriptingClasses();
    ScriptingMethodPtr method = core ? core->asyncOperation_InvokeCompletionEvent : nullptr;
    if (handle && method)
        ScriptingInvocation::InvokeWithoutArguments(method, handle, 0);
}

bool AsyncOperationHasCoroutineCallback(const AsyncOperation* operation)
{
    for (const AsyncOperation* o : OperationsWithCoroutineCallback())
        if (o == operation)
            return true;
    return false;
}

// ---- starting --------------------------------------------------------------

bool CreateCoroutine(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator, ScriptingMethodPtr method, Coroutine** out)
{
    *out = nullptr;
    // Returns false when the enumerator cannot be run or a step that raised left nothing pending.
    // The out pointer is set only if something will continue the record, so success with a null
    // pointer is possible and means there is nothing left to wait for.
    DrainScriptReleases();
    ScriptingMethodPtr moveNext = nullptr;
    ScriptingMethodPtr current = nullptr;
    if (!enumerator || !EnumeratorMethods(enumerator, moveNext, current))
    {
        if (method)
            LogAt(FormatString("Coroutine '%s' couldn't be started!", ScriptingMethodGetName(method)).c_str(), kLogModeLog,
                  behaviour.GetInstanceID(), 683);
        else
            LogAt("Coroutine couldn't be started!", kLogModeLog, behaviour.GetInstanceID(), 683);
        return false;
    }
    Coroutine* record = VELMO_NEW(Coroutine, kMemDefault);
    record->enumerator.AcquireStrong(enumerator);
    record->method = method;
    record->moveNext = moveNext;
    record->current = current;
    record->behaviour = &behaviour;
    // Linked before the first step, so that script code running in that step can already find and
    // stop this coroutine.
    record->InsertAfter(behaviour.GetActiveCoroutines());

    bool raised = false;
    if (!Coroutine::Run(record, &raised))
        return !raised;
    // A count above one means that a continuation holds the record besides the creator. For
    // example, yielding null makes it 2; dropping the creator's reference leaves 1 for the delayed
    // call. A plain decrement is enough since it cannot reach zero.
    if (record->refCount > 1)
    {
        --record->refCount;
        *out = record;
        return true;
    }
    Coroutine::ReleaseCoroutine(record);
    return !raised;
}

ScriptingObjectPtr WrapCoroutine(Coroutine* record)
{
    if (!record)
        return nullptr;
    ScriptingClassPtr klass = GetCoreModuleScriptingClasses()->coroutine;
    ScriptingObjectPtr handle = klass ? ScriptingObjectNew(klass) : nullptr;
    if (!handle)
        return nullptr;
    // From here on the last release keeps the record for the handle. The flag is set only once the
    // handle exists, since otherwise nothing would ever release the record from the script side.
    record->referencedByScript = true;
    *reinterpret_cast<void**>(reinterpret_cast<char*>(handle) + 16) = record;
    return handle;
}

namespace
{
bool CanStartOn(MonoBehaviour& behaviour) { return behaviour.GetGameObjectPtr() && behaviour.GetGameObjectPtr()->IsActive(); }
}

ScriptingObjectPtr StartCoroutineManaged(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator)
{
    if (!CanStartOn(behaviour))
    {
        LogAt(FormatString("Coroutine couldn't be started because the the game object '%s' is inactive!", behaviour.GetName()).c_str(),
              kLogModeError, behaviour.GetInstanceID(), 758);
        return nullptr;
    }
    // The result is not needed: the pointer stays null both for a failed start and for a coroutine
    // with nothing left after its first step, and the script then gets null instead of a handle.
    Coroutine* record = nullptr;
    CreateCoroutine(behaviour, enumerator, nullptr, &record);
    return WrapCoroutine(record);
}

ScriptingObjectPtr StartCoroutineByName(MonoBehaviour& behaviour, const char* name, ScriptingObjectPtr argument)
{
    if (!CanStartOn(behaviour))
    {
        LogAt(FormatString("Coroutine '%s' couldn't be started because the the game object '%s' is inactive!", name, behaviour.GetName())
                  .c_str(),
              kLogModeError, behaviour.GetInstanceID(), 881);
        return nullptr;
    }
    ScriptingMethodPtr method = FindMethodByName(behaviour, name);
    if (!method)
    {
        LogAt(FormatString("Coroutine '%s' couldn't be started!", name).c_str(), kLogModeError, behaviour.GetInstanceID(), 888);
        return nullptr;
    }
    return WrapCoroutine(InvokeMethodOrCoroutineChecked(behaviour, method, argument));
}

Coroutine* StartCoroutineFromResult(MonoBehaviour& behaviour, ScriptingMethodPtr method, ScriptingObjectPtr result)
{
    ScriptingTypePtr returnType = ScriptingMethodGetReturnType(method);
    ScriptingClassPtr returnClass = returnType ? ScriptingClassFromType(returnType) : nullptr;
    ScriptingClassPtr ienumerator = GetCommonScriptingClasses().ienumerator;
    // The declared return type must be exactly the enumerator interface. A method declared to
    // return object starts no coroutine, even if the returned value is an enumerator.
    if (!returnClass || returnClass != ienumerator)
        return nullptr;
    Coroutine* record = nullptr;
    // Passing the method on is what allows a later stop by name; a coroutine started from a bare
    // enumerator has no method and never matches a name.
    CreateCoroutine(behaviour, result, method, &record);
    return record;
}

// ---- stopping --------------------------------------------------------------

void StopCoroutineRecord(Coroutine* record)
{
    // Takes the record out of the list and cuts it off from its behaviour, then gives back the
    // reference of a pending waiter link or operation callback. References of delayed calls are
    // not handled here, so callers cancel those first.
    record->RemoveFromList();
    record->behaviour = nullptr;
    if (Coroutine* awaited = record->waitingFor)
    {
        // Cleared before the release, so the awaited coroutine can no longer reach a record that
        // may be freed on the next lines. It keeps running itself.
        awaited->waiter = nullptr;
        record->waitingFor = nullptr;
        Coroutine::ReleaseCoroutine(record);
    }
    else if (record->asyncOperation && AsyncOperationHasCoroutineCallback(record->asyncOperation))
    {
        DropOperationCallback(record);
        Coroutine::ReleaseCoroutine(record);
    }
}

namespace
{
bool RunsMethodNamed(Coroutine* record, const void* name)
{
    return record->method && strcmp(ScriptingMethodGetName(record->method), static_cast<const char*>(name)) == 0;
}
bool RunsEnumerator(Coroutine* record, const void* enumerator) { return record->GetEnumerator() == enumerator; }
}

void StopCoroutineByName(MonoBehaviour& behaviour, const char* name)
{
    if (!name)
        return;
    CancelContinuations(behaviour, &MatchMethodName, const_cast<char*>(name));
    // The search follows the cancellation because a record freed in the meantime has already left
    // the list and cannot be returned.
    if (Coroutine* record = FirstListed(behaviour, &RunsMethodNamed, name))
        StopCoroutineRecord(record);
}

void StopCoroutineViaEnumerator(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator)
{
    if (!enumerator)
        return;
    CancelContinuations(behaviour, &MatchEnumerator, enumerator);
    if (Coroutine* record = FirstListed(behaviour, &RunsEnumerator, enumerator))
        StopCoroutineRecord(record);
}

void StopCoroutineByObject(MonoBehaviour& behaviour, Coroutine* record)
{
    if (!record)
        return;
    CancelContinuations(behaviour, &MatchRecord, record);
    StopCoroutineRecord(record);
}

void StopAllCoroutines(MonoBehaviour& behaviour)
{
    CoroutineListNode& head = behaviour.GetActiveCoroutines();
    if (head.IsEmptyHead())
        return;
    CancelContinuations(behaviour, nullptr, nullptr);
    // The tail is read anew each round, since stopping one record can release and unlink others
    // that wait for it. The loop ends because each stop removes its record from the list.
    while (!head.IsEmptyHead())
        StopCoroutineRecord(static_cast<Coroutine*>(head.previous));
}
