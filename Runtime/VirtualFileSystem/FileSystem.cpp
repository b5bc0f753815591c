/*
 * Routes path-based file requests to the handler responsible for each path. One global FileSystem
 * holds a list of mounted handlers, searched from the newest back, and a default handler for paths
 * that none of them claims. The default is the local handler until MountPlayerDataArchive replaces
 * it with a HandlerChain that asks the archive before the local files. m_Lock guards the mounted
 * list, the default handler and the archive pointer, while the local handler stays the same for
 * the object's lifetime. CreateFileSystem has to run before GetFileSystem returns anything but
 * null.
 */
#include "Runtime/VirtualFileSystem/FileSystem.h"

#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem.h"
#include "Runtime/VirtualFileSystem/LocalFileSystem.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem.h"
#include "Runtime/Utilities/PathNameUtility.h"

// The current directory: set once by the start-up before other threads use
// paths, cleared at shutdown.
static char s_CurrentDirectory[kFilePathCapacity];
// No lock guards this pointer, so create and destroy the file system while no other thread uses
// it.
static FileSystem* s_FileSystem = nullptr;

void CreateFileSystem()
{
    if (s_FileSystem)
        return;
    // The first kMemFile labels the allocation, the second is the constructor's argument.
    s_FileSystem = VELMO_NEW(FileSystem, kMemFile, kMemFile);
}

void DestroyFileSystem()
{
    FileSystem* fs = s_FileSystem;
    // Cleared before the delete, so GetFileSystem already returns null while the destructor runs.
    s_FileSystem = nullptr;
    VELMO_DELETE(fs, kMemFile);
}

FileSystem* GetFileSystem() { return s_FileSystem; }

FileSystem::FileSystem(MemLabelId label)
    : m_Label(label), m_DefaultHandler(nullptr), m_LocalHandler(nullptr), m_PlayerDataArchive(nullptr), m_Chain(nullptr),
      m_MemoryFileSystem(nullptr), m_MountedHandlers(label)
{
    LocalFileSystemiPhone* local = VELMO_NEW(LocalFileSystemiPhone, m_Label);
    m_LocalHandler = local;
    // An alias, not a second owner: the destructor deletes the object through m_LocalHandler only.
    m_DefaultHandler = local;
    // Not added to m_MountedHandlers here, so FindHandler considers it only if it gets mounted.
    m_MemoryFileSystem = VELMO_NEW(MemoryFileSystem, m_Label, "mem:/");
}

FileSystem::~FileSystem()
{
    VELMO_DELETE(m_MemoryFileSystem, m_Label);
    VELMO_DELETE(m_PlayerDataArchive, m_Label);
    VELMO_DELETE(m_Chain, m_Label);
    VELMO_DELETE(m_LocalHandler, m_Label);
    // Drops only the list. Mounted handlers are not deleted and stay the property of whoever
    // mounted them.
    m_MountedHandlers.clear_dealloc();
}

// The pointer is used after the lock is released, so a handler that was unmounted must not be
// deleted while another thread may still be working with it.
FileSystemHandler* FileSystem::FindHandler(const char* path)
{
    // IsHandled runs under this read lock, so an implementation must not call Mount or Unmount,
    // which wait for the write lock.
    FileSystemReadLock lock(m_Lock);
    // The test comes before the decrement, so the unsigned index is never used below 0: three
    // handlers are visited as 2, 1, 0, and an empty list is skipped.
    for (size_t i = m_MountedHandlers.size(); i-- > 0;)
        if (m_MountedHandlers[i]->IsHandled(path))
            return m_MountedHandlers[i];
    return m_DefaultHandler;
}

bool FileSystem::Mount(FileSystemHandler* handler)
{
    if (!handler)
        return false;
    FileSystemWriteLock lock(m_Lock);
    for (FileSystemHandler* h : m_MountedHandlers)
        if (h == handler)
            return false;
    m_MountedHandlers.push_back(handler);
    return true;
}

