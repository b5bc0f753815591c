#pragma once
// Exact record of the live block starts of an allocator: one bit per 16-byte
// granule of address space, in sparse four-level trees, one tree per 4 GB
// region. The region table grows as needed, so every block is recorded.
//
// Each 32 MB range of address space (one child of a region's root) belongs to
// one stripe; a stripe's lock guards every tree node below its ranges and the
// per-stripe statistics, so threads whose heaps lie in ranges of different
// stripes never contend. A range's stripe is the one its address bits 25-30
// name, unless another range claimed that one first: it then claims one of
// the overflow stripes (the main heap lies at a random distance from the
// thread arenas, so its range would otherwise share a stripe with an arena's
// in many runs). Claims are never given up, so a range keeps its
// stripe for good; when no overflow stripe is left on its way it shares the
// named one.
//
// A stripe used by one thread only (a thread's heap arena usually covers its
// own ranges) is biased to that thread: the holder of the bias enters with a
// plain store and a plain load, without an atomic read-modify-write. Any other
// thread takes the spin lock, withdraws the bias (a process-wide memory
// barrier makes the holder's entry visible, or the withdrawal visible to the
// holder) and waits for the holder to leave. Whichever thread then takes the
// stripe many times in a row gets the bias, so it moves on to the thread that
// now uses the ranges when the first one has finished or ended.
//
// A thread marks its entry in a record of its own (ThreadRecord), which only
// it writes; the records are never freed, and pass to a new thread when
// theirs ends, so a withdrawal may always read the holder's. A thread holds
// one stripe at a time.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Threads/Mutex.h"

class AllocationBitmap
{
public:
    enum { kStripeCount = 64, kOverflowStripes = 64 };
    static const uintptr_t kNoLevel3Key = ~uintptr_t(0);
    static const uint64_t kUnclaimed = ~uint64_t(0);

    struct Stripe;
    struct alignas(64) ThreadRecord
    {
        std::atomic<const Stripe*> inside{nullptr}; // the biased stripe entered
    };

    // A level-3 node walked to below a stripe's ranges and its address bits
    // 18 and up; with no node the key matches no address.
    struct Level3Entry
    {
        uintptr_t key = kNoLevel3Key;
        void* node = nullptr;
    };
    enum { kLevel3Entries = 4 };

    struct alignas(64) Stripe
    {
        std::atomic<uint8_t> lock{0};
        uint16_t streak = 0;                            // consecutive locked entries of lastThread
        std::atomic<int> count{0};
        std::atomic<const ThreadRecord*> biasedTo{nullptr}; // who may enter without the lock
        const ThreadRecord* lastThread = nullptr;       // under the lock
        // Statistics of the blocks recorded in this stripe, owned by the
        // allocator; written by the holder, readable at any time. The
        // overhead is that of the tree nodes below the stripe's ranges.
        std::atomic<size_t> allocated{0};
        std::atomic<size_t> overhead{0};
        size_t highMark = 0; // allocated bytes when the peak was last sampled
        std::atomic<uint64_t> range{kUnclaimed}; // the first 32 MB range (address >> 25) to claim it
        // The level-3 nodes last walked to, one for each value of address
        // bits 18-19: a heap's blocks lie under a few neighbouring nodes
        // (256 KB each), and any four in a row keep their entries, wherever
        // the heap's boundaries fall. Under the stripe; an entry is forgotten
        // when its node is released.
        Level3Entry level3[kLevel3Entries];

        Level3Entry& Level3For(uintptr_t a) { return level3[(a >> 18) & (kLevel3Entries - 1)]; }
        void Add(std::atomic<size_t>& stat, ptrdiff_t delta) { stat.store(stat.load(std::memory_order_relaxed) + size_t(delta), std::memory_order_relaxed); }
    };

    // The calling thread's record; threads beyond the records' number, and
    // a thread past the end of its thread-local storage, share one that
    // never gets a bias.
    static ThreadRecord* ThreadToken()
    {
        ThreadRecord* r = t_Record;
        return __builtin_expect(r != nullptr, 1) ? r : AcquireThreadRecord();
    }

