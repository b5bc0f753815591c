#include "Runtime/BaseClasses/NamedObject.h"

#include <cstring>
#include <type_traits>

#include "Runtime/BaseClasses/ObjectSerialize.h"

TypeRecord NamedObject::s_TypeRecord;

void NamedObject::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<NamedObject>("NamedObject", "", 130, kTypeIsAbstract));
}

NamedObject::~NamedObject()
{
    m_Name.Release();
}

void NamedObject::SetName(const char* name)
{
    if (!name)
        name = "";
    if (std::strcmp(m_Name.c_str(), name) == 0)
        return;
    m_Name.Assign(name, GetMemoryLabel());
}

template<class TransferFunction>
void NamedObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (transfer.IsRemapPPtrTransfer())
        return; // a name holds no object reference

    core::string name(m_Name.c_str(), kMemString);
    transfer.Transfer(name, "m_Name", kHideInEditorMask);
    if (!transfer.IsReading())
        return;
    // A converting read keeps the name when the stored data has none.
    if (transfer.IsSafeRead() && !transfer.DidReadLastProperty())
        return;
    // Names read from data belong to the label String, whatever the
    // object's own label.
    m_Name.Assign(name.c_str(), kMemString);
}

IMPLEMENT_OBJECT_SERIALIZE(NamedObject);
