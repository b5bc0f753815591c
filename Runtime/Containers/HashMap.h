#pragma once
// Open-addressing hash map. Every bucket carries a 32-bit tag (the key's hash
// with the two lowest bits cleared) so that most mismatches are rejected
// without touching the key; erased buckets are marked deleted so that probe
// chains stay intact. Probing is triangular (home, +1, +3, +6, ...) over a
// power-of-two bucket array that grows by doubling at a load of two thirds.
// When most of the load is made of deleted buckets the array is rehashed in
// place instead (no allocation), so create-and-erase churn never grows it
// without bound.
// An empty map points at a shared one-bucket array and owns no memory.

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "Runtime/Allocator/HugePages.h"
#include "Runtime/Allocator/MemoryMacros.h"

// The six-step 32-bit integer mix used for instance ids and class ids.
inline uint32_t HashMapIntegerHash(uint32_t a)
{
    a = (a + 0x7ED55D16u) + (a << 12);
    a = (a ^ 0xC761C23Cu) ^ (a >> 19);
    a = (a + 0x165667B1u) + (a << 5);
    a = (a + 0xD3A2646Cu) ^ (a << 9);
    a = (a + 0xFD7046C5u) + (a << 3);
    a = (a ^ 0xB55A4F09u) ^ (a >> 16);
    return a;
}

// 32-bit FNV-1a over the bytes of a NUL-terminated text.
inline uint32_t HashMapStringHash(const char* s)
{
    uint32_t h = 0x811C9DC5u;
    if (s)
        for (; *s; ++s)
            h = (h ^ static_cast<uint8_t>(*s)) * 16777619u;
    return h;
}

struct IntHashFunc
{
    uint32_t operator()(int32_t v) const { return HashMapIntegerHash(static_cast<uint32_t>(v)); }
};

struct CStringHashFunc
{
    uint32_t operator()(const char* s) const { return HashMapStringHash(s); }
};

struct CStringEqualFunc
{
    bool operator()(const char* a, const char* b) const { return a == b || (a && b && strcmp(a, b) == 0); }
};

// Keys of pointer size (attribute kinds, addresses).
struct PointerSizedHashFunc
{
    uint32_t operator()(uint64_t v) const { return static_cast<uint32_t>(v * 0x106689D45497FDB5ull); }
};

template<class T>
struct HashMapEqualFunc
{
    bool operator()(const T& a, const T& b) const { return a == b; }
};

template<class Key, class Value, class Hash = IntHashFunc, class Equal = HashMapEqualFunc<Key> >
class HashMap
{
public:
    static constexpr uint32_t kEmptyTag = 0xFFFFFFFFu;
    static constexpr uint32_t kDeletedTag = 0xFFFFFFFEu;
    static constexpr uint32_t kMinCapacity = 64;

    struct Bucket
    {
        uint32_t tag;
        Key key;
        Value value;
        bool IsLive() const { return tag < kDeletedTag; }
    };

    template<class B>
    class IteratorBase
    {
    public:
        IteratorBase(B* p, B* end) : m_Ptr(p), m_End(end) { Skip(); }
        B& operator*() const { return *m_Ptr; }
        B* operator->() const { return m_Ptr; }
        IteratorBase& operator++()
        {
            ++m_Ptr;
            Skip();
            return *this;
        }
        bool operator==(const IteratorBase& o) const { return m_Ptr == o.m_Ptr; }
        bool operator!=(const IteratorBase& o) const { return m_Ptr != o.m_Ptr; }
        B* bucket() const { return m_Ptr; }

    private:
        void Skip()
        {
            while (m_Ptr != m_End && m_Ptr->tag >= kDeletedTag)
                ++m_Ptr;
        }
        B* m_Ptr;
        B* m_End;
    };
    typedef IteratorBase<Bucket> iterator;
    typedef IteratorBase<const Bucket> const_iterator;

    explicit HashMap(MemLabelId label = kMemHashMap)
        : m_Buckets(EmptyBuckets()), m_Mask(0), m_Count(0), m_InsertsLeft(0), m_Label(label) {}

    // Starts with the given number of buckets (rounded up to a power of two).
    HashMap(uint32_t initialCapacity, MemLabelId label) : HashMap(label)
    {
        if (initialCapacity > 1)
            Rebuild(RoundUpToPowerOfTwo(initialCapacity));
    }

    ~HashMap() { clear_dealloc(); }

