#include "Runtime/Allocator/AllocationBitmap.h"

#include <cstdlib>
#include <sched.h>

#include "Runtime/Allocator/MemoryMacros.h"

// Tree layout over the low 32 address bits (granule 16 bytes):
// root: bits 25-31 (128 children); level 2: bits 18-24 (128); level 3: bits
// 13-17 (32); leaf: 16 words (bits 9-12) of 32 bits (bits 4-8). Each node
// counts the blocks recorded beneath it.
struct AllocationBitmap::Node
{
    void* children[128];
    size_t count;
};
struct AllocationBitmap::Leaf
{
    uint64_t words[16]; // low 32 bits used
    size_t count;
};
namespace
{
struct Level3
{
    void* children[32];
    size_t count;
};
const uint64_t kRegionUsed = uint64_t(1) << 63;
static_assert(sizeof(Level3) == 264, "node size");

template<class T>
T* NewNode(AllocationBitmap::Stripe& s)
{
    T* n = static_cast<T*>(AllocateZeroedArray(1, sizeof(T)));
    if (n)
        s.Add(s.overhead, ptrdiff_t(sizeof(T)));
    return n;
}

template<class T>
void FreeNode(AllocationBitmap::Stripe& s, T* n)
{
    s.Add(s.overhead, -ptrdiff_t(sizeof(T)));
    free(n);
}

inline unsigned L1(uintptr_t a) { return unsigned(a >> 25) & 127; }
inline unsigned L2(uintptr_t a) { return unsigned(a >> 18) & 127; }
inline unsigned L3(uintptr_t a) { return unsigned(a >> 13) & 31; }
inline unsigned Word(uintptr_t a) { return unsigned(a >> 9) & 15; }
inline unsigned Bit(uintptr_t a) { return unsigned(a >> 4) & 31; }
} // namespace

static_assert(sizeof(AllocationBitmap::Stripe) == 64, "one cache line per stripe");

AllocationBitmap::AllocationBitmap()
    : m_RegionOverhead(0)
{
    for (Region& r : m_FirstChunk.regions)
    {
        r.key.store(0, std::memory_order_relaxed);
        r.root.store(nullptr, std::memory_order_relaxed);
    }
    m_FirstChunk.next.store(nullptr, std::memory_order_relaxed);
}

AllocationBitmap::~AllocationBitmap()
{
    for (RegionChunk* c = &m_FirstChunk; c;)
    {
        for (Region& r : c->regions)
        {
            Node* root = r.root.load(std::memory_order_relaxed);
            if (!root)
                continue;
            for (void* c2 : root->children)
            {
                Node* n2 = static_cast<Node*>(c2);
                if (!n2)
                    continue;
                for (void* c3 : n2->children)
                {
                    Level3* n3 = static_cast<Level3*>(c3);
                    if (!n3)
                        continue;
                    for (void* leaf : n3->children)
                        free(leaf);
                    free(n3);
                }
                free(n2);
            }
            free(root);
        }
        RegionChunk* next = c->next.load(std::memory_order_relaxed);
        if (c != &m_FirstChunk)
            free(c);
        c = next;
    }
}

size_t AllocationBitmap::StripeIndex(uintptr_t address)
{
    uint64_t range = uint64_t(address) >> 25;
    return size_t((range * 0x9E3779B97F4A7C15ull) >> 58);
}

AllocationBitmap::Stripe& AllocationBitmap::LockStripe(const void* p)
{
    Stripe& s = m_Stripes[StripeIndex(reinterpret_cast<uintptr_t>(p))];
    for (int spins = 0;; ++spins)
    {
        if (s.lock.load(std::memory_order_relaxed) == 0 && s.lock.exchange(1, std::memory_order_acquire) == 0)
            return s;
        if (spins < 64)
            __builtin_ia32_pause();
        else
            sched_yield();
    }
}

AllocationBitmap::Node* AllocationBitmap::FindRoot(uint64_t high) const
{
    uint64_t wanted = high | kRegionUsed;
    for (const RegionChunk* c = &m_FirstChunk; c; c = c->next.load(std::memory_order_acquire))
    {
        for (const Region& r : c->regions)
        {
            uint64_t key = r.key.load(std::memory_order_acquire);
            if (key == wanted)
                return r.root.load(std::memory_order_acquire);
            if (key == 0)
                return nullptr; // regions fill in order
        }
    }
    return nullptr;
}

