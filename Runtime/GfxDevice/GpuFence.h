#pragma once
// A GPU fence record as the device sees it. The texture code's pool owns the
// records (Runtime/Graphics/GpuFencePool.h); a command that carries one
// holds a reference until the device has run it, so the record outlives
// every queued use.

#include <cstdint>

#include "Runtime/Threads/AtomicQueue.h"

typedef uint64_t GPUFenceHandle;
struct GpuFencePool;

struct GpuFence : LockFreeNode
{
    GPUFenceHandle handle;      // 0 when none
    int32_t refCount;           // atomic
    int32_t completionCount;    // atomic; 1 when the record is made
    GpuFencePool* pool;
};

// One more holder of the record (the holder that adds already holds one).
inline void RetainGpuFence(GpuFence* fence)
{
    if (fence != nullptr)
        __atomic_fetch_add(&fence->refCount, 1, __ATOMIC_RELAXED);
}
