#pragma once
// A lock-free queue of element pointers with exactly one producer thread and
// one consumer thread. The producer reuses the nodes the consumer has passed,
// so a steady stream allocates nothing; the consumer's end lies 96 bytes from
// the producer's fields, on a cache line of its own.

#include <atomic>
#include <cstddef>
#include <cstdint>

struct alignas(16) SpscNode
{
    std::atomic<SpscNode*> next;
    void* element;
};
static_assert(sizeof(SpscNode) == 16, "a queue node is 16 bytes");

class SpscQueue
{
public:
    SpscQueue();
    ~SpscQueue();
    SpscQueue(const SpscQueue&) = delete;
    SpscQueue& operator=(const SpscQueue&) = delete;

    // Producer only. False, with the queue unchanged, when no node can be had.
    bool Enqueue(void* element);
    // Consumer only. Null when the queue is empty.
    void* Dequeue();

    int32_t GetCount() const { return m_Count.load(std::memory_order_relaxed); }
    int32_t GetAllocatedNodeCount() const { return m_AllocatedNodes; }

private:
    SpscNode* TakeNode();

    // Producer side.
    SpscNode* m_Tail;     // the last node
    SpscNode* m_TailCopy; // the producer's copy of the consumer's position
    SpscNode* m_First;    // the oldest node the producer may reuse
    std::atomic<int32_t> m_Count;
    int32_t m_AllocatedNodes;
    char m_Padding[96 - 3 * sizeof(void*) - 2 * sizeof(int32_t)];
    // Consumer side: the current dummy node.
    std::atomic<SpscNode*> m_Head;
};

// Whether nodes may be had (tests take the allocator away to see a failed
// enqueue).
void SetSpscQueueAllocationFailsForTests(bool fails);
