#pragma once
// Publishes the entries of mounted asset-bundle archives as read-only files
// under a path prefix.

#include <map>

#include "Runtime/AssetBundles/ArchiveStorageFormat.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"
#include "Runtime/VirtualFileSystem/VfsAllocator.h"

class ArchiveStorageReader;

// XXH32 with seed 0x8f37154b over the bytes of an engine string.
struct ArchivePathHash
{
    uint32_t operator()(const core::string& s) const;
};

// An open entry of an archive: reads go through the archive's reader.
class ArchiveReadFile : public IFile
{
public:
    ArchiveReadFile(ArchiveStorageReader* reader, const ArchiveNode& node);
    ~ArchiveReadFile() override;

    bool IsOpen() const override { return m_Reader != nullptr; }
    bool Close() override;
    bool ReadAt(uint64_t position, uint64_t count, void* buffer, uint64_t* bytesRead) override;
    bool Read(uint64_t count, void* buffer, uint64_t* bytesRead) override;
    bool WriteAt(uint64_t, uint64_t, const void*, uint64_t* bytesWritten) override;
    bool Write(uint64_t, const void*, uint64_t* bytesWritten) override;
    bool Seek(int64_t offset, int origin) override;
    int64_t Position() override { return static_cast<int64_t>(m_Position); }
    bool SetLength(uint64_t) override { return false; }
    uint64_t Size() override { return m_Node.size; }

private:
    ArchiveStorageReader* m_Reader;
    ArchiveNode m_Node;
    uint64_t m_Position;
};

// Open entries hold their ArchiveReadFile in the handle; reads and seeks go
// to it.
class ArchiveFileSystem : public IFileForwarder<FileSystemHandler>
{
public:
    ArchiveFileSystem(MemLabelId label, const char* prefix);
    ~ArchiveFileSystem() override;

    // Reads the archive's header and publishes its nodes under mount name +
    // node path. Nodes whose paths could name something outside their
    // folder are skipped with an error.
    bool MountArchive(const char* archivePath, const char* mountName);

    bool Open(FileEntryData& entry, int mode, int options) override;
    bool Close(FileEntryData& entry) override;
    // The open file's size, else the size of the entry at the path.
    uint64_t Size(FileEntryData& entry) override;

    bool IsHandled(const char* path) override;
    core::string ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override { return IsHandled(path); }
    const char* GetName() const override { return "Archive"; }
    bool GetParentDirectory(const char* path, core::string& out) override;
    const char* GetLastPathComponent(const char* path) override { return path; }
    bool IsDirectory(FileEntryData& entry) override;
    bool IsMarked(FileEntryData& entry) override { return false; }
    bool IsSymbolicLink(FileEntryData& entry) override { return false; }
    DateTime GetLastModified(FileEntryData& entry) override { return DateTime(); }
    bool IsLocked(FileEntryData& entry) override { return false; }
    bool QueryOption(FileEntryData& entry, int option) override { return false; }
    bool SetFlags(FileEntryData& entry, uint32_t mask, uint32_t value) override { return false; }
    bool CreateFile(FileEntryData& entry) override { return false; }
    bool CreateDirectory(FileEntryData& entry) override { return false; }
    bool Delete(FileEntryData& entry, bool recursive) override { return false; }
    bool DeleteRecursive(FileEntryData& entry) override { return false; }
    bool ResolvePath(FileEntryData& entry, FileEntryData& out) override { return false; }
    bool Lock(FileEntryData& entry, int operation) override { return false; }
    bool Copy(FileEntryData& from, FileEntryData& to) override { return false; }
    FileExtendedInfo QueryExtendedInfo(FileEntryData& entry) override { return FileExtendedInfo(); }
    bool ExistsForQuery(FileEntryData& entry, bool flag) override { return false; }
    bool Enumerate(FileEntryData& folder, FileEntryInfoList& list, bool recursive, void* reserved, int filters) override;
    bool Touch(FileEntryData& entry) override { return false; }
    bool Exists(FileEntryData& entry) override;

    const core::string& GetPrefix() const { return m_Prefix; }

private:
    struct Entry
    {
        ArchiveStorageReader* reader;
        const ArchiveNode* node;
    };
    typedef std::map<core::string, Entry, std::less<core::string>, VfsAllocator<std::pair<const core::string, Entry> > > EntryMap;

    // The entry key of a path: the prefix or a mount folder stripped (only
    // at a path boundary), then one leading "/".
    core::string StripPath(const char* path);
    const Entry* Lookup(const char* path);
    // Under the mutex: publishes the reader's nodes; false when the path is
    // already mounted.
    bool MountReader(const char* archivePath, ArchiveStorageReader* reader);

    MemLabelId m_Label;
    core::string m_Prefix;
    dynamic_array<ArchiveStorageReader*> m_Readers;
    HashMap<core::string, ArchiveStorageReader*, ArchivePathHash> m_Archives;
    Mutex m_Mutex;
    EntryMap m_Entries;
};
