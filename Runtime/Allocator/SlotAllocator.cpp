/*
 * Hands out slot numbers and keeps the registered columns in step with them. Columns register the
 * address of their own array pointer, so Grow can reallocate an array and the column sees the new
 * one at once. Allocate prefers a freed slot, else takes the next unused one, growing first when
 * full; it then writes the defaults and marks the slot live. Free checks that mark, resets the
 * entries and puts the slot on the free list. The allocator must outlive its columns, whose
 * destructors unregister from it.
 */
#include "Runtime/Allocator/SlotAllocator.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Rounds up to whole 32-bit words: 32 slots need 1 word, 33 need (33 + 31) / 32 = 2.
inline size_t WordCount(int capacity) { return capacity > 0 ? (size_t(capacity) + 31) / 32 : 0; }

// Reallocates a column array under "Default", 16-byte aligned; the array is
// kept (and false answered) when the memory cannot be had.
bool ResizeColumn(void** array, size_t newBytes)
{
    void* p = ReallocateWithLabel(*array, newBytes, 16, kMemDefault, kAllocateOptionNone, "", __LINE__);
    if (!p && newBytes)
        return false;
    *array = p;
    return true;
}
} // namespace

SlotAllocator::SlotAllocator()
    : m_Capacity(0)
    , m_Used(0)
    , m_SharedCount(0)
    , m_FreeList(kMemDynamicArray)
    , m_LiveWords(kMemDynamicArray)
    , m_BitColumns(kMemDynamicArray)
    , m_DataColumns(kMemDynamicArray)
{
}

SlotAllocator::~SlotAllocator()
{
    m_FreeList.clear_dealloc();
    m_LiveWords.clear_dealloc();
    m_BitColumns.clear_dealloc();
    m_DataColumns.clear_dealloc();
}

void SlotAllocator::RegisterBitColumn(uint32_t** words, int32_t* counter, int defaultBit)
{
    *words = nullptr;
    m_BitColumns.push_back(BitColumnRecord{words, counter, defaultBit});
    // A column that joins after slots exist gets their storage at once.
    if (m_Capacity > 0 && ResizeColumn(reinterpret_cast<void**>(words), WordCount(m_Capacity) * sizeof(uint32_t)))
        memset(*words, 0, WordCount(m_Capacity) * sizeof(uint32_t));
}

void SlotAllocator::UnregisterBitColumn(uint32_t** words)
{
    for (size_t i = 0; i < m_BitColumns.size(); ++i)
    {
        if (m_BitColumns[i].words == words)
        {
            // The last record fills the gap, so records change order; nothing here depends on
            // their order.
            m_BitColumns[i] = m_BitColumns[m_BitColumns.size() - 1];
            m_BitColumns.resize_uninitialized(m_BitColumns.size() - 1);
            break;
        }
    }
    FreeWithLabel(*words, kMemDefault);
    *words = nullptr;
}

void SlotAllocator::RegisterDataColumn(size_t elementSize, void** array, const void* defaultElement, void* further)
{
    *array = nullptr;
    m_DataColumns.push_back(DataColumnRecord{elementSize, array, defaultElement, further});
    if (m_Capacity > 0)
        ResizeColumn(array, size_t(m_Capacity) * elementSize);
}

void SlotAllocator::UnregisterDataColumn(void** array)
{
    for (size_t i = 0; i < m_DataColumns.size(); ++i)
    {
        if (m_DataColumns[i].array == array)
        {
            m_DataColumns[i] = m_DataColumns[m_DataColumns.size() - 1];
            m_DataColumns.resize_uninitialized(m_DataColumns.size() - 1);
            break;
        }
    }
    FreeWithLabel(*array, kMemDefault);
    *array = nullptr;
}

bool SlotAllocator::Grow()
{
    // Capacity runs 1, 2, 4, 8 and so on. After their first word, bit columns need more only past
    // 32 slots: going from 32 to 64 takes them from 1 word to 2.
    int newCapacity = m_Capacity <= 0 ? 1 : m_Capacity * 2;
    size_t oldWords = WordCount(m_Capacity);
    size_t newWords = WordCount(newCapacity);
    // The capacity moves only when every column holds the new slots; a
    // column that could not grow keeps its array, and the columns that did
    // grow are simply larger than needed.
    bool grown = true;
    for (BitColumnRecord& c : m_BitColumns)
    {
        if (newWords == oldWords)
            continue;
        if (ResizeColumn(reinterpret_cast<void**>(c.words), newWords * sizeof(uint32_t)))
            memset(*c.words + oldWords, 0, (newWords - oldWords) * sizeof(uint32_t));
        else
            grown = false;
    }
    for (DataColumnRecord& c : m_DataColumns)
    {
        const size_t bytes = size_t(newCapacity) * c.elementSize;
        // Dividing back catches a product that wrapped around size_t, which would otherwise pass
        // as a small, valid size.
        if (bytes / size_t(newCapacity) != c.elementSize || !ResizeColumn(c.array, bytes))
            grown = false;
    }
    if (!grown)
    {
        ErrorString(FormatString("SlotAllocator: the columns could not grow to %d slots.", newCapacity).c_str());
        return false;
    }
    m_LiveWords.resize_initialized(newWords, 0u);
    m_Capacity = newCapacity;
    return true;
}

