/*
 * Recycles GPU fence records through lock-free stacks instead of allocating one per fence. Records
 * start on the free list; pending ones are polled by ProcessPendingGpuFences, and the last release
 * returns a record to the free list. Creation sets the current pool, which destruction and the
 * per-pool processing shortcut use.
 */
#include "Runtime/Graphics/GpuFencePool.h"

#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
GpuFencePool* s_CurrentPool = nullptr;

void FreeStackRecords(LockFreeStack* stack)
{
    if (stack == nullptr)
        return;
    for (LockFreeNode* node = stack->PopAll(); node != nullptr;)
    {
        // The link is read before the delete, which frees the memory holding it.
        LockFreeNode* next = node->next;
        VELMO_DELETE(static_cast<GpuFence*>(node), kMemGfxDevice);
        node = next;
    }
}
} // namespace

GpuFencePool* CreateGpuFencePool()
{
    GpuFencePool* pool = VELMO_NEW(GpuFencePool, kMemGfxDevice);
    pool->freeList = LockFreeStack::Create();
    pool->pendingA = LockFreeStack::Create();
    pool->pendingB = LockFreeStack::Create();
    pool->pendingInUse = pool->pendingA;
    for (int i = 0; i < GpuFencePool::kInitialFences; ++i)
    {
        GpuFence* fence = VELMO_NEW(GpuFence, kMemGfxDevice);
        fence->next = nullptr;
        fence->handle = 0;
        fence->refCount = 0;
        fence->completionCount = 1;
        fence->pool = pool;
        pool->freeList->Push(fence);
    }
    s_CurrentPool = pool;
    return pool;
}

void DestroyGpuFencePool()
{
    GpuFencePool* pool = s_CurrentPool;
    if (pool == nullptr)
        return;
    // Records still pending when the device goes are freed with it.
    FreeStackRecords(pool->pendingA);
    FreeStackRecords(pool->pendingB);
    FreeStackRecords(pool->freeList);
    LockFreeStack::Destroy(pool->pendingA);
    LockFreeStack::Destroy(pool->pendingB);
    LockFreeStack::Destroy(pool->freeList);
    VELMO_DELETE(pool, kMemGfxDevice);
    s_CurrentPool = nullptr;
}

GpuFencePool* GetGpuFencePool() { return s_CurrentPool; }

void ReleaseGpuFence(GpuFence* fence)
{
    if (fence == nullptr)
        return;
    // The old value is returned, so 1 means this was the last reference. The release here and the
    // acquire below make other holders' writes visible before the record is reused.
    if (__atomic_fetch_sub(&fence->refCount, 1, __ATOMIC_RELEASE) != 1)
        return;
    __atomic_thread_fence(__ATOMIC_ACQUIRE);
    if (fence->handle != 0)
        if (GfxDevice* device = GetRealGfxDeviceUnchecked())
            device->ReleaseGPUFence(fence->handle);
    fence->handle = 0;
    if (fence->pool != nullptr)
        fence->pool->freeList->Push(fence);
}

void ProcessPendingGpuFences(GpuFencePool* pool)
{
    if (pool == nullptr)
        return;
    // Unfinished fences go to the other stack, so the loop sees each one once and ends; popping
    // and pushing on one stack would spin until the GPU caught up.
    LockFreeStack* other = pool->pendingInUse == pool->pendingA ? pool->pendingB : pool->pendingA;
    GfxDevice* device = GetRealGfxDeviceUnchecked();
    while (LockFreeNode* node = pool->pendingInUse->Pop())
    {
        GpuFence* fence = static_cast<GpuFence*>(node);
        // Without a device nothing can be waited for, so fences count as passed.
        if (device == nullptr || device->HasGPUFencePassed(fence->handle))
        {
            __atomic_fetch_add(&fence->completionCount, 1, __ATOMIC_ACQ_REL);
            ReleaseGpuFence(fence);
        }
        else
            other->Push(fence);
    }
    // The survivors become the stack to check on the next call.
    pool->pendingInUse = other;
}

void ProcessCurrentGpuFencePool() { ProcessPendingGpuFences(s_CurrentPool); }
