/*
 * Works on files in two ways. File keeps a heap-allocated entry and accessor plus a running
 * position across calls, while the free functions work for one call on locals that vanish on
 * return. Those that use an entry test its handler for null first, since a path may have none.
 * Recursive folder creation builds on the existence queries, and the whole-file and range reads
 * close their local accessor on success and on failure alike. The file-system registry is fetched
 * anew by each call that needs it and may be null.
 */
#include "Runtime/Utilities/Files/FileUtilities.h"

#include <sys/xattr.h>
#include <unistd.h>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

namespace
{
enum
{
    kOpenAttempts = 5,
    kRetryDelayMicroseconds = 200000
};

// The entry of the path's absolute form, bound to the handler serving it.
FileEntryData AbsoluteEntry(const core::string& path)
{
    return FileEntryData(ResolveAbsolutePath(path).c_str());
}
} // namespace

// ---------------------------------------------------------------------------
// File

File::File() : m_Entry(nullptr), m_Accessor(nullptr), m_Position(0)
{
}

File::~File()
{
    Close();
}

// A file already open on this object is closed before the new one is tried, so a failed open does
// not leave the old file in place. Entry and accessor are allocated once and reused by all
// attempts.
bool File::Open(const core::string& path, int mode, int options)
{
    FileEntryData built = AbsoluteEntry(path);
    Close();

    m_Entry = VELMO_NEW(FileEntryData, kMemResource, built);
    m_Accessor = VELMO_NEW(FileAccessor, kMemResource);
    int attempts = (options & kFileOpenRetry) ? kOpenAttempts : 1;
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        if (attempt > 0)
            usleep(kRetryDelayMicroseconds);
        if (m_Accessor->Open(*m_Entry, mode, 0))
            return true;
    }
    // Frees the entry and the accessor, so that IsOpen answers false after a failed open.
    Close();
    return false;
}

uint64_t File::Read(void* buffer, uint64_t count)
{
    if (!IsOpen())
        return 0;
    // Starts at 0, so a read that reports no count leaves the position alone. A failure reaches
    // the caller only as a short count.
    uint64_t got = 0;
    m_Accessor->Read(count, buffer, &got);
    m_Position += got;
    return got;
}

uint64_t File::ReadAt(uint64_t position, void* buffer, uint64_t count)
{
    if (!IsOpen())
        return 0;
    uint64_t got = 0;
    m_Accessor->ReadAt(position, count, buffer, &got);
    // The position follows the read instead of being added to: ReadAt at 100 that gets 20 bytes
    // leaves it at 120, wherever it stood before.
    m_Position = position + got;
    return got;
}

bool File::Write(const void* buffer, uint64_t count)
{
    if (!IsOpen())
        return false;
    uint64_t written = 0;
    bool ok = m_Accessor->Write(count, buffer, &written);
    // A partial write still advances the position, although the call then answers false.
    m_Position += written;
    return ok && written == count;
}

// A closed file and an empty one both give 0; IsOpen tells them apart.
uint64_t File::GetFileLength()
{
    if (!IsOpen() || m_Accessor->entry.fileHandler == nullptr)
        return 0;
    return m_Accessor->entry.fileHandler->Size(m_Accessor->entry);
}

// May be called repeatedly: with both pointers null it does nothing and answers true, which the
// destructor and Open rely on. Both objects are freed even when the accessor's close fails, so the
// object can be opened again.
bool File::Close()
{
    bool result = true;
    if (m_Accessor && !m_Accessor->Close())
    {
        core::string message("Closing file ");
        // The message reads the path from the entry, so it has to be built before the entry is
        // deleted below.
        message.append(m_Entry ? m_Entry->path : "");
        ErrorString(message.c_str());
        result = false;
    }
    if (m_Entry)
        VELMO_DELETE(m_Entry, kMemResource);
    if (m_Accessor)
        VELMO_DELETE(m_Accessor, kMemResource);
    m_Entry = nullptr;
    m_Accessor = nullptr;
    m_Position = 0;
    return result;
}

// ---------------------------------------------------------------------------
// Path functions

