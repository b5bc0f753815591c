#pragma once
// A map that any thread reads without a lock while writers serialise on a
// mutex (the LocklessGet policy). The open-addressed table is never changed
// in a way a reader could trip over: an insertion that needs a different
// bucket count builds a copy, publishes it with one release store and hands
// the old table to the end-of-frame queue, which frees it at the end of the
// frame after the coming one, when no reader can still hold it. In-place
// writes touch one bucket (value first, then key), with atomic accesses.
//
// Keys are integers with two reserved values (empty and deleted), refused as
// keys; values are trivially copyable and pointer-sized or smaller, with a
// value-initialised value meaning "nothing stored".
//
// Sizing: a power-of-two bucket count of at least 32; an insertion that would
// make live plus deleted entries exceed half the buckets grows the table to
// the smallest power of two above twice the live count; after removals, the
// next insertion first halves the table while a fifth of its buckets exceeds
// the live count. Probing is triangular (steps of 1, 2, 3, ... buckets).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Callbacks/EndOfFrameCallbacks.h"
#include "Runtime/Threads/Mutex.h"

// XXH32 of the bytes with the cache seed 0x8F37154B.
uint32_t GfxGenericHashBytes(const void* data, size_t size);

template <typename Key>
struct GfxGenericHash
{
    uint32_t operator()(const Key& key) const { return GfxGenericHashBytes(&key, sizeof(Key)); }
};

struct GfxDoubleCacheConcurrencyPolicy
{
    enum { LocklessGet = 0 };
};

template <typename Key, typename Value, typename Hash = GfxGenericHash<Key>>
class GfxDoubleCache
{
    static_assert(std::is_integral<Key>::value, "keys are integers");
    static_assert(std::is_trivially_copyable<Value>::value && sizeof(Value) <= sizeof(void*),
                  "values are small plain data");

public:
    enum { kMinBuckets = 32 };

    GfxDoubleCache(Key emptyKey, Key deletedKey, MemLabelId label = kMemGfxDevice)
        : m_EmptyKey(emptyKey), m_DeletedKey(deletedKey), m_Label(label)
    {
        m_Table.store(NewTable(kMinBuckets), std::memory_order_release);
    }

    ~GfxDoubleCache()
    {
        FreeTable(m_Table.load(std::memory_order_acquire));
        while (m_Retired != nullptr)
        {
            Table* next = m_Retired->nextRetired;
            FreeTable(m_Retired);
            m_Retired = next;
        }
    }

    GfxDoubleCache(const GfxDoubleCache&) = delete;
    GfxDoubleCache& operator=(const GfxDoubleCache&) = delete;

    // Lock-free: the stored value's address, or `fallback` when the key is
    // absent or its value is empty. The address stays valid until the end of
    // the next frame.
    const Value* Get(Key key, const Value* fallback) const
    {
        const Table* table = m_Table.load(std::memory_order_acquire);
        const Bucket* bucket = Find(*table, key);
        if (bucket == nullptr || LoadValue(*bucket) == Value())
            return fallback;
        return &bucket->value;
    }

    // The key's value address; an absent key is inserted with `value`, a
    // present one keeps its own. Null for a reserved key.
    Value* GetOrInsert(Key key, Value value)
    {
        Mutex::AutoLock lock(m_Mutex);
        return InsertLocked(key, value, false);
    }

    // Inserts, or replaces the value of a present key. Null for a reserved key.
    Value* Set(Key key, Value value)
    {
        Mutex::AutoLock lock(m_Mutex);
        return InsertLocked(key, value, true);
    }

    // Turns the key's bucket into a deleted one in place (no copy) and marks
    // the table for a possible shrink; answers whether the key was present.
    bool Remove(Key key)
    {
        Mutex::AutoLock lock(m_Mutex);
        Table* table = m_Table.load(std::memory_order_acquire);
        Bucket* bucket = const_cast<Bucket*>(Find(*table, key));
        if (bucket == nullptr)
            return false;
        StoreKey(*bucket, m_DeletedKey);
        --table->liveCount;
        ++table->deletedCount;
        table->mayShrink = true;
        return true;
    }

    // Visits every live entry under the writers' lock.
    template <typename Visitor>
    void ForEach(Visitor visit)
    {
        Mutex::AutoLock lock(m_Mutex);
        Table* table = m_Table.load(std::memory_order_acquire);
        for (uint32_t i = 0; i < table->bucketCount; ++i)
        {
            Bucket& bucket = table->buckets[i];
            if (bucket.key != m_EmptyKey && bucket.key != m_DeletedKey)
                visit(bucket.key, bucket.value);
        }
    }

    uint32_t GetCount() const { return m_Table.load(std::memory_order_acquire)->liveCount; }
    uint32_t GetBucketCount() const { return m_Table.load(std::memory_order_acquire)->bucketCount; }

private:
    struct Bucket
    {
        Key key;
        Value value;
    };

    struct Table
    {
        Bucket* buckets;
        uint32_t bucketCount;
        uint32_t liveCount;
        uint32_t deletedCount;
        bool mayShrink;
        MemLabelId label;
        // Retired tables that the end-of-frame queue could not take.
        Table* nextRetired;
    };

    // Frees a retired table when the end-of-frame queue runs it.
    class DelayedDeletor : public EndOfFrameCallback
    {
    public:
        explicit DelayedDeletor(Table* table) : m_Table(table) {}
        void Invoke() override
        {
            FreeTable(m_Table);
            DelayedDeletor* self = this;
            VELMO_DELETE(self, kMemGfxDevice);
        }

