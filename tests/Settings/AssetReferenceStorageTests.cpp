/*
 * Checks that held asset ids are counted and reported when garbage collection marks its roots, and
 * that a storage registers itself with the global gcMarkRoots callback on construction and leaves
 * it on destruction.
 */
#include "tests/Settings/SettingsTestSupport.h"

#include <vector>

#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Settings/AssetReferenceStorage.h"

namespace
{
// Records the ids it is shown and returns them unchanged, so marking alters nothing.
struct MarkRecorder : GenerateIDFunctor
{
    std::vector<SInt32> marked;
    SInt32 MapInstanceID(SInt32 id, TransferMetaFlags) override
    {
        marked.push_back(id);
        return id;
    }
};
void Other(const void*, void*) {}
}

using AssetReferenceStorageTest = SettingsTest;

TEST_F(AssetReferenceStorageTest, ReleasesAndMarksHeldIds)
{
    AssetReferenceStorage* storage = GetAssetReferenceStorage();
    ASSERT_NE(nullptr, storage);
    MarkRecorder empty;
    GetEngineCallbacks().gcMarkRoots.Invoke(&empty);
    EXPECT_TRUE(empty.marked.empty());

    storage->Retain(5);
    storage->Retain(5);
    storage->Retain(9);
    // 9 was held once and disappears; 5 was held twice and keeps one hold. Releasing 0 or an
    // unknown id has no effect on the map.
    ReleaseAssetReference(9);
    ReleaseAssetReference(5);
    ReleaseAssetReference(0);
    EXPECT_FALSE(storage->Release(12345));
    EXPECT_EQ(1, storage->GetMap().size());
    MarkRecorder recorder;
    GetEngineCallbacks().gcMarkRoots.Invoke(&recorder);
    EXPECT_EQ(std::vector<SInt32>{ 5 }, recorder.marked);
}

TEST_F(AssetReferenceStorageTest, DestroyingRemovesOnlyItsOwnEntry)
{
    CallbackArray1<void*>& roots = GetEngineCallbacks().gcMarkRoots;
    const unsigned before = roots.GetNumRegistered();
    {
        AssetReferenceStorage extra;
        // Registered after extra, so destroying extra must take out an entry that is not the last.
        roots.Register(&Other, nullptr);
        EXPECT_EQ(before + 2, roots.GetNumRegistered());
    }
    EXPECT_EQ(before + 1, roots.GetNumRegistered());
    EXPECT_TRUE(roots.IsRegistered(&AssetReferenceStorage::MarkRoots, GetAssetReferenceStorage()));
    EXPECT_TRUE(roots.IsRegistered(&Other, nullptr));
    // The callback list is global, so the entry would otherwise outlive this test.
    roots.Unregister(&Other, nullptr);
}
