#pragma once
// Values as a stored file holds them: the type tree of a value with the
// bytes written beside it, and the read of such bytes into an object or a
// plain value through their tree, as a load of an older file does. Tests store older layouts of a
// class this way and read them into the current class.

#include <cstring>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Persistent/SerializedFile.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTreeReader.h"

// The value's tree (its root named typeName) and its bytes.
template<class T>
void WriteWithTypeTree(T& value, const char* typeName, TypeTree& tree, dynamic_array<UInt8>& bytes)
{
    TypeTreeBuilder builder(tree, kNoTransferInstructionFlags, &value, sizeof(value));
    builder.TransferRoot(value, typeName);
    MemoryCacheWriter cacher(bytes);
    BinaryStreamWriter writer;
    writer.GetCachedWriter().InitWrite(cacher);
    writer.TransferRoot(value, typeName);
    writer.GetCachedWriter().CompleteWriting();
}

// The node flags of the first field of that name below node, depth first;
// ~0 when absent.
inline UInt32 StoredFieldFlags(TypeTreeIterator node, const char* name)
{
    for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
    {
        if (std::strcmp(child.Name(), name) == 0)
            return child.MetaFlags();
        const UInt32 below = StoredFieldFlags(child, name);
        if (below != ~0u)
            return below;
    }
    return ~0u;
}

// The field's own flags in the object's stored tree (the alignment marks
// are the builder's).
inline UInt32 StoredFieldFlags(Object& object, const char* name)
{
    TypeTree tree;
    GenerateTypeTree(object, tree, kNoTransferInstructionFlags);
    return StoredFieldFlags(tree.Root(), name) & ~UInt32(kAlignBytesFlag | kAnyChildUsesAlignBytesFlag);
}

namespace storedform
{
// One read of the bytes through their tree; `read` transfers the target.
template<class ReadFunction>
bool ReadWith(const TypeTree& tree, const dynamic_array<UInt8>& bytes, TransferInstructionFlags flags, MemLabelId label,
              ReadFunction read)
{
    MemoryCacheReader cacher(bytes);
    TypeTreeReader reader(flags, label);
    reader.InitRead(tree.Root(), cacher, 0, bytes.size());
    read(reader);
    reader.End();
    return !reader.IsCorrupted();
}
}

// Reads the bytes into the object through their tree, with the reader's
// flags and label; false when the reader found them corrupted.
inline bool ReadThroughTypeTree(const TypeTree& tree, const dynamic_array<UInt8>& bytes, Object& object,
                                TransferInstructionFlags flags = kNoTransferInstructionFlags, MemLabelId label = kMemDefault)
{
    return storedform::ReadWith(tree, bytes, flags, label, [&](TypeTreeReader& reader) { object.VirtualRedirectTransfer(reader); });
}

// The same for a plain value whose root is named typeName.
template<class T>
bool ReadValueThroughTypeTree(const TypeTree& tree, const dynamic_array<UInt8>& bytes, T& value, const char* typeName,
                              TransferInstructionFlags flags = kNoTransferInstructionFlags)
{
    return storedform::ReadWith(tree, bytes, flags, kMemDefault, [&](TypeTreeReader& reader) { reader.TransferRoot(value, typeName); });
}