    private:
        Table* m_Table;
    };

    static Key LoadKey(const Bucket& bucket) { return __atomic_load_n(&bucket.key, __ATOMIC_ACQUIRE); }
    static void StoreKey(Bucket& bucket, Key key) { __atomic_store_n(&bucket.key, key, __ATOMIC_RELEASE); }
    static Value LoadValue(const Bucket& bucket)
    {
        Value value;
        __atomic_load(&bucket.value, &value, __ATOMIC_ACQUIRE);
        return value;
    }
    static void StoreValue(Bucket& bucket, Value value) { __atomic_store(&bucket.value, &value, __ATOMIC_RELEASE); }

    Table* NewTable(uint32_t bucketCount) const
    {
        Table* table = VELMO_NEW(Table, m_Label);
        table->buckets = static_cast<Bucket*>(VELMO_MALLOC_ALIGNED(m_Label, sizeof(Bucket) * bucketCount, alignof(Bucket)));
        table->bucketCount = bucketCount;
        table->liveCount = 0;
        table->deletedCount = 0;
        table->mayShrink = false;
        table->label = m_Label;
        table->nextRetired = nullptr;
        for (uint32_t i = 0; i < bucketCount; ++i)
        {
            table->buckets[i].key = m_EmptyKey;
            table->buckets[i].value = Value();
        }
        return table;
    }

    static void FreeTable(Table* table)
    {
        if (table == nullptr)
            return;
        const MemLabelId label = table->label;
        VELMO_FREE(label, table->buckets);
        VELMO_DELETE(table, label);
    }

    const Bucket* Find(const Table& table, Key key) const
    {
        if (key == m_EmptyKey || key == m_DeletedKey)
            return nullptr;
        const uint32_t mask = table.bucketCount - 1;
        uint32_t index = Hash()(key) & mask;
        for (uint32_t step = 1; step <= table.bucketCount; ++step)
        {
            const Key found = LoadKey(table.buckets[index]);
            if (found == key)
                return &table.buckets[index];
            if (found == m_EmptyKey)
                return nullptr;
            index = (index + step) & mask;
        }
        return nullptr;
    }

    // Places an absent key into a table no reader has seen yet, or into a
    // free bucket of the live one, reusing the first deleted bucket the probe
    // meets (value first, then key).
    Bucket* PlaceNew(Table& table, Key key, Value value) const
    {
        const uint32_t mask = table.bucketCount - 1;
        uint32_t index = Hash()(key) & mask;
        Bucket* firstDeleted = nullptr;
        for (uint32_t step = 1; step <= table.bucketCount; ++step)
        {
            const Key found = table.buckets[index].key;
            if (found == m_DeletedKey && firstDeleted == nullptr)
                firstDeleted = &table.buckets[index];
            if (found == m_EmptyKey)
                break;
            index = (index + step) & mask;
        }
        Bucket* target = firstDeleted != nullptr ? firstDeleted : &table.buckets[index];
        if (target == firstDeleted)
            --table.deletedCount;
        StoreValue(*target, value);
        StoreKey(*target, key);
        ++table.liveCount;
        return target;
    }

    static uint32_t GrownBucketCount(uint32_t liveWithNew)
    {
        uint32_t count = kMinBuckets;
        while (count <= 2 * liveWithNew)
            count *= 2;
        return count;
    }

    Value* InsertLocked(Key key, Value value, bool replace)
    {
        if (key == m_EmptyKey || key == m_DeletedKey)
            return nullptr;
        Table* table = m_Table.load(std::memory_order_acquire);
        if (Bucket* present = const_cast<Bucket*>(Find(*table, key)))
        {
            if (replace)
                StoreValue(*present, value);
            return &present->value;
        }

        uint32_t target = table->bucketCount;
        if (table->mayShrink)
        {
            while (target > kMinBuckets && target / 5.0 > static_cast<double>(table->liveCount))
                target /= 2;
            table->mayShrink = false;
        }
        bool rebuild = target != table->bucketCount;
        const uint32_t used = rebuild ? table->liveCount + 1 : table->liveCount + table->deletedCount + 1;
        if (used > target / 2)
        {
            target = GrownBucketCount(table->liveCount + 1);
            rebuild = true;
        }
        if (!rebuild)
            return &PlaceNew(*table, key, value)->value;

        Table* copy = NewTable(target);
        for (uint32_t i = 0; i < table->bucketCount; ++i)
        {
            const Bucket& bucket = table->buckets[i];
            if (bucket.key != m_EmptyKey && bucket.key != m_DeletedKey)
                PlaceNew(*copy, bucket.key, bucket.value);
        }
        Bucket* inserted = PlaceNew(*copy, key, value);
        m_Table.store(copy, std::memory_order_release);
        Retire(table);
        return &inserted->value;
    }

    void Retire(Table* table)
    {
        DelayedDeletor* deletor = VELMO_NEW(DelayedDeletor, kMemGfxDevice, table);
        if (EnqueueEndOfFrameCallback(deletor, true))
            return;
        // Without the queue a reader may still hold the table: it stays until
        // the cache itself goes.
        VELMO_DELETE(deletor, kMemGfxDevice);
        table->nextRetired = m_Retired;
        m_Retired = table;
    }

    std::atomic<Table*> m_Table;
    Mutex m_Mutex;
    const Key m_EmptyKey;
    const Key m_DeletedKey;
    const MemLabelId m_Label;
    Table* m_Retired = nullptr;
};
