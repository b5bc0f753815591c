#pragma once
// The engine class the serialized-file target reads stored objects into, and
// its registration with the object model (shared with the seed writer).

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/SerializeTypes.h"
#include "tests/Persistent/StoredAssetFields.h"

class FuzzAsset : public Object, public StoredAssetFields
{
    DECLARE_OBJECT_CLASS(FuzzAsset, Object)
    DECLARE_OBJECT_SERIALIZE()
public:
    FuzzAsset(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
};

enum { kFuzzAssetClassID = 240 };

// Starts the runtime with the file system, registers the fuzz class, indexes
// the types and makes the persistent manager.
void StartObjectRuntime();
