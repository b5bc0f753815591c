/*
 * Keeps the loaded bundles in a name-sorted array and their scenes in two maps, and answers from
 * these which objects must be preloaded, where a scene's archive files lie and which objects
 * loaded bundles refer to. One read-write lock guards this registry: the methods that add or
 * remove take it for writing, while those with "Locked" in their name take nothing and rely on the
 * caller holding it. Preload collection first walks the bundles under the lock, then sorts the
 * resulting IDs by file position through an installed callback.
 */
#include "Runtime/AssetBundleManager/AssetBundleManager.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "Runtime/AssetBundleManager/AssetBundle.h"
#include "Runtime/AssetBundles/ArchiveStorageReader.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Callbacks/RuntimeStatic.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/VfsAllocator.h"

namespace
{
const char kSceneExtension[] = ".velmo";

RuntimeStatic<AssetBundleManager> s_AssetBundleManager("AssetBundle", "AssetBundleManager", kMemManager, 16,
                                                       kRuntimeStaticCreateAtInitialization);

// While this is null, SortByFileOrder treats each object as having no type and no file, so a
// request for placeholder types only ends up empty.
InstanceIDLocationsFunction s_InstanceIDLocations = nullptr;

bool IsScenePath(const core::string& path) { return EndsWithIgnoreCase(path.c_str(), path.size(), kSceneExtension, strlen(kSceneExtension)); }

core::string SceneNameOf(const core::string& path) { return RemovePathExtension(GetPathLastComponent(path)); }

core::string LowerCaseASCII(const core::string& text)
{
    core::string lowered(text, kMemTempAlloc);
    for (size_t i = 0; i < lowered.size(); ++i)
        lowered[i] = ToLowerASCII(lowered[i]);
    return lowered;
}

// The preload walk calls this with the manager's lock held, so the object registry lock nests
// inside it. Code that takes both in the opposite order can deadlock.
bool IsInstanceIDRegistered(int32_t instanceID)
{
    LockObjectRegistry();
    const bool found = g_InstanceIDMap != nullptr && g_InstanceIDMap->find_value(instanceID) != nullptr;
    UnlockObjectRegistry();
    return found;
}
} // namespace

AssetBundleManager& GetAssetBundleManager() { return *s_AssetBundleManager.EnsureCreated(); }

void SetInstanceIDLocationsFunction(InstanceIDLocationsFunction function) { s_InstanceIDLocations = function; }

// ---------------------------------------------------------------------------
// Registry

AssetBundleManager::AssetBundleManager()
    : m_BundlesByName(kMemManager), m_LoadedRecords(kMemManager), m_ScenesByPath(kMemManager), m_ScenesByName(kMemManager)
{
}

AssetBundleManager::~AssetBundleManager() {}

// Binary search for the first entry whose name is not less than the given one. Among "a", "c",
// "e", "g", a search for "d" tests "e", then "c", and returns 2, the place to insert it. The
// result equals the array's size when all names are smaller, so callers check it before reading
// the entry.
size_t AssetBundleManager::LowerBound(const char* name) const
{
    size_t first = 0, count = m_BundlesByName.size();
    while (count > 0)
    {
        const size_t half = count / 2;
        if (strcmp(m_BundlesByName[first + half].name, name) < 0)
        {
            first += half + 1;
            count -= half + 1;
        }
        else
            count = half;
    }
    return first;
}

bool AssetBundleManager::AddBundle(AssetBundle* bundle)
{
    if (bundle == nullptr)
        return false;
    AutoWriteLockT lock(m_Lock);
    const char* name = bundle->GetBundleName().c_str();
    const size_t at = LowerBound(name);
    if (at < m_BundlesByName.size() && strcmp(m_BundlesByName[at].name, name) == 0)
    {
        ErrorString(FormatString("Asset bundle '%s' is not added: a bundle of that name is already registered", name).c_str());
        return false;
    }
    // The entry borrows the bundle's own name text. While the bundle is registered it must stay
    // alive and keep its name, or the searches read a stale pointer.
    NamedBundle entry = {name, bundle};
    m_BundlesByName.insert(m_BundlesByName.begin() + at, entry);
    const AssetBundle::AssetMap& paths = bundle->GetPathContainer();
    // Scenes are indexed once, from the container as it is now, so the bundle's entries have to be
    // filled in before it is added.
    for (AssetBundle::AssetMap::const_iterator it = paths.begin(); it != paths.end(); ++it)
    {
        if (!IsScenePath(it->first))
            continue;
        m_ScenesByPath[it->first] = bundle;
        m_ScenesByName[SceneNameOf(it->first)] = bundle;
    }
    return true;
}

