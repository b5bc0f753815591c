#pragma once
// The script-side handles of engine work a coroutine can wait on: the
// handle of a running coroutine and the handle of an asynchronous operation
// (a scene load, say) with its completion callback. Both release their
// native records when the collector finalizes them.

#include "Managed/VelmoEngine/YieldInstructions.h"

class XentraAsyncCallback;
class XentraIAsyncResult;

namespace VelmoEngine
{
class Coroutine : public YieldInstruction
{
public:
    void* m_Ptr = nullptr;

    void Finalize() override;
    void ReleaseCoroutine();

    // The native form is the record pointer alone. Coming back it is copied
    // into the handle given, never into a new one: two handles of one record
    // would release it twice.
    static void MarshalToNative(Coroutine* managed, void* native);
    static void MarshalFromNative(void* native, Coroutine* managed);
    static void CleanUpNative(void*) {}
};

class AsyncOperation : public YieldInstruction
{
public:
    // The native form: the operation's pointer and the completion callback
    // as a native function pointer.
    struct NativeForm
    {
        void* m_Ptr;
        void* completionCallback;
    };

    // The completion callback's type (in the class library, the action of
    // one argument; one of our own here).
    class CompletionCallback : public XentraMulticastDelegate
    {
    public:
        // A native function as the callback: it gets the operation's native
        // form, made for the call.
        typedef void (*NativeFunction)(const NativeForm* operation);
        static CompletionCallback* FromNativeFunction(NativeFunction function);

        void Invoke(AsyncOperation* operation);
        XentraIAsyncResult* BeginInvoke(AsyncOperation* operation, XentraAsyncCallback* callback, XentraObject* state);
        void EndInvoke(XentraIAsyncResult* result);
    };

    void* m_Ptr = nullptr;
    XentraDelegate* completionCallback = nullptr;

    void Finalize() override;

    bool get_isDone();
    float get_progress();
    void set_allowSceneActivation(bool value);
    // Called by the engine when the operation completes: runs the callback
    // once, clearing it only after it returned normally.
    void InvokeCompletionEvent();
    void InternalDestroy();

    // The callback goes out as its native function (a callback of managed
    // methods has none, and raises System.NotSupportedException) and comes
    // back as a callback of the callback type calling that function. Coming
    // back it fills the handle given, as a coroutine's form does.
    static void MarshalToNative(AsyncOperation* managed, void* native);
    static void MarshalFromNative(void* native, AsyncOperation* managed);
    static void CleanUpNative(void*) {}
};

class AssetBundleCreateRequest : public AsyncOperation
{
};

class AssetBundleRequest : public AsyncOperation
{
};
} // namespace VelmoEngine
