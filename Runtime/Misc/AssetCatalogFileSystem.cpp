/*
 * Serves files from a catalog folder as read-only entries under a path prefix. A path is reduced
 * to an asset name, checked, and joined to the folder; Open then loads the whole file into an
 * OpenAsset record kept in the entry's handle. Reads and seeks work on that memory copy, so they
 * do not touch the disk again. Size and Exists can also answer for an unopened entry, by querying
 * the file's status. The record belongs to the entry until Close frees it.
 */
#include "Runtime/Misc/AssetCatalogFileSystem.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

// The open-file record: the asset's bytes, its length at open, the position.
struct AssetCatalogFileSystemHandler::OpenAsset
{
    OpenAsset() : data(kMemFile), length(0), position(0) {}
    dynamic_array<uint8_t> data;
    uint64_t length;
    // Where the next Read starts; ReadAt and Seek move it as well.
    uint64_t position;
};

namespace
{
// Asset names are plain names, possibly with folders; nothing may lead out
// of the catalog folder.
bool IsSafeAssetName(const core::string& name)
{
    if (name.empty())
        return false;
    const char* p = name.c_str();
    while (*p)
    {
        const char* end = std::strchr(p, '/');
        const size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
        // Dots are refused only as a whole segment: "a/../b" fails, while "a..b" passes.
        if ((n == 1 && p[0] == '.') || (n == 2 && p[0] == '.' && p[1] == '.'))
            return false;
        if (!end)
            break;
        p = end + 1;
    }
    return true;
}
}

core::string GetAssetCatalogFolder(const core::string& bundlePath)
{
    return JoinPath(bundlePath, core::string(ASSET_CATALOG_FOLDER_NAME));
}

AssetCatalogFileSystemHandler::AssetCatalogFileSystemHandler(const char* prefix, const char* catalogFolder)
    : m_Prefix(prefix ? prefix : ""), m_Folder(catalogFolder ? catalogFolder : "")
{
}

AssetCatalogFileSystemHandler::~AssetCatalogFileSystemHandler() {}

core::string AssetCatalogFileSystemHandler::AssetNameOf(const char* path) const
{
    if (!path)
        return core::string();
    size_t i = 0;
    while (i < m_Prefix.size() && path[i] != 0 && path[i] == m_Prefix[i])
        ++i;
    while (path[i] == '/')
        ++i;
    return core::string(path + i);
}