void AssetBundleManager::EraseBundleEntries(SceneMap& map, AssetBundle* bundle)
{
    for (SceneMap::iterator it = map.begin(); it != map.end(); ++it)
        if (it->value == bundle)
            map.erase(it);
}

void AssetBundleManager::RemoveBundle(AssetBundle* bundle)
{
    AutoWriteLockT lock(m_Lock);
    // The search goes by pointer, so a bundle that was refused as a duplicate does not take out
    // the registered one of the same name.
    for (size_t i = 0; i < m_BundlesByName.size(); ++i)
    {
        if (m_BundlesByName[i].bundle == bundle)
        {
            m_BundlesByName.erase(m_BundlesByName.begin() + i);
            break;
        }
    }
    EraseBundleEntries(m_ScenesByPath, bundle);
    EraseBundleEntries(m_ScenesByName, bundle);
}

void AssetBundleManager::AddLoadedRecord(LoadedAssetBundleRecord* record)
{
    if (record == nullptr)
        return;
    AutoWriteLockT lock(m_Lock);
    // The record's address is its key. A record must be removed before it is destroyed, because
    // CollectBundleReferencedIds reads through each pointer still listed.
    m_LoadedRecords.insert(reinterpret_cast<uintptr_t>(record), record);
}

void AssetBundleManager::RemoveLoadedRecord(LoadedAssetBundleRecord* record)
{
    AutoWriteLockT lock(m_Lock);
    m_LoadedRecords.erase(reinterpret_cast<uintptr_t>(record));
}

AssetBundle* AssetBundleManager::FindBundleByNameLocked(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    const size_t at = LowerBound(name);
    if (at < m_BundlesByName.size() && strcmp(m_BundlesByName[at].name, name) == 0)
        return m_BundlesByName[at].bundle;
    return nullptr;
}

AssetBundle* AssetBundleManager::FindScene(const SceneMap& map, const core::string& key)
{
    AssetBundle* const* found = map.find_value(key);
    if (found)
        return *found;
    // A bundle that lower-cases its paths is found by any spelling; one that
    // keeps letter case only by its own.
    found = map.find_value(LowerCaseASCII(key));
    return found && !(*found)->GetPathsKeepCase() ? *found : nullptr;
}

AssetBundle* AssetBundleManager::FindSceneBundleByPathLocked(const core::string& path) const
{
    return FindScene(m_ScenesByPath, path);
}

AssetBundle* AssetBundleManager::FindSceneBundleByNameLocked(const core::string& name) const
{
    return FindScene(m_ScenesByName, name);
}

// ---------------------------------------------------------------------------
// Preload dependencies

namespace
{
// An object still to be expanded: the bundle to ask for its preload list first, then the names of
// the bundles to ask next. The names point into a list owned elsewhere, which must stay unchanged
// during the walk.
struct PendingPreload
{
    int32_t instanceID;
    AssetBundle* bundle;
    const dynamic_array<core::string>* names;
};

typedef std::set<int32_t, std::less<int32_t>, VfsAllocator<int32_t> > VisitedSet;

void SeedPreloadIDs(const dynamic_array<int32_t>& ids, AssetBundle* bundle, const dynamic_array<core::string>* names,
                    VisitedSet& visited, dynamic_array<PendingPreload>& stack)
{
    for (size_t i = 0; i < ids.size(); ++i)
    {
        // An ID is marked when first seen, which ends cycles and keeps an object reached by two
        // routes from being expanded twice.
        if (!visited.insert(ids[i]).second)
            continue;
        // An object already in the registry stays in the result through the visited set, but its
        // own dependencies are not followed.
        if (!IsInstanceIDRegistered(ids[i]))
            stack.push_back(PendingPreload{ids[i], bundle, names});
    }
}

// Follows preload lists depth first with an explicit stack. If bundle A lists 7 for object 5, and
// B, a dependency of A, lists 9 for object 7, then {5} grows to {5, 7, 9}: 7 is looked for in A
// first, then in B through A's dependency names. This assumes none of them is registered yet.
void WalkPreloadDependencies(AssetBundleManager& manager, AssetBundle* bundle, const dynamic_array<core::string>* names,
                             dynamic_array<int32_t>& ids)
{
    VisitedSet visited;
    dynamic_array<PendingPreload> stack(kMemTempAlloc);
    dynamic_array<int32_t> found(kMemTempAlloc);
    SeedPreloadIDs(ids, bundle, names, visited, stack);
    while (!stack.empty())
    {
        const PendingPreload top = stack.back();
        stack.pop_back();
        found.clear();
        AssetBundle* source = nullptr;
        if (top.bundle && top.bundle->GetPreloadData(top.instanceID, found))
            source = top.bundle;
        // The first named bundle with a usable range wins. GetPreloadData appends nothing when it
        // returns false, so failed attempts leave no ids behind in the list.
        for (size_t i = 0; source == nullptr && top.names && i < top.names->size(); ++i)
        {
            AssetBundle* named = manager.FindBundleByNameLocked((*top.names)[i].c_str());
            if (named && named->GetPreloadData(top.instanceID, found))
                source = named;
        }
        // What was found is looked up from the bundle that supplied it, with that bundle's
        // dependencies instead of the original names. An ID that no bundle lists is still part of
        // the result.
        if (source)
            SeedPreloadIDs(found, source, &source->GetDependencies(), visited, stack);
    }
    // The input list is replaced by all visited IDs, unique and in ascending order.
    ids.clear();
    for (VisitedSet::const_iterator it = visited.begin(); it != visited.end(); ++it)
        ids.push_back(*it);
}

struct FileOrderRecord
{
    int32_t instanceID;
    int32_t fileIndex;
    int64_t localIdentifier;
    int32_t placeholderMark;

