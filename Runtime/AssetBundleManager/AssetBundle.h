#pragma once
// What the engine knows of one loaded asset bundle: its container (asset
// entries by full path, by file name and by file name without extension),
// the preload table with each object's range in it, the scene files it
// holds, the names of the bundles it depends on and the reader of its
// archive.

#include <cstdint>
#include <map>
#include <utility>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Containers/String.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem.h"
#include "Runtime/VirtualFileSystem/VfsAllocator.h"

class ArchiveStorageReader;

// One container entry: the asset's range of the preload table and the asset.
struct AssetBundleAssetInfo
{
    int32_t preloadIndex = 0;
    int32_t preloadSize = 0;
    int32_t assetInstanceID = 0;
};

// A range of the preload table.
struct AssetBundlePreloadRange
{
    int32_t start = 0;
    int32_t count = 0;
};

class AssetBundle
{
public:
    typedef std::multimap<core::string, AssetBundleAssetInfo, std::less<core::string>,
                          VfsAllocator<std::pair<const core::string, AssetBundleAssetInfo> > > AssetMap;
    typedef std::pair<AssetMap::const_iterator, AssetMap::const_iterator> AssetRange;
    typedef HashMap<core::string, core::string, ArchivePathHash> SceneFileMap;

    AssetBundle();
    ~AssetBundle();
    AssetBundle(const AssetBundle&) = delete;
    AssetBundle& operator=(const AssetBundle&) = delete;

    // The name the manager files the bundle under.
    const core::string& GetBundleName() const { return m_BundleName; }
    void SetBundleName(const core::string& name) { m_BundleName = name; }

    // Set for bundles whose paths keep their letter case (their dependencies
    // are not collected). Set it before entries are added.
    bool GetPathsKeepCase() const { return m_PathsKeepCase != 0; }
    // A path in the form the bundle files it: forward slashes, lower-cased
    // unless the bundle keeps letter case.
    core::string NormalizePath(const core::string& path) const;
    void SetPathsKeepCase(bool keep) { m_PathsKeepCase = keep ? 1 : 0; }

    // Files an entry under its full path (backslashes turned into "/" and
    // lower-cased unless the bundle keeps case), its file name and its file
    // name without extension.
    void AddContainerEntry(const core::string& path, const AssetBundleAssetInfo& info);

    // The entries for a path: by full path; for a path without "/" also by
    // file name, then by name without extension. Empty when none matches.
    AssetRange GetPathRange(const core::string& path) const;

    const AssetMap& GetPathContainer() const { return m_PathContainer; }

    // Preload data: an object's range of the preload table.
    dynamic_array<int32_t>& GetPreloadTable() { return m_PreloadTable; }
    const dynamic_array<int32_t>& GetPreloadTable() const { return m_PreloadTable; }
    void SetPreloadRange(int32_t instanceID, int32_t start, int32_t count);
    // Appends the object's preload ids to out; false when the bundle has no
    // preload range for it, or (logged) when the range leaves the table.
    bool GetPreloadData(int32_t instanceID, dynamic_array<int32_t>& out) const;
    // Appends, for every container entry matching the scene path, the
    // preload table's ids from the entry's start index for its count; an
    // entry whose range leaves the table adds nothing (logged).
    void GetScenePreloadData(const core::string& scenePath, dynamic_array<int32_t>& out) const;

    // Scene path to the name of its scene file in the archive. The path is
    // filed in the form of the container's full paths.
    void SetSceneFileName(const core::string& scenePath, const core::string& fileName);
    bool GetSceneFileName(const core::string& scenePath, core::string& out) const;

    // Names of the bundles this one depends on.
    dynamic_array<core::string>& GetDependencies() { return m_Dependencies; }
    const dynamic_array<core::string>& GetDependencies() const { return m_Dependencies; }

    // The archive reader; the bundle holds one reference while it is set.
    ArchiveStorageReader* GetArchiveReader() const { return m_ArchiveReader; }
    void SetArchiveReader(ArchiveStorageReader* reader);

private:

    core::string m_BundleName;
    AssetMap m_PathContainer;
    AssetMap m_FileNameContainer;
    AssetMap m_NameContainer;
    uint8_t m_PathsKeepCase;
    HashMap<int32_t, AssetBundlePreloadRange> m_PreloadRanges;
    dynamic_array<int32_t> m_PreloadTable;
    SceneFileMap m_SceneFileNames;
    dynamic_array<core::string> m_Dependencies;
    ArchiveStorageReader* m_ArchiveReader;
};
