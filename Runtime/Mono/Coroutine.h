#pragma once
// Native records of running coroutines. A coroutine is a script method that
// returns an enumerator; the engine steps it ("MoveNext"), reads the yielded
// value ("Current") and decides from it when to step again: next frame,
// after some seconds, at the next fixed step, at the end of the frame, when
// another coroutine finishes or when an asynchronous operation completes.
// Each record is listed on its behaviour, counted by references (the start's
// own, one per pending continuation, one per run in progress) and continued
// through the delayed-call manager.

#include <cstdint>

#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Mono/ScriptingTypes.h"

class MonoBehaviour;
class AsyncOperation;
class Object;

// The link of a behaviour's active list: a circular list whose head lives in
// the behaviour; a node is in a list when next is set.
struct CoroutineListNode
{
    CoroutineListNode* next = nullptr;
    CoroutineListNode* previous = nullptr;

    bool IsInList() const { return next != nullptr; }
    void MakeEmptyHead()
    {
        next = this;
        previous = this;
    }
    bool IsEmptyHead() const { return next == this; }
    void InsertAfter(CoroutineListNode& head);
    void RemoveFromList();
};

struct Coroutine : CoroutineListNode
{
    ScriptingGCHandle enumerator;           // strong
    ScriptingMethodPtr method = nullptr;    // the method it was started from, when known
    ScriptingMethodPtr moveNext = nullptr;  // the enumerator class's MoveNext
    ScriptingMethodPtr current = nullptr;   // the enumerator class's get_Current
    MonoBehaviour* behaviour = nullptr;     // null once stopped
    int32_t refCount = 1;
    bool referencedByScript = false;
    bool done = false;
    bool nested = false;
    Coroutine* waiter = nullptr;            // the one coroutine waiting for this one
    Coroutine* waitingFor = nullptr;        // the coroutine this one waits for
    AsyncOperation* asyncOperation = nullptr;

    // Steps the coroutine once and schedules its continuation. False when the
    // record was freed during the run.
    static bool Run(Coroutine* record, bool* raised = nullptr);
    // The continuation callback of the delayed-call manager and of awaited
    // operations; 1 when the record still exists.
    static int ContinueCoroutine(Object* object, void* userData);
    // The clean-up of a pending continuation: drops its reference. False
    // when the record was freed.
    static bool ReleaseCoroutine(void* userData);
    // The finalizer of a managed Coroutine object. Off the main thread the
    // release waits until the main thread next starts or continues a
    // coroutine.
    static void ReleaseFromScript(Coroutine* record);
    static void CleanupCoroutine(void* userData);

    ScriptingObjectPtr GetEnumerator() const { return enumerator.Resolve(); }
};

// Starting.
bool CreateCoroutine(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator, ScriptingMethodPtr method, Coroutine** out);
// The managed Coroutine handle of a record (null for null); marks the
// record as referenced by script.
ScriptingObjectPtr WrapCoroutine(Coroutine* record);
ScriptingObjectPtr StartCoroutineManaged(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator);
ScriptingObjectPtr StartCoroutineByName(MonoBehaviour& behaviour, const char* name, ScriptingObjectPtr argument);
// A coroutine of a method's result when the method returns an enumerator;
// the record left running, else null.
Coroutine* StartCoroutineFromResult(MonoBehaviour& behaviour, ScriptingMethodPtr method, ScriptingObjectPtr result);

// Stopping.
void StopCoroutineByName(MonoBehaviour& behaviour, const char* name);
void StopCoroutineViaEnumerator(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator);
void StopCoroutineByObject(MonoBehaviour& behaviour, Coroutine* record);
void StopAllCoroutines(MonoBehaviour& behaviour);
void StopCoroutineRecord(Coroutine* record);

// Operations that currently carry a coroutine's continuation.
bool AsyncOperationHasCoroutineCallback(const AsyncOperation* operation);

// The managed completion event of an operation's handle
// ("InvokeCompletionEvent" of the core module's AsyncOperation), invoked as
// the engine invokes every script member: a raised exception is logged. The
// engine installs it as the operations' completion event.
void InvokeAsyncOperationCompletionEvent(ScriptingObjectPtr handle);
