/*
 * Records the start addresses of blocks as bits, one for each 16 bytes, in a tree that grows and
 * shrinks with them. The upper 32 address bits select a root from a chunked list of regions; below
 * it come two levels of nodes and the leaves with the bits. Stripes lock the tree by address range
 * and carry their own counters, which the Sum methods add up. A stripe entered by one thread many
 * times in a row is biased to that thread's record, and another thread must withdraw the bias
 * before it goes in. Roots and region chunks stay until the bitmap is destroyed, while emptied
 * nodes below them are freed at once.
 */
#include "Runtime/Allocator/AllocationBitmap.h"

#include <cstdlib>
#include <linux/membarrier.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "Runtime/Allocator/MemoryMacros.h"

namespace
{

// The memory must be zeroed: null children and a zero count are what make a node empty. On failure
// it returns null and the overhead stays as it was.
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

// These split the low 32 address bits into 7, 7, 5, 4 and 5 bits above the 16-byte granule.
// 0x02042210 has one bit set in each group and gives index 1 everywhere. A leaf therefore covers 8
// KiB, a Level3 256 KiB and a second-level node 32 MiB.
inline unsigned L1(uintptr_t a) { return unsigned(a >> 25) & 127; }
inline unsigned L2(uintptr_t a) { return unsigned(a >> 18) & 127; }
inline unsigned L3(uintptr_t a) { return unsigned(a >> 13) & 31; }
inline unsigned Word(uintptr_t a) { return unsigned(a >> 9) & 15; }
inline unsigned Bit(uintptr_t a) { return unsigned(a >> 4) & 31; }
} // namespace

static_assert(sizeof(AllocationBitmap::Stripe) == 128, "two cache lines per stripe");
static_assert(AllocationBitmap::kOverflowStripes == 64, "the probe start takes 6 bits");

namespace
{
// Entries in a row by one thread after which a stripe is biased to it. A
// withdrawal costs a process-wide barrier (microseconds), so a stripe that
// several threads share keeps the plain lock.
const uint32_t kBiasStreak = 4096;

// The kernel refuses the private expedited barrier to a process that has not registered. Where
// this fails, m_Biasable stays false and LockSlow biases no stripe.
bool RegisterProcessBarrier()
{
    return syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
}

// On return, every running thread of the process has gone through a full memory barrier.
void ProcessBarrier()
{
    syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);
}

// The first 63 rounds pause the processor briefly; from the 64th on the time slice is given up, so
// a waiting thread does not starve the holder.
inline void Backoff(int& spins)
{
    if (++spins < 64)
        __builtin_ia32_pause();
    else
        sched_yield();
}
} // namespace

namespace
{
// Records for this many live threads at once; more share the unbiased one.
const int kThreadRecords = 1024;
AllocationBitmap::ThreadRecord s_ThreadRecords[kThreadRecords];
// Used by several threads at once, so it must never become the holder of a bias.
AllocationBitmap::ThreadRecord s_SharedRecord;
// A spin lock needs no construction: records may be taken during static
// initialisation. Threads take and hand on records once each.
std::atomic<bool> s_ThreadRecordLock{false};
// A stack of the indices of records handed back. A record is on it at most once, so it cannot
// overflow. The lock above guards it together with both counters.
int s_FreeRecords[kThreadRecords];
int s_FreeRecordCount = 0;
int s_UnusedRecord = 0;

// Hands the thread's record on when the thread ends.
struct ThreadRecordLock
{
    ThreadRecordLock()
    {
        for (int spins = 0; s_ThreadRecordLock.exchange(true, std::memory_order_acquire);)
            Backoff(spins);
    }
    ~ThreadRecordLock() { s_ThreadRecordLock.store(false, std::memory_order_release); }
};

struct ThreadRecordRelease
{
    AllocationBitmap::ThreadRecord** slot = nullptr;
    ~ThreadRecordRelease()
    {
        // The slot is switched first: code that still runs on this thread afterwards must not use
        // a record that another thread may already have taken.
        AllocationBitmap::ThreadRecord* r = *slot;
        *slot = &s_SharedRecord;
        if (r == &s_SharedRecord)
            return;
        ThreadRecordLock lock;
        // A bias names the record and not the thread, so one still set passes to the record's next
        // owner. That works because a record has one live owner at a time.
        s_FreeRecords[s_FreeRecordCount++] = int(r - s_ThreadRecords);
    }
};
thread_local ThreadRecordRelease t_RecordRelease;
} // namespace

