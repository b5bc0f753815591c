/*
 * Declares the handler for files on the device in layers. LocalFileSystemHandler adds the folder
 * queries to the general handler interface, LocalFileSystemPosix implements both, and
 * LocalFileSystemiPhone replaces the folders and flags that the application shell can supply
 * through hooks. The POSIX queries call one another virtually, so replacing one folder also
 * changes those built on it.
 */
#pragma once
// The device's own files through the POSIX file interface, and the engine's
// well-known folders.

#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

class LocalFileSystemHandler : public FileSystemHandler
{
public:
    virtual core::string GetApplicationPath() = 0;
    virtual core::string GetApplicationContentsPath() = 0;
    virtual core::string GetManagedPath() = 0;
    virtual core::string GetDataPath() = 0;
    virtual core::string GetApplicationPathAgain() = 0;
    virtual core::string GetCachePath() = 0;
    virtual core::string GetUserDataPath() = 0;
    virtual core::string GetUserConfigPath() = 0;
    virtual core::string GetLastErrorText() = 0;
    virtual core::string GetLastErrorCode() = 0;
    virtual bool GetAvailableDiskSpace(const char* path, uint64_t* bytes) = 0;
};

class LocalFileSystemPosix : public LocalFileSystemHandler
{
public:
    // Sets only the string's memory label; the home folder is looked up on the first call that
    // needs it.
    LocalFileSystemPosix() : m_HomeFolder(kMemString) {}

    bool Open(FileEntryData& entry, int mode, int options) override;
    bool ReadAt(FileEntryData& entry, uint64_t position, uint64_t count, void* buffer, uint64_t* bytesRead) override;
    bool Read(FileEntryData& entry, uint64_t count, void* buffer, uint64_t* bytesRead) override;
    bool WriteAt(FileEntryData& entry, uint64_t position, uint64_t count, const void* data, uint64_t* bytesWritten) override;
    bool Write(FileEntryData& entry, uint64_t count, const void* data, uint64_t* bytesWritten) override;
    bool Close(FileEntryData& entry) override;
    bool Seek(FileEntryData& entry, int64_t offset, int origin) override;
    int64_t Position(FileEntryData& entry) override;
    bool SetLength(FileEntryData& entry, uint64_t length) override;
    uint64_t Size(FileEntryData& entry) override;

    // Accepts every path, so a lookup that stops at the first accepting handler never gets to one
    // asked after this.
    bool IsHandled(const char* path) override { return true; }
    core::string ToAbsolutePath(const char* path) override;
    // Only a leading slash counts: "~/a" is not absolute by this test, although ToAbsolutePath
    // expands it.
    bool IsAbsolutePath(const char* path) override { return path[0] == '/'; }
    const char* GetName() const override { return "Local"; }
    bool GetParentDirectory(const char* path, core::string& out) override;
    const char* GetLastPathComponent(const char* path) override { return LastPathComponentOf(path); }
    bool IsDirectory(FileEntryData& entry) override;
    bool IsMarked(FileEntryData& entry) override { return false; }
    bool IsSymbolicLink(FileEntryData& entry) override;
    bool IsReadOnly(FileEntryData& entry) override;
    DateTime GetLastModified(FileEntryData& entry) override;
    bool IsLocked(FileEntryData& entry) override;
    bool QueryOption(FileEntryData& entry, int option) override { return false; }
    // Reports success without storing anything, which fits IsMarked above being false for each
    // file.
    bool SetFlags(FileEntryData& entry, uint32_t mask, uint32_t value) override { return true; }
    bool CreateFile(FileEntryData& entry) override;
    bool CreateDirectory(FileEntryData& entry) override;
    bool Delete(FileEntryData& entry, bool recursive) override;
    bool DeleteRecursive(FileEntryData& entry) override;
    bool ResolvePath(FileEntryData& entry, FileEntryData& out) override;
    bool Lock(FileEntryData& entry, int operation) override;
    bool SetReadOnly(FileEntryData& entry, bool readOnly) override;
    bool Copy(FileEntryData& from, FileEntryData& to) override;
    bool Move(FileEntryData& from, FileEntryData& to) override;
    FileExtendedInfo QueryExtendedInfo(FileEntryData& entry) override { return FileExtendedInfo(); }
    // With the flag set the answer is false without a look at the disk.
    bool ExistsForQuery(FileEntryData& entry, bool flag) override { return flag ? false : Exists(entry); }
    bool Enumerate(FileEntryData& folder, FileEntryInfoList& list, bool recursive, void* reserved, int filters) override;
    bool Touch(FileEntryData& entry) override;
    bool Exists(FileEntryData& entry) override;
    bool AcceptsRelativePaths(const char* path) override { return true; }

    core::string GetApplicationPath() override;
    core::string GetApplicationContentsPath() override;
    core::string GetManagedPath() override;
    core::string GetDataPath() override;
    core::string GetApplicationPathAgain() override { return GetApplicationPath(); }
    core::string GetCachePath() override;
    // The default user-data folder is the configuration folder, and asking for it may create that
    // folder.
    core::string GetUserDataPath() override { return GetUserConfigPath(); }
    core::string GetUserConfigPath() override;
    core::string GetLastErrorText() override { return core::string(); }
    core::string GetLastErrorCode() override { return core::string("0"); }
    bool GetAvailableDiskSpace(const char* path, uint64_t* bytes) override;

    // The home folder (HOME, else the user database); empty when neither
    // gives one. A found value is kept.
    core::string GetHomeFolder();

private:
    // Guarded by a mutex in the source file, so reach it only through GetHomeFolder. Empty means
    // not found so far, and the search is then repeated on the next call.
    core::string m_HomeFolder;
};

// Platform hooks of the application shell; any left null keeps the POSIX
// behaviour.
struct LocalFileSystemPlatformHooks
{
    // Plain function pointers without a context argument; the code they point to has to stay
    // loaded while the file system is in use.
    core::string (*applicationBundlePath)();
    core::string (*cachesFolder)();
    core::string (*libraryFolder)();
    // Sets or removes the exclude-from-backup attribute of the path.
    bool (*setBackupFlags)(const char* path, uint32_t mask, uint32_t value);
};
// Replaces the whole set, so a member left null switches off a hook set earlier.
void SetLocalFileSystemPlatformHooks(const LocalFileSystemPlatformHooks& hooks);

// The process-wide application-path setting (empty until the platform
// start-up sets it).
void SetApplicationPath(const char* path);

// Application path, cache and user data each ask their hook first and fall back to the POSIX
// version. The contents folder has no hook and follows the application path.
class LocalFileSystemiPhone : public LocalFileSystemPosix
{
public:
    bool SetFlags(FileEntryData& entry, uint32_t mask, uint32_t value) override;
    core::string GetApplicationPath() override;
    core::string GetApplicationContentsPath() override;
    core::string GetCachePath() override;
    core::string GetUserDataPath() override;
};
