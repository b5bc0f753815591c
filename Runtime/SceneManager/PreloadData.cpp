/*
 * Stores a preload list and describes it to the serializer and the type registry.
 */
#include "Runtime/SceneManager/PreloadData.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeAttributes.h"

TypeRecord PreloadData::s_TypeRecord;

PreloadData::PreloadData(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Assets(kMemDynamicArray), m_Dependencies(label)
{
}

PreloadData::~PreloadData()
{
}

template<class TransferFunction>
void PreloadData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The order of the two arrays is the stored layout, so swapping them would misread existing
    // data.
    TRANSFER(m_Assets);
    transfer.Align();
    // A remap pass handles object references only, and the bundle names below hold none.
    if (transfer.IsRemapPPtrTransfer())
        return;
    TRANSFER(m_Dependencies);
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(PreloadData);

void PreloadData::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<PreloadData>("PreloadData", "", 150, kTypeIsSealed);
    // Its references never keep anything alive in the unused-asset collection.
    desc.init.attributes = &kNoObjectReferencesAttribute;
    // Matches the single attribute set above; both must be set before RegisterType.
    desc.init.attributeCount = 1;
    GetTypeRegistry().RegisterType(desc);
}