// Takes a handed-back record first, then one never used, and falls back to the shared record when
// all are in use.
AllocationBitmap::ThreadRecord* AllocationBitmap::AcquireThreadRecord()
{
    ThreadRecord* r = &s_SharedRecord;
    {
        ThreadRecordLock lock;
        if (s_FreeRecordCount > 0)
            r = &s_ThreadRecords[s_FreeRecords[--s_FreeRecordCount]];
        else if (s_UnusedRecord < kThreadRecords)
            r = &s_ThreadRecords[s_UnusedRecord++];
    }
    t_Record = r;
    // Registers the hand-on at the thread's end; a thread already past it
    // keeps the shared record.
    t_RecordRelease.slot = &t_Record;
    return r;
}

AllocationBitmap::AllocationBitmap()
    : m_RegionOverhead(0)
{
    static_assert(sizeof(Node) == 1032 && sizeof(Level3) == 264 && sizeof(Leaf) == 136, "node sizes");
    // Registration holds for the whole process, so the function static makes the call once for all
    // bitmaps.
    static const bool s_Biasable = RegisterProcessBarrier();
    m_Biasable = s_Biasable;
    // Key 0 marks a free region; FindRoot ends its search at the first one.
    for (Region& r : m_FirstChunk.regions)
    {
        r.key.store(0, std::memory_order_relaxed);
        r.root.store(nullptr, std::memory_order_relaxed);
    }
    m_FirstChunk.next.store(nullptr, std::memory_order_relaxed);
}

// Takes no lock and reads relaxed, so no other thread may still use the bitmap.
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
        // Read before the chunk is freed. The first chunk is a member of the bitmap and must not
        // go to free.
        RegionChunk* next = c->next.load(std::memory_order_relaxed);
        if (c != &m_FirstChunk)
            free(c);
        c = next;
    }
}


namespace
{
// Claims s for the range unless another did; whether it is the range's.
bool ClaimFor(AllocationBitmap::Stripe& s, uint64_t range)
{
    // If another thread claims the stripe in between, the failed exchange loads its range into
    // seen. The comparison below then still succeeds when both threads came for the same range.
    uint64_t seen = s.range.load(std::memory_order_acquire);
    if (seen == AllocationBitmap::kUnclaimed && s.range.compare_exchange_strong(seen, range, std::memory_order_acq_rel))
        return true;
    return seen == range;
}
} // namespace

// A range must get the same stripe every time, or two threads could change one subtree under
// different locks. When the named stripe and all probed ones belong to others, the range shares
// the named one, which costs contention but stays correct.
AllocationBitmap::Stripe& AllocationBitmap::ClaimStripe(uint64_t range)
{
    Stripe& named = m_Stripes[range & (kStripeCount - 1)];
    if (ClaimFor(named, range))
        return named;
    // Claims are never given up, so every look finds the same stripe.
    const uint64_t start = (range * 0x9E3779B97F4A7C15ull) >> 58;
    // The shift by 58 leaves a start from 0 to 63; the mask wraps the probing, so slot 63 is
    // followed by slot 0.
    for (uint64_t i = 0; i < kOverflowProbes; ++i)
    {
        Stripe& s = m_Stripes[kStripeCount + ((start + i) & (kOverflowStripes - 1))];
        if (ClaimFor(s, range))
            return s;
    }
    return named;
}

// Returns with the stripe's lock held. The plain load before the exchange lets waiting threads
// spin without writing to the cache line.
void AllocationBitmap::LockSlow(Stripe& s, ThreadRecord* me)
{
    for (int spins = 0;;)
    {
        if (s.lock.load(std::memory_order_relaxed) == 0 && s.lock.exchange(1, std::memory_order_acquire) == 0)
            break;
        Backoff(spins);
    }
    if (const ThreadRecord* holder = s.biasedTo.load(std::memory_order_relaxed))
    {
        // Withdraw the bias: after the barrier the holder either sees the
        // withdrawal or its entry is visible here.
        s.biasedTo.store(nullptr, std::memory_order_relaxed);
        ProcessBarrier();
        // The holder may be inside without having taken the lock, so owning the lock is not
        // enough: the tree may be touched only after the holder has left.
        for (int spins = 0; holder->inside.load(std::memory_order_acquire) == &s;)
            Backoff(spins);
    }
    // Counts entries in a row that come through here. Another thread's entry starts again at 1, so
    // a stripe used in turns never reaches 4096.
    if (s.lastThread == me)
        ++s.streak;
    else
    {
        s.lastThread = me;
        s.streak = 1;
    }
    // The shared record is excluded because a bias to it would admit several threads at the same
    // time.
    if (m_Biasable && s.streak >= kBiasStreak && me != &s_SharedRecord)
    {
        s.streak = 0;
        s.biasedTo.store(me, std::memory_order_release);
    }
}

