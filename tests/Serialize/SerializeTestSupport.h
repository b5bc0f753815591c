#pragma once
// Helpers of the transfer tests: writing and reading objects through
// memory, and type trees of test classes. The tests capture the log through
// LogCapture.

#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TransferInstantiation.h"
#include "tests/Support/LogCapture.h"

template<class T>
dynamic_array<UInt8> WriteToMemory(T& object, TransferInstructionFlags flags = kNoTransferInstructionFlags)
{
    dynamic_array<UInt8> data(kMemTempAlloc);
    MemoryCacheWriter cacher(data);
    BinaryStreamWriter writer(flags);
    writer.GetCachedWriter().InitWrite(cacher);
    writer.TransferRoot(object, "Test");
    writer.GetCachedWriter().CompleteWriting();
    return data;
}

// Reads an object back; returns the bytes consumed.
template<class Reader, class T>
UInt64 ReadFromMemory(const dynamic_array<UInt8>& data, T& object, TransferInstructionFlags flags = kNoTransferInstructionFlags)
{
    MemoryCacheReader cacher(data);
    Reader reader(flags);
    reader.GetCachedReader().InitRead(cacher, 0, data.size());
    reader.TransferRoot(object, "Test");
    return reader.GetCachedReader().End();
}

template<class T>
void GenerateTypeTree(T& object, TypeTree& tree, const char* typeName, TransferInstructionFlags flags = kNoTransferInstructionFlags)
{
    TypeTreeBuilder builder(tree, flags, &object, sizeof(T));
    builder.TransferRoot(object, typeName);
}

// Reads an object through a stored tree.
template<class T>
UInt64 SafeReadFromMemory(const TypeTree& tree, const dynamic_array<UInt8>& data, T& object, const char* typeName,
                          TransferInstructionFlags flags = kNoTransferInstructionFlags)
{
    MemoryCacheReader cacher(data);
    TypeTreeReader reader(flags);
    reader.InitRead(tree.Root(), cacher, 0, data.size());
    reader.TransferRoot(object, typeName);
    return reader.End();
}

// Appends raw little- or big-endian values to a byte array.
class ByteWriter
{
public:
    explicit ByteWriter(bool bigEndian = false) : m_BigEndian(bigEndian), m_Data(kMemTempAlloc) {}
    template<class T>
    ByteWriter& Put(T value)
    {
        UInt8 bytes[sizeof(T)];
        memcpy(bytes, &value, sizeof(T));
        for (size_t i = 0; i < sizeof(T); ++i)
            m_Data.push_back(bytes[m_BigEndian ? sizeof(T) - 1 - i : i]);
        return *this;
    }
    ByteWriter& Bytes(const char* text, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            m_Data.push_back(static_cast<UInt8>(text[i]));
        return *this;
    }
    ByteWriter& Pad()
    {
        while (m_Data.size() % 4)
            m_Data.push_back(0);
        return *this;
    }
    dynamic_array<UInt8>& Data() { return m_Data; }

private:
    bool m_BigEndian;
    dynamic_array<UInt8> m_Data;
};

// A tree described by hand: (level, type, name, byte size, meta flags).
struct TestNode
{
    int level;
    const char* type;
    const char* name;
    SInt32 byteSize;
    UInt32 metaFlags;
    bool isArray;
};
void BuildTypeTree(TypeTree& tree, const TestNode* nodes, size_t count);
