#pragma once
// Transfer instruction flags (the first word of every transfer stream, they
// say what the stream is doing) and meta flags (carried by each field and by
// the type-tree node that describes it).

#include "Runtime/Serialize/SerializeTypes.h"

enum TransferInstructionFlags : UInt32
{
    kNoTransferInstructionFlags = 0,
    // References in the data are file-local {file id, path id} pairs.
    kReadWriteFromSerializedFile = 1 << 0,
    // Type-tree building: nodes with kDebugPropertyMask get no index.
    kIgnoreDebugPropertiesForIndex = 1 << 5,
    // References to other objects of the same hierarchy are left out.
    kDontTransferHierarchyReferences = 1 << 6,
    // Serialization callbacks of script objects are not run.
    kDisableScriptSerializationCallbacks = 1 << 7,
    // The data has the other byte order.
    kSwapEndianess = 1 << 9,
    // Type tree generated to be compared with a stored one.
    kGenerateTypeTreeForComparison = 1 << 13,
    // Copy of an object's state in memory (cloning, state copies).
    kPerformInMemoryCopy = 1 << 14,
    // Reading on the loading thread: references resolve thread-safely.
    kThreadedSerialization = 1 << 23,
    // Instantiation reads the copied state back with this bit.
    kReadingClonedObject = 1 << 28
};

constexpr TransferInstructionFlags operator|(TransferInstructionFlags a, TransferInstructionFlags b)
{
    return static_cast<TransferInstructionFlags>(static_cast<UInt32>(a) | static_cast<UInt32>(b));
}
constexpr TransferInstructionFlags operator&(TransferInstructionFlags a, TransferInstructionFlags b)
{
    return static_cast<TransferInstructionFlags>(static_cast<UInt32>(a) & static_cast<UInt32>(b));
}

enum TransferMetaFlags : UInt32
{
    kNoTransferFlags = 0,
    kHideInEditorMask = 1 << 0,
    // The referenced object belongs to the referring one's dependencies.
    kStrongPPtrMask = 1 << 6,
    kTreatIntegerValueAsBoolean = 1 << 8,
    // Not indexed when the builder's flags have kIgnoreDebugPropertiesForIndex.
    kDebugPropertyMask = 1 << 12,
    // The stream position is rounded up to a multiple of 4 after the field.
    kAlignBytesFlag = 1 << 14,
    // Some node below has kAlignBytesFlag: the subtree is no fixed-size block.
    kAnyChildUsesAlignBytesFlag = 1 << 15,
    // Engine value types (vectors, quaternions) mark their nodes with this.
    kTransferAsValueType = 1 << 21,
    // A script field that is a fixed-size buffer.
    kFixedBufferFlag = 1 << 27
};

constexpr TransferMetaFlags operator|(TransferMetaFlags a, TransferMetaFlags b)
{
    return static_cast<TransferMetaFlags>(static_cast<UInt32>(a) | static_cast<UInt32>(b));
}
constexpr TransferMetaFlags operator&(TransferMetaFlags a, TransferMetaFlags b)
{
    return static_cast<TransferMetaFlags>(static_cast<UInt32>(a) & static_cast<UInt32>(b));
}
constexpr TransferMetaFlags operator~(TransferMetaFlags a)
{
    return static_cast<TransferMetaFlags>(~static_cast<UInt32>(a));
}

// Target platform id meaning "the running platform".
enum { kBuildNoTargetPlatform = -2 };
