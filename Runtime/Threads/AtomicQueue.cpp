#include "Runtime/Threads/AtomicQueue.h"

#include <cstring>
#include <new>

#if defined(__SANITIZE_THREAD__)
#define VELMO_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELMO_THREAD_SANITIZER 1
#endif
#endif

#if defined(VELMO_THREAD_SANITIZER)
#include <sanitizer/tsan_interface.h>
#endif

namespace
{
#if defined(VELMO_THREAD_SANITIZER)
// The thread checker does not see the 16-byte operations below as the
// acquire and release they are (the vector load is inline assembly), so
// they tell it themselves, for both words of the pair (readers also load
// either word alone); without this every hand-over through a list reads as
// a race.
inline void TsanReleasePair(void* address)
{
    __tsan_release(address);
    __tsan_release(static_cast<char*>(address) + 8);
}
inline void TsanAcquirePair(void* address)
{
    __tsan_acquire(address);
    __tsan_acquire(static_cast<char*>(address) + 8);
}
#else
inline void TsanReleasePair(void*) {}
inline void TsanAcquirePair(void*) {}
#endif
} // namespace

// 16-byte compare-and-swap.
//
// std::atomic<unsigned __int128> is no good here: GCC sends it through
// libatomic, which may fall back to a lock. The __sync builtins on a 16-byte
// operand, on the other hand, are expanded inline to `lock cmpxchg16b` when
// the compiler is allowed to use that instruction (-mcx16, set for the whole
// build); the compiler then defines __GCC_HAVE_SYNC_COMPARE_AND_SWAP_16. The
// check below therefore proves at compile time that every list operation is a
// real lock-free instruction and never a library call.
#if !defined(__GCC_HAVE_SYNC_COMPARE_AND_SWAP_16)
#error "The lock-free lists need an inline 16-byte compare-and-swap (build with -mcx16)"
#endif

namespace
{
typedef unsigned __int128 Pair128;

static_assert(sizeof(LockFreeStack) == 16 && alignof(LockFreeStack) == 16, "stack head is one 16-byte pair");
static_assert(sizeof(TaggedPointer) == 16 && alignof(TaggedPointer) == 16, "tagged pointer is one 16-byte pair");
static_assert(sizeof(void*) == 8, "pairs are {64-bit pointer, 64-bit tag}");

inline Pair128 MakePair(const void* p, uint64_t tag)
{
    return static_cast<Pair128>(reinterpret_cast<uintptr_t>(p)) | (static_cast<Pair128>(tag) << 64);
}

template<class T>
inline T* PairPointer(Pair128 v)
{
    return reinterpret_cast<T*>(static_cast<uintptr_t>(v));
}

inline uint64_t PairTag(Pair128 v)
{
    return static_cast<uint64_t>(v >> 64);
}

inline Pair128* AsPair(void* address)
{
    return static_cast<Pair128*>(address);
}

// One `lock cmpxchg16b`: answers the value found (equal to expected when the
// swap happened). Full barrier on x86.
inline Pair128 CompareAndSwap(void* address, Pair128 expected, Pair128 desired)
{
    TsanReleasePair(address);
    Pair128 found = __sync_val_compare_and_swap(AsPair(address), expected, desired);
    TsanAcquirePair(address);
    return found;
}

// Atomic 16-byte read. Processors with AVX guarantee that an aligned 16-byte
// MOVDQA is one atomic access (both Intel and AMD document this), so there a
// plain vector load serves and the cache line stays shared among readers.
// Elsewhere a compare-and-swap that writes back what it found does the read.
bool DetectAtomicVectorLoad()
{
#if defined(__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
#else
    return false;
#endif
}

const bool s_AtomicVectorLoad = DetectAtomicVectorLoad();

inline Pair128 AtomicLoad(void* address)
{
#if defined(__x86_64__)
    if (s_AtomicVectorLoad)
    {
        typedef long long Vector2x64 __attribute__((vector_size(16)));
        Vector2x64 v;
        __asm__ __volatile__("movdqa %1, %0" : "=x"(v) : "m"(*static_cast<const Vector2x64*>(address)) : "memory");
        TsanAcquirePair(address);
        return static_cast<Pair128>(static_cast<uint64_t>(v[0])) | (static_cast<Pair128>(static_cast<uint64_t>(v[1])) << 64);
    }
#endif
    return CompareAndSwap(address, 0, 0);
}

// A first guess of a pair for a compare-and-swap loop: two 8-byte loads,
// counter first. A torn guess only makes the first compare-and-swap fail,
// which then answers the exact current pair.
inline Pair128 GuessPair(void* address)
{
    uint64_t* words = static_cast<uint64_t*>(address);
    uint64_t tag = __atomic_load_n(&words[1], __ATOMIC_ACQUIRE);
    uint64_t ptr = __atomic_load_n(&words[0], __ATOMIC_ACQUIRE);
    return static_cast<Pair128>(ptr) | (static_cast<Pair128>(tag) << 64);
}

// After a lost compare-and-swap: pause a little, longer after every further
// loss, so that threads racing for one head do not keep its cache line
// bouncing between them.
inline void BackOff(unsigned& delay)
{
    for (unsigned i = 0; i < delay; ++i)
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    if (delay < 512)
        delay *= 2;
}

inline LockFreeNode* LoadNext(LockFreeNode* node)
{
    return __atomic_load_n(&node->next, __ATOMIC_ACQUIRE);
}

inline void StoreNext(LockFreeNode* node, LockFreeNode* next)
{
    __atomic_store_n(&node->next, next, __ATOMIC_RELEASE);
}
} // namespace

