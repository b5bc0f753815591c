#pragma once
// A map read without locks: readers load the current table with one acquire
// load and probe it; writers serialise on a mutex. An insertion that needs a
// larger (or, after removals, smaller) table builds a copy, publishes it with
// one release store and hands the old table to the end-of-frame queue, which
// frees it at the end of the frame after the coming one, when no reader can
// still hold it.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <xxhash.h>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Callbacks/EndOfFrameCallbacks.h"
#include "Runtime/Threads/Mutex.h"

const uint32_t kGfxGenericHashSeed = 0x8f37154b;

template <typename Key>
struct GfxGenericHash
{
    uint32_t operator()(const Key& key) const { return XXH32(&key, sizeof(Key), kGfxGenericHashSeed); }
};

// Open-addressing table with reserved empty and deleted keys: a power-of-two
// bucket count of at least 32, triangular probing, growth above one half and
// shrinking below one fifth of the buckets.
template <typename Key, typename Value, typename Hash>
struct GfxDoubleCacheTable
{
    struct Bucket
    {
        Key key;
        Value value;
    };

    enum { kMinBuckets = 32 };

    Bucket* buckets;
    uint32_t bucketCount;
    uint32_t liveCount;
    uint32_t deletedCount;
    uint8_t mayShrink;
    // Retired tables that the end-of-frame queue could not take.
    GfxDoubleCacheTable* nextRetired;
    Key emptyKey;
    Key deletedKey;
    MemLabelId label;

    static GfxDoubleCacheTable* Create(uint32_t count, Key empty, Key deleted, MemLabelId label)
    {
        GfxDoubleCacheTable* table = VELMO_NEW(GfxDoubleCacheTable, label);
        table->buckets = (Bucket*)VELMO_MALLOC(label, sizeof(Bucket) * count);
        table->bucketCount = count;
        table->liveCount = table->deletedCount = 0;
        table->mayShrink = 0;
        table->nextRetired = nullptr;
        table->emptyKey = empty;
        table->deletedKey = deleted;
        table->label = label;
        for (uint32_t i = 0; i < count; ++i)
        {
            table->buckets[i].key = empty;
            table->buckets[i].value = Value();
        }
        return table;
    }

    static void Destroy(GfxDoubleCacheTable* table)
    {
        if (table == nullptr)
            return;
        const MemLabelId label = table->label;
        VELMO_FREE(label, table->buckets);
        VELMO_DELETE(table, label);
    }

    // The bucket holding the key, or null.
    Bucket* Find(const Key& key)
    {
        const uint32_t mask = bucketCount - 1;
        uint32_t index = Hash()(key) & mask;
        for (uint32_t step = 1; step <= bucketCount; ++step)
        {
            Bucket& b = buckets[index];
            if (b.key == emptyKey)
                return nullptr;
            if (b.key == key)
                return &b;
            index = (index + step) & mask;
        }
        return nullptr;
    }

    // Inserts a key known to be absent; reuses the first deleted bucket the
    // probe meets.
    Bucket* InsertAbsent(const Key& key, const Value& value)
    {
        const uint32_t mask = bucketCount - 1;
        uint32_t index = Hash()(key) & mask;
        Bucket* reuse = nullptr;
        for (uint32_t step = 1; step <= bucketCount; ++step)
        {
            Bucket& b = buckets[index];
            if (b.key == deletedKey && reuse == nullptr)
                reuse = &b;
            else if (b.key == emptyKey)
            {
                if (reuse == nullptr)
                    reuse = &b;
                break;
            }
            index = (index + step) & mask;
        }
        if (reuse->key == deletedKey)
            --deletedCount;
        reuse->value = value;
        reuse->key = key;
        ++liveCount;
        return reuse;
    }

    // The bucket count the table needs for one more entry, or 0 when it can
    // take the entry in place.
    uint32_t SizeForOneMore() const
    {
        if (mayShrink && liveCount + 1 < bucketCount / 5 && bucketCount > kMinBuckets)
        {
            uint32_t count = bucketCount;
            while (count > kMinBuckets && count / 5 > liveCount + 1)
                count /= 2;
            if (count < bucketCount)
                return count;
        }
        if (liveCount + deletedCount + 1 <= bucketCount / 2)
            return 0;
        uint32_t count = kMinBuckets;
        while (count <= 2 * (liveCount + 1))
            count *= 2;
        return count;
    }
};

