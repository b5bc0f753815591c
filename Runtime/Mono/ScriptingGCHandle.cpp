#include "Runtime/Mono/ScriptingGCHandle.h"

#include "Platform/Xentra/XentraRuntime.h"

void ScriptingGCHandle::Acquire(ScriptingObjectPtr object, int32_t kind)
{
    m_Kind = kind;
    m_Object = nullptr;
    if (!object)
    {
        m_Handle = 0xffffffffu;
        return;
    }
    if (kind == kScriptingGCHandleWeak)
    {
        m_Handle = xentra_gchandle_new_weakref(object, false);
        return;
    }
    m_Handle = xentra_gchandle_new(object, true);
    m_Object = object;
}

void ScriptingGCHandle::Release()
{
    if (m_Handle != 0xffffffffu)
        xentra_gchandle_free(m_Handle);
    m_Handle = 0xffffffffu;
    m_Kind = kScriptingGCHandleNone;
    m_Object = nullptr;
}

ScriptingObjectPtr ScriptingGCHandle::Resolve() const
{
    if (m_Kind == kScriptingGCHandleStrong)
        return m_Object;
    if (m_Handle == 0xffffffffu)
        return nullptr;
    return xentra_gchandle_get_target(m_Handle);
}

ScriptingObjectPtr ScriptingGCHandleGetTarget(uint32_t handle) { return xentra_gchandle_get_target(handle); }
