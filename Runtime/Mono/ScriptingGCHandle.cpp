/*
 * Binds a native record to a managed object through a runtime handle: Acquire stores the kind, by
 * which Resolve chooses between the kept pointer and a runtime lookup, until Release resets
 * everything.
 */
#include "Runtime/Mono/ScriptingGCHandle.h"

#include "Platform/Xentra/XentraRuntime.h"

void ScriptingGCHandle::Acquire(ScriptingObjectPtr target, int32_t targetKind)
{
    kind = targetKind;
    object = nullptr;
    if (!target)
    {
        handle = -1;
        return;
    }
    if (targetKind == kWeak)
    {
        handle = static_cast<int32_t>(xentra_gchandle_new_weakref(target, false));
        return;
    }
    handle = static_cast<int32_t>(xentra_gchandle_new(target, true));
    // Pinning keeps the collector from moving the target, so this raw pointer stays valid until
    // Release.
    object = target;
}

void ScriptingGCHandle::Release()
{
    if (handle != -1)
        xentra_gchandle_free(static_cast<XentraGCHandle>(handle));
    handle = -1;
    kind = kNone;
    object = nullptr;
}

ScriptingObjectPtr ScriptingGCHandle::Resolve() const
{
    if (kind == kStrong)
        return object;
    if (handle == -1)
        return nullptr;
    return xentra_gchandle_get_target(static_cast<XentraGCHandle>(handle));
}

ScriptingObjectPtr ScriptingGCHandleGetTarget(uint32_t handle) { return xentra_gchandle_get_target(handle); }