bool FileSystem::Unmount(FileSystemHandler* handler)
{
    FileSystemWriteLock lock(m_Lock);
    for (size_t i = 0; i < m_MountedHandlers.size(); ++i)
    {
        // Mount admits no duplicates, so the first match is the only one.
        if (m_MountedHandlers[i] == handler)
        {
            m_MountedHandlers.erase(m_MountedHandlers.begin() + i);
            return true;
        }
    }
    return false;
}

core::string FileSystem::ToAbsolutePath(const char* path)
{
    {
        FileSystemReadLock lock(m_Lock);
        for (size_t i = m_MountedHandlers.size(); i-- > 0;)
        {
            FileSystemHandler* h = m_MountedHandlers[i];
            // Both questions go to one handler before the next is tried, so a newer handler that
            // accepts relative paths may convert a path that an older one would have called
            // absolute.
            if (h->IsAbsolutePath(path))
                return core::string(path);
            if (h->AcceptsRelativePaths(path))
                return h->ToAbsolutePath(path);
        }
    }
    // Falls back to the local handler, not to m_DefaultHandler, so the player data archive has no
    // say here unless it is mounted as well. The pointer is fixed since construction and needs no
    // lock.
    return m_LocalHandler->ToAbsolutePath(path);
}

bool FileSystem::IsAbsolutePath(const char* path)
{
    {
        FileSystemReadLock lock(m_Lock);
        for (size_t i = m_MountedHandlers.size(); i-- > 0;)
            if (m_MountedHandlers[i]->IsAbsolutePath(path))
                return true;
    }
    return m_LocalHandler->IsAbsolutePath(path);
}

bool FileSystem::Delete(const char* path, bool recursive)
{
    FileEntryData entry(path);
    return entry.handler ? entry.handler->Delete(entry, recursive) : false;
}

bool FileSystem::Enumerate(const char* folder, FileEntryInfoList& list, bool recursive, int filters)
{
    FileEntryData entry(folder);
    if (!entry.handler)
        return false;
    // A fresh zero for each enumeration, valid only during the call; a HandlerChain hands the same
    // pointer to each of its children.
    uint64_t reserved = 0;
    return entry.handler->Enumerate(entry, list, recursive, &reserved, filters);
}

// Returns the previous directory whether or not the new one was accepted, so the result does not
// tell success from failure.
core::string FileSystem::SetCurrentDirectory(const char* path)
{
    core::string previous(s_CurrentDirectory);
    // Filled first, so a path that is too long leaves the current directory untouched.
    char copy[kFilePathCapacity];
    if (!CopyEntryPath(copy, path))
    {
        ErrorString(FormatString("Current directory is longer than %d characters and is not set: %.64s...", (int)kMaxFilePathLength, path).c_str());
        return previous;
    }
    memcpy(s_CurrentDirectory, copy, sizeof(copy));
    return previous;
}

core::string FileSystem::GetCurrentDirectory() const { return core::string(s_CurrentDirectory); }

// The first call that finds its archive builds the archive file system and the chain; later calls
// add further archives to the same one. dataFolder therefore counts only in that first call, and
// its prefix stays in force for the others.
bool FileSystem::MountPlayerDataArchive(const char* dataFolder, const char* archivePath)
{
    FileEntryData entry(archivePath);
    // A missing archive returns false before anything is printed or changed.
    if (!entry.handler || !entry.handler->Exists(entry))
        return false;
    ConsolePrint("Loading player data from %s", archivePath);
    ArchiveFileSystem* archive;
    {
        FileSystemWriteLock lock(m_Lock);
        if (!m_PlayerDataArchive)
        {
            m_PlayerDataArchive = VELMO_NEW(ArchiveFileSystem, m_Label, m_Label, dataFolder);
            m_Chain = VELMO_NEW(HandlerChain, m_Label, m_Label);
            // The chain asks the last added handler first, so the archive goes in second and its
            // entries win over local files at the same path.
            m_Chain->AddHandler(m_LocalHandler);
            m_Chain->AddHandler(m_PlayerDataArchive);
            // Done last and under the write lock, so FindHandler sees either the plain local
            // handler or the complete chain.
            m_DefaultHandler = m_Chain;
        }
        archive = m_PlayerDataArchive;
    }
    // Outside the lock, so other threads can look up handlers while the archive's header is read.
    // If this fails, the chain stays the default handler and a later call can try again.
    if (!archive->MountArchive(archivePath, nullptr))
    {
        ConsolePrint("Failed to install Player data archive: %s!", archivePath);
        return false;
    }
    return true;
}

