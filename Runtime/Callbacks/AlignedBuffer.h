#pragma once
// A labelled, 64-byte aligned byte buffer with a size, a capacity and one
// further word that travels with the bytes. Copies allocate the source's
// capacity under the source's label.

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryMacros.h"

class AlignedBuffer
{
public:
    explicit AlignedBuffer(MemLabelId label = kMemDefault);
    AlignedBuffer(const AlignedBuffer& other);
    AlignedBuffer& operator=(const AlignedBuffer& other);
    ~AlignedBuffer();

    // Makes room for capacity bytes (kept contents up to the size); false
    // when out of memory (logged), leaving the buffer as it was.
    bool Reserve(size_t capacity);
    // Sets the size, growing the capacity when needed.
    bool Resize(size_t size);
    void Clear();

    uint8_t* GetData() { return m_Data; }
    const uint8_t* GetData() const { return m_Data; }
    size_t GetSize() const { return m_Size; }
    size_t GetCapacity() const { return m_Capacity; }
    MemLabelId GetLabel() const { return m_Label; }
    uintptr_t GetExtra() const { return m_Extra; }
    void SetExtra(uintptr_t extra) { m_Extra = extra; }

    enum { kAlignment = 64 };

private:
    void CopyFrom(const AlignedBuffer& other);

    MemLabelId m_Label;
    uint8_t* m_Data;
    size_t m_Capacity;
    size_t m_Size;
    uintptr_t m_Extra;
};