core::string ResolveAbsolutePath(const core::string& path)
{
    FileSystem* fs = GetFileSystem();
    // Without a registry the path comes back unchanged, so entries are then built from the path as
    // given.
    if (fs == nullptr)
        return core::string(path, kMemString);
    return fs->ToAbsolutePath(path.c_str());
}

bool IsAbsoluteFilePath(const core::string& path)
{
    FileSystem* fs = GetFileSystem();
    return fs != nullptr && fs->IsAbsolutePath(path.c_str());
}

bool IsDirectoryCreated(const core::string& path)
{
    FileEntryData entry = AbsoluteEntry(path);
    if (entry.handler == nullptr)
        return false;
    return entry.handler->IsDirectory(entry) && entry.handler->Exists(entry);
}

bool IsFileCreated(const core::string& path)
{
    FileEntryData entry = AbsoluteEntry(path);
    if (entry.handler == nullptr)
        return false;
    // Something that exists but is a directory is not a file here, so this and IsDirectoryCreated
    // do not both answer true for the same unchanged path.
    if (entry.handler->IsDirectory(entry))
        return false;
    return entry.handler->Exists(entry);
}

bool CreateDirectory(const core::string& path)
{
    FileEntryData entry = AbsoluteEntry(path);
    if (entry.handler == nullptr)
        return false;
    // An existing folder counts as success, while an existing file gives false without a message.
    // Only a creation that was tried and failed is printed.
    if (entry.handler->Exists(entry))
        return entry.handler->IsDirectory(entry);
    if (entry.handler->CreateDirectory(entry))
        return true;
    FileSystem* fs = GetFileSystem();
    core::string error = fs ? fs->GetLastErrorText() : core::string();
    core::string current = GetCurrentDirectory();
    ConsolePrint("CreateDirectory '%s' failed: %s (current dir: %s)\n", entry.path, error.c_str(), current.c_str());
    return false;
}

bool CreateDirectoryRecursive(const core::string& path)
{
    if (path.empty())
        return CreateDirectory(path);
    if (IsDirectoryCreated(path))
        return true;

    // With only "a" present, "a/b/c" first recurses into "a/b", whose parent exists, creates it,
    // and then creates "a/b/c" on the way back.
    core::string parent = RemoveLastPathComponent(path);
    if (!IsDirectoryCreated(parent))
    {
        // A relative name without a parent is created where it stands; a
        // parent that is still missing after its own creation ends the
        // attempt instead of starting it over.
        if (parent.empty())
            return CreateDirectory(path);
        if (!CreateDirectoryRecursive(parent) || !IsDirectoryCreated(parent))
            return false;
    }
    // The directory test above already said no, so whatever exists here is a file standing in the
    // way.
    if (IsFileCreated(path))
        return false;
    return CreateDirectory(path);
}

bool DeleteFileOrDirectory(const core::string& path)
{
    FileSystem* fs = GetFileSystem();
    if (fs == nullptr)
        return false;
    return fs->Delete(ResolveAbsolutePath(path).c_str(), true);
}

uint64_t GetFileLength(const core::string& path)
{
    FileEntryData entry = AbsoluteEntry(path);
    if (entry.fileHandler == nullptr)
        return 0;
    return entry.fileHandler->Size(entry);
}

bool SetFileFlags(const core::string& path, uint32_t mask, uint32_t value)
{
    FileEntryData entry = AbsoluteEntry(path);
    if (entry.handler == nullptr)
        return false;
    return entry.handler->SetFlags(entry, mask, value);
}

// Hands the path straight to the system calls, without the registry or absolute form. Marking a
// file twice succeeds, because flags of 0 let setxattr create or replace the attribute. Clearing a
// file that carries no mark gives false, because removexattr fails when the attribute is absent.
bool ExcludeFromBackup(const char* path, bool exclude)
{
    static const char kAttribute[] = "user.velmo.exclude-from-backup";
    if (!path)
        return false;
    if (!exclude)
        return ::removexattr(path, kAttribute) == 0;
    const unsigned char value = 1;
    return ::setxattr(path, kAttribute, &value, 1, 0) == 0;
}

