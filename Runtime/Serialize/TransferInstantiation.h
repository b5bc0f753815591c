#pragma once
// Included by the .cpp of a serializable class after its Transfer routine:
//     INSTANTIATE_TEMPLATE_TRANSFER(MyClass);
// instantiates MyClass::Transfer for every object stream.

#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTreeReader.h"

#define INSTANTIATE_TEMPLATE_TRANSFER(x) \
    INSTANTIATE_TEMPLATE_TRANSFER_EXCEPT_REMAP(x); \
    template void x::Transfer(PPtrRemapper&)

// For a class whose PPtrRemapper transfer is an explicit specialization of
// its own (instantiating it again would have no effect).
#define INSTANTIATE_TEMPLATE_TRANSFER_EXCEPT_REMAP(x) \
    template void x::Transfer(TypeTreeBuilder&); \
    template void x::Transfer(BinaryStreamReader&); \
    template void x::Transfer(SwappedBinaryStreamReader&); \
    template void x::Transfer(BinaryStreamWriter&); \
    template void x::Transfer(TypeTreeReader&)
