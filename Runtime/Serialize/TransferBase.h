#pragma once
// State and queries shared by every transfer stream. Streams hide the
// queries whose answer differs for them (IsReading, version questions, ...).

#include "Runtime/Serialize/TransferFlags.h"

class TransferBase
{
public:
    explicit TransferBase(TransferInstructionFlags flags = kNoTransferInstructionFlags) : m_Flags(flags) {}

    TransferInstructionFlags GetFlags() const { return m_Flags; }
    void SetFlags(TransferInstructionFlags flags) { m_Flags = flags; }
    void AddFlags(TransferInstructionFlags flags) { m_Flags = m_Flags | flags; }

    // References are file-local {file id, path id} pairs.
    bool NeedsInstanceIDRemapping() const { return (m_Flags & kReadWriteFromSerializedFile) != 0; }
    bool ConvertEndianess() const { return (m_Flags & kSwapEndianess) != 0; }
    bool IsThreadedSerialization() const { return (m_Flags & kThreadedSerialization) != 0; }
    bool IsPerformingInMemoryCopy() const { return (m_Flags & kPerformInMemoryCopy) != 0; }

    bool IsReading() const { return false; }
    bool IsWriting() const { return false; }
    bool IsReadingPPtr() const { return false; }
    bool IsWritingPPtr() const { return false; }
    bool IsRemapPPtrTransfer() const { return false; }
    bool IsTypeTreeBuilder() const { return false; }
    bool IsSafeRead() const { return false; }

    // Version questions: only a read through a stored type tree can meet
    // data of an older class version.
    void SetVersion(int) {}
    bool IsCurrentVersion() const { return true; }
    bool IsOldVersion(int) const { return false; }
    bool IsVersionSmallerOrEqual(int) const { return false; }

    // Whether the last field asked for was found in the data.
    bool DidReadLastProperty() const { return false; }

    void Align() {}

protected:
    TransferInstructionFlags m_Flags;
};