    HashMap(const HashMap&) = delete;
    HashMap& operator=(const HashMap&) = delete;
    HashMap(HashMap&& o) noexcept
        : m_Buckets(o.m_Buckets), m_Mask(o.m_Mask), m_Count(o.m_Count), m_InsertsLeft(o.m_InsertsLeft), m_Label(o.m_Label)
    {
        o.m_Buckets = EmptyBuckets();
        o.m_Mask = 0;
        o.m_Count = 0;
        o.m_InsertsLeft = 0;
    }
    HashMap& operator=(HashMap&& o) noexcept
    {
        if (this != &o)
        {
            clear_dealloc();
            m_Buckets = o.m_Buckets;
            m_Mask = o.m_Mask;
            m_Count = o.m_Count;
            m_InsertsLeft = o.m_InsertsLeft;
            m_Label = o.m_Label;
            o.m_Buckets = EmptyBuckets();
            o.m_Mask = 0;
            o.m_Count = 0;
            o.m_InsertsLeft = 0;
        }
        return *this;
    }

    iterator begin() { return iterator(m_Buckets, m_Buckets + capacity()); }
    iterator end() { return iterator(m_Buckets + capacity(), m_Buckets + capacity()); }
    const_iterator begin() const { return const_iterator(m_Buckets, m_Buckets + capacity()); }
    const_iterator end() const { return const_iterator(m_Buckets + capacity(), m_Buckets + capacity()); }

    int32_t size() const { return m_Count; }
    bool empty() const { return m_Count == 0; }
    uint32_t capacity() const { return m_Mask + 1; }
    int32_t inserts_left() const { return m_InsertsLeft; }
    MemLabelId get_memory_label() const { return m_Label; }

    iterator find(const Key& key)
    {
        Bucket* b = FindBucket(key);
        return b ? iterator(b, m_Buckets + capacity()) : end();
    }
    const_iterator find(const Key& key) const
    {
        const Bucket* b = const_cast<HashMap*>(this)->FindBucket(key);
        return b ? const_iterator(b, m_Buckets + capacity()) : end();
    }
    bool contains(const Key& key) const { return const_cast<HashMap*>(this)->FindBucket(key) != nullptr; }
    // The value of the key, or null: the lookup without an iterator.
    Value* find_value(const Key& key)
    {
        Bucket* b = FindBucket(key);
        return b ? &b->value : nullptr;
    }
    const Value* find_value(const Key& key) const { return const_cast<HashMap*>(this)->find_value(key); }

    // Starts loading the key's home bucket into the cache, for a lookup or
    // insertion that will follow shortly; with the line after it, which the
    // next probe steps reach when the home bucket's neighbours are taken.
    void prefetch(const Key& key) const
    {
        const uint32_t home = (TagOf(key) >> 3) & m_Mask;
        const char* b = reinterpret_cast<const char*>(m_Buckets + home);
        const char* next = reinterpret_cast<const char*>(m_Buckets + ((home + 6) & m_Mask));
#if defined(__x86_64__)
        // The builtin form is dropped by dead-code elimination here.
        asm volatile("prefetcht0 %0" : : "m"(*b));
        asm volatile("prefetcht0 %0" : : "m"(*next));
#else
        __builtin_prefetch(b, 0, 3);
        __builtin_prefetch(next, 0, 3);
#endif
    }

    // Returns the bucket of the key and whether it was inserted now; an
    // existing entry is left unchanged.
    std::pair<iterator, bool> insert(const Key& key, const Value& value)
    {
        if (m_InsertsLeft == 0)
            Grow();
        const uint32_t tag = TagOf(key);
        uint32_t i = (tag >> 3) & m_Mask;
        Bucket* reuse = nullptr;
        for (uint32_t step = 1;; ++step)
        {
            Bucket& b = m_Buckets[i];
            if (b.tag == kEmptyTag)
                break;
            if (b.tag == kDeletedTag)
            {
                if (!reuse)
                    reuse = &b;
            }
            else if (b.tag == tag && m_Equal(b.key, key))
            {
                return std::make_pair(iterator(&b, m_Buckets + capacity()), false);
            }
            i = (i + step) & m_Mask;
        }
        Bucket* target = reuse;
        if (!target)
        {
            target = &m_Buckets[i];
            --m_InsertsLeft;
        }
        Construct(*target, tag, key, value);
        ++m_Count;
        return std::make_pair(iterator(target, m_Buckets + capacity()), true);
    }

