#pragma once
// A native object's hold on a managed object: none, a weak handle that
// reads null once its target was collected, or a strong handle that pins
// the target and keeps its pointer so that reads need not ask the runtime.

#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

// The record every engine object embeds for its managed wrapper; the object
// model reads its fields, the scripting layer implements its operations.
struct ScriptingGCHandle
{
    enum Kind : int32_t
    {
        kNone = 0,
        kWeak = 1,
        kStrong = 2
    };
    // The runtime handle; -1 (all ones) when there is none.
    int32_t handle = -1;
    int32_t kind = kNone;
    // Kept only for strong handles, which pin their target.
    ScriptingObjectPtr object = nullptr;

    bool HasTarget() const { return handle != -1; }

    // Kind 1 makes a weak handle (not tracking resurrection); any other kind
    // a strong, pinned one. A null object gives no handle. Release an earlier
    // handle first: acquiring over one does not free it.
    void Acquire(ScriptingObjectPtr target, int32_t targetKind);
    void AcquireWeak(ScriptingObjectPtr target) { Acquire(target, kWeak); }
    void AcquireStrong(ScriptingObjectPtr target) { Acquire(target, kStrong); }
    // Frees the runtime handle when there is one; a second release does nothing.
    void Release();
    // Kind 2 gives the kept pointer, no handle gives null, otherwise the
    // runtime's target (null once a weak target was collected).
    ScriptingObjectPtr Resolve() const;
};

ScriptingObjectPtr ScriptingGCHandleGetTarget(uint32_t handle);
