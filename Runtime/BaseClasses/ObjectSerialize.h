#pragma once
// Included by the source file of a serializable engine class after its
// transfer routine:
//     IMPLEMENT_OBJECT_SERIALIZE(MyClass);
// defines the class's per-stream transfer slots (each opens the object's root
// with its class name: the type-tree streams wrap it in a node "Base") and
// instantiates its transfer routine for every stream.

#include "Runtime/Serialize/TransferInstantiation.h"

#define IMPLEMENT_OBJECT_SERIALIZE(ClassName) \
    IMPLEMENT_OBJECT_SERIALIZE_SLOTS(ClassName) \
    INSTANTIATE_TEMPLATE_TRANSFER(ClassName)

// For a class that specializes its PPtrRemapper transfer itself.
#define IMPLEMENT_OBJECT_SERIALIZE_OWN_REMAP(ClassName) \
    IMPLEMENT_OBJECT_SERIALIZE_SLOTS(ClassName) \
    INSTANTIATE_TEMPLATE_TRANSFER_EXCEPT_REMAP(ClassName)

#define IMPLEMENT_OBJECT_SERIALIZE_SLOTS(ClassName) \
    void ClassName::VirtualRedirectTransfer(BinaryStreamWriter& transfer) { transfer.TransferRoot(*this, GetType()->className); } \
    void ClassName::VirtualRedirectTransfer(BinaryStreamReader& transfer) { transfer.TransferRoot(*this, GetType()->className); } \
    void ClassName::VirtualRedirectTransfer(SwappedBinaryStreamReader& transfer) { transfer.TransferRoot(*this, GetType()->className); } \
    void ClassName::VirtualRedirectTransfer(PPtrRemapper& transfer) { transfer.TransferRoot(*this, GetType()->className); } \
    void ClassName::VirtualRedirectTransfer(TypeTreeBuilder& transfer) { transfer.TransferRoot(*this, GetType()->className); } \
    void ClassName::VirtualRedirectTransfer(TypeTreeReader& transfer) { transfer.TransferRoot(*this, GetType()->className); }
