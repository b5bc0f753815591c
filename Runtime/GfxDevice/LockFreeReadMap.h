#pragma once
// A hash map that any thread reads without a lock while writers serialise on
// a mutex. The open-addressed table is never changed in a way a reader could
// trip over: an insertion that needs a different bucket count builds a copy,
// publishes it with one atomic store and hands the old table to the
// end-of-frame list, which frees it at least one whole frame later. In-place
// writes touch one bucket (value first, then key).
//
// Keys are integers with two reserved values (empty and deleted); values are
// trivially copyable and pointer-sized or smaller, with a value-initialised
// value meaning "nothing stored". Table memory uses the label GfxDevice.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Callbacks/EndOfFrameCallbacks.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Threads/Mutex.h"

// XXH32 of the bytes with the engine's cache seed.
uint32_t LockFreeReadMapHash(const void* data, size_t size);

template<class Key, class Value>
class LockFreeReadMap
{
    static_assert(std::is_integral<Key>::value, "keys are integers");
    static_assert(std::is_trivially_copyable<Value>::value && sizeof(Value) <= sizeof(void*), "values are small plain data");

public:
    enum { kMinBuckets = 32 };

    LockFreeReadMap(Key emptyKey, Key deletedKey)
        : m_EmptyKey(emptyKey), m_DeletedKey(deletedKey), m_Retired(kMemGfxDevice)
    {
        m_Table.store(NewTable(kMinBuckets), std::memory_order_release);
    }

    ~LockFreeReadMap()
    {
        FreeTable(m_Table.load(std::memory_order_acquire));
        for (Table* table : m_Retired)
            FreeTable(table);
    }

    LockFreeReadMap(const LockFreeReadMap&) = delete;
    LockFreeReadMap& operator=(const LockFreeReadMap&) = delete;

    // Lock-free: the stored value's address, or defaultValue when the key is
    // absent or its value is empty. The address stays valid until the end
    // of the next frame.
    const Value* Get(Key key, const Value* defaultValue) const
    {
        const Table* table = m_Table.load(std::memory_order_acquire);
        const Bucket* bucket = Find(*table, key);
        if (bucket == nullptr || LoadValue(*bucket) == Value())
            return defaultValue;
        return &bucket->value;
    }

    // The stored value's address; a present key keeps its value.
    Value* GetOrInsert(Key key, Value value)
    {
        Mutex::AutoLock lock(m_Mutex);
        return InsertLocked(key, value, false);
    }

    // Inserts, or replaces the value of a present key.
    Value* Set(Key key, Value value)
    {
        Mutex::AutoLock lock(m_Mutex);
        return InsertLocked(key, value, true);
    }

    // Turns the key's bucket into a deleted one; answers whether it was present.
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
        table->shrinkPending = true;
        return true;
    }

    size_t GetCount() const { return m_Table.load(std::memory_order_acquire)->liveCount; }
    size_t GetBucketCount() const { return m_Table.load(std::memory_order_acquire)->bucketCount; }

private:
    struct Bucket
    {
        Key key;
        Value value;
    };

    struct Table
    {
        size_t bucketCount;
        size_t liveCount;
        size_t deletedCount;
        bool shrinkPending;
        Bucket* buckets;
    };

    // Frees a retired table at the end of the frame after the coming one.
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

    static Key LoadKey(const Bucket& bucket)
    {
        return __atomic_load_n(&bucket.key, __ATOMIC_ACQUIRE);
    }
    static void StoreKey(Bucket& bucket, Key key) { __atomic_store_n(&bucket.key, key, __ATOMIC_RELEASE); }
    static Value LoadValue(const Bucket& bucket)
    {
        Value value;
        __atomic_load(&bucket.value, &value, __ATOMIC_ACQUIRE);
        return value;
    }
    static void StoreValue(Bucket& bucket, Value value) { __atomic_store(&bucket.value, &value, __ATOMIC_RELEASE); }

    Table* NewTable(size_t bucketCount) const
    {
        Table* table = VELMO_NEW(Table, kMemGfxDevice);
        table->bucketCount = bucketCount;
        table->liveCount = 0;
        table->deletedCount = 0;
        table->shrinkPending = false;
        table->buckets = static_cast<Bucket*>(VELMO_MALLOC_ALIGNED(kMemGfxDevice, sizeof(Bucket) * bucketCount, alignof(Bucket)));
        for (size_t i = 0; i < bucketCount; ++i)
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
        VELMO_FREE(kMemGfxDevice, table->buckets);
        VELMO_DELETE(table, kMemGfxDevice);
    }

    // Triangular probing from the hash: steps of 1, 2, 3, ... buckets.
    const Bucket* Find(const Table& table, Key key) const
    {
        if (key == m_EmptyKey || key == m_DeletedKey)
            return nullptr;
        const size_t mask = table.bucketCount - 1;
        size_t index = LockFreeReadMapHash(&key, sizeof(key)) & mask;
        for (size_t step = 1; step <= table.bucketCount; ++step)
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

    // Writes into a table no reader has seen yet, or into a free bucket of
    // the live one (value first, then key).
    Bucket* PlaceNew(Table& table, Key key, Value value)
    {
        const size_t mask = table.bucketCount - 1;
        size_t index = LockFreeReadMapHash(&key, sizeof(key)) & mask;
        Bucket* firstDeleted = nullptr;
        for (size_t step = 1; step <= table.bucketCount; ++step)
        {
            Bucket& bucket = table.buckets[index];
            const Key found = bucket.key;
            if (found == m_DeletedKey && firstDeleted == nullptr)
                firstDeleted = &bucket;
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

    static size_t GrownBucketCount(size_t liveWithNew)
    {
        size_t count = kMinBuckets;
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

        // After removals the table first shrinks while a fifth of its buckets
        // exceeds the live count (never below the minimum); an insertion that
        // would fill more than half of the buckets (deleted ones included)
        // grows it. Either way a fresh copy is published.
        size_t target = table->bucketCount;
        if (table->shrinkPending)
        {
            while (target > kMinBuckets && target / 5.0 > static_cast<double>(table->liveCount))
                target /= 2;
            table->shrinkPending = false;
        }
        bool rebuild = target != table->bucketCount;
        const size_t used = rebuild ? table->liveCount + 1 : table->liveCount + table->deletedCount + 1;
        if (used > target / 2)
        {
            target = GrownBucketCount(table->liveCount + 1);
            rebuild = true;
        }
        if (!rebuild)
            return &PlaceNew(*table, key, value)->value;

        Table* copy = NewTable(target);
        for (size_t i = 0; i < table->bucketCount; ++i)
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
        if (!EnqueueEndOfFrameCallback(deletor, true))
        {
            // No end-of-frame queue: keep the table until the cache goes.
            VELMO_DELETE(deletor, kMemGfxDevice);
            m_Retired.push_back(table);
        }
    }

    std::atomic<Table*> m_Table;
    Mutex m_Mutex;
    const Key m_EmptyKey;
    const Key m_DeletedKey;
    dynamic_array<Table*> m_Retired;
};
