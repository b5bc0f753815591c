/*
 * Stands between a path and the code that does the file work. FileSystem keeps the mounted
 * handlers beside a default one, and FindHandler picks among them; a FileEntryData built from a
 * path makes that call and lets the chosen handler attach itself. HandlerChain is itself a
 * FileSystemHandler, so it fits wherever one handler is expected while holding several behind it.
 * The registry has to exist before entries are built from paths, because without it they stay
 * unbound.
 */
#pragma once
// The process-wide registry that decides which handler serves a path, and
// the chain that joins the player data archive with the local files.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"
#include "Runtime/VirtualFileSystem/FileSystemLock.h"

class LocalFileSystemHandler;
class ArchiveFileSystem;
class MemoryFileSystem;
class HandlerChain;

class FileSystem
{
public:
    explicit FileSystem(MemLabelId label = kMemFile);
    ~FileSystem();
    // Copying is off because a member-wise copy would share the raw handler pointers between two
    // registries.
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    // The mounted handlers from the last to the first, then the default.
    FileSystemHandler* FindHandler(const char* path);
    // Mount order is precedence: when A and then B are mounted and both accept a path, the search
    // reaches B first.
    bool Mount(FileSystemHandler* handler);
    bool Unmount(FileSystemHandler* handler);

    core::string ToAbsolutePath(const char* path);
    bool IsAbsolutePath(const char* path);
    bool Delete(const char* path, bool recursive);
    // The filters argument combines FileEnumerationFilter bits: 6, for instance, is 2 + 4 and asks
    // to leave out hidden files and hidden folders.
    bool Enumerate(const char* folder, FileEntryInfoList& list, bool recursive, int filters);

    // Returns the previous current directory. A path longer than
    // kMaxFilePathLength is refused (logged) and the directory kept.
    core::string SetCurrentDirectory(const char* path);
    // Returned by value, so the caller's string does not follow later directory changes.
    core::string GetCurrentDirectory() const;

    bool MountPlayerDataArchive(const char* dataFolder, const char* archivePath);

    core::string GetApplicationContentsPath();
    core::string GetLastErrorText();
    bool GetAvailableDiskSpace(const char* path, uint64_t* bytes);

    FileSystemHandler* GetDefaultHandler();
    // This getter and the next hand out the stored pointer without taking m_Lock.
    LocalFileSystemHandler* GetLocalHandler() { return m_LocalHandler; }
    MemoryFileSystem* GetMemoryFileSystem() { return m_MemoryFileSystem; }
    ArchiveFileSystem* GetPlayerDataArchive();

private:
    MemLabelId m_Label;
    FileSystemHandler* m_DefaultHandler;
    LocalFileSystemHandler* m_LocalHandler;
    ArchiveFileSystem* m_PlayerDataArchive;
    HandlerChain* m_Chain;
    MemoryFileSystem* m_MemoryFileSystem;
    dynamic_array<FileSystemHandler*> m_MountedHandlers;
    FileSystemLock m_Lock;
};

void CreateFileSystem();
void DestroyFileSystem();
// The path constructor of FileEntryData tests this result for null and then leaves the entry
// without a handler.
FileSystem* GetFileSystem();

// Handlers asked in turn, last added first; not owned. Operations not
// declared here keep the handler base's answers (not supported).
class HandlerChain : public FileSystemHandler
{
public:
    explicit HandlerChain(MemLabelId label = kMemFile) : m_Handlers(label) {}
    // Stores the pointer as given, with no test for null or duplicates; the handler must stay
    // alive for as long as the chain may use it.
    void AddHandler(FileSystemHandler* handler) { m_Handlers.push_back(handler); }
    size_t GetHandlerCount() const { return m_Handlers.size(); }

    bool Open(FileEntryData& entry, int mode, int options) override;
    bool ReadAt(FileEntryData& entry, uint64_t position, uint64_t count, void* buffer, uint64_t* bytesRead) override;
    bool Read(FileEntryData& entry, uint64_t count, void* buffer, uint64_t* bytesRead) override;
    bool WriteAt(FileEntryData& entry, uint64_t position, uint64_t count, const void* data, uint64_t* bytesWritten) override;
    bool Write(FileEntryData& entry, uint64_t count, const void* data, uint64_t* bytesWritten) override;
    // Answers success and leaves the entry's handle as it is.
    bool Close(FileEntryData& entry) override { return true; }
    // Seek, Position, SetLength and Touch answer false or zero here without setting entry.error,
    // unlike the base class, so the error field does not tell a caller why they failed.
    bool Seek(FileEntryData& entry, int64_t offset, int origin) override { return false; }
    int64_t Position(FileEntryData& entry) override { return 0; }
    bool SetLength(FileEntryData& entry, uint64_t length) override { return false; }
    uint64_t Size(FileEntryData& entry) override;

    bool IsHandled(const char* path) override;
    core::string ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    void AttachEntry(FileEntryData& entry) override;
    const char* GetName() const override { return "Chain"; }
    bool GetParentDirectory(const char* path, core::string& out) override;
    const char* GetLastPathComponent(const char* path) override;
    bool IsDirectory(FileEntryData& entry) override;
    bool IsMarked(FileEntryData& entry) override;
    bool IsSymbolicLink(FileEntryData& entry) override;
    DateTime GetLastModified(FileEntryData& entry) override;
    bool IsLocked(FileEntryData& entry) override;
    bool QueryOption(FileEntryData& entry, int option) override;
    bool SetFlags(FileEntryData& entry, uint32_t mask, uint32_t value) override;
    bool CreateFile(FileEntryData& entry) override;
    bool CreateDirectory(FileEntryData& entry) override;
    bool Delete(FileEntryData& entry, bool recursive) override;
    // Goes through the virtual Delete, so both forms of deletion share one implementation.
    bool DeleteRecursive(FileEntryData& entry) override { return Delete(entry, true); }
    bool ResolvePath(FileEntryData& entry, FileEntryData& out) override;
    bool Lock(FileEntryData& entry, int operation) override;
    bool Copy(FileEntryData& from, FileEntryData& to) override;
    bool Move(FileEntryData& from, FileEntryData& to) override;
    FileExtendedInfo QueryExtendedInfo(FileEntryData& entry) override;
    bool ExistsForQuery(FileEntryData& entry, bool flag) override;
    bool Enumerate(FileEntryData& folder, FileEntryInfoList& list, bool recursive, void* reserved, int filters) override;
    bool Touch(FileEntryData& entry) override { return false; }
    bool Exists(FileEntryData& entry) override;

private:
    FileSystemHandler* FirstExisting(FileEntryData& entry);

    dynamic_array<FileSystemHandler*> m_Handlers;
};
