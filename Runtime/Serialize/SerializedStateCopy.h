#pragma once
// Copies of an object's serialized state through memory: writing an object
// to a byte array, reading it back, and copying every serialized field of one
// object into another of the same class. ObjectType is the engine's object
// class (its per-stream transfer slots VirtualRedirectTransfer, GetType,
// GetMemoryLabel, HasPerInstanceTypeTree, CheckConsistency, AwakeAfterLoad).

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"

// The object's type tree as its class generates it today; a script object
// passes its managed instance and that class's instance size as the script
// block, so that script fields get byte offsets too.
template<class ObjectType>
void GenerateObjectTypeTree(ObjectType& object, TypeTree& tree, TransferInstructionFlags flags, const void* scriptBlock = nullptr,
                            SInt32 scriptBlockSize = 0)
{
    tree.Clear();
    TypeTreeBuilder builder(tree, flags, &object, object.GetType()->size);
    if (scriptBlock)
        builder.SetScriptBlock(scriptBlock, scriptBlockSize);
    object.VirtualRedirectTransfer(builder);
}

template<class ObjectType>
bool WriteObjectToMemory(ObjectType& object, dynamic_array<UInt8>& data, TransferInstructionFlags flags)
{
    data.clear();
    MemoryCacheWriter cacher(data);
    BinaryStreamWriter writer(flags, kBuildNoTargetPlatform);
    writer.GetCachedWriter().InitWrite(cacher);
    object.VirtualRedirectTransfer(writer);
    UInt64 size = writer.GetCachedWriter().GetPosition();
    if (!writer.GetCachedWriter().CompleteWriting() || size != data.size())
    {
        ErrorString("Error while writing serialized data.");
        return false;
    }
    return true;
}

template<class ObjectType>
bool ReadObjectFromMemory(ObjectType& object, const dynamic_array<UInt8>& data, TransferInstructionFlags flags)
{
    MemoryCacheReader cacher(data);
    BinaryStreamReader reader(flags, object.GetMemoryLabel());
    reader.GetCachedReader().InitRead(cacher, 0, data.size());
    object.VirtualRedirectTransfer(reader);
    bool outOfBounds = reader.GetCachedReader().IsOutOfBounds();
    UInt64 consumed = reader.GetCachedReader().End();
    if (outOfBounds || consumed > data.size())
    {
        ErrorString("Error while reading serialized data.");
        return false;
    }
    return true;
}

// Copies every serialized field of source into destination; nothing is
// undone when the read fails part way.
template<class ObjectType>
bool CopySerializedState(ObjectType& source, ObjectType& destination)
{
    if (source.GetType() != destination.GetType())
    {
        ErrorString("Source and Destination Types do not match");
        return false;
    }
    if (source.HasPerInstanceTypeTree())
    {
        TypeTree a(kMemTempAlloc);
        TypeTree b(kMemTempAlloc);
        GenerateObjectTypeTree(source, a, kPerformInMemoryCopy);
        GenerateObjectTypeTree(destination, b, kPerformInMemoryCopy);
        if (!a.IsEqual(b))
        {
            ErrorString("Source and Destination Types do not match");
            return false;
        }
    }
    dynamic_array<UInt8> data(kMemTempAlloc);
    bool ok = WriteObjectToMemory(source, data, kPerformInMemoryCopy) && ReadObjectFromMemory(destination, data, kPerformInMemoryCopy);
    destination.CheckConsistency();
    destination.AwakeAfterLoad({});
    return ok;
}
