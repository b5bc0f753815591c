#pragma once
// A script object's stored fields as the game's form fuzz targets damage
// them: the object's default fields written through the script-field
// transfer, edited by the input (FuzzStoredForm.h), and read back by one of
// four streams: the plain binary reader, its byte-swapping twin, or the
// converting read through the class's stored tree, plain or swapped.

#include <cstddef>
#include <cstdint>
#include <map>

#include "Runtime/Mono/Serialization/SerializableManagedRef.h"
#include "Runtime/Serialize/TypeTree.h"
#include "fuzz/FuzzStoredForm.h"
#include "tests/ScriptSerialization/ScriptFieldValues.h"

namespace fuzzsupport
{
enum ScriptFormStream { kPlainStream, kSwappedStream, kTreeStream, kSwappedTreeStream, kScriptFormStreamCount };

// One command cache per class for the whole run, as the player keeps them.
inline ScriptCommandCache** ScriptFormCacheOf(ScriptingClassPtr klass)
{
    static std::map<ScriptingClassPtr, ScriptCommandCache*> caches;
    return &caches[klass];
}

inline dynamic_array<UInt8> WriteScriptFields(ScriptingObjectPtr object, ScriptingClassPtr klass)
{
    dynamic_array<UInt8> data(kMemTempAlloc);
    MemoryCacheWriter cacher(data);
    BinaryStreamWriter writer;
    writer.GetCachedWriter().InitWrite(cacher);
    TransferScriptObject(writer, object, klass, ScriptFormCacheOf(klass));
    writer.GetCachedWriter().CompleteWriting();
    return data;
}

// The object's default form, edited by the input, or with `wholeForm` the
// input itself as the form, read back by the stream the input picks (modulo
// kScriptFormStreamCount).
inline void ReadDamagedScriptForm(ScriptingObjectPtr object, ScriptingClassPtr klass, int stream, const uint8_t* edits, size_t size,
                                  bool wholeForm = false)
{
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    if (wholeForm)
        bytes.assign(edits, edits + size);
    else
    {
        bytes = WriteScriptFields(object, klass);
        ApplyEdits(bytes, edits, size);
    }
    const int mode = stream % kScriptFormStreamCount;
    const bool swap = mode == kSwappedStream || mode == kSwappedTreeStream;
    const uint32_t flags = swap ? kSwapEndianess : kNoTransferInstructionFlags;
    if (mode == kPlainStream || mode == kSwappedStream)
        ReadScriptFields(object, ScriptFormCacheOf(klass), bytes.data(), bytes.size(), flags, swap);
    else
    {
        TypeTree tree;
        BuildScriptTree(object, ScriptFormCacheOf(klass), tree);
        ReadScriptFieldsThroughTree(object, ScriptFormCacheOf(klass), tree, bytes.data(), bytes.size(), flags);
    }
}
} // namespace fuzzsupport
