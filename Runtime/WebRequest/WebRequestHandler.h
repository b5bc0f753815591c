#pragma once
// What download and upload handlers share: they are reference counted (the
// script wrapper holds the first reference, a request one more while the
// handler is set on it; the last release destroys and frees the handler,
// possibly on the transport's thread) and keep a weak handle to their
// script wrapper, which must not keep the wrapper alive.

#include <atomic>
#include <cstdint>

#include "Runtime/Mono/ScriptingGCHandle.h"

class WebRequestHandler
{
public:
    WebRequestHandler() : m_References(1) {}
    virtual ~WebRequestHandler() { ReleaseScriptObject(); }
    WebRequestHandler(const WebRequestHandler&) = delete;
    WebRequestHandler& operator=(const WebRequestHandler&) = delete;

    void Retain() { m_References.fetch_add(1, std::memory_order_seq_cst); }
    // The last release destroys the handler and frees it.
    void Release();
    int GetReferenceCount() const { return m_References.load(std::memory_order_seq_cst); }

    // Releases a held handle, then takes a weak one on the object when
    // there is one; each step tells the handler.
    void AttachScriptObject(ScriptingObjectPtr object);
    const ScriptingGCHandle& GetScriptObjectHandle() const { return m_ScriptObject; }

protected:
    // For handler kinds that follow their wrapper; the buffer and raw
    // handlers do nothing.
    virtual void OnScriptObjectDetached() {}
    virtual void OnScriptObjectAttached() {}

private:
    void ReleaseScriptObject();

    std::atomic<int32_t> m_References;
    ScriptingGCHandle m_ScriptObject;
};
