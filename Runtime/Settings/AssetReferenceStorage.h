#pragma once
// A process-wide count of references by instance id: an entry says that
// something outside the object graph still holds the object, so the
// unused-asset collection treats it as a root. Created by the runtime
// initialisation, destroyed by the runtime clean-up.

#include <cstdint>

#include "Runtime/Containers/HashMap.h"

typedef HashMap<int32_t, int32_t> IntToIntHashMap;

class AssetReferenceStorage
{
public:
    AssetReferenceStorage();
    ~AssetReferenceStorage();
    AssetReferenceStorage(const AssetReferenceStorage&) = delete;
    AssetReferenceStorage& operator=(const AssetReferenceStorage&) = delete;

    // The gcMarkRoots entry: the collector argument is the collection's
    // reference visitor (a GenerateIDFunctor); every held id is handed to it.
    static void MarkRoots(const void* storage, void* collector);

    // Drops one count of the id; at zero the entry leaves the map. False
    // when the id is not held (nothing changes then).
    bool Release(int32_t instanceID);
    // Adds one count (tests and future holders of references).
    void Retain(int32_t instanceID);

    const IntToIntHashMap& GetMap() const { return m_Map; }

private:
    IntToIntHashMap m_Map;
};

// Null before the runtime initialisation and after the clean-up.
AssetReferenceStorage* GetAssetReferenceStorage();

// An int32 handle keyed in the storage; 0 is empty.
typedef int32_t AssetReferenceHandle;
void ReleaseAssetReference(AssetReferenceHandle handle);
