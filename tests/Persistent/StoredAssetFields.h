#pragma once
// The stored fields of the persistence tests' asset class, a field of each
// kind the streams handle differently (alignment after the narrow ones). The
// serialized-file fuzz target's class has them too, so that its seeds are the
// files the tests write.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Serialize/SerializeUtility.h"

struct StoredAssetFields
{
    SInt32 value = 0;
    float scale = 0;
    UInt8 flag = 0;
    SInt16 small = 0;
    core::string text;
    dynamic_array<SInt32> list{kMemDynamicArray};
    SInt64 big = 0;
    PPtr<Object> other;

    template<class TransferFunction>
    void TransferStoredFields(TransferFunction& transfer)
    {
        TRANSFER(value);
        TRANSFER(scale);
        TRANSFER(flag);
        transfer.Align();
        TRANSFER(small);
        transfer.Align();
        TRANSFER(text);
        TRANSFER(list);
        TRANSFER(big);
        TRANSFER(other);
    }
};