    // Placeholder types, marked -1, come before all others. Then the file index decides, where -1
    // for no file sorts ahead of file 0, and then the position within the file.
    bool operator<(const FileOrderRecord& o) const
    {
        if (placeholderMark != o.placeholderMark)
            return placeholderMark < o.placeholderMark;
        if (fileIndex != o.fileIndex)
            return fileIndex < o.fileIndex;
        return localIdentifier < o.localIdentifier;
    }
};

bool IsPlaceholderType(const TypeRecord* type) { return type && type->className && strcmp(type->className, "[UNREGISTERED]") == 0; }

void SortByFileOrder(dynamic_array<int32_t>& ids, int order)
{
    dynamic_array<const TypeRecord*> types(kMemTempAlloc);
    dynamic_array<ObjectFileLocation> locations(kMemTempAlloc);
    if (s_InstanceIDLocations)
        s_InstanceIDLocations(ids.data(), ids.size(), types, locations);
    dynamic_array<FileOrderRecord> records(kMemTempAlloc);
    records.reserve(ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
    {
        // An answer shorter than the list leaves the rest without a file.
        const TypeRecord* type = i < types.size() ? types[i] : nullptr;
        const ObjectFileLocation location = i < locations.size() ? locations[i] : ObjectFileLocation{-1, 0};
        const bool placeholder = IsPlaceholderType(type);
        // In this mode other types are dropped, so the list can shrink; with other order values
        // every ID stays.
        if (order == kPreloadOnlyPlaceholderTypes && !placeholder)
            continue;
        records.push_back(FileOrderRecord{ids[i], location.fileIndex, location.localIdentifier, placeholder ? -1 : 0});
    }
    // The sort is stable, so objects that compare equal, such as those without a file, keep the
    // ascending ID order the walk left.
    std::stable_sort(records.begin(), records.end());
    ids.resize_uninitialized(records.size());
    for (size_t i = 0; i < records.size(); ++i)
        ids[i] = records[i].instanceID;
}
} // namespace

void CollectPreloadDependencies(AssetBundleManager& manager, AssetBundle* bundle,
                                const dynamic_array<core::string>* dependencyNames, dynamic_array<int32_t>& ids,
                                int order, bool locked)
{
    // For a bundle that keeps letter case the list is returned untouched, neither extended nor
    // sorted.
    if (ids.empty() || (bundle && bundle->GetPathsKeepCase()))
        return;
    // With locked set the caller already holds the manager's lock, and it is neither taken nor
    // released here.
    if (!locked)
        manager.GetLock().ReadLock();
    WalkPreloadDependencies(manager, bundle, dependencyNames, ids);
    if (!locked)
        manager.GetLock().ReadUnlock();
    // Sorting needs only the IDs and no bundle pointers, so it can run after the lock has been
    // released.
    SortByFileOrder(ids, order);
}

// ---------------------------------------------------------------------------
// Scenes

bool GetSceneArchivePaths(AssetBundleManager& manager, const core::string& scenePath, core::string& outScenePath,
                          core::string& outSceneFilePath, core::string& outSharedAssetsPath)
{
    // The lock is held to the end because the bundle and its reader are used throughout. The scene
    // path may be written before a later check fails, so the outputs count only when the result is
    // true.
    AutoReadLockT lock(manager.GetLock());
    AssetBundle* bundle = nullptr;
    // The scene's name as asked for: the stored path of a bundle that
    // lower-cases its paths has lost the name's letter case.
    core::string sceneName(kMemTempAlloc);
    if (scenePath.find('/') == core::string::npos)
    {
        sceneName = scenePath;
        bundle = manager.FindSceneBundleByNameLocked(scenePath);
        if (bundle)
        {
            const core::string name = bundle->NormalizePath(scenePath);
            const AssetBundle::AssetMap& paths = bundle->GetPathContainer();
            for (AssetBundle::AssetMap::const_iterator it = paths.begin(); it != paths.end(); ++it)
            {
                if (SceneNameOf(it->first) == name)
                {
                    outScenePath = it->first;
                    break;
                }
            }
        }
    }
    else
    {
        // "assets/Levels/Main.velmo" is complete, as case is ignored, and is used as given. A
        // shorter form such as "Levels/Main" goes through ToScenePath first.
        const bool complete = BeginsWithIgnoreCase(scenePath.c_str(), "Assets/") && IsScenePath(scenePath);
        const core::string key = complete ? scenePath : ToScenePath(scenePath);
        sceneName = SceneNameOf(key);
        bundle = manager.FindSceneBundleByPathLocked(key);
        if (bundle)
            outScenePath = bundle->NormalizePath(key);
    }

    ArchiveStorageReader* reader = bundle ? bundle->GetArchiveReader() : nullptr;
    // Paths are built only for an archive whose directory has been read completely and holds at
    // least one node.
    if (reader == nullptr || !reader->IsDirectoryComplete() || reader->GetNodes().empty())
        return false;

    const core::string& mountName = reader->GetMountName();
    const core::string base = JoinPath(core::string("archive:/"), mountName);
    core::string sceneFileName(kMemTempAlloc);
    core::string sharedName(kMemTempAlloc);
    // A bundle that recorded a file name for the scene uses that name, and its shared assets file
    // is named after the mount name without its last character. The test for an empty mount name
    // keeps size() - 1 from wrapping round.
    if (bundle->GetSceneFileName(outScenePath, sceneFileName))
        sharedName = mountName.empty() ? core::string() : mountName.substr(0, mountName.size() - 1);
    else
    {
        // Without a recorded name both files are named after the scene as the caller spelled it: a
        // request for "Main" gives "BuildPlayer-Main" even if the bundle stores its path in lower
        // case.
        sceneFileName = core::string("BuildPlayer-") + sceneName;
        sharedName = sceneFileName;
    }
    outSceneFilePath = JoinPath(base, sceneFileName);
    outSharedAssetsPath = AddPathExtension(JoinPath(base, sharedName), core::string("sharedAssets"));
    return true;
}

// ---------------------------------------------------------------------------
// Objects kept alive

void CollectBundleReferencedIds(AssetBundleManager& manager, dynamic_array<int32_t>& out)
{
    AutoReadLockT lock(manager.GetLock());
    const AssetBundleManager::LoadedRecordMap& records = manager.GetLoadedRecordsLocked();
    if (records.empty())
        return;
    // Records can share objects, so the IDs are merged first: {3, 8} and {8, 12} give 3, 8, 12.
    // They are appended to whatever the caller's list already holds.
    std::set<int32_t, std::less<int32_t>, VfsAllocator<int32_t> > ids;
    for (AssetBundleManager::LoadedRecordMap::const_iterator it = records.begin(); it != records.end(); ++it)
    {
        const LoadedAssetBundleRecord* record = it->value;
        // A record that is listed but not loaded contributes nothing, so it keeps none of its
        // objects alive through this list.
        if (!record->IsLoaded())
            continue;
        ids.insert(record->m_AssetInstanceIDs.begin(), record->m_AssetInstanceIDs.end());
        ids.insert(record->m_PreloadInstanceIDs.begin(), record->m_PreloadInstanceIDs.end());
    }
    for (std::set<int32_t, std::less<int32_t>, VfsAllocator<int32_t> >::const_iterator it = ids.begin(); it != ids.end(); ++it)
        out.push_back(*it);
}
