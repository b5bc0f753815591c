#pragma once
// The stored-form edits of the module form targets: an object's stream or
// its type tree with bytes, read back after the input's edits (the first two
// bytes a cut, each following three bytes one overwrite), through the binary
// reader or the type-tree reader.

#include <cstddef>
#include <cstdint>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTreeReader.h"

namespace fuzzforms
{
// A stored form: its tree and bytes.
struct Form
{
    TypeTree tree;
    dynamic_array<UInt8> bytes{kMemTempAlloc};
};

template<class T>
void Write(T& value, const char* typeName, Form& form)
{
    TypeTreeBuilder builder(form.tree, kNoTransferInstructionFlags, &value, sizeof(value));
    builder.TransferRoot(value, typeName);
    MemoryCacheWriter cacher(form.bytes);
    BinaryStreamWriter writer;
    writer.GetCachedWriter().InitWrite(cacher);
    writer.TransferRoot(value, typeName);
    writer.GetCachedWriter().CompleteWriting();
}

inline void WriteObject(Object& object, Form& form) { Write(object, object.GetType()->className, form); }

// The base bytes with the input's edits: the first two bytes a cut (past the
// end keeps them whole), each following three bytes a 16-bit position
// (modulo the size) and the byte to put there.
template<class Bytes>
Bytes Edited(const Bytes& base, const uint8_t* data, size_t size)
{
    Bytes bytes(base);
    if (size < 2 || bytes.empty())
        return bytes;
    const size_t cut = (size_t(data[0]) << 8 | data[1]) % (bytes.size() + 64);
    for (size_t at = 2; at + 2 < size; at += 3)
        bytes[(size_t(data[at]) << 8 | data[at + 1]) % bytes.size()] = data[at + 2];
    if (cut < bytes.size())
        bytes.erase(bytes.begin() + cut, bytes.end());
    return bytes;
}

inline void ReadStream(const dynamic_array<UInt8>& bytes, Object& object)
{
    MemoryCacheReader cacher(bytes);
    BinaryStreamReader reader;
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    object.VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
}

inline void ReadTree(const TypeTree& tree, const dynamic_array<UInt8>& bytes, Object& object)
{
    MemoryCacheReader cacher(bytes);
    TypeTreeReader reader(kNoTransferInstructionFlags, kMemDefault);
    reader.InitRead(tree.Root(), cacher, 0, bytes.size());
    object.VirtualRedirectTransfer(reader);
    reader.End();
}

// Reads the edited bytes of the form into the object: mode 0 the stream,
// 1 through the form's tree.
inline void ReadEdited(const Form& form, int mode, const uint8_t* data, size_t size, Object& object)
{
    const dynamic_array<UInt8> bytes = Edited(form.bytes, data, size);
    if (mode == 0)
        ReadStream(bytes, object);
    else
        ReadTree(form.tree, bytes, object);
}
} // namespace fuzzforms
