#pragma once
// The class the type-tree target reads through fuzzed trees, and the form
// of its input (shared with the seed writer): one selector byte (format
// version and byte order), the stored tree, then the object's data.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/TransferInstantiation.h"

namespace fuzztypes
{
// Format versions of stored trees: the nested forms and the node-array form.
const int kTreeVersions[] = {17, 12, 10, 9, 5, 3, 2};
const int kTreeVersionCount = sizeof(kTreeVersions) / sizeof(kTreeVersions[0]);

inline int SelectorVersion(uint8_t selector) { return kTreeVersions[(selector & 0x7F) % kTreeVersionCount]; }
inline bool SelectorSwap(uint8_t selector) { return (selector & 0x80) != 0; }

struct FuzzInner
{
    DECLARE_SERIALIZE_NO_PPTR(FuzzInner)
    float x = 0;
    SInt16 small = 0;
    dynamic_array<UInt8> bytes;
};

template<class T>
void FuzzInner::Transfer(T& transfer)
{
    TRANSFER(x);
    TRANSFER(small);
    transfer.Align();
    TRANSFER(bytes);
}

struct FuzzObject
{
    DECLARE_SERIALIZE_NO_PPTR(FuzzObject)
    SInt32 count = 0;
    bool enabled = false;
    UInt8 flags = 0;
    double weight = 0;
    SInt64 big = 0;
    core::string name;
    dynamic_array<SInt32> values;
    dynamic_array<core::string> labels;
    FuzzInner inner;
    dynamic_array<FuzzInner> inners;
};

template<class T>
void FuzzObject::Transfer(T& transfer)
{
    TRANSFER(count);
    TRANSFER(enabled);
    TRANSFER(flags);
    transfer.Align();
    TRANSFER(weight);
    TRANSFER(big);
    TRANSFER(name);
    TRANSFER(values);
    TRANSFER(labels);
    TRANSFER(inner);
    TRANSFER(inners);
}
} // namespace fuzztypes
