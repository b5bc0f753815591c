#include "Runtime/Settings/AssetReferenceStorage.h"

#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Callbacks/RuntimeStatic.h"
#include "Runtime/Serialize/PPtrRemapper.h"

namespace
{
RuntimeStatic<AssetReferenceStorage> s_AssetReferenceStorage("", "AssetReferenceStorage", kMemAssetReference, 16,
                                                              kRuntimeStaticCreateAtInitialization, 0);
}

AssetReferenceStorage::AssetReferenceStorage() : m_Map(kMemAssetReference)
{
    GetEngineCallbacks().gcMarkRoots.Register(&AssetReferenceStorage::MarkRoots, this);
}

AssetReferenceStorage::~AssetReferenceStorage()
{
    GetEngineCallbacks().gcMarkRoots.Unregister(&AssetReferenceStorage::MarkRoots, this);
}

void AssetReferenceStorage::MarkRoots(const void* storage, void* collector)
{
    if (!storage || !collector)
        return;
    GenerateIDFunctor* visitor = static_cast<GenerateIDFunctor*>(collector);
    const AssetReferenceStorage* self = static_cast<const AssetReferenceStorage*>(storage);
    for (auto it = self->m_Map.begin(); it != self->m_Map.end(); ++it)
        visitor->MapInstanceID(it->key, kNoTransferFlags);
}

bool AssetReferenceStorage::Release(int32_t instanceID)
{
    int32_t* count = m_Map.find_value(instanceID);
    if (!count)
        return false;
    if (--*count <= 0)
        m_Map.erase(instanceID);
    return true;
}

void AssetReferenceStorage::Retain(int32_t instanceID)
{
    ++m_Map[instanceID];
}

AssetReferenceStorage* GetAssetReferenceStorage()
{
    return s_AssetReferenceStorage.Get();
}

void ReleaseAssetReference(AssetReferenceHandle handle)
{
    if (handle == 0)
        return;
    if (AssetReferenceStorage* storage = GetAssetReferenceStorage())
        storage->Release(handle);
}
