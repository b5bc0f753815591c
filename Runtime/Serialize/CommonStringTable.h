#pragma once
// The fixed buffer of type and field names shared by all type trees. Stored
// trees refer to these names by their byte offset in the buffer with bit 31
// set, so the content and order are part of the file format.

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/SerializeTypes.h"

class CommonStringTable
{
public:
    CommonStringTable();
    // Pointer into the buffer, or null. A pointer that already lies inside the
    // buffer is returned as it is.
    const char* Find(const char* text) const;

    static const char* GetBuffer();
    // Bytes in the buffer, the final empty string's NUL included.
    static UInt32 GetBufferSize();
    static bool IsInBuffer(const char* p) { return p >= GetBuffer() && p < GetBuffer() + GetBufferSize(); }

private:
    enum { kBucketCount = 20 };
    struct Entry
    {
        UInt32 hash;
        const char* text;
    };
    dynamic_array<Entry> m_Buckets[kBucketCount];
};

const CommonStringTable& GetCommonStringTable();
UInt32 CommonStringFNV1a(const char* text);