    AllocationBitmap();
    ~AllocationBitmap();
    AllocationBitmap(const AllocationBitmap&) = delete;
    AllocationBitmap& operator=(const AllocationBitmap&) = delete;

    // A stripe held by the calling thread: through its bias (the thread's
    // record, whose entry mark leaving clears) or through its lock.
    struct Held
    {
        Stripe* stripe;
        ThreadRecord* biased; // null when the lock is held
    };

    // The stripe of p's range, claiming one for a range that has none.
    Stripe& StripeOf(const void* p)
    {
        const uint64_t range = uint64_t(reinterpret_cast<uintptr_t>(p)) >> 25;
        Stripe& s = m_Stripes[range & (kStripeCount - 1)];
        if (__builtin_expect(s.range.load(std::memory_order_relaxed) == range, 1))
            return s;
        return ClaimStripe(range);
    }

    // Enters the stripe of p through the calling thread's bias; false, with
    // nothing held, when the stripe is not biased to it. Without a call:
    // false as well when p's range has not claimed the stripe it names.
    bool TryEnterBiased(const void* p, Held& held)
    {
        const uint64_t range = uint64_t(reinterpret_cast<uintptr_t>(p)) >> 25;
        Stripe& s = m_Stripes[range & (kStripeCount - 1)];
        if (__builtin_expect(s.range.load(std::memory_order_relaxed) != range, 0))
            return false;
        return TryEnterBiased(s, held);
    }
    bool TryEnterBiased(Stripe& s, Held& held)
    {
        ThreadRecord* me = t_Record;
        if (__builtin_expect(!me, 0))
            return false;
        // The entry is marked before the one look at the bias: only a
        // withdrawal waits on a mark, and only on its holder's, so a thread
        // without the bias marking in passing delays no one.
        me->inside.store(&s, std::memory_order_relaxed);
        // Only the compiler is fenced here: a thread that withdraws the bias
        // runs the process-wide barrier that orders this store before the
        // load below.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (__builtin_expect(s.biasedTo.load(std::memory_order_acquire) != me, 0))
        {
            me->inside.store(nullptr, std::memory_order_release);
            return false;
        }
        held = Held{&s, me};
        return true;
    }

    // The stripe of an address, held by the calling thread until
    // UnlockStripe. Insert/Remove/Contains below need it.
    Held LockStripe(const void* p)
    {
        Held held;
        Stripe& s = StripeOf(p);
        if (TryEnterBiased(s, held))
            return held;
        LockSlow(s, ThreadToken());
        return Held{&s, nullptr};
    }
    static void UnlockStripe(Held h)
    {
        if (h.biased)
            h.biased->inside.store(nullptr, std::memory_order_release);
        else
            h.stripe->lock.store(0, std::memory_order_release);
    }

    // False when the tree nodes could not be allocated (the block then stays
    // unrecorded). The path through existing nodes is taken inline.
    bool InsertLocked(Stripe& s, const void* p)
    {
        return InsertExisting(s, p) || InsertSlow(s, p);
    }
    // Records p when every node on its path exists; false, changing nothing,
    // when one is missing.
    bool InsertExisting(Stripe& s, const void* p)
    {
        LeafSpot spot;
        if (!FindLeafSpotFrom(s, reinterpret_cast<uintptr_t>(p), spot))
            return false;
        if (!(*spot.word & spot.bit))
        {
            *spot.word |= spot.bit;
            ++spot.leaf->count;
        }
        return true;
    }
    // Answers whether p was recorded (and clears it). A removal that leaves
    // every node on the path in use is taken inline.
    bool RemoveLocked(Stripe& s, const void* p)
    {
        LeafSpot spot;
        if (!FindLeafSpotFrom(s, reinterpret_cast<uintptr_t>(p), spot) || !(*spot.word & spot.bit))
            return false;
        *spot.word &= ~spot.bit;
        if (spot.leaf->count > 1)
            --spot.leaf->count;
        else
            ReleaseEmptiedPath(s, reinterpret_cast<uintptr_t>(p));
        return true;
    }
    // The common insertion in full: p under the level-3 node of its
    // stripe's entry, in an existing leaf. False, changing nothing,
    // otherwise (InsertLocked then records it).
    bool InsertUnderKnownLevel3(Stripe& s, const void* p)
    {
        uint64_t* word;
        uint64_t bit;
        Leaf* leaf = LeafUnderKnownLevel3(s, reinterpret_cast<uintptr_t>(p), word, bit);
        if (!leaf)
            return false;
        if (!(*word & bit))
        {
            *word |= bit;
            ++leaf->count;
        }
        return true;
    }
    // The common removal in full: p recorded under the level-3 node of its
    // stripe's entry, in a leaf that keeps other blocks. False, changing
    // nothing, otherwise (RemoveLocked then answers).
    bool RemoveUnderKnownLevel3(Stripe& s, const void* p)
    {
        uint64_t* word;
        uint64_t bit;
        Leaf* leaf = LeafUnderKnownLevel3(s, reinterpret_cast<uintptr_t>(p), word, bit);
        if (!leaf || !(*word & bit) || leaf->count < 2)
            return false;
        *word &= ~bit;
        --leaf->count;
        return true;
    }
    bool ContainsLocked(const void* p) const;

