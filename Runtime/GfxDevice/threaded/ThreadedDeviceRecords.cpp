/*
 * Turns client objects into the backend objects they stand for, and keeps the process-wide cache
 * of client vertex declarations. The cache is made by the first Acquire and destroyed by the last
 * Release, both under one mutex. A declaration from it starts with its layout alone;
 * BackendDeclaration adds the backend's object on first use.
 */
#include "Runtime/GfxDevice/threaded/ThreadedDeviceRecords.h"

#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
// Changed only under the mutex, but atomic so that Get can read it without locking.
std::atomic<ThreadedVertexDeclarationCache*> s_DeclarationCache(nullptr);
Mutex s_DeclarationCacheMutex;
} // namespace

ThreadedVertexDeclarationCache* ThreadedVertexDeclarationCache::Acquire()
{
    // The lock spans the test and the creation, so two first callers cannot both make a cache.
    Mutex::AutoLock lock(s_DeclarationCacheMutex);
    ThreadedVertexDeclarationCache* cache = s_DeclarationCache.load(std::memory_order_acquire);
    if (cache != nullptr)
    {
        cache->m_References.fetch_add(1, std::memory_order_acq_rel);
        return cache;
    }
    // The constructor starts the count at 1, which is this caller's reference.
    cache = VELMO_NEW(ThreadedVertexDeclarationCache, kMemGfxDevice);
    s_DeclarationCache.store(cache, std::memory_order_release);
    return cache;
}

void ThreadedVertexDeclarationCache::Release()
{
    // Without the lock, Acquire could take a cache whose count has just reached zero. The mutex
    // lives outside the object, so it survives the delete.
    Mutex::AutoLock lock(s_DeclarationCacheMutex);
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    s_DeclarationCache.store(nullptr, std::memory_order_release);
    ThreadedVertexDeclarationCache* self = this;
    VELMO_DELETE(self, kMemGfxDevice);
}

ThreadedVertexDeclarationCache* ThreadedVertexDeclarationCache::Get()
{
    // Takes no reference: the result may be null, and stays valid only while someone holds one.
    return s_DeclarationCache.load(std::memory_order_acquire);
}

// Clearing must happen here, because virtual calls made from the base destructor would no longer
// reach this class's DestroyVertexDeclaration.
ThreadedVertexDeclarationCache::~ThreadedVertexDeclarationCache() { ClearVertexDeclarations(); }

VertexDeclaration* ThreadedVertexDeclarationCache::CreateVertexDeclaration(const VertexChannelsLayout& layout)
{
    return VELMO_NEW(ThreadedVertexDeclaration, kMemGfxThread, layout);
}

void ThreadedVertexDeclarationCache::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    if (declaration != nullptr)
        VELMO_DELETE(declaration, kMemGfxThread);
}

VertexDeclaration* BackendDeclaration(GfxDevice& backend, VertexDeclaration* declaration)
{
    if (declaration == nullptr)
        return nullptr;
    ThreadedVertexDeclaration* proxy = static_cast<ThreadedVertexDeclaration*>(declaration);
    // Nothing guards this test and store, so a declaration must be resolved on one thread at a
    // time.
    if (proxy->backend == nullptr)
        proxy->backend = backend.GetVertexDeclaration(proxy->layout);
    return proxy->backend;
}

void ResolvePluginRecordCell(uint8_t* record)
{
    void* cell;
    std::memcpy(&cell, record + 8, sizeof(cell));
    if (cell == nullptr)
        return;
    void* held;
    // The handle is taken from the first bytes of the cell, so a cell type used here must keep its
    // backend pointer as its first member.
    std::memcpy(&held, cell, sizeof(held));
    std::memcpy(record + 8, &held, sizeof(held));
}

void ToBackendRenderPass(const RenderPassSetup& pass, RenderPassSetup& out)
{
    out.subPasses = pass.subPasses;
    out.attachments = pass.attachments;
    out.depthAttachment = pass.depthAttachment;
    // Only the copied attachments in out are changed; the caller's pass keeps its client surfaces.
    for (AttachmentDesc& attachment : out.attachments)
        attachment.surface = BackendSurface(attachment.surface);
}
