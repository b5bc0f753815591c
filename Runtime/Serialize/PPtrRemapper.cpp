/*
 * Hands references to a functor and, in file mode, converts them between instance ids and stored
 * file and path ids through a process-wide remapper that is null until installed. Collection is a
 * recursion between two classes: the collector's MapInstanceID runs the installed object function
 * with a PPtrRemapper whose functor is that same collector, so each reference the object transfers
 * returns through TransferPPtr to MapInstanceID. The id set shared by all levels ends the
 * recursion.
 */
#include "Runtime/Serialize/PPtrRemapper.h"

#include "Runtime/Serialize/PersistentReferenceRemapper.h"

namespace
{
PersistentReferenceRemapper* s_PersistentRemapper = nullptr;
RemapObjectTransferFunction* s_RemapObjectTransfer = nullptr;
}

void SetPersistentReferenceRemapper(PersistentReferenceRemapper* remapper)
{
    s_PersistentRemapper = remapper;
}

PersistentReferenceRemapper* GetPersistentReferenceRemapper()
{
    return s_PersistentRemapper;
}

SInt32 TransferFileAndPathIDToInstanceID(SInt32 fileID, SInt64 pathID)
{
    if (pathID == 0 || !s_PersistentRemapper)
        return 0;
    return s_PersistentRemapper->FileAndPathIDToInstanceID(fileID, pathID);
}

void TransferInstanceIDToFileAndPathID(SInt32 instanceID, SInt32& fileID, SInt64& pathID)
{
    // Cleared before the early return, so a null id or an absent remapper yields {0, 0} instead of
    // the caller's old values.
    fileID = 0;
    pathID = 0;
    if (instanceID == 0 || !s_PersistentRemapper)
        return;
    s_PersistentRemapper->InstanceIDToFileAndPathID(instanceID, fileID, pathID);
}

// ---------------------------------------------------------------------------
// PPtrRemapper

PPtrRemapper::PPtrRemapper(TransferInstructionFlags flags, bool writeBack)
    : TransferBase(flags), m_Functor(nullptr), m_MetaFlagStack(kMemTempAlloc), m_CurrentMetaFlags(kNoTransferFlags), m_WriteBack(writeBack)
{
    m_MetaFlagStack.reserve(4);
    m_MetaFlagStack.push_back(0);
}

void PPtrRemapper::PushMetaFlag(TransferMetaFlags flags)
{
    // Flags accumulate: a reference nested in a field marked strong still counts as strong, even
    // if its own field passes no flags.
    UInt32 top = m_MetaFlagStack.back() | static_cast<UInt32>(flags);
    m_MetaFlagStack.push_back(top);
    m_CurrentMetaFlags = static_cast<TransferMetaFlags>(top);
}

void PPtrRemapper::PopMetaFlag()
{
    // The bottom 0 stays: an unbalanced pop leaves the flags at 0.
    if (m_MetaFlagStack.size() > 1)
        m_MetaFlagStack.pop_back();
    m_CurrentMetaFlags = static_cast<TransferMetaFlags>(m_MetaFlagStack.back());
}

void PPtrRemapper::TransferPPtr(SInt32& instanceID)
{
    if (!m_Functor)
        return;
    SInt32 result = m_Functor->MapInstanceID(instanceID, m_CurrentMetaFlags);
    // Without write-back the functor's answer is dropped; collection relies on this to leave the
    // visited objects unchanged.
    if (m_WriteBack)
        instanceID = result;
}

// ---------------------------------------------------------------------------
// Id collection

void SetRemapObjectTransferFunction(RemapObjectTransferFunction* function)
{
    s_RemapObjectTransfer = function;
}

RemapObjectTransferFunction* GetRemapObjectTransferFunction()
{
    return s_RemapObjectTransfer;
}

SInt32 IDCollectorFunctor::MapInstanceID(SInt32 instanceID, TransferMetaFlags metaFlags)
{
    if ((metaFlags & kStrongPPtrMask) == 0 || instanceID == 0 || !s_RemapObjectTransfer)
        return instanceID;
    // Ids the caller already had in the set count as visited too, so their references are not
    // followed.
    if (m_IDs.count(instanceID))
        return instanceID;
    // Entered before its references are followed, so cycles end; taken out
    // again when there is no such object.
    m_IDs.insert(instanceID);
    // A new remapper per object starts with an empty flag stack, so the flags of the referring
    // field do not carry over into the referenced object.
    PPtrRemapper remapper(kNoTransferInstructionFlags, false);
    remapper.SetGenerateIDFunctor(this);
    if (!s_RemapObjectTransfer(instanceID, remapper))
        m_IDs.erase(instanceID);
    return instanceID;
}

void CollectReferencedObjects(SInt32 instanceID, std::set<SInt32>& ids)
{
    IDCollectorFunctor collector(ids);
    // The full mask lets the starting object pass the strong-reference test like any reference.
    collector.MapInstanceID(instanceID, kStrongPPtrMask);
}
