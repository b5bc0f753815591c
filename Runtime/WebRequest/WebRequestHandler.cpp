/*
 * Frees a handler at its last release and swaps its weak script handle, calling each hook while
 * the handle it concerns is still held.
 */
#include "Runtime/WebRequest/WebRequestHandler.h"

#include "Runtime/Allocator/MemoryMacros.h"

void WebRequestHandler::Release()
{
    if (m_References.fetch_sub(1, std::memory_order_seq_cst) == 1)
        VELMO_DELETE(this, kMemWebRequest);
}

void WebRequestHandler::ReleaseScriptObject()
{
    if (!m_ScriptObject.HasTarget())
        return;
    // When the base destructor gets here, a subclass's override no longer runs.
    OnScriptObjectDetached();
    m_ScriptObject.Release();
}

void WebRequestHandler::AttachScriptObject(ScriptingObjectPtr object)
{
    ReleaseScriptObject();
    if (!object)
        return;
    m_ScriptObject.AcquireWeak(object);
    OnScriptObjectAttached();
}
