#include "Runtime/Containers/DynamicBitset.h"

#include <cstring>

DynamicBitset::~DynamicBitset()
{
    if (m_Words)
        FreeWithLabel(m_Words, m_Label);
}

void DynamicBitset::Resize(size_t bitCount, bool fill)
{
    if (bitCount == m_BitCount)
        return;
    if (bitCount == 0)
    {
        if (m_Words)
            FreeWithLabel(m_Words, m_Label);
        m_Words = nullptr;
        m_BitCount = 0;
        m_WordCount = 0;
        return;
    }
    size_t words = (bitCount + 31) / 32;
    uint32_t* block = static_cast<uint32_t*>(AllocateWithLabel(words * sizeof(uint32_t), 4, m_Label, 0, "", __LINE__));
    if (!block)
        return;
    if (bitCount < m_BitCount)
    {
        memcpy(block, m_Words, words * sizeof(uint32_t));
    }
    else
    {
        if (m_WordCount)
            memcpy(block, m_Words, m_WordCount * sizeof(uint32_t));
        uint32_t fillWord = fill ? 0xFFFFFFFFu : 0u;
        for (size_t i = m_WordCount; i < words; ++i)
            block[i] = fillWord;
        size_t oldTail = m_BitCount & 31;
        if (m_WordCount && oldTail)
        {
            uint32_t high = ~((1u << oldTail) - 1u);
            if (fill)
                block[m_WordCount - 1] |= high;
            else
                block[m_WordCount - 1] &= ~high;
        }
    }
    if (m_Words)
        FreeWithLabel(m_Words, m_Label);
    m_Words = block;
    m_BitCount = bitCount;
    m_WordCount = words;
    if (bitCount & 31)
        m_Words[words - 1] &= (1u << (bitCount & 31)) - 1u;
}
