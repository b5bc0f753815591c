#pragma once
// A native object's hold on a managed object: none, a weak handle that
// reads null once its target was collected, or a strong handle that pins
// the target and keeps its pointer so that reads need not ask the runtime.

#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

enum ScriptingGCHandleKind : int32_t
{
    kScriptingGCHandleNone = 0,
    kScriptingGCHandleWeak = 1,
    kScriptingGCHandleStrong = 2
};

struct ScriptingGCHandle
{
    uint32_t m_Handle;
    int32_t m_Kind;
    ScriptingObjectPtr m_Object;

    ScriptingGCHandle() : m_Handle(0xffffffffu), m_Kind(kScriptingGCHandleNone), m_Object(nullptr) {}

    // Kind 1 makes a weak handle (not tracking resurrection); any other kind
    // a strong, pinned one. A null object gives no handle. Release an earlier
    // handle first: acquiring over one does not free it.
    void Acquire(ScriptingObjectPtr object, int32_t kind);
    void AcquireWeak(ScriptingObjectPtr object) { Acquire(object, kScriptingGCHandleWeak); }
    void AcquireStrong(ScriptingObjectPtr object) { Acquire(object, kScriptingGCHandleStrong); }
    // Frees the runtime handle when there is one; a second release does nothing.
    void Release();

    bool HasTarget() const { return m_Handle != 0xffffffffu; }
    // Kind 2 gives the kept pointer, no handle gives null, otherwise the
    // runtime's target (null once a weak target was collected).
    ScriptingObjectPtr Resolve() const;
};

ScriptingObjectPtr ScriptingGCHandleGetTarget(uint32_t handle);
