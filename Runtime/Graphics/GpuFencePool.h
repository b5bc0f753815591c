#pragma once
// GPU fence records shared by the main thread and the device worker: a pool
// of records on a lock-free free list, and the fences that wait for the
// device to pass them on one of two pending stacks. The pool lives as long
// as the graphics device.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuFence.h"
#include "Runtime/Threads/AtomicQueue.h"

struct GpuFencePool
{
    enum { kInitialFences = 32 };
    LockFreeStack* freeList;
    LockFreeStack* pendingA;
    LockFreeStack* pendingB;
    LockFreeStack* pendingInUse;
};

// Makes the pool (32 records on the free list) as the process's current one.
GpuFencePool* CreateGpuFencePool();
// Destroys the current pool: both pending stacks, every free record.
void DestroyGpuFencePool();
GpuFencePool* GetGpuFencePool();

// Drops one reference; the last one releases the device fence and returns
// the record to its pool's free list.
void ReleaseGpuFence(GpuFence* fence);
// Releases the pending fences the device reports passed; the others wait on
// the other stack, which becomes the one in use.
void ProcessPendingGpuFences(GpuFencePool* pool);

// What the device layer's hooks call: the current pool's processing.
void ProcessCurrentGpuFencePool();
