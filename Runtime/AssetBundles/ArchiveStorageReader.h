#pragma once
// One opened asset-bundle archive: its header, block table and directory,
// and reads of its uncompressed payload at any offset, with recently used
// blocks kept in a cache shared by every thread reading the archive.

#include <atomic>
#include <cstdint>

#include "Runtime/AssetBundles/ArchiveStorageFormat.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

class IDecompressor;
class MemoryFile;

class ArchiveStorageReader
{
public:
    enum { kDecompressorSlots = 5, kStreamWindowSize = 65536 };
    static constexpr uint32_t kNoBlock = 0xFFFFFFFFu;

    explicit ArchiveStorageReader(MemLabelId label);
    ArchiveStorageReader(const ArchiveStorageReader&) = delete;
    ArchiveStorageReader& operator=(const ArchiveStorageReader&) = delete;
    virtual ~ArchiveStorageReader();

    // Shared ownership: a new reader holds one reference; the last release
    // destroys it.
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    // kArchiveReadOk, kArchiveReadFailure or kArchiveNotAnArchive. On success
    // the file stays open until the matching Close.
    int ReadHeader(const char* path, uint64_t archiveStart, bool closeAllowed);
    bool Open();
    void Close();
    bool ReadAt(uint64_t offset, uint64_t count, void* buffer, uint64_t* bytesRead);

    const ArchiveStorageHeader& GetHeader() const { return m_Header; }
    const dynamic_array<ArchiveStorageBlock>& GetBlocks() const { return m_Blocks; }
    const dynamic_array<ArchiveNode>& GetNodes() const { return m_Nodes; }
    bool IsDirectoryComplete() const { return m_DirectoryComplete.load(std::memory_order_acquire); }
    uint64_t GetPayloadLength() const { return m_PayloadStarts.empty() ? 0 : m_PayloadStarts.back(); }
    uint64_t GetDataStart() const { return m_DataStart; }
    const char* GetPath() const { return m_ArchivePath.path; }
    const core::string& GetMountName() const { return m_MountName; }
    void SetMountName(const core::string& name) { m_MountName = name; }
    const core::string& GetMountFolder() const { return m_MountFolder; }
    void SetMountFolder(const core::string& folder) { m_MountFolder = folder; }
    // Number of cache entries (the most blocks read at the same moment).
    size_t GetCacheEntryCount();

private:
    struct CacheEntry;

    bool ReadBlock(uint32_t block, uint32_t offset, uint32_t count, uint8_t* buffer, uint32_t* bytesRead);
    bool ReadStored(uint64_t offset, uint64_t count, void* buffer, uint64_t* bytesRead);
    bool ReadFileAt(uint64_t position, uint64_t count, void* buffer, uint64_t* bytesRead);
    CacheEntry* FindCachedEntry(uint32_t block, uint32_t offset);
    CacheEntry* AcquireAndFill(uint32_t block, int* status);
    void Reassign(CacheEntry* entry, uint32_t block);
    void ReleaseEntry(CacheEntry* entry, bool streamed);
    int DecompressWhole(CacheEntry* entry);
    int DecompressWindow(CacheEntry* entry);
    int DecompressRunInto(size_t first, size_t end, uint8_t* destination);
    IDecompressor* GetDecompressor(int type);
    void FreeEntry(CacheEntry* entry);
    void FreeIdleEntries();
    void FeedDirectory(uint64_t offset, const uint8_t* bytes, uint64_t count);
    // Each logs once per reader, naming the archive.
    void ReportOnce(std::atomic<bool>& reported, const char* format);
    void ReportTruncated();
    void ReportShortStream();

    std::atomic<int32_t> m_RefCount;
    MemLabelId m_Label;

    ArchiveStorageHeader m_Header;
    dynamic_array<ArchiveStorageBlock> m_Blocks;
    dynamic_array<ArchiveNode> m_Nodes;
    dynamic_array<uint64_t> m_PayloadStarts;
    dynamic_array<uint64_t> m_StoredStarts;
    MemoryFile* m_DirectoryAccumulator;
    std::atomic<bool> m_DirectoryComplete;
    FileEntryData m_ArchivePath;
    FileAccessor m_File;
    bool m_FileOpen;
    uint64_t m_FilePosition; // of the open file after the last read; UINT64_MAX when unknown
    bool m_CloseAllowed;
    uint64_t m_DataStart;
    int32_t m_OpenCount;
    Mutex m_FileMutex;
    core::string m_MountName;
    core::string m_MountFolder;
    bool m_LzmaAloneSkip;
    dynamic_array<CacheEntry*> m_Cache;
    Mutex m_CacheMutex;
    int32_t m_UseStamp;
    IDecompressor* m_Decompressors[kDecompressorSlots];
    Mutex m_DecompressorMutex;
    std::atomic<bool> m_TruncationReported;
    std::atomic<bool> m_ShortStreamReported;
};
