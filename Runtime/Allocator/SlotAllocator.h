#pragma once
// Structure-of-arrays store: integer slots are handed out and reused, and
// parallel columns keep one value per slot. Bit columns keep one bit per slot
// with a count of set bits; data columns keep one fixed-size element per
// slot. Columns are members of their owner that register themselves; every
// column entry of a slot is reset to its default when the slot is handed out
// or given back. Not thread-safe.

#include <cstdint>
#include <cstring>

#include "Runtime/Containers/DynamicArray.h"

class SlotAllocator
{
public:
    SlotAllocator();
    ~SlotAllocator();
    SlotAllocator(const SlotAllocator&) = delete;
    SlotAllocator& operator=(const SlotAllocator&) = delete;

    // -1 (logged) when the columns cannot grow to hold another slot.
    int Allocate();
    void Free(int slot);

    int GetCapacity() const { return m_Capacity; }
    int GetUsed() const { return m_Used; }
    int32_t& GetSharedCount() { return m_SharedCount; }

    // Column registration, used by the column types below.
    void RegisterBitColumn(uint32_t** words, int32_t* counter, int defaultBit);
    void UnregisterBitColumn(uint32_t** words);
    void RegisterDataColumn(size_t elementSize, void** array, const void* defaultElement, void* further);
    void UnregisterDataColumn(void** array);

private:
    struct BitColumnRecord
    {
        uint32_t** words;
        int32_t* counter;
        int defaultBit;
    };
    struct DataColumnRecord
    {
        size_t elementSize;
        void** array;
        const void* defaultElement;
        void* further; // kept for the owner, never read
    };

    bool Grow();
    void ResetSlot(int slot);
    bool IsLive(int slot) const { return (m_LiveWords[size_t(slot) >> 5] >> (slot & 31)) & 1; }
    void SetLive(int slot, bool live);

    int32_t m_Capacity;
    int32_t m_Used;
    int32_t m_SharedCount;
    dynamic_array<int32_t> m_FreeList;
    // One bit per slot between Allocate and Free: a slot given back twice
    // would sit in the free list twice and go to two owners.
    dynamic_array<uint32_t> m_LiveWords;
    dynamic_array<BitColumnRecord> m_BitColumns;
    dynamic_array<DataColumnRecord> m_DataColumns;
};

class SlotBitColumn
{
public:
    // With useSharedCount the allocator's shared counter counts the set bits.
    SlotBitColumn(SlotAllocator& allocator, int defaultBit, bool useSharedCount = false);
    ~SlotBitColumn();
    SlotBitColumn(const SlotBitColumn&) = delete;
    SlotBitColumn& operator=(const SlotBitColumn&) = delete;

    bool Get(int slot) const { return (m_Words[slot >> 5] >> (slot & 31)) & 1; }
    void Set(int slot, bool value);
    int32_t GetCount() const { return *m_Counter; }

private:
    SlotAllocator* m_Allocator;
    uint32_t* m_Words;
    int32_t m_Count;
    int32_t* m_Counter;
};

template<class T>
class SlotDataColumn
{
public:
    SlotDataColumn(SlotAllocator& allocator, const T& defaultValue)
        : m_Allocator(&allocator), m_Data(nullptr), m_Default(defaultValue)
    {
        allocator.RegisterDataColumn(sizeof(T), reinterpret_cast<void**>(&m_Data), &m_Default, nullptr);
    }
    ~SlotDataColumn()
    {
        m_Allocator->UnregisterDataColumn(reinterpret_cast<void**>(&m_Data));
    }
    SlotDataColumn(const SlotDataColumn&) = delete;
    SlotDataColumn& operator=(const SlotDataColumn&) = delete;

    T& operator[](int slot) { return m_Data[slot]; }
    const T& operator[](int slot) const { return m_Data[slot]; }

private:
    SlotAllocator* m_Allocator;
    T* m_Data;
    T m_Default;
};

void FillWithMinusOne(int32_t* buffer, int count);
