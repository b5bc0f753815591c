#include "Runtime/Mono/Bindings/ClassPairTable.h"

#include "Runtime/BaseClasses/TypeRegistry.h"

namespace
{
enum { kClassPairCount = 108 };

// A type record that was never registered: no runtime index, no range.
const TypeRecord kUnregistered = {nullptr, nullptr, "[UNREGISTERED]", "", "", -1, 0, 0, 0, false, false, false, false, nullptr, 0};

struct Pairs
{
    ClassPair pairs[kClassPairCount];
    Pairs()
    {
        for (ClassPair& p : pairs)
            p = {&kUnregistered, &kUnregistered};
    }
};
} // namespace

const ClassPairTable& GetClassPairTable()
{
    static const Pairs s_Pairs;
    static const ClassPairTable s_Table = {s_Pairs.pairs, kClassPairCount};
    return s_Table;
}