    bool Contains(const void* p);

    // Sums over the stripes; the overhead is that of the tree nodes.
    size_t SumAllocated() const;
    size_t SumOverhead() const;
    int SumCount() const;
    // 4 GB regions with a tree.
    size_t GetRegionCount() const;
    // For inspection: whether the stripe of an address holds its level-3
    // node in an entry, so that a walk there starts below the root.
    bool KnowsLevel3Of(const void* p)
    {
        const uintptr_t a = reinterpret_cast<uintptr_t>(p);
        Held h = LockStripe(p);
        const bool known = h.stripe->Level3For(a).key == (a >> 18);
        UnlockStripe(h);
        return known;
    }
    // For inspection: whether the stripe of an address is biased to the
    // calling thread.
    bool IsBiased(const void* p)
    {
        return StripeOf(p).biasedTo.load(std::memory_order_relaxed) == ThreadToken();
    }

private:
    // Tree layout over the low 32 address bits (granule 16 bytes): root:
    // bits 25-31 (128 children); level 2: bits 18-24 (128); level 3: bits
    // 13-17 (32); leaf: 16 words (bits 9-12) of 32 bits (bits 4-8). A leaf
    // counts its recorded blocks, an inner node its children, so recording
    // a block under existing nodes writes the leaf alone.
    struct Node
    {
        void* children[128];
        size_t count;
    };
    struct Level3
    {
        void* children[32];
        size_t count;
    };
    struct Leaf
    {
        uint64_t words[16]; // low 32 bits used
        size_t count;
    };
    static const uint64_t kRegionUsed = uint64_t(1) << 63;
    struct Region
    {
        std::atomic<uint64_t> key; // upper 32 address bits | kRegionUsed
        std::atomic<Node*> root;
    };
    enum { kRegionsPerChunk = 16 };
    struct RegionChunk
    {
        Region regions[kRegionsPerChunk];
        std::atomic<RegionChunk*> next;
    };

