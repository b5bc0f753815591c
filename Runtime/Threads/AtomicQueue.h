#pragma once
// Lock-free building blocks of the job system and the stream buffers:
//  - LockFreeStack: a tagged stack of caller-owned nodes (first word = next);
//  - LockFreeQueue: a queue with a dummy node whose nodes carry three words
//    of payload (the payload moves to the node handed back by Dequeue);
//  - TaggedPointer: a {pointer, tag} pair read and written as one unit;
//  - LockFreeRing: a bounded queue of pointers in an array of slots.
//
// Every update of a list head is one 16-byte compare-and-swap (cmpxchg16b).
// The 64-bit counter beside each head changes with every successful update,
// so a node that is popped and pushed again between a reader's load and its
// compare-and-swap cannot corrupt the list (no ABA). Node memory must stay
// readable while other threads may still look at its next pointer: owners
// recycle nodes through pools instead of freeing them during operation.

#include <atomic>
#include <cstdint>

#include "Runtime/Allocator/MemoryMacros.h"

struct LockFreeNode
{
    LockFreeNode* next;
};

// A queue node: next pointer and three pointer-sized payload words.
struct LockFreeQueueNode : LockFreeNode
{
    void* payload[3];
};

// Filling a node that came off a list: a thread that read the node just
// before it was taken may still load its link and payload (its compare-and-
// swap then fails and it drops what it read), so these are written as
// relaxed atomic stores, which are plain stores on the processor.
inline void SetNodeNext(LockFreeNode* node, LockFreeNode* next)
{
    __atomic_store_n(&node->next, next, __ATOMIC_RELAXED);
}

inline void SetNodePayload(LockFreeQueueNode* node, int index, void* value)
{
    __atomic_store_n(&node->payload[index], value, __ATOMIC_RELAXED);
}

struct alignas(16) LockFreeStack
{
    LockFreeNode* top;
    uint64_t counter;

    // Allocated with label "Thread", 16-byte aligned and cleared.
    static LockFreeStack* Create();
    static void Destroy(LockFreeStack* stack);

    void Push(LockFreeNode* node);
    // Pushes the chain first..last (already linked through next) at once.
    void PushRange(LockFreeNode* first, LockFreeNode* last);
    LockFreeNode* Pop();
    // Takes the whole chain; answers the former top or null.
    LockFreeNode* PopAll();
    bool IsEmpty() const;
};

struct alignas(64) LockFreeQueue
{
    // Head pair {dummy node, counter}, updated as one unit by Dequeue.
    LockFreeQueueNode* dummy;
    uint64_t counter;
    // The tail sits on its own line: producers and consumers touch different
    // words.
    alignas(64) LockFreeQueueNode* tail;
    MemLabelId label;

    // The queue and its first dummy node, both under the label.
    static LockFreeQueue* Create(MemLabelId label);
    // Frees the node the tail points at (the dummy of an empty queue) with
    // the label the queue was created with, then the queue with the given
    // label. Nodes still queued are not freed.
    static void Destroy(LockFreeQueue* queue, MemLabelId label);

    void Enqueue(LockFreeQueueNode* node);
    // Enqueues the chain first..last (already linked through next).
    void EnqueueRange(LockFreeQueueNode* first, LockFreeQueueNode* last);
    // Answers a node carrying the payload of the oldest entry, or null when
    // the queue is empty. The caller owns the node (it may be a different
    // node from the one that was enqueued).
    LockFreeQueueNode* Dequeue();
    // Takes up to maxCount of the oldest entries with one update of the
    // head: out[0..n) receive nodes carrying their payloads in queue order.
    // Answers n (0 when the queue is empty).
    int DequeueRange(LockFreeQueueNode** out, int maxCount);
    bool IsEmpty() const;
};

// {pointer, tag}, 16-byte aligned; every operation is a single atomic access
// to the whole pair (LoadTag reads the tag word alone, which an update of the
// pair changes atomically as well).
struct alignas(16) TaggedPointer
{
    void* pointer;
    uint64_t tag;

    void Clear();
    void Load(void*& outPointer, uint64_t& outTag);
    void* LoadPointer();
    uint64_t LoadTag() const;
    // Release order: for pairs that no other thread updates at the time.
    void Store(void* newPointer, uint64_t newTag);
    // Answers the old pointer, leaving {null, newTag}.
    void* ExchangeNull(uint64_t newTag);
    // When the pair still equals {expectedPointer, expectedTag}, replaces it
    // with {null, expectedTag + 1} and answers the pointer; else null.
    void* TakeIfUnchanged(void* expectedPointer, uint64_t expectedTag);
    // While the tag equals expectedTag: links last.next to the current
    // pointer and swaps the pointer to first (tag unchanged). False as soon
    // as the tag differs.
    bool PrependIfTag(LockFreeNode* first, LockFreeNode* last, uint64_t expectedTag);
};

// A bounded first-in, first-out queue of pointers for any number of
// producers and consumers. Entries lie side by side in a ring of slots, each
// with a sequence number saying whose turn the slot is (a producer's at
// position p when it equals p, a consumer's when it equals p + 1). A
// consumer checks the slots ahead of the head, which sit a few to a cache
// line and need no links followed, and claims all ready ones with one
// compare-and-swap of the head; a producer claims its slot the same way on
// the tail. The two positions are 64-bit counts that never wrap, so a stale
// one always fails its swap.
class alignas(64) LockFreeRing
{
public:
    // capacity: rounded up to a power of two (at least 2). The ring and its
    // slots lie in one block under the label.
    static LockFreeRing* Create(int capacity, MemLabelId label);
    static void Destroy(LockFreeRing* ring);

    // False when the ring is full (nothing changed).
    bool TryPush(void* value);
    // Takes up to maxCount of the oldest entries into out[0..n) in queue
    // order; answers n (0 when empty).
    int PopRange(void** out, int maxCount);
    // Takes the oldest entry only when it is the given value; answers
    // whether it did.
    bool TakeIfOldest(void* value);
    bool IsEmpty() const;
    int GetCapacity() const { return static_cast<int>(m_Mask + 1); }

private:
    struct Slot
    {
        std::atomic<uint64_t> sequence;
        std::atomic<void*> value;
    };

    LockFreeRing() = default;

    // Consumers and producers each write a line of their own.
    alignas(64) std::atomic<uint64_t> m_Head{0};
    alignas(64) std::atomic<uint64_t> m_Tail{0};
    alignas(64) Slot* m_Slots = nullptr;
    uint64_t m_Mask = 0;
    MemLabelId m_Label;
};

// Plain atomic swap of a node's first word; answers the old next.
LockFreeNode* ExchangeNext(LockFreeNode* node, LockFreeNode* newNext);
