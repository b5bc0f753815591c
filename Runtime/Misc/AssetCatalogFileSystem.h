#pragma once
// Read-only files served from the application's asset catalog: every path
// that begins with the handler's prefix ("res:") names a data asset. On this
// platform the catalog is a folder of named data assets beside "Data" in the
// bundle; an asset's bytes are the content of the file of its name.

#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

// The catalog folder's name inside the bundle, beside "Data".
#define ASSET_CATALOG_FOLDER_NAME "DataAssets"
// The catalog folder of a bundle: JoinPath(bundle, ASSET_CATALOG_FOLDER_NAME).
core::string GetAssetCatalogFolder(const core::string& bundlePath);

class AssetCatalogFileSystemHandler : public FileSystemHandler
{
public:
    AssetCatalogFileSystemHandler(const char* prefix, const char* catalogFolder);
    ~AssetCatalogFileSystemHandler() override;

    bool Open(FileEntryData& entry, int mode, int options) override;
    bool ReadAt(FileEntryData& entry, uint64_t position, uint64_t count, void* buffer, uint64_t* bytesRead) override;
    bool Read(FileEntryData& entry, uint64_t count, void* buffer, uint64_t* bytesRead) override;
    bool WriteAt(FileEntryData& entry, uint64_t position, uint64_t count, const void* data, uint64_t* bytesWritten) override { return false; }
    bool Write(FileEntryData& entry, uint64_t count, const void* data, uint64_t* bytesWritten) override { return false; }
    bool Close(FileEntryData& entry) override;
    bool Seek(FileEntryData& entry, int64_t offset, int origin) override;
    int64_t Position(FileEntryData& entry) override;
    bool SetLength(FileEntryData& entry, uint64_t length) override { return false; }
    uint64_t Size(FileEntryData& entry) override;

    bool IsHandled(const char* path) override;
    core::string ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    void AttachEntry(FileEntryData& entry) override;
    void DetachEntry(FileEntryData& entry) override {}
    const char* GetName() const override { return "AssetCatalog"; }
    bool IsDirectory(FileEntryData& entry) override { return false; }
    bool CreateDirectory(FileEntryData& entry) override { return false; }
    bool Delete(FileEntryData& entry, bool recursive) override { return false; }
    bool DeleteRecursive(FileEntryData& entry) override
    {
        Delete(entry, true);
        return true;
    }
    bool CreateFile(FileEntryData& entry) override { return false; }
    bool SetFlags(FileEntryData& entry, uint32_t mask, uint32_t value) override { return false; }
    bool Lock(FileEntryData& entry, int operation) override { return true; }
    bool Enumerate(FileEntryData& folder, FileEntryInfoList& list, bool recursive, void* reserved, int filters) override { return false; }
    bool Exists(FileEntryData& entry) override;

    // The asset name of a path: the part after the prefix and any '/'.
    core::string AssetNameOf(const char* path) const;
    const core::string& GetPrefix() const { return m_Prefix; }

private:
    struct OpenAsset;
    // Reads the named asset; false when it does not exist or has no data.
    bool LoadAsset(const core::string& name, dynamic_array<uint8_t>* data, uint64_t* length) const;

    core::string m_Prefix;
    core::string m_Folder;
};