    // Insertion of a key the caller knows is absent (a freshly made unique
    // id): the entry goes to the same bucket insert() would choose, the first
    // deleted or empty bucket of the probe, but the probe stops there instead
    // of running on to an empty bucket to look for an equal key.
    iterator insert_absent(const Key& key, const Value& value)
    {
        if (m_InsertsLeft == 0)
            Grow();
        const uint32_t tag = TagOf(key);
        uint32_t i = (tag >> 3) & m_Mask;
        for (uint32_t step = 1; m_Buckets[i].tag < kDeletedTag; ++step)
            i = (i + step) & m_Mask;
        Bucket& b = m_Buckets[i];
        if (b.tag == kEmptyTag)
            --m_InsertsLeft;
        Construct(b, tag, key, value);
        ++m_Count;
        return iterator(&b, m_Buckets + capacity());
    }

    // Lookup-or-insert: an absent key gets a value-initialised value.
    Value& operator[](const Key& key)
    {
        if (Bucket* b = FindBucket(key))
            return b->value;
        return insert_absent(key, Value())->value;
    }

    // Marks the bucket deleted; the insertion it used is not given back.
    bool erase(const Key& key)
    {
        Bucket* b = FindBucket(key);
        if (!b)
            return false;
        EraseBucket(*b);
        return true;
    }
    void erase(iterator it) { EraseBucket(*it.bucket()); }

    // Empties the map and keeps its bucket array.
    void clear()
    {
        if (m_Buckets == EmptyBuckets())
            return;
        for (uint32_t i = 0; i <= m_Mask; ++i)
        {
            if (m_Buckets[i].IsLive())
                Destroy(m_Buckets[i]);
            m_Buckets[i].tag = kEmptyTag;
        }
        m_Count = 0;
        m_InsertsLeft = LoadLimit(capacity());
    }

    // Empties the map and returns to the shared empty array.
    void clear_dealloc()
    {
        if (m_Buckets == EmptyBuckets())
            return;
        for (uint32_t i = 0; i <= m_Mask; ++i)
            if (m_Buckets[i].IsLive())
                Destroy(m_Buckets[i]);
        FreeWithLabel(m_Buckets, m_Label);
        m_Buckets = EmptyBuckets();
        m_Mask = 0;
        m_Count = 0;
        m_InsertsLeft = 0;
    }

    // Number of bytes owned by the bucket array.
    size_t allocated_bytes() const { return m_Buckets == EmptyBuckets() ? 0 : sizeof(Bucket) * capacity(); }

private:
    static uint32_t LoadLimit(uint32_t n) { return static_cast<uint32_t>((2ull * n) / 3); }

    static uint32_t RoundUpToPowerOfTwo(uint32_t n)
    {
        uint32_t p = 1;
        while (p < n && p < 0x80000000u)
            p <<= 1;
        return p;
    }

    uint32_t TagOf(const Key& key) const { return m_Hash(key) & ~3u; }

    Bucket* FindBucket(const Key& key)
    {
        const uint32_t tag = TagOf(key);
        uint32_t i = (tag >> 3) & m_Mask;
        for (uint32_t step = 1;; ++step)
        {
            Bucket& b = m_Buckets[i];
            if (b.tag == tag && m_Equal(b.key, key))
                return &b;
            if (b.tag == kEmptyTag)
                return nullptr;
            // Every bucket array keeps empty buckets (the load stays below
            // two thirds), so each probe ends.
            i = (i + step) & m_Mask;
        }
    }

    void EraseBucket(Bucket& b)
    {
        Destroy(b);
        b.tag = kDeletedTag;
        --m_Count;
    }

    // Called when no insertion into an empty bucket is left. Doubles the
    // array, unless the live entries fill at most half of the load limit: then
    // the deleted buckets are what used the insertions up, and rebuilding at
    // the same size reclaims them.
    void Grow()
    {
        const uint32_t cap = capacity();
        if (m_Buckets == EmptyBuckets())
            Rebuild(kMinCapacity);
        else if (static_cast<uint32_t>(m_Count) * 2 <= LoadLimit(cap))
            RehashInPlace();
        else
            Rebuild(cap * 2);
    }

