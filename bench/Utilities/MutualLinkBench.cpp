// Mutual link lists beside a std::vector of peer pointers: a list of 256
// nodes, removing them one by one from the middle (swap-last repair against
// vector erase with its linear search), clearing, and walking with a message
// to every owner.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <algorithm>
#include <vector>

#include "Runtime/Utilities/MutualLinkList.h"

namespace
{
const int kLinks = 256;
// Only the addresses of these ints matter: they give 256 distinct owner pointers. No Object lives
// there, so nothing may read through them.
int s_Owners[kLinks];
Object* OwnerAt(int i) { return reinterpret_cast<Object*>(&s_Owners[i]); }
int s_Delivered = 0;
// Counts the call and leaves its arguments alone, which it must, as neither the owners nor the
// message are real objects.
void Deliver(Object&, const MessageIdentifier&, MessageData*) { ++s_Delivered; }
alignas(8) unsigned char s_Message[64];
const MessageIdentifier& Message() { return *reinterpret_cast<const MessageIdentifier*>(s_Message); }

// Middle-first removal order, the same for both.
std::vector<int> RemovalOrder()
{
    std::vector<int> order;
    // 97 is odd and so shares no factor with 256, which means each index comes up exactly once: 0,
    // 97, 194, 35 and so on. Both removal loops depend on that, since each node is linked once per
    // iteration.
    for (int i = 0; i < kLinks; ++i)
        order.push_back((i * 97) % kLinks);
    return order;
}

void BM_MutualLinkList_Remove(benchmark::State& state)
{
    MutualLinkList list(OwnerAt(0), kMemDefault);
    std::vector<MutualLinkNode> nodes(kLinks);
    const std::vector<int> order = RemovalOrder();
    // Room is made before the loop, as users.reserve does in the vector form, so growth is not
    // timed.
    list.Reserve(kLinks);
    for (auto _ : state)
    {
        for (MutualLinkNode& n : nodes)
            list.LinkNode(n);
        // Unlinking every node empties the list again, so the next iteration can link the same
        // nodes.
        for (int i : order)
            nodes[i].Unlink();
    }
    state.SetItemsProcessed(state.iterations() * kLinks);
}

void BM_VectorErase_Remove(benchmark::State& state)
{
    std::vector<void*> users;
    users.reserve(kLinks);
    std::vector<MutualLinkNode> nodes(kLinks);
    const std::vector<int> order = RemovalOrder();
    for (auto _ : state)
    {
        for (MutualLinkNode& n : nodes)
            users.push_back(&n);
        // The search must succeed, because erasing end() is undefined. It does, as every address
        // was pushed once and is removed once.
        for (int i : order)
            users.erase(std::find(users.begin(), users.end(), &nodes[i]));
    }
    state.SetItemsProcessed(state.iterations() * kLinks);
}

void BM_MutualLinkList_Clear(benchmark::State& state)
{
    MutualLinkList list(OwnerAt(0), kMemDefault);
    std::vector<MutualLinkNode> nodes(kLinks);
    for (auto _ : state)
    {
        for (MutualLinkNode& n : nodes)
            list.LinkNode(n);
        // Has to leave the nodes unlinked, since the next iteration links the same ones again.
        list.Clear();
    }
    state.SetItemsProcessed(state.iterations() * kLinks);
}

void BM_VectorErase_Clear(benchmark::State& state)
{
    std::vector<void*> users;
    std::vector<MutualLinkNode> nodes(kLinks);
    for (auto _ : state)
    {
        for (MutualLinkNode& n : nodes)
            users.push_back(&n);
        users.clear();
        // clear() keeps the capacity. Asking for it to be released as well puts the vector's
        // growth back into the next iteration.
        users.shrink_to_fit();
    }
    state.SetItemsProcessed(state.iterations() * kLinks);
}

void BM_MutualLinkList_Walk(benchmark::State& state)
{
    // The message function is shared by all lists, so it is set before the walk and put back to
    // null at the end.
    SetMutualLinkMessageFunction(&Deliver);
    MutualLinkList list(OwnerAt(0), kMemDefault);
    std::vector<MutualLinkNode> nodes(kLinks);
    for (int i = 0; i < kLinks; ++i)
    {
        // Each node gets its own owner, so the walk delivers to 256 different addresses.
        nodes[i].owner = OwnerAt(i);
        list.LinkNode(nodes[i]);
    }
    for (auto _ : state)
        list.SendMessage(Message());
    benchmark::DoNotOptimize(s_Delivered);
    state.SetItemsProcessed(state.iterations() * kLinks);
    SetMutualLinkMessageFunction(nullptr);
}

void BM_Vector_Walk(benchmark::State& state)
{
    std::vector<Object*> users;
    for (int i = 0; i < kLinks; ++i)
        users.push_back(OwnerAt(i));
    void (*deliver)(Object&, const MessageIdentifier&, MessageData*) = &Deliver;
    // Hides the pointer's value from the compiler, so the calls below stay indirect and are not
    // inlined.
    benchmark::DoNotOptimize(deliver);
    for (auto _ : state)
        for (size_t i = users.size(); i-- > 0;)
            deliver(*users[i], Message(), nullptr);
    benchmark::DoNotOptimize(s_Delivered);
    state.SetItemsProcessed(state.iterations() * kLinks);
}
} // namespace

BENCHMARK(BM_MutualLinkList_Remove);
BENCHMARK(BM_VectorErase_Remove);
BENCHMARK(BM_MutualLinkList_Clear);
BENCHMARK(BM_VectorErase_Clear);
BENCHMARK(BM_MutualLinkList_Walk);
BENCHMARK(BM_Vector_Walk);
VELMO_BENCH_MAIN();