bool IsFileOrDirectoryInUse(const core::string& path)
{
    FileEntryData entry(path.c_str());
    if (entry.handler == nullptr)
        return false;
    return entry.handler->IsLocked(entry);
}

bool ReadTextFile(core::string& out, const core::string& path)
{
    FileEntryData entry = AbsoluteEntry(path);
    if (entry.fileHandler == nullptr)
        return false;
    uint64_t size = entry.fileHandler->Size(entry);
    FileAccessor accessor;
    // A size of all one bits is treated as a failure. Both tests come before the resize, which is
    // what leaves the caller's text untouched when the open fails.
    if (!accessor.Open(entry, kFileRead, 0) || size == ~static_cast<uint64_t>(0))
    {
        accessor.Close();
        return false;
    }
    out.resize(static_cast<size_t>(size));
    char* chars = out.data();
    uint64_t got = 0;
    // Comparing with the 64-bit size also catches a file too long for size_t, where the cast above
    // would have cut the length.
    bool ok = out.size() == size && chars != nullptr; // else no memory for the text (logged)
    if (ok && size > 0)
        ok = accessor.Read(size, chars, &got);
    accessor.Close();
    // A file that shrank after its size was taken yields fewer bytes than expected and is refused,
    // so the caller does not get text with an unread tail. The emptied string keeps its memory
    // label.
    if (!ok || got < size)
    {
        out = core::string(out.get_memory_label());
        return false;
    }
    return true;
}

bool ReadFileRange(const core::string& path, void* buffer, uint64_t position, uint64_t count)
{
    FileAccessor accessor;
    if (!accessor.Open(ResolveAbsolutePath(path).c_str(), kFileRead, 0))
    {
        accessor.Close();
        return false;
    }
    uint64_t got = 0;
    bool ok = accessor.ReadAt(position, count, buffer, &got);
    accessor.Close();
    return ok;
}

bool GetFolderContentsAtPath(const core::string& path, std::set<core::string>& out, int nameMode,
                             const core::string& basePath)
{
    return GetFolderContentsAtPath(path, out, nameMode, basePath, 0);
}

// Adds to the set without clearing it, so several folders can be gathered by repeated calls. Names
// that become equal once the prefix is removed merge into one. Without a registry the set stays as
// it was.
bool GetFolderContentsAtPath(const core::string& path, std::set<core::string>& out, int nameMode,
                             const core::string& basePath, int filterFlags)
{
    FileSystem* fs = GetFileSystem();
    if (fs == nullptr)
        return true;
    FileEntryInfoList list(kMemTempAlloc);
    fs->Enumerate(ResolveAbsolutePath(path).c_str(), list, false, filterFlags);

    core::string prefix;
    if (nameMode == kFolderNamesRelativeToCurrentDirectory)
        prefix = GetCurrentDirectory();
    else if (nameMode == kFolderNamesRelativeToBasePath)
        prefix = basePath;
    for (size_t i = 0; i < list.size(); ++i)
    {
        const char* name = list[i].path;
        if (nameMode != kFolderNamesFullPath)
            name = SkipPathPrefix(name, prefix.c_str(), prefix.size(), true);
        // The set gets strings of its own, since the list holding the names ends with this call.
        out.insert(core::string(name));
    }
    return true;
}

// Empty when there is no registry, as is the contents path below; the two setters then do nothing.
core::string GetCurrentDirectory()
{
    FileSystem* fs = GetFileSystem();
    return fs ? fs->GetCurrentDirectory() : core::string();
}

core::string GetApplicationContentsPath()
{
    FileSystem* fs = GetFileSystem();
    return fs ? fs->GetApplicationContentsPath() : core::string();
}

void SetCurrentDirectoryAtStartup(const core::string& path)
{
    if (FileSystem* fs = GetFileSystem())
        fs->SetCurrentDirectory(path.c_str());
}

void ClearCurrentDirectory()
{
    if (FileSystem* fs = GetFileSystem())
        fs->SetCurrentDirectory("");
}
