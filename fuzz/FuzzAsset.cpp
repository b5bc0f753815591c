/*
 * Gives the object model a small class whose stored fields go through the engine's own
 * serialization, and starts the runtime that class needs.
 */
#include "fuzz/FuzzAsset.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Persistent/PersistentManager.h"
#include "fuzz/FuzzSupport.h"

TypeRecord FuzzAsset::s_TypeRecord;

void FuzzAsset::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<FuzzAsset>("FuzzAsset", "", kFuzzAssetClassID, 0));
}

template<class TransferFunction>
void FuzzAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferStoredFields(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(FuzzAsset);

void StartObjectRuntime()
{
    fuzzsupport::StartRuntime(true);
    // Registration comes before AssignTypeIndices(), so that this class gets an index with the
    // others.
    FuzzAsset::RegisterClass();
    RegisterPseudoTypes();
    GetTypeRegistry().AssignTypeIndices();
    GetTypeRegistry().CallInitCallbacks();
    CreatePathNamePersistentManager();
}
