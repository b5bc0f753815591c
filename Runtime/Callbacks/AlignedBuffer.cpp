/*
 * Owns one aligned block and grows it by allocating anew, copying the used bytes and freeing the
 * old block. A block is freed under the label it was allocated with, so the label changes only
 * while no block is held.
 */
#include "Runtime/Callbacks/AlignedBuffer.h"

#include <cstring>

#include "Runtime/Logging/LogAssert.h"

AlignedBuffer::AlignedBuffer(MemLabelId label) : m_Label(label), m_Data(nullptr), m_Capacity(0), m_Size(0), m_Extra(0)
{
}

AlignedBuffer::AlignedBuffer(const AlignedBuffer& other)
    : m_Label(other.m_Label), m_Data(nullptr), m_Capacity(0), m_Size(0), m_Extra(0)
{
    CopyFrom(other);
}

AlignedBuffer& AlignedBuffer::operator=(const AlignedBuffer& other)
{
    // Assigning to itself must be skipped, since Clear would free the bytes about to be copied.
    if (this != &other)
    {
        Clear();
        m_Label = other.m_Label;
        CopyFrom(other);
    }
    return *this;
}

AlignedBuffer::~AlignedBuffer()
{
    Clear();
}

void AlignedBuffer::CopyFrom(const AlignedBuffer& other)
{
    if (other.m_Capacity != 0)
    {
        m_Data = static_cast<uint8_t*>(AllocateWithLabel(other.m_Capacity, kAlignment, m_Label, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__));
        if (m_Data == nullptr)
        {
            ErrorString("AlignedBuffer: out of memory for a copy");
            // After a failed copy the buffer is empty and its extra word is unchanged.
            return;
        }
        m_Capacity = other.m_Capacity;
        if (other.m_Size != 0)
            memcpy(m_Data, other.m_Data, other.m_Size);
    }
    m_Size = other.m_Size;
    m_Extra = other.m_Extra;
}

// Grows to exactly the capacity asked for, and gives up the old block only once the new one
// exists.
bool AlignedBuffer::Reserve(size_t capacity)
{
    if (capacity <= m_Capacity)
        return true;
    uint8_t* data = static_cast<uint8_t*>(AllocateWithLabel(capacity, kAlignment, m_Label, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__));
    if (data == nullptr)
    {
        ErrorString("AlignedBuffer: out of memory");
        return false;
    }
    if (m_Size != 0)
        memcpy(data, m_Data, m_Size);
    if (m_Data != nullptr)
        FreeWithLabel(m_Data, m_Label);
    m_Data = data;
    m_Capacity = capacity;
    return true;
}

bool AlignedBuffer::Resize(size_t size)
{
    if (!Reserve(size))
        return false;
    // Bytes added by a larger size are not initialised.
    m_Size = size;
    return true;
}

// Gives up the block and its capacity but leaves the extra word as it was.
void AlignedBuffer::Clear()
{
    if (m_Data != nullptr)
        FreeWithLabel(m_Data, m_Label);
    m_Data = nullptr;
    m_Capacity = 0;
    m_Size = 0;
}