// ---------------------------------------------------------------- stack

LockFreeStack* LockFreeStack::Create()
{
    LockFreeStack* stack = static_cast<LockFreeStack*>(VELMO_MALLOC_ALIGNED(kMemThread, sizeof(LockFreeStack), 16));
    if (!stack)
        return nullptr;
    stack->top = nullptr;
    stack->counter = 0;
    return stack;
}

void LockFreeStack::Destroy(LockFreeStack* stack)
{
    if (stack)
        VELMO_FREE(kMemThread, stack);
}

void LockFreeStack::Push(LockFreeNode* node)
{
    PushRange(node, node);
}

void LockFreeStack::PushRange(LockFreeNode* first, LockFreeNode* last)
{
    Pair128 current = GuessPair(this);
    for (;;)
    {
        StoreNext(last, PairPointer<LockFreeNode>(current));
        Pair128 found = CompareAndSwap(this, current, MakePair(first, PairTag(current) + 1));
        if (found == current)
            return;
        current = found;
    }
}

LockFreeNode* LockFreeStack::Pop()
{
    unsigned delay = 8;
    Pair128 current = GuessPair(this);
    for (;;)
    {
        LockFreeNode* node = PairPointer<LockFreeNode>(current);
        if (!node)
        {
            // The guess may be torn: confirm emptiness with an exact read.
            Pair128 exact = AtomicLoad(this);
            if (PairPointer<LockFreeNode>(exact) == nullptr)
                return nullptr;
            current = exact;
            continue;
        }
        // The node may be popped and reused meanwhile; its memory stays
        // valid (pools) and the counter makes the swap below fail then.
        LockFreeNode* next = LoadNext(node);
        Pair128 found = CompareAndSwap(this, current, MakePair(next, PairTag(current) + 1));
        if (found == current)
            return node;
        BackOff(delay);
        current = GuessPair(this);
    }
}

LockFreeNode* LockFreeStack::PopAll()
{
    Pair128 current = GuessPair(this);
    for (;;)
    {
        Pair128 found = CompareAndSwap(this, current, MakePair(nullptr, PairTag(current) + 1));
        if (found == current)
            return PairPointer<LockFreeNode>(current);
        current = found;
    }
}

bool LockFreeStack::IsEmpty() const
{
    return __atomic_load_n(&top, __ATOMIC_ACQUIRE) == nullptr;
}

// ---------------------------------------------------------------- queue

LockFreeQueue* LockFreeQueue::Create(MemLabelId label)
{
    LockFreeQueue* queue = static_cast<LockFreeQueue*>(VELMO_MALLOC_ALIGNED(label, sizeof(LockFreeQueue), alignof(LockFreeQueue)));
    if (!queue)
        return nullptr;
    LockFreeQueueNode* dummy = static_cast<LockFreeQueueNode*>(VELMO_MALLOC_ALIGNED(label, sizeof(LockFreeQueueNode), 16));
    if (!dummy)
    {
        VELMO_FREE(label, queue);
        return nullptr;
    }
    std::memset(static_cast<void*>(dummy), 0, sizeof(LockFreeQueueNode));
    std::memset(static_cast<void*>(queue), 0, sizeof(LockFreeQueue));
    queue->dummy = dummy;
    queue->counter = 0;
    queue->tail = dummy;
    queue->label = label;
    return queue;
}

