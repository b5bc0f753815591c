/*
 * Creates two fixed-block pools of the same shape at start-up, deletes them at shut-down and hands
 * them out through two getters.
 */
#include "Runtime/Shaders/IntermediateRendererPools.h"

#include "Runtime/Allocator/FixedBlockPool.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"

namespace
{
FixedBlockPool* s_InstancedPool = nullptr;
FixedBlockPool* s_IndirectPool = nullptr;

FixedBlockPool* MakePool(const char* name)
{
    // A bubble of 23040 bytes is 64 times the block size of 360.
    return VELMO_NEW(FixedBlockPool, kMemPoolAlloc, kMemPoolAlloc, true, name, (uint32_t)kIntermediateRendererBlockSize,
                     (uint32_t)kIntermediateRendererBubbleSize, 16);
}

void StartInstanced(void*) { s_InstancedPool = MakePool("InstancedMeshIntermediateRenderer"); }
void StopInstanced(void*)
{
    VELMO_DELETE(s_InstancedPool, kMemPoolAlloc);
    // Cleared so that the getter answers null and not a deleted pool.
    s_InstancedPool = nullptr;
}
void StartIndirect(void*) { s_IndirectPool = MakePool("IndirectMeshIntermediateRenderer"); }
void StopIndirect(void*)
{
    VELMO_DELETE(s_IndirectPool, kMemPoolAlloc);
    s_IndirectPool = nullptr;
}

// Order -1 comes before order 0, at which the property names are set up.
RegisterRuntimeInitializeAndCleanup s_InstancedRegistration(StartInstanced, StopInstanced, -1);
RegisterRuntimeInitializeAndCleanup s_IndirectRegistration(StartIndirect, StopIndirect, -1);
}

FixedBlockPool* GetInstancedMeshIntermediateRendererPool() { return s_InstancedPool; }
FixedBlockPool* GetIndirectMeshIntermediateRendererPool() { return s_IndirectPool; }
