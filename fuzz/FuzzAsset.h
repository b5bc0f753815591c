#pragma once
// The engine class the serialized-file target reads stored objects into, and
// its registration with the object model (shared with the seed writer).

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Serialize/SerializeTypes.h"

class FuzzAsset : public Object
{
    DECLARE_OBJECT_CLASS(FuzzAsset, Object)
    DECLARE_OBJECT_SERIALIZE()
public:
    FuzzAsset(MemLabelId label, ObjectCreationMode mode) : Object(label, mode), list(kMemDynamicArray) {}

    SInt32 value = 0;
    float scale = 0;
    UInt8 flag = 0;
    SInt16 small = 0;
    core::string text;
    dynamic_array<SInt32> list;
    SInt64 big = 0;
    PPtr<Object> other;
};

enum { kFuzzAssetClassID = 240 };

// Starts the runtime with the file system, registers the fuzz class, indexes
// the types and makes the persistent manager.
void StartObjectRuntime();