core::string FileSystem::GetApplicationContentsPath() { return m_LocalHandler->GetApplicationContentsPath(); }
core::string FileSystem::GetLastErrorText() { return m_LocalHandler->GetLastErrorText(); }
bool FileSystem::GetAvailableDiskSpace(const char* path, uint64_t* bytes) { return m_LocalHandler->GetAvailableDiskSpace(path, bytes); }

FileSystemHandler* FileSystem::GetDefaultHandler()
{
    FileSystemReadLock lock(m_Lock);
    return m_DefaultHandler;
}

ArchiveFileSystem* FileSystem::GetPlayerDataArchive()
{
    FileSystemReadLock lock(m_Lock);
    // Null until MountPlayerDataArchive has first found an archive. A non-null result does not
    // prove that mounting it succeeded.
    return m_PlayerDataArchive;
}

// ---------------------------------------------------------------------------
// HandlerChain: every question goes to the handlers from the last added.

#define VELMO_CHAIN_ANY(call)                         \
    for (size_t i = m_Handlers.size(); i-- > 0;)      \
        if (m_Handlers[i]->call)                      \
            return true;                              \
    return false

bool HandlerChain::Open(FileEntryData& entry, int mode, int options)
{
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        if (m_Handlers[i]->Open(entry, mode, options))
            return true;
        // A child that kept something of its failed open releases it before
        // the next one is asked.
        if (entry.handle && entry.fileHandler)
            entry.fileHandler->Close(entry);
        // Gives the next child a clean entry, and leaves the handle null when all of them have
        // failed.
        entry.handle = nullptr;
    }
    return false;
}

// The chain holds no file contents, so reads and writes addressed to it fail, with a count of 0 if
// the caller asked for one.
bool HandlerChain::ReadAt(FileEntryData&, uint64_t, uint64_t, void*, uint64_t* bytesRead)
{
    if (bytesRead)
        *bytesRead = 0;
    return false;
}

bool HandlerChain::Read(FileEntryData&, uint64_t, void*, uint64_t* bytesRead)
{
    if (bytesRead)
        *bytesRead = 0;
    return false;
}

bool HandlerChain::WriteAt(FileEntryData&, uint64_t, uint64_t, const void*, uint64_t* bytesWritten)
{
    if (bytesWritten)
        *bytesWritten = 0;
    return false;
}

bool HandlerChain::Write(FileEntryData&, uint64_t, const void*, uint64_t* bytesWritten)
{
    if (bytesWritten)
        *bytesWritten = 0;
    return false;
}

// Lets one child answer for a path. If the archive has a file where the local disk has a folder of
// the same name, IsDirectory gives the archive's answer, false, instead of mixing the two.
FileSystemHandler* HandlerChain::FirstExisting(FileEntryData& entry)
{
    for (size_t i = m_Handlers.size(); i-- > 0;)
        if (m_Handlers[i]->Exists(entry))
            return m_Handlers[i];
    return nullptr;
}

uint64_t HandlerChain::Size(FileEntryData& entry)
{
    FileSystemHandler* h = FirstExisting(entry);
    // 0 stands for a missing path as well as an empty file; Exists tells them apart.
    return h ? h->Size(entry) : 0;
}

bool HandlerChain::IsDirectory(FileEntryData& entry)
{
    FileSystemHandler* h = FirstExisting(entry);
    return h ? h->IsDirectory(entry) : false;
}

bool HandlerChain::IsMarked(FileEntryData& entry)
{
    FileSystemHandler* h = FirstExisting(entry);
    return h ? h->IsMarked(entry) : false;
}

bool HandlerChain::IsSymbolicLink(FileEntryData& entry)
{
    FileSystemHandler* h = FirstExisting(entry);
    return h ? h->IsSymbolicLink(entry) : false;
}

DateTime HandlerChain::GetLastModified(FileEntryData& entry)
{
    FileSystemHandler* h = FirstExisting(entry);
    return h ? h->GetLastModified(entry) : DateTime();
}

