/*
 * Routes allocation calls to an allocator owned by the calling thread, so the common path needs no
 * lock. Each instance takes one index into a small thread-local array, and RegisterThread stores
 * the thread's allocator there with the instance's identifier. A second table inside the instance,
 * guarded by m_Mutex, lists the registered allocators for statistics and teardown. Calls from a
 * thread that has not registered answer null, false or zero, or do nothing.
 */
#include "Runtime/Allocator/TLSAllocator.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Logging/LogAssert.h"

// Zero at thread start, so lookups give null until RegisterThread runs on that thread.
__thread TLSAllocatorThreadSlot g_TLSAllocatorThreadSlots[kTLSAllocatorMaxInstances] __attribute__((tls_model("initial-exec")));

namespace
{
enum { kMaxInstances = kTLSAllocatorMaxInstances };
typedef TLSAllocatorThreadSlot ThreadSlot;
std::atomic<unsigned> s_SlotsInUse{0};
std::atomic<int> s_LiveInstances{0};

// A slot no live instance uses, or -1 when all are taken.
int TakeSlot()
{
    unsigned used = s_SlotsInUse.load();
    for (;;)
    {
        // Picks the lowest clear bit: with slots 0 and 2 taken, used is 5 and the answer is 1. The
        // extra bit at kMaxInstances keeps the argument nonzero, since __builtin_ctz(0) is
        // undefined, and marks the full case.
        int slot = __builtin_ctz(~used | (1u << kMaxInstances));
        if (slot >= kMaxInstances)
            return -1;
        // On failure the exchange reloads used, so the next round picks from the current bits.
        if (s_SlotsInUse.compare_exchange_weak(used, used | (1u << slot)))
            return slot;
    }
}
}

template<class U>
TLSAllocator<U>::TLSAllocator(const char* name)
    : BaseAllocator(name)
    , m_ThreadAllocators()
    , m_Slot(TakeSlot())
{
    if (s_LiveInstances.fetch_add(1) > 0)
        LogMessage("Only one instance of the TLS allocator is allowed because of TLS implementation", 0, "", __LINE__, kLogModeError, 0, 0, nullptr);
}

template<class U>
TLSAllocator<U>::~TLSAllocator()
{
    {
        Mutex::AutoLock lock(m_Mutex);
        for (U*& a : m_ThreadAllocators)
        {
            if (a)
            {
                // The instance owns registered allocators. They are destroyed in place and freed
                // under kMemManager, so their memory must come from that label.
                a->~U();
                FreeWithLabel(a, kMemManager);
                a = nullptr;
            }
        }
    }
    if (m_Slot >= 0)
    {
        // Just the calling thread's entry can be reached from here; entries left in other threads
        // are rejected by the owner comparison in GetCurrentAllocator.
        ThreadSlot& slot = g_TLSAllocatorThreadSlots[m_Slot];
        if (slot.owner == m_AllocatorIdentifier)
            slot = ThreadSlot{nullptr, 0};
        s_SlotsInUse.fetch_and(~(1u << m_Slot));
    }
    s_LiveInstances.fetch_sub(1);
}

template<class U>
void* TLSAllocator<U>::Allocate(size_t size, int align)
{
    U* a = GetCurrentAllocator();
    return a ? a->Allocate(size, align) : nullptr;
}

template<class U>
void* TLSAllocator<U>::Reallocate(void* p, size_t size, int align)
{
    U* a = GetCurrentAllocator();
    return a ? a->Reallocate(p, size, align) : nullptr;
}

template<class U>
void TLSAllocator<U>::Deallocate(void* p)
{
    if (U* a = GetCurrentAllocator())
        a->TryDeallocate(p);
}

template<class U>
bool TLSAllocator<U>::TryDeallocate(void* p)
{
    U* a = GetCurrentAllocator();
    return a ? a->TryDeallocate(p) : false;
}

template<class U>
bool TLSAllocator<U>::Contains(const void* p) const
{
    U* a = GetCurrentAllocator();
    return a && a->Contains(p);
}

template<class U>
size_t TLSAllocator<U>::GetPtrSize(const void* p) const
{
    U* a = GetCurrentAllocator();
    return a ? a->GetPtrSize(p) : 0;
}

template<class U>
template<class F>
size_t TLSAllocator<U>::SumOverThreads(F f) const
{
    // UnregisterThread removes an allocator from the table under this lock before destroying it,
    // so f is not handed one that is being torn down.
    Mutex::AutoLock lock(m_Mutex);
    size_t sum = 0;
    for (U* a : m_ThreadAllocators)
        if (a)
            sum += f(a);
    return sum;
}

template<class U>
size_t TLSAllocator<U>::GetAllocatedBytes() const
{
    return SumOverThreads([](U* a) { return a->GetAllocatedBytes(); });
}

template<class U>
size_t TLSAllocator<U>::GetReservedBytes() const
{
    return SumOverThreads([](U* a) { return a->GetReservedBytes(); });
}

template<class U>
size_t TLSAllocator<U>::GetOverheadBytes() const
{
    return SumOverThreads([](U* a) { return a->GetOverheadBytes(); });
}

template<class U>
int TLSAllocator<U>::GetAllocationCount() const
{
    return int(SumOverThreads([](U* a) { return size_t(a->GetAllocationCount()); }));
}

template<class U>
void TLSAllocator<U>::RegisterThread(U* allocator)
{
    if (m_Slot < 0)
    {
        // No thread slot: the allocator cannot be reached, so it is not kept.
        allocator->~U();
        FreeWithLabel(allocator, kMemManager);
        return;
    }
    g_TLSAllocatorThreadSlots[m_Slot] = ThreadSlot{allocator, m_AllocatorIdentifier};
    Mutex::AutoLock lock(m_Mutex);
    for (U*& a : m_ThreadAllocators)
    {
        if (!a)
        {
            a = allocator;
            // Without the break the pointer would fill all the empty entries, be summed repeatedly
            // and be destroyed more than once.
            break;
        }
    }
}

template<class U>
void TLSAllocator<U>::UnregisterThread()
{
    U* allocator = GetCurrentAllocator();
    if (!allocator)
        return;
    // The order matters: first unreachable for this thread, then out of the shared table, and
    // destroyed last, outside the lock.
    g_TLSAllocatorThreadSlots[m_Slot] = ThreadSlot{nullptr, 0};
    {
        Mutex::AutoLock lock(m_Mutex);
        for (U*& a : m_ThreadAllocators)
            if (a == allocator)
                a = nullptr;
    }
    allocator->~U();
    FreeWithLabel(allocator, kMemManager);
}

template<class U>
void TLSAllocator<U>::OnFrameEnd(bool cleanup)
{
    if (U* a = GetCurrentAllocator())
        a->OnFrameEnd(cleanup);
}

// The member definitions are in this source file and the header declares the instantiation extern,
// so another underlying type needs its own line here.
template class TLSAllocator<StackAllocator>;
