#pragma once
// The common-string buffer: names that appear in almost every serialized
// type tree ("m_Name", "int", "PPtr<GameObject>", ...) at fixed byte offsets
// that serialized files store; the lookup index over it; and
// SharedNameString, an object name that points into the buffer when it
// equals a common name and otherwise holds a counted copy.

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Containers/DynamicArray.h"

enum
{
    kCommonStringBufferSize = 1094,
    kCommonStringEmptyOffset = 1093,
    kCommonStringBucketCount = 20
};

extern const char kCommonStringBuffer[kCommonStringBufferSize];

inline bool IsCommonStringPointer(const char* text)
{
    return text >= kCommonStringBuffer && text < kCommonStringBuffer + kCommonStringBufferSize;
}

// The string at an offset read from a file, or null when the offset lies
// outside the buffer.
const char* GetCommonStringAtOffset(uint32_t offset);
// Offset of a pointer into the buffer, -1 for other pointers.
int GetCommonStringOffset(const char* text);

// FNV-1a, 32 bits, over the bytes of a NUL-terminated text.
uint32_t CommonStringHash(const char* text);

class CommonStringTable
{
public:
    CommonStringTable();

    // A pointer already inside the buffer is answered unchanged; otherwise
    // the buffer's copy of an equal text, or null.
    const char* Find(const char* text) const;

private:
    struct Entry
    {
        uint32_t hash;
        const char* text;
    };
    dynamic_array<Entry> m_Buckets[kCommonStringBucketCount];
};

// The table, made at runtime initialisation (order -1) and destroyed at the
// clean-up; null outside that time.
const CommonStringTable* GetCommonStringTable();
// Find through the table; only buffer pointers are recognised without it.
const char* FindCommonString(const char* text);

class SharedNameString
{
public:
    SharedNameString() : m_Name(kCommonStringBuffer + kCommonStringEmptyOffset) {}
    SharedNameString(const SharedNameString& other) : m_Name(nullptr) { Assign(other); }
    SharedNameString& operator=(const SharedNameString& other)
    {
        Assign(other);
        return *this;
    }
    ~SharedNameString() { Release(); }

    // A common name is stored as its buffer pointer; any other text as a
    // new counted copy under the label.
    void Assign(const char* text, MemLabelId label);
    // Shares the other's text (a counted copy gains a reference).
    void Assign(const SharedNameString& other);
    // Drops this holder's reference; the text becomes null.
    void Release();

    const char* c_str() const { return m_Name ? m_Name : kCommonStringBuffer + kCommonStringEmptyOffset; }
    bool IsCommonString() const { return m_Name != nullptr && IsCommonStringPointer(m_Name); }
    bool IsNull() const { return m_Name == nullptr; }
    // References held on a counted copy (0 for common names and null).
    int GetReferenceCount() const;

private:
    const char* m_Name;
};
