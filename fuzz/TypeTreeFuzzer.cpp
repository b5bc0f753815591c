// Stored type trees of every format version: the tree is read and walked,
// then an object is read through it from the bytes that follow.

#include <cstdint>

#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/FuzzTypes.h"

using namespace fuzztypes;

namespace
{
void WalkTree(const TypeTree& tree)
{
    // Summed into a volatile at the end, so that no read is optimised away.
    size_t sum = 0;
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator it(&tree, i);
        sum += strlen(it.Name()) + strlen(it.Type());
        sum += static_cast<size_t>(it.GetByteOffset());
        for (TypeTreeIterator child = it.Children(); !child.IsNull(); child = child.Next())
            sum += child.GetIndex();
        if (!it.Father().IsNull())
            sum += it.Father().GetIndex();
    }
    volatile size_t sink = sum;
    (void)sink;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartRuntime(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int version = SelectorVersion(data[0]);
    const bool swap = SelectorSwap(data[0]);
    const UInt8* cursor = data + 1;
    const UInt8* end = data + size;
    TypeTree tree;
    if (!ReadTypeTree(tree, &cursor, end, version, swap))
        return 0;
    if (cursor < data + 1 || cursor > end)
        __builtin_trap();
    WalkTree(tree);
    if (tree.GetNodeCount() == 0)
        return 0;

    const UInt64 objectSize = static_cast<UInt64>(end - cursor);
    MemoryCacheReader cacher(cursor, objectSize);
    TypeTreeReader reader(swap ? kSwapEndianess : kNoTransferInstructionFlags);
    reader.InitRead(tree.Root(), cacher, 0, objectSize);
    FuzzObject object;
    // Reads past the object's bytes are refused by the reader; the sanitizers
    // catch any that reach memory.
    reader.TransferRoot(object, "FuzzObject");
    reader.End();
    return 0;
}
