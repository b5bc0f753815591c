#pragma once
// Conversion between in-memory instance ids and the file-local {file id,
// path id} pairs that serialized files store. The persistent manager
// implements it and installs itself; the transfer streams use it for every
// object reference when their flags have kReadWriteFromSerializedFile. Without
// an installed remapper, stored references read as null and references are
// written as {0, 0}.

#include "Runtime/Serialize/SerializeTypes.h"

class PersistentReferenceRemapper
{
public:
    virtual ~PersistentReferenceRemapper() {}
    // {file id, path id} of a reference being read → instance id. Path id 0
    // gives 0; file id 0 is the file being read.
    virtual SInt32 FileAndPathIDToInstanceID(SInt32 fileID, SInt64 pathID) = 0;
    // Instance id → {file id, path id} relative to the file being written;
    // 0 and ids without a file give {0, 0}.
    virtual void InstanceIDToFileAndPathID(SInt32 instanceID, SInt32& fileID, SInt64& pathID) = 0;
};

void SetPersistentReferenceRemapper(PersistentReferenceRemapper* remapper);
PersistentReferenceRemapper* GetPersistentReferenceRemapper();