    Node* FindRoot(uint64_t high) const;
    // The first four regions (the main heap and the thread arenas, which
    // may straddle a 4 GB boundary, as a rule) without a call. The answer is
    // FindRoot's: regions fill in order and keep their key, so one is in use
    // only after those before it.
    Node* FindRootFast(uint64_t high) const
    {
        const uint64_t wanted = high | kRegionUsed;
        for (int i = 0; i < 4; ++i)
        {
            const Region& r = m_FirstChunk.regions[i];
            if (r.key.load(std::memory_order_acquire) == wanted)
                return r.root.load(std::memory_order_acquire);
        }
        return FindRoot(high);
    }
    // The nodes on an address's path and its bit, when every node exists.
    struct LeafSpot
    {
        Node* root;
        Node* n2;
        Level3* n3;
        Leaf* leaf;
        uint64_t* word;
        uint64_t bit;
    };
    bool FindLeafSpot(uintptr_t a, LeafSpot& out) const
    {
        Node* root = out.root = FindRootFast(uint64_t(a) >> 32);
        if (!root || !(out.n2 = static_cast<Node*>(root->children[(a >> 25) & 127])) ||
            !(out.n3 = static_cast<Level3*>(out.n2->children[(a >> 18) & 127])) ||
            !(out.leaf = static_cast<Leaf*>(out.n3->children[(a >> 13) & 31])))
            return false;
        out.word = &out.leaf->words[(a >> 9) & 15];
        out.bit = uint64_t(1) << ((a >> 4) & 31);
        return true;
    }
    // The leaf under the stripe's entry for a's level-3 node, with a's word
    // and bit; null when the entry holds another node or that leaf is
    // missing.
    static Leaf* LeafUnderKnownLevel3(Stripe& s, uintptr_t a, uint64_t*& word, uint64_t& bit)
    {
        const Level3Entry& e = s.Level3For(a);
        if (e.key != (a >> 18))
            return nullptr;
        Leaf* leaf = static_cast<Leaf*>(static_cast<Level3*>(e.node)->children[(a >> 13) & 31]);
        if (leaf)
        {
            word = &leaf->words[(a >> 9) & 15];
            bit = uint64_t(1) << ((a >> 4) & 31);
        }
        return leaf;
    }
    // The same leaf, its word and bit (root and level 2 are left unset),
    // starting at the stripe's entry for the address's level-3 node when it
    // holds that node; a full walk puts its level-3 node in the entry.
    bool FindLeafSpotFrom(Stripe& s, uintptr_t a, LeafSpot& out) const
    {
        Level3Entry& e = s.Level3For(a);
        if (e.key == (a >> 18))
            out.n3 = static_cast<Level3*>(e.node);
        else
        {
            Node* root = FindRootFast(uint64_t(a) >> 32);
            Node* n2;
            if (!root || !(n2 = static_cast<Node*>(root->children[(a >> 25) & 127])) ||
                !(out.n3 = static_cast<Level3*>(n2->children[(a >> 18) & 127])))
                return false;
            e.node = out.n3;
            e.key = a >> 18;
        }
        if (!(out.leaf = static_cast<Leaf*>(out.n3->children[(a >> 13) & 31])))
            return false;
        out.word = &out.leaf->words[(a >> 9) & 15];
        out.bit = uint64_t(1) << ((a >> 4) & 31);
        return true;
    }
    bool InsertSlow(Stripe& s, const void* p);
    // After the bit of the leaf's one block was cleared: frees the leaf and
    // each node above it left without children. It walks the path again, so
    // the inline removal keeps its path in registers.
    void ReleaseEmptiedPath(Stripe& s, uintptr_t a);
    Node* FindOrCreateRoot(uint64_t high, Stripe& s);
    // Consecutive ranges name consecutive stripes: the system heap's thread
    // arenas are 64 MB-aligned heaps mapped close together, and any 32 of
    // them within 2 GB never name the same one. The stripe of a range whose
    // named stripe another range claimed: found or claimed among the
    // overflow stripes on the range's way through them.
    Stripe& ClaimStripe(uint64_t range);
    // One look at the claim of each stripe on the way.
    enum { kOverflowProbes = 8 };
    void LockSlow(Stripe& s, ThreadRecord* me);
    static ThreadRecord* AcquireThreadRecord();
    // Constant-initialised, so that reading it needs no initialisation
    // check; initial-exec, as the thread allocator's slots, so that reading
    // it is one load and no call to the dynamic loader's lookup (which, to
    // the compiler, makes every path that reads it save the callee-saved
    // registers).
    static inline constinit thread_local ThreadRecord* t_Record __attribute__((tls_model("initial-exec"))) = nullptr;

    Stripe m_Stripes[kStripeCount + kOverflowStripes]; // the named stripes, then the overflow ones
    RegionChunk m_FirstChunk;
    Mutex m_RegionMutex;
    std::atomic<size_t> m_RegionOverhead;
    bool m_Biasable; // the process-wide barrier is available
};