AllocationBitmap::Node* AllocationBitmap::FindRoot(uint64_t high) const
{
    // The flag makes the key nonzero even for addresses below 4 GiB, whose high part is 0 and
    // would otherwise look like a free region.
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
    // A root spans 4 GiB and so is reached through many stripes; the stripe lock does not keep two
    // threads from creating it at once. The second search finds a root made while this thread
    // waited.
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
            // The root is stored before the key, so a reader in FindRoot that sees the key also
            // finds the root. If the allocation failed, the key is still 0 and a later insert can
            // try again.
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

// The nodes are changed with plain writes, so the stripe must be held. False means that memory ran
// out; a block already recorded gives true. Of the stripe's counters only the overhead changes
// here.
bool AllocationBitmap::InsertSlow(Stripe& s, const void* p)
{
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    Node* root = FindOrCreateRoot(uint64_t(a) >> 32, s);
    if (!root)
        return false;
    // A node made here is counted by its parent at once; one left empty by
    // a later failure stays until a block below it comes and goes.
    Node*& n2 = reinterpret_cast<Node*&>(root->children[L1(a)]);
    if (!n2 && !(n2 = NewNode<Node>(s)))
        return false;
    Level3*& n3 = reinterpret_cast<Level3*&>(n2->children[L2(a)]);
    if (!n3)
    {
        if (!(n3 = NewNode<Level3>(s)))
            return false;
        // Counts the children in use, which tells ReleaseEmptiedPath when the node can go. The
        // root is not counted, as it is never released there.
        ++n2->count;
    }
    // The next block is most likely near this one.
    Level3Entry& e = s.Level3For(a);
    e.key = a >> 18;
    e.node = n3;
    Leaf*& leaf = reinterpret_cast<Leaf*&>(n3->children[L3(a)]);
    if (!leaf)
    {
        if (!(leaf = NewNode<Leaf>(s)))
            return false;
        ++n3->count;
    }
    uint64_t& word = leaf->words[Word(a)];
    uint64_t bit = uint64_t(1) << Bit(a);
    // The leaf's count must equal its set bits; counting a block twice would keep the leaf from
    // ever being freed.
    if (word & bit)
        return true;
    word |= bit;
    ++leaf->count;
    return true;
}

// Lowers the leaf's count itself, so it is to be called once for each block removed, with the
// stripe held. It then climbs as long as each node has become empty.
void AllocationBitmap::ReleaseEmptiedPath(Stripe& s, uintptr_t a)
{
    LeafSpot spot;
    if (!FindLeafSpot(a, spot))
        return;
    if (--spot.leaf->count != 0)
        return;
    FreeNode(s, spot.leaf);
    spot.n3->children[L3(a)] = nullptr;
    if (--spot.n3->count != 0)
        return;
    FreeNode(s, spot.n3);
    spot.n2->children[L2(a)] = nullptr;
    // A remembered node that has been freed must not be used by the next lookup. The entry may
    // meanwhile name a different node, and then it is kept.
    Level3Entry& e = s.Level3For(a);
    if (e.node == spot.n3)
        e = Level3Entry();
    if (--spot.n2->count != 0)
        return;
    FreeNode(s, spot.n2);
    spot.root->children[L1(a)] = nullptr;
}

bool AllocationBitmap::ContainsLocked(const void* p) const
{
    // Blocks start on a granule: an address inside one is never recorded.
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    // The indices ignore the low four bits, so without this test 0x1008 would be found wherever
    // 0x1000 is recorded.
    if (!p || (a & 15))
        return false;
    LeafSpot spot;
    return FindLeafSpot(a, spot) && (*spot.word & spot.bit) != 0;
}

bool AllocationBitmap::Contains(const void* p)
{
    if (!p)
        return false;
    Held h = LockStripe(p);
    bool found = ContainsLocked(p);
    UnlockStripe(h);
    return found;
}

// Reads the stripes one after another without locking, so the sum is exact only while no thread
// changes the bitmap.
size_t AllocationBitmap::SumAllocated() const
{
    size_t sum = 0;
    for (const Stripe& s : m_Stripes)
        sum += s.allocated.load(std::memory_order_relaxed);
    return sum;
}

size_t AllocationBitmap::SumOverhead() const
{
    // Roots and region chunks belong to no stripe and are counted separately.
    size_t sum = m_RegionOverhead.load(std::memory_order_relaxed);
    for (const Stripe& s : m_Stripes)
        sum += s.overhead.load(std::memory_order_relaxed);
    return sum;
}

int AllocationBitmap::SumCount() const
{
    int sum = 0;
    for (const Stripe& s : m_Stripes)
        sum += s.count.load(std::memory_order_relaxed);
    return sum;
}

// Counts the 4 GiB regions that have a root. Keys are not reset when a region's last block goes,
// so the number does not fall.
size_t AllocationBitmap::GetRegionCount() const
{
    size_t n = 0;
    for (const RegionChunk* c = &m_FirstChunk; c; c = c->next.load(std::memory_order_acquire))
        for (const Region& r : c->regions)
            if (r.key.load(std::memory_order_acquire) != 0)
                ++n;
    return n;
}