// The macro is the whole function body and stops at the first child that returns true, so children
// added earlier are not asked after that.
bool HandlerChain::IsHandled(const char* path) { VELMO_CHAIN_ANY(IsHandled(path)); }
bool HandlerChain::IsAbsolutePath(const char* path) { VELMO_CHAIN_ANY(IsAbsolutePath(path)); }
bool HandlerChain::GetParentDirectory(const char* path, core::string& out) { VELMO_CHAIN_ANY(GetParentDirectory(path, out)); }
bool HandlerChain::IsLocked(FileEntryData& entry) { VELMO_CHAIN_ANY(IsLocked(entry)); }
bool HandlerChain::QueryOption(FileEntryData& entry, int option) { VELMO_CHAIN_ANY(QueryOption(entry, option)); }
bool HandlerChain::SetFlags(FileEntryData& entry, uint32_t mask, uint32_t value) { VELMO_CHAIN_ANY(SetFlags(entry, mask, value)); }
bool HandlerChain::CreateFile(FileEntryData& entry) { VELMO_CHAIN_ANY(CreateFile(entry)); }
bool HandlerChain::CreateDirectory(FileEntryData& entry) { VELMO_CHAIN_ANY(CreateDirectory(entry)); }
// ArchiveFileSystem refuses changes by returning false, so with player data mounted they fall
// through to the local handler. If a path exists in both, Delete can remove the local file while
// Exists still returns true for the archive's entry.
bool HandlerChain::Delete(FileEntryData& entry, bool recursive) { VELMO_CHAIN_ANY(Delete(entry, recursive)); }
bool HandlerChain::ResolvePath(FileEntryData& entry, FileEntryData& out) { VELMO_CHAIN_ANY(ResolvePath(entry, out)); }
bool HandlerChain::Lock(FileEntryData& entry, int operation) { VELMO_CHAIN_ANY(Lock(entry, operation)); }
bool HandlerChain::Copy(FileEntryData& from, FileEntryData& to) { VELMO_CHAIN_ANY(Copy(from, to)); }
bool HandlerChain::Move(FileEntryData& from, FileEntryData& to) { VELMO_CHAIN_ANY(Move(from, to)); }
bool HandlerChain::ExistsForQuery(FileEntryData& entry, bool flag) { VELMO_CHAIN_ANY(ExistsForQuery(entry, flag)); }
bool HandlerChain::Exists(FileEntryData& entry) { VELMO_CHAIN_ANY(Exists(entry)); }

#undef VELMO_CHAIN_ANY

core::string HandlerChain::ToAbsolutePath(const char* path)
{
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        core::string abs = m_Handlers[i]->ToAbsolutePath(path);
        // A child that returns the path unchanged counts as having no answer. If all do, for
        // instance because the path is already absolute, it comes back as it was.
        if (abs.compare(path) != 0)
            return abs;
    }
    return core::string(path);
}

void HandlerChain::AttachEntry(FileEntryData& entry)
{
    // The entry belongs to no single child, so its queries come back to the chain, which chooses a
    // child anew for each call.
    entry.handler = this;
    entry.fileHandler = this;
}

const char* HandlerChain::GetLastPathComponent(const char* path)
{
    for (size_t i = m_Handlers.size(); i-- > 0;)
        if (const char* c = m_Handlers[i]->GetLastPathComponent(path))
            return c;
    return nullptr;
}

FileExtendedInfo HandlerChain::QueryExtendedInfo(FileEntryData& entry)
{
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        FileExtendedInfo info = m_Handlers[i]->QueryExtendedInfo(entry);
        // Both halves at zero mean the child knows nothing; one non-zero half is enough to accept
        // its answer.
        if (info.low != 0 || info.high != 0)
            return info;
    }
    return FileExtendedInfo();
}

bool HandlerChain::Enumerate(FileEntryData& folder, FileEntryInfoList& list, bool recursive, void* reserved, int filters)
{
    bool any = false;
    for (size_t i = m_Handlers.size(); i-- > 0;)
        any |= m_Handlers[i]->Enumerate(folder, list, recursive, reserved, filters);
    return any;
}
