#pragma once
// Files by path: the File object (open with retries, read, write, close),
// whole-file and range reads, folder creation and listing, existence and
// lock queries and deletion. Each function turns its path into absolute form
// through the file-system registry first and works on the entry of the
// handler that serves it. Failures are false, 0 or empty results.

#include <cstdint>
#include <set>

#include "Runtime/Containers/String.h"

struct FileEntryData;
class FileAccessor;

enum FileOpenOptions
{
    kFileOpenNoOptions = 0,
    // A failed open is retried after 0.2 s, up to five attempts in all.
    kFileOpenRetry = 2
};

class File
{
public:
    File();
    ~File();

    // Mode: kFileRead, kFileWrite, kFileReadWrite or kFileAppend.
    bool Open(const core::string& path, int mode, int options = kFileOpenNoOptions);
    uint64_t Read(void* buffer, uint64_t count);
    uint64_t ReadAt(uint64_t position, void* buffer, uint64_t count);
    // True only when every byte was written and the write reported success.
    bool Write(const void* buffer, uint64_t count);
    uint64_t GetFileLength();
    bool IsOpen() const { return m_Entry != nullptr && m_Accessor != nullptr; }
    // False (with "Closing file <path>" logged) when the close failed.
    bool Close();
    uint64_t GetPosition() const { return m_Position; }

private:
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    FileEntryData* m_Entry;
    FileAccessor* m_Accessor;
    uint64_t m_Position;
};

core::string ResolveAbsolutePath(const core::string& path);
bool IsAbsoluteFilePath(const core::string& path);
bool IsDirectoryCreated(const core::string& path);
bool IsFileCreated(const core::string& path);
bool CreateDirectory(const core::string& path);
// Creates the missing folders of the path from the outermost in; false when
// a file stands where a folder should be or a parent cannot be created.
bool CreateDirectoryRecursive(const core::string& path);
bool DeleteFileOrDirectory(const core::string& path);
uint64_t GetFileLength(const core::string& path);
bool SetFileFlags(const core::string& path, uint32_t mask, uint32_t value);
// Sets (or removes) the extended attribute that keeps the file out of device
// backups; false when the file system refuses it.
bool ExcludeFromBackup(const char* path, bool exclude);
// The path is used as given (not made absolute).
bool IsFileOrDirectoryInUse(const core::string& path);
// The whole file as text; out is untouched when the file cannot be opened
// and emptied when it cannot be read in full.
bool ReadTextFile(core::string& out, const core::string& path);
bool ReadFileRange(const core::string& path, void* buffer, uint64_t position, uint64_t count);

enum FolderContentsNameMode
{
    kFolderNamesRelativeToCurrentDirectory = 0,
    kFolderNamesRelativeToBasePath = 1,
    kFolderNamesFullPath = 2
};
// The folder's entries (not recursive) inserted into the set in the form the
// name mode asks for. Always true.
bool GetFolderContentsAtPath(const core::string& path, std::set<core::string>& out, int nameMode,
                             const core::string& basePath);
bool GetFolderContentsAtPath(const core::string& path, std::set<core::string>& out, int nameMode,
                             const core::string& basePath, int filterFlags);

core::string GetCurrentDirectory();
core::string GetApplicationContentsPath();
void SetCurrentDirectoryAtStartup(const core::string& path);
void ClearCurrentDirectory();
