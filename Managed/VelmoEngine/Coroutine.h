#pragma once
// The script-side handles of engine work a coroutine can wait on: the
// handle of a running coroutine and the handle of an asynchronous operation
// (a scene load, say) with its completion callback. Both release their
// native records when the collector finalizes them.

#include "Managed/VelmoEngine/YieldInstructions.h"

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
};

class AssetBundleCreateRequest : public AsyncOperation
{
};

class AssetBundleRequest : public AsyncOperation
{
};
} // namespace VelmoEngine
