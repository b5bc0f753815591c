#pragma once
// The one allocator object registered for "TempAlloc": forwards every call to
// the calling thread's own allocator, found through a thread-specific slot.

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Threads/Mutex.h"

// Each thread's allocator per live TLS allocator instance (one in the
// process; the owner identifier keeps a replaced instance from seeing stale
// entries). Initial-exec TLS: one load off the thread pointer.
struct TLSAllocatorThreadSlot
{
    void* allocator;
    int32_t owner;
};
enum { kTLSAllocatorMaxInstances = 8 };
extern __thread TLSAllocatorThreadSlot g_TLSAllocatorThreadSlots[kTLSAllocatorMaxInstances] __attribute__((tls_model("initial-exec")));

template<class UnderlyingAllocator>
class TLSAllocator : public BaseAllocator
{
public:
    enum { kMaxThreads = 128 };

    explicit TLSAllocator(const char* name);
    ~TLSAllocator() override;

    void* Allocate(size_t size, int align) override;
    void* Reallocate(void* p, size_t size, int align) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    bool IsAvailable() const override { return GetCurrentAllocator() != nullptr; }
    bool CheckIntegrity() override { return true; }

    size_t GetAllocatedBytes() const override;
    size_t GetReservedBytes() const override;
    size_t GetOverheadBytes() const override;
    int GetAllocationCount() const override;

    void RegisterThread(UnderlyingAllocator* allocator) override;
    void UnregisterThread() override;
    void OnFrameEnd(bool cleanup) override;

    // The calling thread's allocator, or null.
    UnderlyingAllocator* GetCurrentAllocator() const
    {
        if (m_Slot < 0)
            return nullptr;
        const TLSAllocatorThreadSlot& slot = g_TLSAllocatorThreadSlots[m_Slot];
        return slot.owner == m_AllocatorIdentifier ? static_cast<UnderlyingAllocator*>(slot.allocator) : nullptr;
    }

private:
    template<class F> size_t SumOverThreads(F f) const;

    UnderlyingAllocator* m_ThreadAllocators[kMaxThreads];
    mutable Mutex m_Mutex;
    int m_Slot;
};

class StackAllocator;
extern template class TLSAllocator<StackAllocator>;
