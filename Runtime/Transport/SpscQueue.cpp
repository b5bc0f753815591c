/*
 * Passes element pointers from one producer thread to one consumer thread over a single linked
 * list. The list runs from the oldest spent node through the dummy at m_Head to m_Tail. Enqueue
 * links a node behind m_Tail, Dequeue moves m_Head on by one, and TakeNode reuses the spent nodes
 * before it.
 */
#include "Runtime/Transport/SpscQueue.h"

#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
std::atomic<bool> s_AllocationFails{false};

SpscNode* AllocateNode()
{
    if (s_AllocationFails.load(std::memory_order_relaxed))
        return nullptr;
    void* p = AllocateWithLabel(sizeof(SpscNode), 16, kMemVnet, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
    return p ? new (p) SpscNode{{nullptr}, nullptr} : nullptr;
}
} // namespace

void SetSpscQueueAllocationFailsForTests(bool fails)
{
    s_AllocationFails.store(fails, std::memory_order_relaxed);
}

SpscQueue::SpscQueue() : m_Count(0), m_AllocatedNodes(0), m_Padding()
{
    static_assert(sizeof(void*) != 8 || sizeof(m_Tail) * 3 + sizeof(int32_t) * 2 + sizeof(m_Padding) == 96,
                  "the consumer's end lies 96 bytes from the start");
    // The first dummy node is made regardless of the test switch.
    void* p = AllocateWithLabel(sizeof(SpscNode), 16, kMemVnet, kAllocateOptionNone, "", __LINE__);
    SpscNode* dummy = new (p) SpscNode{{nullptr}, nullptr};
    ++m_AllocatedNodes;
    m_Tail = m_TailCopy = m_First = dummy;
    m_Head.store(dummy, std::memory_order_relaxed);
}

SpscQueue::~SpscQueue()
{
    // From m_First the chain reaches spent nodes, dummy and queued nodes alike. Elements still
    // queued are not freed.
    SpscNode* node = m_First;
    while (node)
    {
        SpscNode* next = node->next.load(std::memory_order_relaxed);
        FreeWithLabel(node, kMemVnet);
        node = next;
    }
}

SpscNode* SpscQueue::TakeNode()
{
    // The shared head is read only when the cached copy shows no spent node. The acquire pairs
    // with the release in Dequeue, so the consumer is done with a node before it is rewritten.
    if (m_First == m_TailCopy)
        m_TailCopy = m_Head.load(std::memory_order_acquire);
    if (m_First != m_TailCopy)
    {
        SpscNode* node = m_First;
        m_First = node->next.load(std::memory_order_relaxed);
        return node;
    }
    SpscNode* node = AllocateNode();
    if (node)
        ++m_AllocatedNodes;
    return node;
}

bool SpscQueue::Enqueue(void* element)
{
    SpscNode* node = TakeNode();
    if (!node)
        return false;
    // A reused node still points to its old successor, which Dequeue would take for a queued
    // element.
    node->next.store(nullptr, std::memory_order_relaxed);
    node->element = element;
    // Counted before the node is published, so the consumer's decrement comes later and the count
    // stays at zero or above.
    m_Count.fetch_add(1, std::memory_order_relaxed);
    m_Tail->next.store(node, std::memory_order_release);
    m_Tail = node;
    return true;
}

void* SpscQueue::Dequeue()
{
    SpscNode* head = m_Head.load(std::memory_order_relaxed);
    SpscNode* next = head->next.load(std::memory_order_acquire);
    if (!next)
        return nullptr;
    void* element = next->element;
    // The old head goes back to the producer.
    m_Head.store(next, std::memory_order_release);
    m_Count.fetch_sub(1, std::memory_order_relaxed);
    return element;
}