    void Rebuild(uint32_t n)
    {
        // Lookups land anywhere in the array: a big one is asked for large
        // pages before its tags are written, so that a lookup does not also
        // miss the address-translation cache. The block keeps its ordinary
        // alignment (a large page's would hold up to 2 MB of filled padding
        // in front of it), so only its large-page-aligned interior gets them.
        const size_t bytes = sizeof(Bucket) * n;
        Bucket* block = static_cast<Bucket*>(AllocateWithLabel(bytes, alignof(Bucket) > 8 ? alignof(Bucket) : 8, m_Label, 0, "", __LINE__));
        AdviseHugePages(block, bytes);
        for (uint32_t i = 0; i < n; ++i)
            block[i].tag = kEmptyTag;
        const uint32_t mask = n - 1;
        Bucket* old = m_Buckets;
        const uint32_t oldCap = capacity();
        for (uint32_t j = 0; j < oldCap; ++j)
        {
            Bucket& src = old[j];
            if (!src.IsLive())
                continue;
            uint32_t i = (src.tag >> 3) & mask;
            for (uint32_t step = 1; block[i].tag != kEmptyTag; ++step)
                i = (i + step) & mask;
            Construct(block[i], src.tag, std::move(src.key), std::move(src.value));
            Destroy(src);
        }
        if (old != EmptyBuckets())
            FreeWithLabel(old, m_Label);
        m_Buckets = block;
        m_Mask = mask;
        m_InsertsLeft = static_cast<int32_t>(LoadLimit(n)) - m_Count;
    }

    // Drops every deleted bucket without allocating: live entries are marked
    // pending (tag bit 0, never set in a live tag), then each pending entry
    // is carried to the first empty or pending bucket of its probe
    // sequence; a pending entry found there is swapped out and carried on.
    void RehashInPlace()
    {
        const uint32_t n = capacity();
        for (uint32_t i = 0; i < n; ++i)
        {
            uint32_t& tag = m_Buckets[i].tag;
            if (tag == kDeletedTag)
                tag = kEmptyTag;
            else if (tag != kEmptyTag)
                tag |= 1u;
        }
        for (uint32_t i = 0; i < n; ++i)
        {
            if (m_Buckets[i].tag == kEmptyTag || (m_Buckets[i].tag & 1u) == 0)
                continue;
            // Carry the entry out of bucket i.
            uint32_t tag = m_Buckets[i].tag & ~1u;
            Key key(std::move(m_Buckets[i].key));
            Value value(std::move(m_Buckets[i].value));
            Destroy(m_Buckets[i]);
            m_Buckets[i].tag = kEmptyTag;
            for (;;)
            {
                uint32_t j = (tag >> 3) & m_Mask;
                for (uint32_t step = 1; m_Buckets[j].tag != kEmptyTag && (m_Buckets[j].tag & 1u) == 0; ++step)
                    j = (j + step) & m_Mask;
                Bucket& b = m_Buckets[j];
                if (b.tag == kEmptyTag)
                {
                    Construct(b, tag, std::move(key), std::move(value));
                    break;
                }
                // A pending entry: it takes our place in the carry.
                const uint32_t displacedTag = b.tag & ~1u;
                std::swap(b.key, key);
                std::swap(b.value, value);
                b.tag = tag;
                tag = displacedTag;
            }
        }
        m_InsertsLeft = static_cast<int32_t>(LoadLimit(n)) - m_Count;
    }

    template<class K, class V>
    static void Construct(Bucket& b, uint32_t tag, K&& key, V&& value)
    {
        new (&b.key) Key(std::forward<K>(key));
        new (&b.value) Value(std::forward<V>(value));
        b.tag = tag;
    }

    static void Destroy(Bucket& b)
    {
        if constexpr (!std::is_trivially_destructible<Key>::value)
            b.key.~Key();
        if constexpr (!std::is_trivially_destructible<Value>::value)
            b.value.~Value();
    }

    // The one-bucket array of every empty map of this instantiation; its key
    // and value are never constructed and its tag is never written.
    static Bucket* EmptyBuckets()
    {
        struct alignas(Bucket) Storage
        {
            uint32_t tag;
            unsigned char rest[sizeof(Bucket) - sizeof(uint32_t)];
        };
        static Storage s_Empty = { kEmptyTag, {} };
        return reinterpret_cast<Bucket*>(&s_Empty);
    }

    Bucket* m_Buckets;
    uint32_t m_Mask;
    int32_t m_Count;
    int32_t m_InsertsLeft;
    MemLabelId m_Label;
    Hash m_Hash;
    Equal m_Equal;
};