void LockFreeQueue::Destroy(LockFreeQueue* queue, MemLabelId label)
{
    if (!queue)
        return;
    VELMO_FREE(queue->label, queue->tail);
    VELMO_FREE(label, queue);
}

void LockFreeQueue::Enqueue(LockFreeQueueNode* node)
{
    EnqueueRange(node, node);
}

void LockFreeQueue::EnqueueRange(LockFreeQueueNode* first, LockFreeQueueNode* last)
{
    StoreNext(last, nullptr);
    LockFreeQueueNode* previous = __atomic_exchange_n(&tail, last, __ATOMIC_ACQ_REL);
    // Until this store the chain is invisible to Dequeue; it becomes visible
    // with its payload written.
    StoreNext(previous, first);
}

LockFreeQueueNode* LockFreeQueue::Dequeue()
{
    unsigned delay = 8;
    Pair128 current = GuessPair(this);
    for (;;)
    {
        LockFreeQueueNode* head = PairPointer<LockFreeQueueNode>(current);
        LockFreeQueueNode* next = static_cast<LockFreeQueueNode*>(LoadNext(head));
        if (!next)
        {
            Pair128 exact = AtomicLoad(this);
            if (exact == current)
                return nullptr;
            current = exact;
            continue;
        }
        // Copy the payload before the swap: once next becomes the dummy,
        // another consumer may hand it out and its payload may change.
        void* copy[3];
        for (int i = 0; i < 3; ++i)
            copy[i] = __atomic_load_n(&next->payload[i], __ATOMIC_RELAXED);
        Pair128 found = CompareAndSwap(this, current, MakePair(next, PairTag(current) + 1));
        if (found == current)
        {
            // Relaxed atomic stores: a racing consumer may still read this
            // node's payload (its swap then fails).
            for (int i = 0; i < 3; ++i)
                __atomic_store_n(&head->payload[i], copy[i], __ATOMIC_RELAXED);
            return head;
        }
        BackOff(delay);
        current = GuessPair(this);
    }
}

int LockFreeQueue::DequeueRange(LockFreeQueueNode** out, int maxCount)
{
    if (maxCount <= 1)
    {
        LockFreeQueueNode* node = maxCount == 1 ? Dequeue() : nullptr;
        if (node)
            out[0] = node;
        return node ? 1 : 0;
    }
    const int kMaxRange = 16;
    if (maxCount > kMaxRange)
        maxCount = kMaxRange;
    unsigned delay = 8;
    Pair128 current = GuessPair(this);
    for (;;)
    {
        // Walk up to maxCount links from the dummy, copying each successor's
        // payload; the last node reached becomes the new dummy. The walked
        // nodes may be taken by another consumer meanwhile (their memory
        // stays valid): the counter then makes the swap below fail.
        LockFreeQueueNode* head = PairPointer<LockFreeQueueNode>(current);
        LockFreeQueueNode* nodes[kMaxRange];
        void* copies[kMaxRange][3];
        LockFreeQueueNode* node = head;
        int count = 0;
        while (count < maxCount)
        {
            LockFreeQueueNode* next = static_cast<LockFreeQueueNode*>(LoadNext(node));
            if (!next)
                break;
            nodes[count] = node;
            for (int i = 0; i < 3; ++i)
                copies[count][i] = __atomic_load_n(&next->payload[i], __ATOMIC_RELAXED);
            ++count;
            node = next;
        }
        if (count == 0)
        {
            Pair128 exact = AtomicLoad(this);
            if (exact == current)
                return 0;
            current = exact;
            continue;
        }
        Pair128 found = CompareAndSwap(this, current, MakePair(node, PairTag(current) + 1));
        if (found == current)
        {
            for (int n = 0; n < count; ++n)
            {
                for (int i = 0; i < 3; ++i)
                    __atomic_store_n(&nodes[n]->payload[i], copies[n][i], __ATOMIC_RELAXED);
                out[n] = nodes[n];
            }
            return count;
        }
        BackOff(delay);
        current = GuessPair(this);
    }
}

