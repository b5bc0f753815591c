#include "Runtime/WebRequest/WebRequestHandler.h"

#include "Runtime/Allocator/MemoryMacros.h"

void WebRequestHandler::Release()
{
    if (m_References.fetch_sub(1, std::memory_order_seq_cst) == 1)
        VELMO_DELETE(this, kMemWebRequest);
}

void WebRequestHandler::AttachScriptObject(ScriptingObjectPtr object)
{
    m_ScriptObject.Release();
    if (object)
        m_ScriptObject.AcquireWeak(object);
}
