#pragma once
// Files that live only in memory: shared, reference-counted file data, the
// open memory file, and a whole folder tree under a root prefix.

#include <atomic>
#include <map>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"
#include "Runtime/VirtualFileSystem/VfsAllocator.h"

// Reference-counted bytes of a memory file; a new object holds one
// reference and the holder that drops the last one destroys it.
class MemoryFileData
{
public:
    explicit MemoryFileData(MemLabelId label) : m_Label(label), m_RefCount(1) {}
    MemoryFileData(const MemoryFileData&) = delete;
    MemoryFileData& operator=(const MemoryFileData&) = delete;
    virtual ~MemoryFileData() {}

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    MemLabelId GetMemoryLabel() const { return m_Label; }

    // Holds the data's mutex until UnlockData; out is null when empty.
    virtual bool LockData(void*& out) = 0;
    virtual void UnlockData(void* pointer) = 0;
    virtual uint64_t ReadBytes(uint64_t position, uint64_t count, void* destination) = 0;
    virtual uint64_t WriteBytes(uint64_t position, uint64_t count, const void* source) = 0;
    virtual void SetSize(uint64_t size) = 0;
    virtual uint64_t GetSize() = 0;
    virtual MemoryFileData* Clone() = 0;

private:
    MemLabelId m_Label;
    std::atomic<int32_t> m_RefCount;
};

// Bytes in fixed-size blocks; blocks never written read as zeros and
// written bytes never move when the data grows.
class MultiBlocksMemoryFileData : public MemoryFileData
{
public:
    MultiBlocksMemoryFileData(MemLabelId label, uint64_t blockSize);
    ~MultiBlocksMemoryFileData() override;

    bool LockData(void*& out) override;
    void UnlockData(void* pointer) override;
    uint64_t ReadBytes(uint64_t position, uint64_t count, void* destination) override;
    uint64_t WriteBytes(uint64_t position, uint64_t count, const void* source) override;
    void SetSize(uint64_t size) override;
    uint64_t GetSize() override;
    MemoryFileData* Clone() override;

private:
    MemLabelId m_BlockLabel;
    uint64_t m_BlockSize;
    dynamic_array<uint8_t*> m_Blocks;
    uint64_t m_Size;
    Mutex m_Mutex;
};

// Bytes in one block; may refer to storage it does not own, which then
// bounds every write.
class SingleBlockMemoryFileData : public MemoryFileData
{
public:
    SingleBlockMemoryFileData(MemLabelId label, void* bytes, uint64_t length, bool takeOwnership);
    ~SingleBlockMemoryFileData() override;

    bool LockData(void*& out) override;
    void UnlockData(void* pointer) override;
    uint64_t ReadBytes(uint64_t position, uint64_t count, void* destination) override;
    uint64_t WriteBytes(uint64_t position, uint64_t count, const void* source) override;
    void SetSize(uint64_t size) override;
    uint64_t GetSize() override;
    MemoryFileData* Clone() override;

private:
    bool Grow(uint64_t capacity);

    uint8_t* m_Bytes;
    uint64_t m_Size;
    uint64_t m_Capacity;
    bool m_Owned;
    Mutex m_Mutex;
};

class MemoryFile : public IFile
{
public:
    MemoryFile(MemLabelId label, MemoryFileData* data, int mode);
    ~MemoryFile() override;

    bool IsOpen() const override { return m_Data != nullptr; }
    bool Close() override;
    bool ReadAt(uint64_t position, uint64_t count, void* buffer, uint64_t* bytesRead) override;
    bool Read(uint64_t count, void* buffer, uint64_t* bytesRead) override;
    bool WriteAt(uint64_t position, uint64_t count, const void* data, uint64_t* bytesWritten) override;
    bool Write(uint64_t count, const void* data, uint64_t* bytesWritten) override;
    bool Seek(int64_t offset, int origin) override;
    int64_t Position() override { return static_cast<int64_t>(m_Position); }
    bool SetLength(uint64_t length) override;
    uint64_t Size() override;

    MemoryFileData* GetData() { return m_Data; }

private:
    MemoryFileData* m_Data;
    int m_Mode;
    [[maybe_unused]] MemLabelId m_Label;
    uint64_t m_Position;
};

// An entry owning a memory file over the bytes (read through a
// FileAccessor like any file).
FileEntryData MakeMemoryFileEntry(MemLabelId label, int mode, void* bytes, uint64_t length, bool takeOwnership);

struct MemoryFileNode
{
    MemoryFileData* data; // null for a folder
    DateTime modified;
    int32_t state; // 8 closed, 1 open for reading, 2 open for writing
    uint32_t flags;
    bool copyOnWrite;
    core::string displayPath;
};

// Open entries hold their MemoryFile in the handle; reads, writes and seeks
// go to it.
class MemoryFileSystem : public IFileForwarder<FileSystemHandler>
{
public:
    explicit MemoryFileSystem(const char* root);
    ~MemoryFileSystem() override;

    bool Open(FileEntryData& entry, int mode, int options) override;
    bool Close(FileEntryData& entry) override;
    // The open file's size, else the size of the file at the entry's path.
    uint64_t Size(FileEntryData& entry) override;

    bool IsHandled(const char* path) override;
    core::string ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    const char* GetName() const override { return "Memory"; }
    bool GetParentDirectory(const char* path, core::string& out) override;
    const char* GetLastPathComponent(const char* path) override { return LastPathComponentOf(path); }
    bool IsDirectory(FileEntryData& entry) override;
    bool IsMarked(FileEntryData& entry) override;
    bool IsSymbolicLink(FileEntryData& entry) override { return false; }
    DateTime GetLastModified(FileEntryData& entry) override;
    bool IsLocked(FileEntryData& entry) override;
    bool QueryOption(FileEntryData& entry, int option) override { return false; }
    bool SetFlags(FileEntryData& entry, uint32_t mask, uint32_t value) override;
    bool CreateFile(FileEntryData& entry) override;
    bool CreateDirectory(FileEntryData& entry) override;
    bool Delete(FileEntryData& entry, bool recursive) override;
    bool DeleteRecursive(FileEntryData& entry) override { return false; }
    bool ResolvePath(FileEntryData& entry, FileEntryData& out) override { return false; }
    bool Lock(FileEntryData& entry, int operation) override;
    bool Copy(FileEntryData& from, FileEntryData& to) override;
    bool Move(FileEntryData& from, FileEntryData& to) override;
    bool ExistsForQuery(FileEntryData& entry, bool flag) override { return false; }
    bool Enumerate(FileEntryData& folder, FileEntryInfoList& list, bool recursive, void* reserved, int filters) override;
    bool Touch(FileEntryData& entry) override;
    bool Exists(FileEntryData& entry) override;

    // Key of a path: after the root, without leading "/" and one trailing
    // "/", ASCII capitals lowered.
    core::string NormalizeMemoryPath(const char* path) const;

private:
    typedef std::map<core::string, MemoryFileNode*, std::less<core::string>, VfsAllocator<std::pair<const core::string, MemoryFileNode*> > > NodeMap;

    MemoryFileNode* FindNode(const char* path);
    MemoryFileNode* GetOrCreateMemoryNode(const char* path, bool folder);
    void FreeNode(MemoryFileNode* node);

    NodeMap m_Nodes;
    Mutex m_Mutex;
    core::string m_Root;
};
