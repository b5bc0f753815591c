// Script behaviours' stored fields read through the script-field transfer:
// a new object of the selected script class reads the data with the plain
// binary reader, its byte-swapping twin, or the converting read through a
// stored tree (any layout, of this class or another), as a behaviour's
// fields are read when it loads. The object is then written again, so that
// whatever the read left in its fields is walked too: a field holding memory
// the collector took back shows there.

#include <cstdint>
#include <cstdlib>

#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/Serialization/SerializableManagedRef.h"
#include "Runtime/Mono/Serialization/TransferCommands.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TypeTree.h"
#include "fuzz/FuzzScripts.h"
#include "tests/ScriptSerialization/ScriptFieldValues.h"

using namespace fuzzscripts;

namespace
{
void WriteBack(ScriptingObjectPtr object, ScriptingClassPtr klass)
{
    dynamic_array<UInt8> data(kMemTempAlloc);
    MemoryCacheWriter cacher(data);
    BinaryStreamWriter writer;
    writer.GetCachedWriter().InitWrite(cacher);
    TransferScriptObject(writer, object, klass, CacheOf(klass));
    writer.GetCachedWriter().CompleteWriting();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartScriptFieldRuntime();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    ScriptingClassPtr klass = ScriptClassAt(data[0]);
    ScriptingObjectPtr object = NewDefaultConstructedObject(klass);
    if (!object)
        return 0;
    const int mode = data[1] % kStreamModeCount;
    const bool swap = mode == kSwappedRead || mode == kSwappedTreeRead;
    const TransferInstructionFlags flags = swap ? kSwapEndianess : kNoTransferInstructionFlags;
    const UInt8* cursor = data + 2;
    const UInt8* end = data + size;
    if (mode == kPlainRead || mode == kSwappedRead)
        ReadScriptFields(object, CacheOf(klass), cursor, static_cast<size_t>(end - cursor), flags, swap);
    else
    {
        TypeTree tree;
        if (!ReadTypeTree(tree, &cursor, end, kTreeVersion, swap) || tree.GetNodeCount() == 0)
            return 0;
        ReadScriptFieldsThroughTree(object, CacheOf(klass), tree, cursor, static_cast<size_t>(end - cursor), flags);
    }
    WriteBack(object, klass);
    return 0;
}
