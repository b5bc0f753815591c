#pragma once
// Every block gets its own page mapping, placed so that the block ends right
// before a guard page: an overrun faults at once. Chosen with the command
// line option "debugallocator".

#include "Runtime/Allocator/AllocationBitmap.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Threads/Mutex.h"

class DebugAllocator : public BaseAllocator
{
public:
    enum ProtectionMode
    {
        kProtectNone = 0,
        kProtectReadOnly = 1,
        kProtectNoAccess = 2
    };

    DebugAllocator(const char* name, int protectionMode);

    void* Allocate(size_t size, int align) override;
    void* Reallocate(void* p, size_t size, int align) override;
    void Deallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;

    size_t GetPageSize() const { return m_PageSize; }
    int GetProtectionMode() const { return m_ProtectionMode; }

private:
    void* MapPages(size_t length);

    size_t m_PageSize;
    size_t m_Granularity;
    int m_ProtectionMode;
    mutable Mutex m_Mutex;
    std::atomic<uintptr_t> m_NextMappingHint;
    // Exact record of the live blocks, so that Contains never reads memory
    // before a pointer it did not hand out.
    mutable AllocationBitmap m_Blocks;
};
