#pragma once
// Resizable bit set booked to a memory label.

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryMacros.h"

class DynamicBitset
{
public:
    explicit DynamicBitset(MemLabelId label = kMemDynamicArray) : m_Label(label), m_Words(nullptr), m_BitCount(0), m_WordCount(0) {}
    ~DynamicBitset();
    DynamicBitset(const DynamicBitset&) = delete;
    DynamicBitset& operator=(const DynamicBitset&) = delete;

    // Grows with new bits set to the fill value, or shrinks keeping the
    // leading bits; bits above the count in the last word stay clear.
    void Resize(size_t bitCount, bool fill = false);

    size_t Size() const { return m_BitCount; }
    bool Test(size_t i) const { return (m_Words[i >> 5] >> (i & 31)) & 1u; }
    void Set(size_t i, bool value = true)
    {
        uint32_t mask = 1u << (i & 31);
        if (value)
            m_Words[i >> 5] |= mask;
        else
            m_Words[i >> 5] &= ~mask;
    }
    const uint32_t* Words() const { return m_Words; }
    size_t WordCount() const { return m_WordCount; }

private:
    MemLabelId m_Label;
    uint32_t* m_Words;
    size_t m_BitCount;
    size_t m_WordCount;
};