bool AssetCatalogFileSystemHandler::LoadAsset(const core::string& name, dynamic_array<uint8_t>* data, uint64_t* length) const
{
    if (!IsSafeAssetName(name) || m_Folder.empty())
        return false;
    const core::string path = JoinPath(m_Folder, name);
    struct stat st;
    // Directories and other non-regular files count as missing.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // Without a buffer this is only a query: Exists and Size use it to avoid opening and reading
    // the file.
    if (!data)
    {
        if (length)
            *length = static_cast<uint64_t>(st.st_size);
        return true;
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    data->resize_uninitialized(static_cast<size_t>(st.st_size));
    // An empty file skips fread and still succeeds, with zero bytes.
    const size_t read = data->size() ? std::fread(data->data(), 1, data->size(), file) : 0;
    std::fclose(file);
    // A short read, for instance because the file shrank after stat, fails as a whole, so no
    // partial asset is handed out.
    if (read != data->size())
    {
        ErrorString(FormatString("Asset catalog: could not read the data asset \"%s\"", name.c_str()).c_str());
        data->clear_dealloc();
        return false;
    }
    if (length)
        *length = data->size();
    return true;
}

bool AssetCatalogFileSystemHandler::Open(FileEntryData& entry, int mode, int options)
{
    if (mode != kFileRead)
        return false;
    // The asset is loaded into a new record first, so a failed open leaves the entry and any
    // earlier handle as they were.
    OpenAsset* asset = VELMO_NEW(OpenAsset, kMemFile);
    if (!asset)
        return false;
    if (!LoadAsset(AssetNameOf(entry.path), &asset->data, &asset->length))
    {
        VELMO_DELETE(asset, kMemFile);
        return false;
    }
    // Frees the record of an earlier open, which would leak once the handle is overwritten.
    if (entry.handle)
        Close(entry);
    entry.handler = this;
    entry.fileHandler = this;
    entry.handle = asset;
    return true;
}

bool AssetCatalogFileSystemHandler::ReadAt(FileEntryData& entry, uint64_t position, uint64_t count, void* buffer,
                                           uint64_t* bytesRead)
{
    OpenAsset* asset = static_cast<OpenAsset*>(entry.handle);
    if (!asset)
        return false;
    uint64_t n = 0;
    // Comparing with the remaining length avoids overflow in position + count. With length 100,
    // position 90 and count 20, n is 10; at or past the end n is 0 and the call still succeeds.
    if (position <= asset->length)
        n = count > asset->length - position ? asset->length - position : count;
    if (n > 0)
    {
        if (!buffer)
            return false;
        std::memcpy(buffer, asset->data.data() + position, static_cast<size_t>(n));
    }
    if (bytesRead)
        *bytesRead = n;
    // A positioned read also moves the shared position, so a following Read continues after it.
    asset->position = position + n;
    return true;
}

bool AssetCatalogFileSystemHandler::Read(FileEntryData& entry, uint64_t count, void* buffer, uint64_t* bytesRead)
{
    OpenAsset* asset = static_cast<OpenAsset*>(entry.handle);
    if (!asset)
        return false;
    return ReadAt(entry, asset->position, count, buffer, bytesRead);
}

bool AssetCatalogFileSystemHandler::Close(FileEntryData& entry)
{
    OpenAsset* asset = static_cast<OpenAsset*>(entry.handle);
    if (!asset)
        return false;
    VELMO_DELETE(asset, kMemFile);
    // Clearing the handle makes a second Close return false instead of freeing the record twice.
    entry.handle = nullptr;
    return true;
}

bool AssetCatalogFileSystemHandler::Seek(FileEntryData& entry, int64_t offset, int origin)
{
    OpenAsset* asset = static_cast<OpenAsset*>(entry.handle);
    if (!asset)
        return false;
    // A negative result or one past the end fails and leaves the position.
    int64_t base;
    switch (origin)
    {
    case kFileSeekBegin: base = 0; break;
    case kFileSeekCurrent: base = static_cast<int64_t>(asset->position); break;
    case kFileSeekEnd:
        base = static_cast<int64_t>(asset->length);
        // INT64_MIN has no positive counterpart, so negating it would overflow.
        if (offset == INT64_MIN)
            return false;
        // With length 100, an offset of 10 gives 90; a negative offset would land past the end and
        // is refused below.
        offset = -offset; // measured back from the end
        break;
    default:
        // An unknown origin is refused; the position stays where it was.
        return false;
    }
    int64_t target;
    // A target equal to the length is allowed, and a read from there returns zero bytes.
    if (__builtin_add_overflow(base, offset, &target) || target < 0 || static_cast<uint64_t>(target) > asset->length)
        return false;
    asset->position = static_cast<uint64_t>(target);
    return true;
}

int64_t AssetCatalogFileSystemHandler::Position(FileEntryData& entry)
{
    OpenAsset* asset = static_cast<OpenAsset*>(entry.handle);
    return asset ? static_cast<int64_t>(asset->position) : 0;
}

uint64_t AssetCatalogFileSystemHandler::Size(FileEntryData& entry)
{
    // An open entry reports its length at open, even if the file has changed on disk since;
    // otherwise the file is queried, and 0 stands for both empty and missing.
    if (OpenAsset* asset = static_cast<OpenAsset*>(entry.handle))
        return asset->length;
    uint64_t length = 0;
    return LoadAsset(AssetNameOf(entry.path), nullptr, &length) ? length : 0;
}

bool AssetCatalogFileSystemHandler::IsHandled(const char* path)
{
    return path && BeginsWith(path, m_Prefix.c_str());
}

core::string AssetCatalogFileSystemHandler::ToAbsolutePath(const char* path)
{
    return JoinPath(m_Prefix, core::string(path ? path : ""));
}

bool AssetCatalogFileSystemHandler::IsAbsolutePath(const char* path)
{
    // Absolute here means carrying the catalog prefix, not starting with a slash.
    return IsHandled(path);
}

void AssetCatalogFileSystemHandler::AttachEntry(FileEntryData& entry)
{
    // Only routes the entry to this handler; nothing is loaded and the handle is left alone.
    entry.handler = this;
    entry.fileHandler = this;
}

bool AssetCatalogFileSystemHandler::Exists(FileEntryData& entry)
{
    uint64_t length = 0;
    return LoadAsset(AssetNameOf(entry.path), nullptr, &length);
}
