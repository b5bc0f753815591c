/*
 * Files a bundle's assets under three keys for lookup by path, and turns ranges of one shared
 * preload table into lists of instance IDs. Paths pass through NormalizePath both when they are
 * stored and when they are looked up, so the letter-case setting must be fixed before the first
 * entry. Preload ranges are stored unchecked and tested against the table only when read, so
 * ranges and table may be filled in either order. Nothing here takes a lock, and the iterators
 * GetPathRange returns point into the bundle's own maps.
 */
#include "Runtime/AssetBundleManager/AssetBundle.h"

#include "Runtime/AssetBundles/ArchiveStorageReader.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

AssetBundle::AssetBundle()
    : m_BundleName(kMemFile)
    , m_PathsKeepCase(0)
    , m_PreloadRanges(kMemFile)
    , m_PreloadTable(kMemFile)
    , m_SceneFileNames(kMemFile)
    , m_Dependencies(kMemFile)
    , m_ArchiveReader(nullptr)
{
}

AssetBundle::~AssetBundle() { SetArchiveReader(nullptr); }

void AssetBundle::SetArchiveReader(ArchiveStorageReader* reader)
{
    if (reader == m_ArchiveReader)
        return;
    // The new reader is retained before the old one is released, so a reader kept alive only
    // through the old one survives the swap.
    if (reader)
        reader->AddRef();
    if (m_ArchiveReader)
        m_ArchiveReader->Release();
    m_ArchiveReader = reader;
}

core::string AssetBundle::NormalizePath(const core::string& path) const
{
    core::string key(path, kMemTempAlloc);
    ConvertBackslashesInPlace(key);
    // "Assets\UI\Icon.PNG" becomes "assets/ui/icon.png", or "Assets/UI/Icon.PNG" when the bundle
    // keeps letter case.
    if (!m_PathsKeepCase)
        for (size_t i = 0; i < key.size(); ++i)
            key[i] = ToLowerASCII(key[i]);
    return key;
}

void AssetBundle::AddContainerEntry(const core::string& path, const AssetBundleAssetInfo& info)
{
    const core::string key = NormalizePath(path);
    const core::string fileName = GetPathLastComponent(key);
    // "Assets/UI/Icon.png" is filed as "assets/ui/icon.png", "icon.png" and "icon". The maps are
    // multimaps, so equal names from different folders are all kept.
    m_PathContainer.insert(std::make_pair(key, info));
    m_FileNameContainer.insert(std::make_pair(fileName, info));
    m_NameContainer.insert(std::make_pair(RemovePathExtension(fileName), info));
}

AssetBundle::AssetRange AssetBundle::GetPathRange(const core::string& path) const
{
    const core::string key = NormalizePath(path);
    AssetRange range = m_PathContainer.equal_range(key);
    // A key with a slash stops here even without a match, so a wrong folder does not fall back to
    // a namesake elsewhere.
    if (range.first != range.second || key.find('/') != core::string::npos)
        return range;
    range = m_FileNameContainer.equal_range(key);
    if (range.first != range.second)
        return range;
    return m_NameContainer.equal_range(key);
}

void AssetBundle::SetPreloadRange(int32_t instanceID, int32_t start, int32_t count)
{
    AssetBundlePreloadRange range;
    range.start = start;
    range.count = count;
    m_PreloadRanges[instanceID] = range;
}

bool AssetBundle::GetPreloadData(int32_t instanceID, dynamic_array<int32_t>& out) const
{
    const AssetBundlePreloadRange* range = m_PreloadRanges.find_value(instanceID);
    if (range == nullptr)
        return false;
    // Ranges come from the bundle's file: one that leaves the table is
    // refused instead of read.
    const int64_t start = range->start;
    // The sum is made in 64 bits because start and count could overflow 32. With a table of 10
    // entries, 8+2 ends at 10 and passes, while 8+3 is refused.
    const int64_t end = start + static_cast<int64_t>(range->count);
    if (start < 0 || range->count < 0 || end > static_cast<int64_t>(m_PreloadTable.size()))
    {
        ErrorString(FormatString("Asset bundle '%s': preload range %d+%d of object %d lies outside its preload table of %d entries",
                                 m_BundleName.c_str(), range->start, range->count, instanceID,
                                 static_cast<int>(m_PreloadTable.size())).c_str());
        return false;
    }
    for (int64_t i = start; i < end; ++i)
        out.push_back(m_PreloadTable[static_cast<size_t>(i)]);
    return true;
}

void AssetBundle::GetScenePreloadData(const core::string& scenePath, dynamic_array<int32_t>& out) const
{
    const AssetRange entries = GetPathRange(scenePath);
    for (AssetMap::const_iterator it = entries.first; it != entries.second; ++it)
    {
        const int64_t start = it->second.preloadIndex;
        const int64_t end = start + static_cast<int64_t>(it->second.preloadSize);
        if (start < 0 || it->second.preloadSize < 0 || end > static_cast<int64_t>(m_PreloadTable.size()))
        {
            ErrorString(FormatString("Asset bundle '%s': preload range %d+%d of scene '%s' lies outside its preload table of %d entries",
                                     m_BundleName.c_str(), it->second.preloadIndex, it->second.preloadSize, scenePath.c_str(),
                                     static_cast<int>(m_PreloadTable.size())).c_str());
            // A bad entry loses only its own ids; the other matches are still appended.
            continue;
        }
        for (int64_t i = start; i < end; ++i)
            out.push_back(m_PreloadTable[static_cast<size_t>(i)]);
    }
}

void AssetBundle::SetSceneFileName(const core::string& scenePath, const core::string& fileName)
{
    m_SceneFileNames[NormalizePath(scenePath)] = fileName;
}

bool AssetBundle::GetSceneFileName(const core::string& scenePath, core::string& out) const
{
    const core::string* found = m_SceneFileNames.find_value(NormalizePath(scenePath));
    // On a miss the caller's text is left as it was.
    if (found == nullptr)
        return false;
    out = *found;
    return true;
}
