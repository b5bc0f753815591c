/*
 * Creates, frees and serves the fixed-block pool held in a cell, with the cell's spin lock
 * guarding the pool pointer. Register hooks the make and free steps into the runtime's start-up
 * and clean-up; Make then publishes a pool, and Free takes it out again. Between the two, Allocate
 * and Deallocate hold the lock for the whole pool call, so threads sharing a cell take turns.
 */
#include "Runtime/Allocator/SharedNodePool.h"

#include "Runtime/Allocator/FixedBlockPool.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Nodes are taken on any thread; each take is a few instructions, so a spin
// lock costs less than a mutex.
class CellLock
{
public:
    explicit CellLock(SharedNodePoolCell& cell) : m_Flag(cell.lock)
    {
        // A woken thread tests again, since another may have taken the flag first.
        while (m_Flag.test_and_set(std::memory_order_acquire))
            m_Flag.wait(true, std::memory_order_relaxed);
    }
    ~CellLock()
    {
        m_Flag.clear(std::memory_order_release);
        m_Flag.notify_one();
    }
    CellLock(const CellLock&) = delete;
    CellLock& operator=(const CellLock&) = delete;

private:
    std::atomic_flag& m_Flag;
};
} // namespace

namespace SharedNodePoolDetail
{
void Register(SharedNodePoolCell& cell, void (*make)(void*), void (*free)(void*))
{
    if (cell.registered)
        return;
    cell.pool = nullptr;
    RegisterRuntimeInitializeAndCleanup::Register(make, free, 1, &cell);
    cell.registered = true;
}

void Make(SharedNodePoolCell& cell, uint32_t blockSize)
{
    if (cell.pool)
        return;
    FixedBlockPool* pool = VELMO_NEW(FixedBlockPool, kMemPoolAlloc, kMemPoolAlloc, true, "mempoolalloc", blockSize, kBubbleSize, kAlignment);
    {
        CellLock guard(cell);
        cell.pool = pool;
    }
    RegisterFixedBlockPool(pool);
}

void Free(SharedNodePoolCell& cell)
{
    FixedBlockPool* pool;
    {
        // The pointer is cleared under the lock and the pool deleted after it, so a later
        // Deallocate finds null and leaves the block alone.
        CellLock guard(cell);
        pool = cell.pool;
        cell.pool = nullptr;
    }
    VELMO_DELETE(pool, kMemPoolAlloc);
}

void* Allocate(SharedNodePoolCell& cell, size_t size)
{
    CellLock guard(cell);
    if (!cell.pool)
    {
        ErrorString("A shared node pool was asked for a node outside the runtime's lifetime.");
        return nullptr;
    }
    return cell.pool->Allocate(static_cast<uint32_t>(size));
}

void Deallocate(SharedNodePoolCell& cell, void* block)
{
    CellLock guard(cell);
    if (cell.pool)
        cell.pool->Deallocate(block);
}
} // namespace SharedNodePoolDetail