void SlotAllocator::ResetSlot(int slot)
{
    for (BitColumnRecord& c : m_BitColumns)
    {
        uint32_t& word = (*c.words)[slot >> 5];
        uint32_t bit = 1u << (slot & 31);
        if (c.defaultBit)
        {
            word |= bit;
            // Counted without testing the bit: it is clear here because Free cleared it or new
            // words start at zero. That holds only while Set is not called on a free slot.
            ++*c.counter;
        }
        else
            word &= ~bit;
    }
    // Elements are copied as raw bytes with no constructor or destructor run, so they must be
    // plain data.
    for (DataColumnRecord& c : m_DataColumns)
        memcpy(static_cast<char*>(*c.array) + size_t(slot) * c.elementSize, c.defaultElement, c.elementSize);
}

int SlotAllocator::Allocate()
{
    int slot;
    if (!m_FreeList.empty())
    {
        // Last freed, first reused: after slots 0, 1 and 2 are handed out and 1 is freed, the next
        // call returns 1 and m_Used stays 3.
        slot = m_FreeList[m_FreeList.size() - 1];
        m_FreeList.resize_uninitialized(m_FreeList.size() - 1);
    }
    else
    {
        if (m_Used >= m_Capacity && !Grow())
            return -1;
        slot = m_Used++;
    }
    ResetSlot(slot);
    SetLive(slot, true);
    return slot;
}

void SlotAllocator::Free(int slot)
{
    // The range test comes first because IsLive indexes m_LiveWords with the slot.
    if (slot < 0 || slot >= m_Used)
    {
        ErrorString("SlotAllocator::Free: the slot was never handed out.");
        return;
    }
    if (!IsLive(slot))
    {
        ErrorString("SlotAllocator::Free: the slot was already given back.");
        return;
    }
    SetLive(slot, false);
    for (BitColumnRecord& c : m_BitColumns)
    {
        uint32_t& word = (*c.words)[slot >> 5];
        uint32_t bit = 1u << (slot & 31);
        if (word & bit)
            --*c.counter;
        word &= ~bit;
    }
    for (DataColumnRecord& c : m_DataColumns)
        memcpy(static_cast<char*>(*c.array) + size_t(slot) * c.elementSize, c.defaultElement, c.elementSize);
    m_FreeList.push_back(slot);
}

void SlotAllocator::SetLive(int slot, bool live)
{
    uint32_t& word = m_LiveWords[size_t(slot) >> 5];
    const uint32_t bit = 1u << (slot & 31);
    word = live ? (word | bit) : (word & ~bit);
}

SlotBitColumn::SlotBitColumn(SlotAllocator& allocator, int defaultBit, bool useSharedCount)
    : m_Allocator(&allocator)
    , m_Words(nullptr)
    , m_Count(0)
    , m_Counter(useSharedCount ? &allocator.GetSharedCount() : &m_Count)
{
    // The allocator keeps the addresses of m_Words and of the counter, so the column must stay in
    // place while registered.
    allocator.RegisterBitColumn(&m_Words, m_Counter, defaultBit);
}

SlotBitColumn::~SlotBitColumn()
{
    m_Allocator->UnregisterBitColumn(&m_Words);
}

void SlotBitColumn::Set(int slot, bool value)
{
    // Slot 37 is bit 5 of word 1. The counter moves only when the bit changes, so setting a bit
    // twice counts it once.
    uint32_t& word = m_Words[slot >> 5];
    uint32_t bit = 1u << (slot & 31);
    bool was = (word & bit) != 0;
    if (value && !was)
    {
        word |= bit;
        ++*m_Counter;
    }
    else if (!value && was)
    {
        word &= ~bit;
        --*m_Counter;
    }
}

void FillWithMinusOne(int32_t* buffer, int count)
{
    for (int i = 0; i < count; ++i)
        buffer[i] = -1;
}