AllocationBitmap::Node* AllocationBitmap::FindOrCreateRoot(uint64_t high, Stripe& s)
{
    if (Node* root = FindRoot(high))
        return root;
    Mutex::AutoLock lock(m_RegionMutex);
    if (Node* root = FindRoot(high))
        return root;
    RegionChunk* c = &m_FirstChunk;
    for (;;)
    {
        for (Region& r : c->regions)
        {
            if (r.key.load(std::memory_order_relaxed) != 0)
                continue;
            Node* root = static_cast<Node*>(AllocateZeroedArray(1, sizeof(Node)));
            if (!root)
                return nullptr;
            m_RegionOverhead.fetch_add(sizeof(Node), std::memory_order_relaxed);
            r.root.store(root, std::memory_order_release);
            r.key.store(high | kRegionUsed, std::memory_order_release);
            return root;
        }
        RegionChunk* next = c->next.load(std::memory_order_relaxed);
        if (!next)
        {
            next = static_cast<RegionChunk*>(AllocateZeroedArray(1, sizeof(RegionChunk)));
            if (!next)
                return nullptr;
            m_RegionOverhead.fetch_add(sizeof(RegionChunk), std::memory_order_relaxed);
            c->next.store(next, std::memory_order_release);
        }
        c = next;
    }
}

bool AllocationBitmap::InsertLocked(Stripe& s, const void* p)
{
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    Node* root = FindOrCreateRoot(uint64_t(a) >> 32, s);
    if (!root)
        return false;
    Node*& n2 = reinterpret_cast<Node*&>(root->children[L1(a)]);
    if (!n2 && !(n2 = NewNode<Node>(s)))
        return false;
    Level3*& n3 = reinterpret_cast<Level3*&>(n2->children[L2(a)]);
    if (!n3 && !(n3 = NewNode<Level3>(s)))
        return false;
    Leaf*& leaf = reinterpret_cast<Leaf*&>(n3->children[L3(a)]);
    if (!leaf && !(leaf = NewNode<Leaf>(s)))
        return false;
    uint64_t& word = leaf->words[Word(a)];
    uint64_t bit = uint64_t(1) << Bit(a);
    if (word & bit)
        return true;
    word |= bit;
    ++leaf->count;
    ++n3->count;
    ++n2->count;
    return true;
}

bool AllocationBitmap::RemoveLocked(Stripe& s, const void* p)
{
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    Node* root = FindRoot(uint64_t(a) >> 32);
    if (!root)
        return false;
    Node*& n2 = reinterpret_cast<Node*&>(root->children[L1(a)]);
    if (!n2)
        return false;
    Level3*& n3 = reinterpret_cast<Level3*&>(n2->children[L2(a)]);
    if (!n3)
        return false;
    Leaf*& leaf = reinterpret_cast<Leaf*&>(n3->children[L3(a)]);
    if (!leaf)
        return false;
    uint64_t& word = leaf->words[Word(a)];
    uint64_t bit = uint64_t(1) << Bit(a);
    if (!(word & bit))
        return false;
    word &= ~bit;
    if (--leaf->count == 0)
    {
        FreeNode(s, leaf);
        leaf = nullptr;
    }
    if (--n3->count == 0)
    {
        FreeNode(s, n3);
        n3 = nullptr;
    }
    if (--n2->count == 0)
    {
        FreeNode(s, n2);
        n2 = nullptr;
    }
    return true;
}

bool AllocationBitmap::ContainsLocked(const void* p) const
{
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    if (!p || (a & 15))
        return false;
    Node* root = FindRoot(uint64_t(a) >> 32);
    if (!root)
        return false;
    Node* n2 = static_cast<Node*>(root->children[L1(a)]);
    if (!n2)
        return false;
    Level3* n3 = static_cast<Level3*>(n2->children[L2(a)]);
    if (!n3)
        return false;
    Leaf* leaf = static_cast<Leaf*>(n3->children[L3(a)]);
    return leaf && (leaf->words[Word(a)] & (uint64_t(1) << Bit(a))) != 0;
}

bool AllocationBitmap::Contains(const void* p)
{
    if (!p)
        return false;
    Stripe& s = LockStripe(p);
    bool found = ContainsLocked(p);
    UnlockStripe(s);
    return found;
}

size_t AllocationBitmap::SumAllocated() const
{
    size_t sum = 0;
    for (const Stripe& s : m_Stripes)
        sum += s.allocated.load(std::memory_order_relaxed);
    return sum;
}

size_t AllocationBitmap::SumOverhead() const
{
    size_t sum = m_RegionOverhead.load(std::memory_order_relaxed);
    for (const Stripe& s : m_Stripes)
        sum += s.overhead.load(std::memory_order_relaxed);
    return sum;
}

size_t AllocationBitmap::SumReserved() const
{
    size_t sum = 0;
    for (const Stripe& s : m_Stripes)
        sum += s.reserved.load(std::memory_order_relaxed);
    return sum;
}

int AllocationBitmap::SumCount() const
{
    int sum = 0;
    for (const Stripe& s : m_Stripes)
        sum += s.count.load(std::memory_order_relaxed);
    return sum;
}

size_t AllocationBitmap::GetRegionCount() const
{
    size_t n = 0;
    for (const RegionChunk* c = &m_FirstChunk; c; c = c->next.load(std::memory_order_acquire))
        for (const Region& r : c->regions)
            if (r.key.load(std::memory_order_acquire) != 0)
                ++n;
    return n;
}
