#pragma once
// The engine-wide registry of loaded asset bundles. Scene loading asks it
// which bundle holds a scene and where the scene's files lie in that
// bundle's archive; asynchronous loading asks it for the objects to read
// before an object and in which order; the unloading of unused assets asks
// it which objects the loaded bundles keep alive. Lookups hold the read side
// of the manager's lock; adding and removing bundles the write side.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem.h"

class AssetBundle;
struct TypeRecord;

// The bundle loading code's record of a loaded bundle: whether it is still
// loaded, and the instance ids of the objects it keeps alive.
class LoadedAssetBundleRecord
{
public:
    LoadedAssetBundleRecord() : m_AssetInstanceIDs(kMemFile), m_PreloadInstanceIDs(kMemFile) {}
    virtual ~LoadedAssetBundleRecord() {}
    virtual bool IsLoaded() const = 0;

    dynamic_array<int32_t> m_AssetInstanceIDs;
    dynamic_array<int32_t> m_PreloadInstanceIDs;
};

class AssetBundleManager
{
public:
    AssetBundleManager();
    ~AssetBundleManager();
    AssetBundleManager(const AssetBundleManager&) = delete;
    AssetBundleManager& operator=(const AssetBundleManager&) = delete;

    // Files a bundle under its name and its scenes (container paths with the
    // extension ".velmo") under their paths and names. False (logged) when
    // another bundle already has that name. Takes the write lock.
    bool AddBundle(AssetBundle* bundle);
    // Forgets the bundle and its scenes. Takes the write lock.
    void RemoveBundle(AssetBundle* bundle);
    void AddLoadedRecord(LoadedAssetBundleRecord* record);
    void RemoveLoadedRecord(LoadedAssetBundleRecord* record);

    // The bundle of that name; the caller holds the read lock.
    AssetBundle* FindBundleByNameLocked(const char* name) const;
    // The bundle holding a scene of that path or name: by the exact text, or
    // lower-cased for a bundle that lower-cases its paths.
    AssetBundle* FindSceneBundleByPathLocked(const core::string& path) const;
    AssetBundle* FindSceneBundleByNameLocked(const core::string& name) const;

    ReadWriteLock& GetLock() { return m_Lock; }

    typedef HashMap<uint64_t, LoadedAssetBundleRecord*, PointerSizedHashFunc> LoadedRecordMap;
    const LoadedRecordMap& GetLoadedRecordsLocked() const { return m_LoadedRecords; }

private:
    struct NamedBundle
    {
        const char* name;
        AssetBundle* bundle;
    };
    typedef HashMap<core::string, AssetBundle*, ArchivePathHash> SceneMap;

    size_t LowerBound(const char* name) const;
    static AssetBundle* FindScene(const SceneMap& map, const core::string& key);
    static void EraseBundleEntries(SceneMap& map, AssetBundle* bundle);

    dynamic_array<NamedBundle> m_BundlesByName;
    LoadedRecordMap m_LoadedRecords;
    SceneMap m_ScenesByPath;
    SceneMap m_ScenesByName;
    ReadWriteLock m_Lock;
};

// The manager, made at runtime initialisation and destroyed at clean-up.
AssetBundleManager& GetAssetBundleManager();

// Where the persistent manager keeps an object: its serialized file's index
// (-1 when none) and its local identifier in that file.
struct ObjectFileLocation
{
    int32_t fileIndex;
    int64_t localIdentifier;
};

// The persistent manager's answer for a list of ids, in the list's order: the
// class of each object as stored in its file (null without a file) and its
// location. Installed by the persistent manager; until then every object
// counts as having no file location.
typedef void (*InstanceIDLocationsFunction)(const int32_t* instanceIDs, size_t count,
                                             dynamic_array<const TypeRecord*>& types,
                                             dynamic_array<ObjectFileLocation>& locations);
void SetInstanceIDLocationsFunction(InstanceIDLocationsFunction function);

enum PreloadOrder
{
    kPreloadAllInFileOrder = 0,
    kPreloadOnlyPlaceholderTypes = 1
};

// Completes `ids` with every object that must be read before them: the
// preload data of each not yet loaded object, found in `bundle` or in the
// bundles named by `dependencyNames`, followed through those bundles' own
// dependencies; then orders them by file (see `kPreloadOrder...`). Nothing
// happens when ids is empty or the bundle keeps letter case. With `locked`
// the caller already holds the manager's read lock.
void CollectPreloadDependencies(AssetBundleManager& manager, AssetBundle* bundle,
                                const dynamic_array<core::string>* dependencyNames, dynamic_array<int32_t>& ids,
                                int order, bool locked);

// The scene's path inside its bundle and the "archive:/" paths of its scene
// file and shared-assets file; false when no loaded bundle with a complete,
// non-empty archive holds the scene.
bool GetSceneArchivePaths(AssetBundleManager& manager, const core::string& scenePath, core::string& outScenePath,
                          core::string& outSceneFilePath, core::string& outSharedAssetsPath);

// Appends the ids that loaded bundles keep alive, ascending and without
// duplicates.
void CollectBundleReferencedIds(AssetBundleManager& manager, dynamic_array<int32_t>& out);