struct GfxDoubleCacheConcurrencyPolicy
{
    enum { LocklessGet = 0 };
};

template <typename Key, typename Value, typename Hash = GfxGenericHash<Key>>
class GfxDoubleCache
{
public:
    typedef GfxDoubleCacheTable<Key, Value, Hash> Table;

    GfxDoubleCache(Key emptyKey, Key deletedKey, MemLabelId label = kMemGfxDevice)
        : m_Table(Table::Create(Table::kMinBuckets, emptyKey, deletedKey, label))
        , m_Retired(nullptr)
    {
    }
    ~GfxDoubleCache()
    {
        Table::Destroy(m_Table.load(std::memory_order_acquire));
        while (m_Retired != nullptr)
        {
            Table* next = m_Retired->nextRetired;
            Table::Destroy(m_Retired);
            m_Retired = next;
        }
    }
    GfxDoubleCache(const GfxDoubleCache&) = delete;
    GfxDoubleCache& operator=(const GfxDoubleCache&) = delete;

    // Address of the stored value, or `fallback` when the key is absent or
    // its value is empty. Takes no lock.
    const Value* Get(const Key& key, const Value* fallback) const
    {
        Table* table = m_Table.load(std::memory_order_acquire);
        typename Table::Bucket* b = table->Find(key);
        if (b == nullptr || b->value == Value())
            return fallback;
        return &b->value;
    }

    // Address of the key's value; an absent key is inserted with `value`, a
    // present one keeps its own.
    Value* GetOrInsert(const Key& key, const Value& value)
    {
        Mutex::AutoLock lock(m_Mutex);
        Table* table = m_Table.load(std::memory_order_acquire);
        if (typename Table::Bucket* b = table->Find(key))
            return &b->value;
        const uint32_t newCount = table->SizeForOneMore();
        if (newCount == 0)
            return &table->InsertAbsent(key, value)->value;
        Table* copy = Table::Create(newCount, table->emptyKey, table->deletedKey, table->label);
        for (uint32_t i = 0; i < table->bucketCount; ++i)
        {
            const typename Table::Bucket& b = table->buckets[i];
            if (!(b.key == table->emptyKey) && !(b.key == table->deletedKey))
                copy->InsertAbsent(b.key, b.value);
        }
        m_Table.store(copy, std::memory_order_release);
        Retire(table);
        return &copy->InsertAbsent(key, value)->value;
    }

    // Marks the key's bucket deleted in place; answers whether it was there.
    bool Remove(const Key& key)
    {
        Mutex::AutoLock lock(m_Mutex);
        Table* table = m_Table.load(std::memory_order_acquire);
        typename Table::Bucket* b = table->Find(key);
        if (b == nullptr)
            return false;
        b->key = table->deletedKey;
        --table->liveCount;
        ++table->deletedCount;
        table->mayShrink = 1;
        return true;
    }

    uint32_t GetBucketCount() const { return m_Table.load(std::memory_order_acquire)->bucketCount; }
    uint32_t GetCount() const { return m_Table.load(std::memory_order_acquire)->liveCount; }

    // Visits every live entry under the writers' lock.
    template <typename Visitor>
    void ForEach(Visitor visit)
    {
        Mutex::AutoLock lock(m_Mutex);
        Table* table = m_Table.load(std::memory_order_acquire);
        for (uint32_t i = 0; i < table->bucketCount; ++i)
        {
            typename Table::Bucket& b = table->buckets[i];
            if (!(b.key == table->emptyKey) && !(b.key == table->deletedKey))
                visit(b.key, b.value);
        }
    }

private:
    class DelayedDeletor : public EndOfFrameCallback
    {
    public:
        explicit DelayedDeletor(Table* table) : m_Table(table) {}
        void Invoke() override
        {
            Table::Destroy(m_Table);
            DelayedDeletor* self = this;
            VELMO_DELETE(self, kMemGfxDevice);
        }

    private:
        Table* m_Table;
    };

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
    Table* m_Retired;
    Mutex m_Mutex;
};
