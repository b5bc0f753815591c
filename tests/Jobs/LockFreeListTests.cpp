/*
 * Checks the lock-free stack, queue, ring and tagged pointer step by step on one thread, and all
 * but the tagged pointer also with several threads passing entries around. The concurrent tests
 * number their entries and count how often each one arrives, so the totals are checked after the
 * join. Queue nodes come from a vector while Destroy frees the last dummy as heap memory, so the
 * queue tests make sure a heap node has that role before Destroy runs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "Runtime/Threads/AtomicQueue.h"
#include "JobsTestSupport.h"

namespace
{
struct Node : LockFreeNode
{
    int value;
};

// Fills slot i with three consecutive payload values, so that checking payload[0] and payload[2]
// after a dequeue shows the payload travelled as a whole: value 100 gives 100, 101, 102. The queue
// keeps pointers into storage, so the vector must not grow while nodes are queued.
LockFreeQueueNode* MakeQueueNode(std::vector<LockFreeQueueNode>& storage, size_t i, intptr_t value)
{
    LockFreeQueueNode* node = &storage[i];
    node->next = nullptr;
    node->payload[0] = reinterpret_cast<void*>(value);
    node->payload[1] = reinterpret_cast<void*>(value + 1);
    node->payload[2] = reinterpret_cast<void*>(value + 2);
    return node;
}
} // namespace

TEST(LockFreeStack, PushRangeThenPopReturnsChainInOrder)
{
    LockFreeStack* stack = LockFreeStack::Create();
    ASSERT_NE(stack, nullptr);
    EXPECT_TRUE(stack->IsEmpty());
    EXPECT_EQ(stack->Pop(), nullptr);

    Node extra{};
    stack->Push(&extra);
    Node nodes[3] = {};
    // The caller links the range itself; PushRange gets only its first and last node. extra is
    // already on the stack, so the pops must yield nodes 0, 1, 2 and then extra.
    nodes[0].next = &nodes[1];
    nodes[1].next = &nodes[2];
    stack->PushRange(&nodes[0], &nodes[2]);

    EXPECT_EQ(stack->Pop(), &nodes[0]);
    EXPECT_EQ(stack->Pop(), &nodes[1]);
    EXPECT_EQ(stack->Pop(), &nodes[2]);
    EXPECT_EQ(stack->Pop(), &extra);
    EXPECT_EQ(stack->Pop(), nullptr);
    EXPECT_TRUE(stack->IsEmpty());
    LockFreeStack::Destroy(stack);
}

TEST(LockFreeStack, PopAllTakesWholeChainAndCounterAdvances)
{
    LockFreeStack* stack = LockFreeStack::Create();
    Node a{}, b{};
    stack->Push(&a);
    stack->Push(&b);
    // Read after both pushes, so the check below measures the step made by PopAll alone.
    uint64_t counterBefore = stack->counter;
    LockFreeNode* chain = stack->PopAll();
    EXPECT_EQ(chain, &b);
    EXPECT_EQ(chain->next, &a);
    EXPECT_EQ(a.next, nullptr);
    EXPECT_TRUE(stack->IsEmpty());
    EXPECT_EQ(stack->counter, counterBefore + 1);
    EXPECT_EQ(stack->PopAll(), nullptr);
    LockFreeStack::Destroy(stack);
}

TEST(LockFreeStack, ConcurrentPopPushKeepsEveryNodeExactlyOnce)
{
    const int kNodes = 64;
    LockFreeStack* stack = LockFreeStack::Create();
    std::vector<Node> nodes(kNodes);
    for (int i = 0; i < kNodes; ++i)
    {
        nodes[i].value = i;
        stack->Push(&nodes[i]);
    }
    // Each thread puts back what it took, so the same nodes keep returning to the top with changed
    // next pointers. Such reuse defeats a stack that compares the head pointer alone.
    auto body = [&](int) {
        for (int i = 0; i < 50000; ++i)
        {
            LockFreeNode* node = stack->Pop();
            if (node)
                stack->Push(node);
        }
    };
    RunOnThreads(4, body);

    std::vector<int> seen(kNodes, 0);
    // The threads have been joined, so this drain is single-threaded. A lost node leaves its count
    // at 0, one handed out twice raises it to 2.
    while (LockFreeNode* node = stack->Pop())
        ++seen[static_cast<Node*>(node)->value];
    for (int i = 0; i < kNodes; ++i)
        EXPECT_EQ(seen[i], 1) << "node " << i;
    LockFreeStack::Destroy(stack);
}

TEST(LockFreeQueue, DequeueOnEmptyKeepsDummyAndOrderIsFirstInFirstOut)
{
    LockFreeQueue* queue = LockFreeQueue::Create(kMemThread);
    ASSERT_NE(queue, nullptr);
    LockFreeQueueNode* dummy = queue->dummy;
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_EQ(queue->Dequeue(), nullptr);
    EXPECT_EQ(queue->dummy, dummy);

    std::vector<LockFreeQueueNode> storage(4);
    queue->Enqueue(MakeQueueNode(storage, 0, 100));
    LockFreeQueueNode* first = MakeQueueNode(storage, 1, 200);
    LockFreeQueueNode* last = MakeQueueNode(storage, 2, 300);
    first->next = last;
    queue->EnqueueRange(first, last);
    EXPECT_FALSE(queue->IsEmpty());

    // A dequeued node carries the entry's payload but is the former dummy, while the node that was
    // enqueued with it stays as the new dummy. Here 100 comes back in the original dummy, 200 in
    // storage[0] and 300 in storage[1], which is why the test frees the original dummy itself at
    // the end.
    for (intptr_t expected : {100, 200, 300})
    {
        LockFreeQueueNode* node = queue->Dequeue();
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(reinterpret_cast<intptr_t>(node->payload[0]), expected);
        EXPECT_EQ(reinterpret_cast<intptr_t>(node->payload[2]), expected + 2);
    }
    EXPECT_EQ(queue->Dequeue(), nullptr);
    EXPECT_TRUE(queue->IsEmpty());
    // The tail node (storage[2]) is now the dummy; what Destroy frees must be
    // the queue's own allocation, so hand a heap node back as the last dummy.
    LockFreeQueueNode* own = static_cast<LockFreeQueueNode*>(VELMO_MALLOC_ALIGNED(kMemThread, sizeof(LockFreeQueueNode), 16));
    queue->Enqueue(own);
    // Moves the dummy role from storage[2] to own, so Destroy will not free memory that belongs to
    // the vector.
    ASSERT_NE(queue->Dequeue(), nullptr);
    EXPECT_EQ(queue->tail, own);
    LockFreeQueue::Destroy(queue, kMemThread);
    VELMO_FREE(kMemThread, dummy);
}

TEST(LockFreeQueue, DequeueRangeTakesTheOldestEntriesInOrderUpToWhatIsQueued)
{
    LockFreeQueue* queue = LockFreeQueue::Create(kMemThread);
    LockFreeQueueNode* dummy = queue->dummy;
    LockFreeQueueNode* out[16];
    EXPECT_EQ(queue->DequeueRange(out, 4), 0);
    EXPECT_EQ(queue->dummy, dummy);

    std::vector<LockFreeQueueNode> storage(20);
    for (size_t i = 0; i < storage.size(); ++i)
        queue->Enqueue(MakeQueueNode(storage, i, 100 * static_cast<intptr_t>(i)));
    // Asked counts: one, several, more than the most a call takes, then more
    // than is left.
    intptr_t expected = 0;
    for (int asked : {1, 3, 40, 8})
    {
        const int taken = queue->DequeueRange(out, asked);
        // Of 20 entries the four calls take 1, 3, 16 and 0. expected climbs by 100 per entry, so
        // expected / 100 is the number taken before this call.
        const int left = static_cast<int>(storage.size()) - static_cast<int>(expected / 100);
        EXPECT_EQ(taken, std::min({asked, 16, left})) << "asked " << asked;
        for (int n = 0; n < taken; ++n, expected += 100)
        {
            EXPECT_EQ(reinterpret_cast<intptr_t>(out[n]->payload[0]), expected);
            EXPECT_EQ(reinterpret_cast<intptr_t>(out[n]->payload[2]), expected + 2);
        }
    }
    EXPECT_EQ(expected, 2000);
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_EQ(queue->DequeueRange(out, 4), 0);
    // The last stored node is the dummy now; hand a heap node back as the
    // dummy that Destroy frees.
    LockFreeQueueNode* own = static_cast<LockFreeQueueNode*>(VELMO_MALLOC_ALIGNED(kMemThread, sizeof(LockFreeQueueNode), 16));
    queue->Enqueue(own);
    ASSERT_EQ(queue->DequeueRange(out, 4), 1);
    LockFreeQueue::Destroy(queue, kMemThread);
    VELMO_FREE(kMemThread, dummy);
}

TEST(LockFreeQueue, ConcurrentProducersAndConsumersDeliverEachEntryOnce)
{
    const int kPerProducer = 20000;
    const int kProducers = 2;
    const int kTotal = kPerProducer * kProducers;
    LockFreeQueue* queue = LockFreeQueue::Create(kMemThread);
    LockFreeStack* freeNodes = LockFreeStack::Create();
    std::vector<LockFreeQueueNode> storage(kTotal);
    for (auto& node : storage)
        freeNodes->Push(&node);
    std::vector<std::atomic<int>> seen(kTotal);
    std::atomic<int> consumed(0);
    std::vector<LockFreeQueueNode*> returnedDummies;

    auto body = [&](int index) {
        if (index < kProducers)
        {
            for (int i = 0; i < kPerProducer; ++i)
            {
                LockFreeQueueNode* node = static_cast<LockFreeQueueNode*>(freeNodes->Pop());
                while (!node)
                {
                    CpuYield();
                    node = static_cast<LockFreeQueueNode*>(freeNodes->Pop());
                }
                // Producer ranges do not overlap: producer 0 sends 0 to 19999, producer 1 sends
                // 20000 to 39999.
                SetNodePayload(node, 0, reinterpret_cast<void*>(static_cast<intptr_t>(index * kPerProducer + i)));
                queue->Enqueue(node);
            }
            return;
        }
        // One consumer takes entries one by one, the other several at once.
        const int range = index == kProducers ? 1 : 5;
        // An empty queue does not mean the producers are done, so consumers stop on the shared
        // total of 40000 instead.
        while (consumed.load() < kTotal)
        {
            LockFreeQueueNode* nodes[5];
            const int taken = queue->DequeueRange(nodes, range);
            if (taken == 0)
            {
                CpuYield();
                continue;
            }
            for (int n = 0; n < taken; ++n)
            {
                // The payload has to be read before the Push below, after which a producer may pop
                // the node and overwrite it.
                intptr_t value = reinterpret_cast<intptr_t>(nodes[n]->payload[0]);
                seen[value].fetch_add(1);
                consumed.fetch_add(1);
                freeNodes->Push(nodes[n]); // nodes are recycled, never freed
            }
        }
    };
    RunOnThreads(4, body);

    for (int i = 0; i < kTotal; ++i)
        ASSERT_EQ(seen[i].load(), 1) << "entry " << i;
    // One node in circulation is the queue's original dummy; find it among
    // the free nodes so that only heap memory is freed.
    LockFreeQueueNode* tail = queue->tail;
    bool tailIsStorage = tail >= storage.data() && tail < storage.data() + storage.size();
    while (LockFreeNode* node = freeNodes->Pop())
    {
        LockFreeQueueNode* q = static_cast<LockFreeQueueNode*>(node);
        // True only for the original dummy, and only when the queue has let go of it; storage
        // nodes belong to the vector.
        if (q < storage.data() || q >= storage.data() + storage.size())
            VELMO_FREE(kMemThread, q);
    }
    if (tailIsStorage)
    {
        LockFreeQueueNode* own = static_cast<LockFreeQueueNode*>(VELMO_MALLOC_ALIGNED(kMemThread, sizeof(LockFreeQueueNode), 16));
        // The Dequeue that follows makes own the dummy and gives up the storage node, so Destroy
        // finds heap memory.
        queue->Enqueue(own);
        queue->Dequeue();
    }
    LockFreeQueue::Destroy(queue, kMemThread);
    LockFreeStack::Destroy(freeNodes);
}

TEST(TaggedPointer, OperationsOnThePair)
{
    alignas(16) TaggedPointer tagged;
    tagged.Clear();
    Node a{}, b{}, c{};
    // Both start with values that differ from the cleared pair, so Load has to write both to pass.
    void* pointer = &a;
    uint64_t tag = 99;
    tagged.Load(pointer, tag);
    EXPECT_EQ(pointer, nullptr);
    EXPECT_EQ(tag, 0u);

    tagged.Store(&a, 6);
    EXPECT_EQ(tagged.LoadPointer(), &a);
    EXPECT_EQ(tagged.LoadTag(), 6u);

    // TakeIfUnchanged: only the exact pair is taken, and the tag moves on.
    struct TakeCase
    {
        void* expectedPointer;
        uint64_t expectedTag;
        void* answer;
        uint64_t tagAfter;
    };
    // The rows share one pair and run in order: the third empties it and moves the tag from 6 to
    // 7, which is why the fourth, identical in its arguments, gets null.
    const TakeCase takes[] = {
        {&b, 6, nullptr, 6}, // wrong pointer
        {&a, 5, nullptr, 6}, // wrong tag
        {&a, 6, &a, 7},      // match: {null, 7}
        {&a, 6, nullptr, 7}, // already taken
    };
    for (const TakeCase& t : takes)
    {
        EXPECT_EQ(tagged.TakeIfUnchanged(t.expectedPointer, t.expectedTag), t.answer);
        EXPECT_EQ(tagged.LoadTag(), t.tagAfter);
    }
    EXPECT_EQ(tagged.LoadPointer(), nullptr);

    // PrependIfTag links in front of the current list while the tag holds.
    EXPECT_TRUE(tagged.PrependIfTag(&a, &a, 7));
    b.next = &c;
    EXPECT_TRUE(tagged.PrependIfTag(&b, &c, 7));
    EXPECT_EQ(tagged.LoadPointer(), &b);
    EXPECT_EQ(c.next, &a);
    EXPECT_EQ(a.next, nullptr);
    EXPECT_FALSE(tagged.PrependIfTag(&a, &a, 8));

    // ExchangeNull hands over the list and sets the tag.
    EXPECT_EQ(tagged.ExchangeNull(8), &b);
    tagged.Load(pointer, tag);
    EXPECT_EQ(pointer, nullptr);
    EXPECT_EQ(tag, 8u);
    // The tag alone refuses this one: the list is empty, but the tag has moved from 7 to 8.
    EXPECT_FALSE(tagged.PrependIfTag(&a, &a, 7));

    EXPECT_EQ(ExchangeNext(&b, &a), &c);
    EXPECT_EQ(b.next, &a);
}

TEST(LockFreeRing, FirstInFirstOutAcrossTheWrapAndRefusesWhenFull)
{
    // A requested size of 3 is rounded up to 4, so the fifth push is the first to be refused.
    LockFreeRing* ring = LockFreeRing::Create(3, kMemThread);
    ASSERT_EQ(ring->GetCapacity(), 4);
    int values[7];
    EXPECT_TRUE(ring->IsEmpty());
    void* out[8];
    EXPECT_EQ(ring->PopRange(out, 8), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(ring->TryPush(&values[i]));
    EXPECT_FALSE(ring->TryPush(&values[4]));
    EXPECT_FALSE(ring->IsEmpty());

    ASSERT_EQ(ring->PopRange(out, 3), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(out[i], &values[i]);
    // Three slots free again; the tail laps the ring.
    for (int i = 4; i < 7; ++i)
        EXPECT_TRUE(ring->TryPush(&values[i]));
    EXPECT_FALSE(ring->TryPush(&values[0]));
    // Entry 3 was left over from the first round, so 3, 4, 5 and 6 come out; a request for 8
    // yields just the 4 present.
    ASSERT_EQ(ring->PopRange(out, 8), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out[i], &values[3 + i]);
    EXPECT_TRUE(ring->IsEmpty());
    EXPECT_EQ(ring->PopRange(out, 8), 0);
    LockFreeRing::Destroy(ring);
}

TEST(LockFreeRing, ConcurrentProducersAndConsumersDeliverEachEntryOnceInEachProducersOrder)
{
    // A small ring, so that producers find it full and consumers empty over
    // and over, and the positions lap it thousands of times.
    const int kPerProducer = 30000;
    const int kProducers = 2;
    const int kConsumers = 3;
    const int kTotal = kPerProducer * kProducers;
    LockFreeRing* ring = LockFreeRing::Create(16, kMemThread);
    std::vector<std::atomic<int>> seen(kTotal);
    std::atomic<int> consumed(0);
    std::atomic<int> outOfOrder(0);

    auto body = [&](int index) {
        if (index < kProducers)
        {
            for (int i = 0; i < kPerProducer; ++i)
            {
                // Values start at 1: a null entry would read as a lost one.
                void* value = reinterpret_cast<void*>(static_cast<intptr_t>(index * kPerProducer + i + 1));
                while (!ring->TryPush(value))
                    CpuYield();
            }
            return;
        }
        // Consumers take 1, 4 and 16 at a time; each sees every producer's
        // entries in the order they were pushed.
        const int range = index == kProducers ? 1 : (index == kProducers + 1 ? 4 : 16);
        // Local to each consumer, as order can be judged only within what one consumer takes.
        // Starting at -1 lets value 0 pass the check.
        intptr_t last[kProducers] = {-1, -1};
        while (consumed.load() < kTotal)
        {
            void* out[16];
            const int taken = ring->PopRange(out, range);
            if (taken == 0)
            {
                CpuYield();
                continue;
            }
            for (int n = 0; n < taken; ++n)
            {
                // Undoing the + 1 gives back the index: a pushed 30001 becomes 30000, and 30000 /
                // 30000 names producer 1.
                const intptr_t value = reinterpret_cast<intptr_t>(out[n]) - 1;
                ASSERT_GE(value, 0);
                ASSERT_LT(value, kTotal);
                const int producer = static_cast<int>(value / kPerProducer);
                // Equality counts as well, so an entry repeated to the same consumer is caught
                // here too.
                if (value <= last[producer])
                    outOfOrder.fetch_add(1);
                last[producer] = value;
                seen[value].fetch_add(1);
                consumed.fetch_add(1);
            }
        }
    };
    RunOnThreads(kProducers + kConsumers, body);

    for (int i = 0; i < kTotal; ++i)
        ASSERT_EQ(seen[i].load(), 1) << "entry " << i;
    EXPECT_EQ(outOfOrder.load(), 0);
    EXPECT_TRUE(ring->IsEmpty());
    LockFreeRing::Destroy(ring);
}
