#pragma once
// Process-wide pools of container nodes, one per node size ("mempoolalloc",
// label PoolAlloc, 32 KiB bubbles, 16-byte alignment). A list or map whose
// allocator is SharedNodeAllocator takes every node from the pool of its
// node size instead of the heap. The pools exist from the runtime's
// initialisation (order 1) to its clean-up, which frees them with every node
// still in them. Any thread may take and give back nodes.
//
// Every unit that uses a pool names it with VELMO_USES_SHARED_NODE_POOL(size)
// at namespace scope: the first of them to be initialised registers the
// pool's start-up and shutdown steps, the others find them registered.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

class FixedBlockPool;

// One process-wide cell per block size, with its registration guard.
struct SharedNodePoolCell
{
    FixedBlockPool* pool;
    bool registered;
    std::atomic_flag lock;
};

namespace SharedNodePoolDetail
{
constexpr uint32_t kBubbleSize = 0x8000;
constexpr int kAlignment = 16;

void Register(SharedNodePoolCell& cell, void (*make)(void*), void (*free)(void*));
void Make(SharedNodePoolCell& cell, uint32_t blockSize);
void Free(SharedNodePoolCell& cell);
// Null (logged) when the pool does not exist or the size is above its block
// size.
void* Allocate(SharedNodePoolCell& cell, size_t size);
// Blocks given back after the pool was freed went with it: ignored.
void Deallocate(SharedNodePoolCell& cell, void* block);
} // namespace SharedNodePoolDetail

template<uint32_t kBlockSize>
class SharedNodePool
{
public:
    static void Register() { SharedNodePoolDetail::Register(s_Cell, &Make, &Free); }
    // The runtime's start-up and shutdown steps; the user data is the cell.
    static void Make(void* cell) { SharedNodePoolDetail::Make(*static_cast<SharedNodePoolCell*>(cell), kBlockSize); }
    static void Free(void* cell) { SharedNodePoolDetail::Free(*static_cast<SharedNodePoolCell*>(cell)); }

    static void* Allocate(size_t size) { return SharedNodePoolDetail::Allocate(s_Cell, size); }
    static void Deallocate(void* block) { SharedNodePoolDetail::Deallocate(s_Cell, block); }
    static FixedBlockPool* Get() { return s_Cell.pool; }
    static SharedNodePoolCell& GetCell() { return s_Cell; }

private:
    // Constant-initialised: valid before any static constructor runs.
    static inline SharedNodePoolCell s_Cell{};
};

#define VELMO_SHARED_NODE_POOL_CONCAT2(a, b) a##b
#define VELMO_SHARED_NODE_POOL_CONCAT(a, b) VELMO_SHARED_NODE_POOL_CONCAT2(a, b)
#define VELMO_USES_SHARED_NODE_POOL(size)                                                             \
    namespace                                                                                         \
    {                                                                                                 \
    const bool VELMO_SHARED_NODE_POOL_CONCAT(s_UsesSharedNodePool, size) = (SharedNodePool<size>::Register(), true); \
    }

// A node-container allocator bound to the pool of the container's node
// size. Only single nodes are taken: a container that asks for an array of
// them, or whose node does not fit, does not compile or gets bad_alloc.
template<class T, uint32_t kBlockSize>
class SharedNodeAllocator
{
public:
    typedef T value_type;
    template<class U>
    struct rebind
    {
        typedef SharedNodeAllocator<U, kBlockSize> other;
    };

    SharedNodeAllocator() noexcept {}
    template<class U>
    SharedNodeAllocator(const SharedNodeAllocator<U, kBlockSize>&) noexcept {}

    T* allocate(size_t n)
    {
        static_assert(sizeof(T) <= kBlockSize, "the node does not fit the pool's blocks");
        void* block = n == 1 ? SharedNodePool<kBlockSize>::Allocate(sizeof(T)) : nullptr;
        if (!block)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* p, size_t) noexcept { SharedNodePool<kBlockSize>::Deallocate(p); }

    template<class U>
    bool operator==(const SharedNodeAllocator<U, kBlockSize>&) const noexcept { return true; }
    template<class U>
    bool operator!=(const SharedNodeAllocator<U, kBlockSize>&) const noexcept { return false; }
};