bool LockFreeQueue::IsEmpty() const
{
    LockFreeQueueNode* head = __atomic_load_n(&dummy, __ATOMIC_ACQUIRE);
    return __atomic_load_n(&head->next, __ATOMIC_ACQUIRE) == nullptr;
}

// ---------------------------------------------------------------- tagged pointer

void TaggedPointer::Clear()
{
    Store(nullptr, 0);
}

void TaggedPointer::Load(void*& outPointer, uint64_t& outTag)
{
    Pair128 v = AtomicLoad(this);
    outPointer = PairPointer<void>(v);
    outTag = PairTag(v);
}

void* TaggedPointer::LoadPointer()
{
    return PairPointer<void>(AtomicLoad(this));
}

uint64_t TaggedPointer::LoadTag() const
{
    return __atomic_load_n(&tag, __ATOMIC_ACQUIRE);
}

void TaggedPointer::Store(void* newPointer, uint64_t newTag)
{
    Pair128 desired = MakePair(newPointer, newTag);
#if defined(__x86_64__)
    if (s_AtomicVectorLoad)
    {
        // The same guarantee covers aligned 16-byte MOVDQA stores; like every
        // x86 store it has release order.
        typedef long long Vector2x64 __attribute__((vector_size(16)));
        Vector2x64 v = {static_cast<long long>(reinterpret_cast<uintptr_t>(newPointer)), static_cast<long long>(newTag)};
        TsanReleasePair(this);
        __asm__ __volatile__("movdqa %1, %0" : "=m"(*reinterpret_cast<Vector2x64*>(this)) : "x"(v) : "memory");
        return;
    }
#endif
    Pair128 current = GuessPair(this);
    for (;;)
    {
        Pair128 found = CompareAndSwap(this, current, desired);
        if (found == current)
            return;
        current = found;
    }
}

void* TaggedPointer::ExchangeNull(uint64_t newTag)
{
    Pair128 desired = MakePair(nullptr, newTag);
    Pair128 current = GuessPair(this);
    for (;;)
    {
        Pair128 found = CompareAndSwap(this, current, desired);
        if (found == current)
            return PairPointer<void>(current);
        current = found;
    }
}

void* TaggedPointer::TakeIfUnchanged(void* expectedPointer, uint64_t expectedTag)
{
    Pair128 expected = MakePair(expectedPointer, expectedTag);
    Pair128 found = CompareAndSwap(this, expected, MakePair(nullptr, expectedTag + 1));
    return found == expected ? expectedPointer : nullptr;
}

bool TaggedPointer::PrependIfTag(LockFreeNode* first, LockFreeNode* last, uint64_t expectedTag)
{
    Pair128 current = GuessPair(this);
    for (;;)
    {
        if (PairTag(current) != expectedTag)
        {
            // The guess may be stale; decide on an exact read.
            Pair128 exact = AtomicLoad(this);
            if (PairTag(exact) != expectedTag)
                return false;
            current = exact;
        }
        StoreNext(last, PairPointer<LockFreeNode>(current));
        Pair128 found = CompareAndSwap(this, current, MakePair(first, expectedTag));
        if (found == current)
            return true;
        current = found;
    }
}

LockFreeNode* ExchangeNext(LockFreeNode* node, LockFreeNode* newNext)
{
    return __atomic_exchange_n(&node->next, newNext, __ATOMIC_ACQ_REL);
}

// ---------------------------------------------------------------- ring

LockFreeRing* LockFreeRing::Create(int capacity, MemLabelId label)
{
    uint64_t size = 2;
    while (size < static_cast<uint64_t>(capacity))
        size *= 2;
    const size_t slotsOffset = (sizeof(LockFreeRing) + 63) & ~static_cast<size_t>(63);
    void* memory = VELMO_MALLOC_ALIGNED(label, slotsOffset + size * sizeof(Slot), alignof(LockFreeRing));
    if (!memory)
        return nullptr;
    LockFreeRing* ring = new (memory) LockFreeRing();
    ring->m_Slots = reinterpret_cast<Slot*>(static_cast<char*>(memory) + slotsOffset);
    ring->m_Mask = size - 1;
    ring->m_Label = label;
    for (uint64_t i = 0; i < size; ++i)
    {
        new (&ring->m_Slots[i]) Slot();
        ring->m_Slots[i].sequence.store(i, std::memory_order_relaxed);
        ring->m_Slots[i].value.store(nullptr, std::memory_order_relaxed);
    }
    return ring;
}

void LockFreeRing::Destroy(LockFreeRing* ring)
{
    if (!ring)
        return;
    const MemLabelId label = ring->m_Label;
    ring->~LockFreeRing();
    VELMO_FREE(label, ring);
}

namespace
{
// Eight lines of four slots.
const uint64_t kPushPrefetchSlots = 32;
} // namespace

bool LockFreeRing::TryPush(void* value)
{
    uint64_t position = m_Tail.load(std::memory_order_relaxed);
    Slot* slot;
    for (;;)
    {
        slot = &m_Slots[position & m_Mask];
        const uint64_t sequence = slot->sequence.load(std::memory_order_acquire);
        const int64_t lead = static_cast<int64_t>(sequence - position);
        if (lead == 0)
        {
            if (m_Tail.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
                break;
        }
        else if (lead < 0)
        {
            // The slot still holds the entry from one lap earlier: full.
            return false;
        }
        else
        {
            position = m_Tail.load(std::memory_order_relaxed);
        }
    }
    slot->value.store(value, std::memory_order_relaxed);
    slot->sequence.store(position + 1, std::memory_order_release);
    // A burst pushes slot after slot, each last written a lap ago: fetch a
    // few lines ahead so that the next pushes find their slots at hand.
    __builtin_prefetch(&m_Slots[(position + kPushPrefetchSlots) & m_Mask], 1);
    return true;
}

int LockFreeRing::PopRange(void** out, int maxCount)
{
    if (maxCount <= 0)
        return 0;
    if (static_cast<uint64_t>(maxCount) > m_Mask + 1)
        maxCount = static_cast<int>(m_Mask + 1);
    unsigned delay = 8;
    uint64_t position = m_Head.load(std::memory_order_relaxed);
    for (;;)
    {
        // The ready slots ahead of the head: consecutive, so their lines are
        // fetched side by side instead of one link after another.
        int count = 0;
        uint64_t sequence = 0;
        while (count < maxCount)
        {
            sequence = m_Slots[(position + count) & m_Mask].sequence.load(std::memory_order_acquire);
            if (sequence != position + count + 1)
                break;
            ++count;
        }
        if (count == 0)
        {
            // Not yet written at the head: empty, unless the head moved on.
            if (static_cast<int64_t>(sequence - (position + 1)) < 0)
            {
                const uint64_t head = m_Head.load(std::memory_order_relaxed);
                if (head == position)
                    return 0;
                position = head;
            }
            else
            {
                position = m_Head.load(std::memory_order_relaxed);
            }
            continue;
        }
        if (m_Head.compare_exchange_weak(position, position + count, std::memory_order_relaxed))
        {
            for (int i = 0; i < count; ++i)
            {
                Slot& slot = m_Slots[(position + i) & m_Mask];
                out[i] = slot.value.load(std::memory_order_relaxed);
                // The slot's next turn is a producer's, one lap on.
                slot.sequence.store(position + i + m_Mask + 1, std::memory_order_release);
            }
            return count;
        }
        BackOff(delay);
    }
}

bool LockFreeRing::TakeIfOldest(void* value)
{
    uint64_t position = m_Head.load(std::memory_order_relaxed);
    Slot& slot = m_Slots[position & m_Mask];
    if (slot.sequence.load(std::memory_order_acquire) != position + 1 || slot.value.load(std::memory_order_relaxed) != value)
        return false;
    // A head that moved meanwhile fails the swap: the value read belonged
    // to the entry at this position, which was still there.
    if (!m_Head.compare_exchange_strong(position, position + 1, std::memory_order_relaxed))
        return false;
    slot.sequence.store(position + m_Mask + 1, std::memory_order_release);
    return true;
}

bool LockFreeRing::IsEmpty() const
{
    for (;;)
    {
        const uint64_t position = m_Head.load(std::memory_order_acquire);
        const uint64_t sequence = m_Slots[position & m_Mask].sequence.load(std::memory_order_acquire);
        if (sequence == position + 1)
            return false;
        // A slot already taken means the head read was stale: entries
        // behind it may be ready.
        if (static_cast<int64_t>(sequence - (position + 1)) < 0)
            return true;
    }
}
