/*
 * Carries out file operations with POSIX calls and works out the engine's well-known folders. Open
 * puts a descriptor into a heap cell hung on the entry's handle; Read, Write, Seek and Lock fetch
 * it from there, and Close frees the cell. Size, SetLength and the tree operations go by the
 * entry's path and need no open file. Open, Read, Write, Close and Move leave a kFileError code in
 * the entry. The application path and the platform hooks are process-wide and unguarded, so they
 * belong in start-up, before other threads ask for folders.
 */
#include "Runtime/VirtualFileSystem/LocalFileSystem.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/Utilities/PathNameUtility.h"


namespace
{
// The open file kept in an entry's handle.
struct LocalFileCell
{
    // Negative after a failed open. The cell then exists all the same, so a non-null handle does
    // not prove an open file; Descriptor does.
    int fd;
};

// Folds errno into the few codes callers act on; whatever is not listed becomes kFileErrorFailed.
// Crossing devices has its own code because rename cannot do it, while a copy still can.
int MapErrno(int e)
{
    switch (e)
    {
        case 0: return kFileErrorNone;
        case EPERM:
        case EACCES: return kFileErrorAccessDenied;
        case ENOENT: return kFileErrorNotFound;
        case EXDEV: return kFileErrorCrossDevice;
        default: return kFileErrorFailed;
    }
}

// Gives -1 both for an entry without a cell and for one whose open failed, so callers need a
// single test.
int Descriptor(const FileEntryData& entry)
{
    const LocalFileCell* cell = static_cast<const LocalFileCell*>(entry.handle);
    return cell ? cell->fd : -1;
}

// A signal can interrupt open, which is no failure of the file, so the call is repeated. O_CLOEXEC
// keeps the descriptor out of programs started through exec. The mode counts only when a file is
// created, and the umask still takes bits from it.
int OpenRetrying(const char* path, int flags, mode_t mode = 0666)
{
    int fd;
    do
        fd = ::open(path, flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// With LOCK_NB a lock held elsewhere comes back at once as EWOULDBLOCK and ends the loop; only an
// interruption repeats it.
int FlockRetrying(int fd, int operation)
{
    int r;
    do
        r = ::flock(fd, operation);
    while (r != 0 && errno == EINTR);
    return r;
}

// stat follows a symbolic link and fails if its target is missing, while lstat below describes the
// link itself. Using both is how the code tells a link to a folder from a folder.
bool StatPath(const char* path, struct stat& st) { return ::stat(path, &st) == 0; }
bool LstatPath(const char* path, struct stat& st) { return ::lstat(path, &st) == 0; }

// Largest count handed to one read or write call.
const uint64_t kMaxIoChunk = 0x7ffff000;

// One read or write of at most kMaxIoChunk bytes, retried while a signal
// interrupts it.
template<class Buffer>
ssize_t TransferRetrying(ssize_t (*transfer)(int, Buffer, size_t), int fd, Buffer buffer, uint64_t count)
{
    // A larger request is cut, not refused, so a caller may get fewer bytes than it asked for and
    // has to go on from there.
    const size_t chunk = static_cast<size_t>(count > kMaxIoChunk ? kMaxIoChunk : count);
    ssize_t r;
    do
        r = transfer(fd, buffer, chunk);
    while (r < 0 && errno == EINTR);
    return r;
}

char s_ApplicationPath[kFilePathCapacity];
LocalFileSystemPlatformHooks s_Hooks = {nullptr, nullptr, nullptr, nullptr};
// One mutex for all instances, although the string it guards is a member of each.
Mutex s_HomeFolderMutex;
} // namespace

void SetApplicationPath(const char* path)
{
    if (!CopyEntryPath(s_ApplicationPath, path))
        ErrorString("Application path is too long and is not set");
}

void SetLocalFileSystemPlatformHooks(const LocalFileSystemPlatformHooks& hooks) { s_Hooks = hooks; }

// ---------------------------------------------------------------------------
// Open-file operations

bool LocalFileSystemPosix::Open(FileEntryData& entry, int mode, int)
{
    // Opening over a live handle would otherwise lose the old cell and its descriptor.
    if (entry.handle)
        Close(entry);
    int fd;
    // Write mode empties an existing file at once, while read-write and append keep its bytes; all
    // three create a missing file. Any other mode value opens for reading.
    switch (mode)
    {
        case kFileWrite:
            fd = OpenRetrying(entry.path, O_WRONLY | O_CREAT | O_TRUNC);
            break;
        case kFileReadWrite:
            fd = OpenRetrying(entry.path, O_RDWR);
            if (fd < 0 && errno == ENOENT)
                fd = OpenRetrying(entry.path, O_RDWR | O_CREAT);
            break;
        case kFileAppend:
            fd = OpenRetrying(entry.path, O_WRONLY | O_CREAT | O_APPEND);
            // O_APPEND moves to the end only when something is written. Seeking now makes Position
            // tell the end before that: 100 for a 100-byte file, not 0.
            if (fd >= 0)
                ::lseek(fd, 0, SEEK_END);
            break;
        default:
            fd = OpenRetrying(entry.path, O_RDONLY);
            break;
    }
    // Taken right away, since the allocation and the attaching below may change errno.
    int err = fd < 0 ? errno : 0;
    // Made even when the open failed, so the caller still has to Close the entry to free the cell,
    // as Lock and IsLocked do.
    LocalFileCell* cell = VELMO_NEW(LocalFileCell, kMemFile);
    cell->fd = fd;
    entry.handle = cell;
    AttachEntry(entry);
    entry.error = MapErrno(err);
    return entry.error == kFileErrorNone;
}

// Makes one transfer from the current position. True means at least one byte came; the end of the
// file and a zero count give false with entry.error left alone, whereas a failed read sets it.
bool LocalFileSystemPosix::Read(FileEntryData& entry, uint64_t count, void* buffer, uint64_t* bytesRead)
{
    *bytesRead = 0;
    int fd = Descriptor(entry);
    if (fd < 0)
        return false;
    const ssize_t r = TransferRetrying(&::read, fd, buffer, count);
    if (r > 0)
    {
        *bytesRead = static_cast<uint64_t>(r);
        return true;
    }
    if (r < 0)
        entry.error = MapErrno(errno);
    return false;
}

// A partial write is a success: if 1000 of 4096 bytes are taken, the result is true and
// bytesWritten is 1000.
bool LocalFileSystemPosix::Write(FileEntryData& entry, uint64_t count, const void* data, uint64_t* bytesWritten)
{
    *bytesWritten = 0;
    int fd = Descriptor(entry);
    if (fd < 0)
        return false;
    const ssize_t r = TransferRetrying(&::write, fd, data, count);
    if (r < 0)
    {
        entry.error = MapErrno(errno);
        return false;
    }
    *bytesWritten = static_cast<uint64_t>(r);
    return true;
}

// Moves the descriptor's own position and leaves it after the bytes read, so a plain Read
// continues there. Seek and read are separate calls; threads sharing one entry need a lock around
// both.
bool LocalFileSystemPosix::ReadAt(FileEntryData& entry, uint64_t position, uint64_t count, void* buffer, uint64_t* bytesRead)
{
    *bytesRead = 0;
    // Seek takes a signed offset, and a larger position would turn negative in the cast.
    if (position > static_cast<uint64_t>(INT64_MAX) || !Seek(entry, static_cast<int64_t>(position), kFileSeekBegin))
        return false;
    return Read(entry, count, buffer, bytesRead);
}

bool LocalFileSystemPosix::WriteAt(FileEntryData& entry, uint64_t position, uint64_t count, const void* data, uint64_t* bytesWritten)
{
    *bytesWritten = 0;
    if (position > static_cast<uint64_t>(INT64_MAX) || !Seek(entry, static_cast<int64_t>(position), kFileSeekBegin))
        return false;
    return Write(entry, count, data, bytesWritten);
}

bool LocalFileSystemPosix::Seek(FileEntryData& entry, int64_t offset, int origin)
{
    int fd = Descriptor(entry);
    if (fd < 0)
        return false;
    // An origin that is neither current nor end counts from the start. lseek accepts a place past
    // the end; the file grows only once something is written there.
    int whence = origin == kFileSeekCurrent ? SEEK_CUR : origin == kFileSeekEnd ? SEEK_END : SEEK_SET;
    off_t r = ::lseek(fd, static_cast<off_t>(offset), whence);
    return r >= 0;
}

// Zero also stands for an entry that is not open. A descriptor that cannot seek, such as a pipe,
// gives -1.
int64_t LocalFileSystemPosix::Position(FileEntryData& entry)
{
    int fd = Descriptor(entry);
    if (fd < 0)
        return 0;
    return static_cast<int64_t>(::lseek(fd, 0, SEEK_CUR));
}

// Changes the file by its path, so an open descriptor keeps its position. Added bytes read as
// zeros.
bool LocalFileSystemPosix::SetLength(FileEntryData& entry, uint64_t length)
{
    if (length > static_cast<uint64_t>(INT64_MAX))
        return false;
    int r;
    do
        r = ::truncate(entry.path, static_cast<off_t>(length));
    while (r != 0 && errno == EINTR);
    return r == 0;
}

// Zero means an empty file or one that stat cannot reach, so the value alone does not prove that
// the file is there.
uint64_t LocalFileSystemPosix::Size(FileEntryData& entry)
{
    struct stat st;
    if (!StatPath(entry.path, st))
        return 0;
    return static_cast<uint64_t>(st.st_size);
}

bool LocalFileSystemPosix::Close(FileEntryData& entry)
{
    LocalFileCell* cell = static_cast<LocalFileCell*>(entry.handle);
    if (!cell)
        return true;
    // The cell is unhooked before the descriptor is closed, so a second Close finds no handle and
    // cannot hit a descriptor number that the system has since given to another file.
    int fd = cell->fd;
    VELMO_DELETE(cell, kMemFile);
    entry.handle = nullptr;
    // Leaves entry.error alone, so the cause of a failed Open survives this clean-up.
    if (fd < 0)
        return true;
    // close() is not repeated: the descriptor is gone even when interrupted.
    if (::close(fd) != 0)
    {
        entry.error = MapErrno(errno);
        return false;
    }
    entry.error = kFileErrorNone;
    return true;
}

// ---------------------------------------------------------------------------
// Path operations

core::string LocalFileSystemPosix::GetHomeFolder()
{
    // Held through the return too, since the result is copied from a member that another thread
    // may be filling.
    Mutex::AutoLock lock(s_HomeFolderMutex);
    if (!m_HomeFolder.empty())
        return m_HomeFolder;
    const char* home = getenv("HOME");
    if (home && home[0])
    {
        m_HomeFolder = home;
        return m_HomeFolder;
    }
    struct passwd pw;
    struct passwd* result = nullptr;
    // pw_dir points into this buffer, so it must be copied before the function returns. A record
    // too large for the buffer makes the lookup fail, and the next call tries again.
    char buffer[1024];
    if (getpwuid_r(getuid(), &pw, buffer, sizeof(buffer), &result) == 0 && result && result->pw_dir && result->pw_dir[0])
        m_HomeFolder = result->pw_dir;
    return m_HomeFolder;
}

// With the home /home/u, "~/Saves" gives /home/u/Saves, as only the tilde is dropped. Other
// relative paths are joined to the FileSystem's current directory. The path must not be null.
core::string LocalFileSystemPosix::ToAbsolutePath(const char* path)
{
    if (path[0] == '/')
        return core::string(path);
    if (path[0] == '~')
    {
        core::string out = GetHomeFolder();
        out.append(path + 1);
        return out;
    }
    FileSystem* fs = GetFileSystem();
    core::string current = fs ? fs->GetCurrentDirectory() : core::string();
    return JoinPath(current, core::string(path));
}

// Works on the text alone, whether or not the path exists. "/a/b/" loses its last slash and is cut
// at index 2, giving "/a"; "/a" gives an empty string and true. "a" and "/" have no slash left to
// cut at: they give false and leave out untouched.
bool LocalFileSystemPosix::GetParentDirectory(const char* path, core::string& out)
{
    core::string copy(path);
    char* p = copy.data();
    size_t n = copy.size();
    for (size_t i = 0; i < n; ++i)
        if (p[i] == '\\')
            p[i] = '/';
    while (n > 0 && p[n - 1] == '/')
        --n;
    size_t slash = core::string::npos;
    for (size_t i = n; i-- > 0;)
    {
        if (p[i] == '/')
        {
            slash = i;
            break;
        }
    }
    if (slash == core::string::npos)
        return false;
    out.assign(p, slash);
    return true;
}

bool LocalFileSystemPosix::IsDirectory(FileEntryData& entry)
{
    struct stat st;
    return StatPath(entry.path, st) && S_ISDIR(st.st_mode);
}

bool LocalFileSystemPosix::IsSymbolicLink(FileEntryData& entry)
{
    struct stat st;
    return LstatPath(entry.path, st) && S_ISLNK(st.st_mode);
}

// Looks only at the owner's write bit, which does not tell whether this process may write.
bool LocalFileSystemPosix::IsReadOnly(FileEntryData& entry)
{
    struct stat st;
    if (!LstatPath(entry.path, st))
        return false;
    return (st.st_mode & S_IWUSR) == 0;
}

DateTime LocalFileSystemPosix::GetLastModified(FileEntryData& entry)
{
    struct stat st;
    if (!StatPath(entry.path, st))
        return DateTime();
    return DateTime::FromPosixTime(static_cast<int64_t>(st.st_mtime));
}

// Finds out by trying: a regular file counts as locked when it cannot be opened for reading or
// when a flock on it is in the way, a folder as soon as one of its children does. Missing and
// special files count as not locked.
bool LocalFileSystemPosix::IsLocked(FileEntryData& entry)
{
    struct stat lst, st;
    if (!LstatPath(entry.path, lst) || !StatPath(entry.path, st))
        return false;
    if (S_ISDIR(st.st_mode))
    {
        // A link to a folder is never followed: the folder it names is not
        // below this one, and following it could loop.
        if (S_ISLNK(lst.st_mode))
            return false;
        FileEntryInfoList list(kMemTempAlloc);
        if (!Enumerate(entry, list, false, nullptr, 0))
            return false;
        for (size_t i = 0; i < list.size(); ++i)
        {
            FileEntryData child(list[i].path);
            if (child.handler && child.handler->IsLocked(child))
                return true;
        }
        return false;
    }
    if (!S_ISREG(st.st_mode))
        return false;
    FileEntryData probe(entry);
    probe.handler = this;
    probe.fileHandler = this;
    if (!Open(probe, kFileRead, 0))
    {
        Close(probe);
        return true;
    }
    int fd = Descriptor(probe);
    // A flock belongs to the open file, not to the process, so the probe's own descriptor also
    // collides with a lock this process holds through another entry. A lock won here is given back
    // at once.
    bool locked = FlockRetrying(fd, LOCK_EX | LOCK_NB) != 0;
    if (!locked)
        FlockRetrying(fd, LOCK_UN);
    Close(probe);
    return locked;
}

// Takes an advisory lock without waiting; it holds off only those who use flock too. An entry not
// yet open is opened for reading and writing, which creates a missing file. If the lock is not won
// the entry ends up closed, even one that was open before.
bool LocalFileSystemPosix::Lock(FileEntryData& entry, int operation)
{
    if (operation == kFileLockShared || operation == kFileLockExclusive)
    {
        if (Descriptor(entry) < 0)
        {
            if (!Open(entry, kFileReadWrite, 0))
            {
                Close(entry);
                return false;
            }
        }
        int op = (operation == kFileLockShared ? LOCK_SH : LOCK_EX) | LOCK_NB;
        if (FlockRetrying(Descriptor(entry), op) == 0)
            return true;
        Close(entry);
        return false;
    }
    if (operation == kFileLockUnlock)
    {
        int fd = Descriptor(entry);
        if (fd < 0)
            return false;
        if (FlockRetrying(fd, LOCK_UN) != 0)
            return false;
        // Unlocking closes the file as well, so further use needs a new Open.
        return Close(entry);
    }
    return false;
}

// lstat also sees a link whose target is missing, so such a name counts as taken and nothing is
// created through it.
bool LocalFileSystemPosix::CreateFile(FileEntryData& entry)
{
    struct stat st;
    if (LstatPath(entry.path, st))
        return false;
    int fd = OpenRetrying(entry.path, O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// The parent must exist, and a name already in use fails. The umask can take more bits from 0755.
bool LocalFileSystemPosix::CreateDirectory(FileEntryData& entry)
{
    int r;
    do
        r = ::mkdir(entry.path, 0755);
    while (r != 0 && errno == EINTR);
    return r == 0;
}

// A link is removed itself and its target left alone. A folder is emptied first in the recursive
// case because rmdir refuses one with content; a child that could not be deleted therefore makes
// the whole call fail.
bool LocalFileSystemPosix::Delete(FileEntryData& entry, bool recursive)
{
    struct stat st, lst;
    bool isLink = LstatPath(entry.path, lst) && S_ISLNK(lst.st_mode);
    if (StatPath(entry.path, st) && S_ISDIR(st.st_mode) && !isLink)
    {
        if (recursive)
        {
            FileEntryInfoList list(kMemTempAlloc);
            Enumerate(entry, list, false, nullptr, 0);
            for (size_t i = 0; i < list.size(); ++i)
            {
                FileEntryData child(list[i].path);
                if (child.handler)
                    child.handler->Delete(child, true);
            }
        }
        return ::rmdir(entry.path) == 0;
    }
    return ::unlink(entry.path) == 0;
}

bool LocalFileSystemPosix::DeleteRecursive(FileEntryData& entry)
{
    Delete(entry, true);
    return true;
}

bool LocalFileSystemPosix::ResolvePath(FileEntryData& entry, FileEntryData& out)
{
    // The system allocates the result, so no assumption about its length.
    char* resolved = ::realpath(entry.path, nullptr);
    if (!resolved)
        return false;
    size_t len = strlen(resolved);
    if (len > kMaxFilePathLength)
    {
        ErrorString(FormatString("Resolved path is longer than %d characters: %.64s...", (int)kMaxFilePathLength, resolved).c_str());
        free(resolved);
        return false;
    }
    // Copied into the entry before free gives back the buffer that realpath allocated.
    out = FileEntryData(resolved);
    free(resolved);
    return true;
}

bool LocalFileSystemPosix::SetReadOnly(FileEntryData& entry, bool readOnly)
{
    struct stat st;
    if (!LstatPath(entry.path, st))
        return false;
    // The mask drops the file type and keeps the mode bits. Read-only clears three write bits but
    // undoing it returns the owner's alone: 0664 becomes 0444, then 0644.
    mode_t mode = st.st_mode & 07777;
    if (readOnly)
        mode &= ~(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        mode |= S_IWUSR;
    return ::chmod(entry.path, mode) == 0;
}

bool LocalFileSystemPosix::Copy(FileEntryData& from, FileEntryData& to)
{
    FileAccessor source, destination;
    if (!source.Open(from.path, kFileRead))
        return false;
    // A folder opens for reading but has no bytes to copy: refused before
    // the destination is created or emptied.
    FileSystemHandler* sourceHandler = source.entry.handler;
    if (sourceHandler != nullptr && sourceHandler->IsDirectory(source.entry))
        return false;
    // Opening the destination truncates it: a copy onto the source itself
    // would leave it empty.
    struct stat a, b;
    // Device and inode together identify a file, so a hard link, a symbolic link or another
    // spelling of the source is recognised too. A destination that does not exist fails the stat
    // and passes.
    if (StatPath(from.path, a) && StatPath(to.path, b) && a.st_dev == b.st_dev && a.st_ino == b.st_ino)
    {
        ErrorString(FormatString("Cannot copy '%s' onto itself ('%s')", from.path, to.path).c_str());
        return false;
    }
    if (!destination.Open(to.path, kFileWrite))
        return false;
    uint64_t size = source.Size();
    if (size == 0)
        return true;
    // A 1000-byte file gets a 1000-byte buffer. With full reads, 200000 bytes take three rounds of
    // 65536 and one of 3392.
    uint64_t chunk = size < 65536 ? size : 65536;
    uint8_t* buffer = static_cast<uint8_t*>(VELMO_MALLOC(kMemTempAlloc, chunk));
    uint64_t written = 0;
    bool ok = true;
    while (written < size)
    {
        uint64_t got = 0;
        // The source ended before its announced size, perhaps because it shrank meanwhile. The
        // copy then fails, and what was written so far stays.
        if (!source.Read(chunk, buffer, &got) || got == 0)
        {
            ok = false;
            break;
        }
        uint64_t put = 0;
        uint64_t done = 0;
        // If a write takes 40000 of 65536 bytes, the next starts at buffer + 40000. One that takes
        // nothing counts as a failure, or the loop would not end.
        while (done < got)
        {
            if (!destination.Write(got - done, buffer + done, &put) || put == 0)
            {
                ok = false;
                break;
            }
            done += put;
        }
        if (!ok)
            break;
        written += got;
    }
    VELMO_FREE(kMemTempAlloc, buffer);
    if (!ok)
        return false;
    // Some file systems report a failed write only on close, so its result decides.
    return destination.Close();
}

// rename replaces an existing destination file in one step but cannot cross volumes; that case
// shows as kFileErrorCrossDevice. The code goes into from, not into to.
bool LocalFileSystemPosix::Move(FileEntryData& from, FileEntryData& to)
{
    core::string a = ToAbsolutePath(from.path);
    core::string b = ToAbsolutePath(to.path);
    int err = ::rename(a.c_str(), b.c_str()) == 0 ? 0 : errno;
    from.error = MapErrno(err);
    return from.error == kFileErrorNone;
}

// Adds to the list without clearing it, and puts the folder's path as given before each name, so a
// relative folder yields relative entries. A subfolder that cannot be opened ends the listing with
// false; entries added before it stay.
bool LocalFileSystemPosix::Enumerate(FileEntryData& folder, FileEntryInfoList& list, bool recursive, void* reserved, int filters)
{
    DIR* dir = ::opendir(folder.path);
    if (!dir)
        return false;
    core::string prefix(folder.path);
    if (prefix.empty() || prefix[prefix.size() - 1] != '/')
        prefix.append("/", 1);
    bool ok = true;
    while (struct dirent* d = ::readdir(dir))
    {
        const char* name = d->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
            continue;
        core::string full = prefix;
        full.append(name);
        struct stat st, lst;
        bool isDirectory = false;
        DateTime modified;
        // A link whose target is missing fails here and is listed as a file with a default time.
        if (StatPath(full.c_str(), st))
        {
            isDirectory = S_ISDIR(st.st_mode);
            modified = DateTime::FromPosixTime(static_cast<int64_t>(st.st_mtime));
        }
        // Links are listed but never descended into (a link may point back up
        // the tree).
        bool isLink = LstatPath(full.c_str(), lst) && S_ISLNK(lst.st_mode);
        bool hidden = name[0] == '.';
        // Comes before the descent, so a filtered folder is skipped with everything below it.
        if (IsFilteredEntryName(name, isDirectory, filters, true))
            continue;
        if (!list.Append(full.c_str(), isDirectory, hidden, modified, isLink))
            continue;
        if (recursive && isDirectory && !isLink)
        {
            // The directory stream of each level stays open during the descent, which costs one
            // descriptor per level.
            FileEntryData child;
            CopyEntryPath(child.path, full.c_str());
            if (!Enumerate(child, list, recursive, reserved, filters))
            {
                ok = false;
                break;
            }
        }
    }
    ::closedir(dir);
    return ok;
}

// The null pointer sets access and modification time to now; a missing file is not created.
bool LocalFileSystemPosix::Touch(FileEntryData& entry) { return ::utimes(entry.path, nullptr) == 0; }

// A link counts as existing even when its target is gone.
bool LocalFileSystemPosix::Exists(FileEntryData& entry)
{
    struct stat st;
    return LstatPath(entry.path, st);
}

// ---------------------------------------------------------------------------
// Folder queries

core::string LocalFileSystemPosix::GetApplicationPath() { return core::string(s_ApplicationPath); }

// The virtual call lets a derived class that replaces the application path shift the folders built
// on it.
core::string LocalFileSystemPosix::GetApplicationContentsPath() { return RemoveLastPathComponent(GetApplicationPath()); }

core::string LocalFileSystemPosix::GetManagedPath() { return JoinPath(GetDataPath(), core::string("Managed")); }

core::string LocalFileSystemPosix::GetDataPath() { return JoinPath(GetApplicationContentsPath(), core::string("Data")); }

static bool IsExistingFolder(const char* path)
{
    struct stat st;
    return StatPath(path, st) && S_ISDIR(st.st_mode);
}

core::string LocalFileSystemPosix::GetCachePath()
{
    core::string userData = GetUserDataPath();
    if (userData.empty())
        return core::string();
    core::string caches = JoinPath(userData, core::string("Caches"));
    // Looked at again after a failed mkdir, as another process may have made the folder in
    // between. The path is returned even if it could not be created.
    if (!IsExistingFolder(caches.c_str()) && ::mkdir(caches.c_str(), 0755) != 0 && !IsExistingFolder(caches.c_str()))
    {
        FileSystem* fs = GetFileSystem();
        core::string current = fs ? fs->GetCurrentDirectory() : core::string();
        ConsolePrint("CreateDirectory '%s' failed: %s (current dir: %s)\n", caches.c_str(), GetLastErrorText().c_str(), current.c_str());
    }
    return caches;
}

// Goes by HOME alone, without the user-database fallback of GetHomeFolder. Mode 0700 keeps the
// folder private to the user.
core::string LocalFileSystemPosix::GetUserConfigPath()
{
    const char* home = getenv("HOME");
    if (!home || !home[0])
        return core::string();
    core::string path = JoinPath(core::string(home), core::string(".config/velmo3d"));
    if (!IsExistingFolder(path.c_str()))
    {
        ConsolePrint("Creating user config folder: %s\n", path.c_str());
        // A fresh home may not have ".config" yet.
        ::mkdir(JoinPath(core::string(home), core::string(".config")).c_str(), 0700);
        ::mkdir(path.c_str(), 0700);
    }
    return path;
}

// Counts the blocks open to ordinary users, leaving out the superuser's reserve. They are measured
// in f_frsize: 1000 blocks of 4096 bytes give 4096000. On failure bytes is not written.
bool LocalFileSystemPosix::GetAvailableDiskSpace(const char* path, uint64_t* bytes)
{
    struct statvfs sv;
    if (::statvfs(path, &sv) != 0)
    {
        ConsolePrint("statvfs failed with errno=%d; path was %s\n", errno, path);
        return false;
    }
    *bytes = static_cast<uint64_t>(sv.f_bavail) * static_cast<uint64_t>(sv.f_frsize);
    return true;
}

// ---------------------------------------------------------------------------
// Platform refinement

bool LocalFileSystemiPhone::SetFlags(FileEntryData& entry, uint32_t mask, uint32_t value)
{
    // Without the hook the flags are dropped and the call still succeeds, as in the base class.
    if (!s_Hooks.setBackupFlags)
        return true;
    return s_Hooks.setBackupFlags(entry.path, mask, value);
}

core::string LocalFileSystemiPhone::GetApplicationPath()
{
    return s_Hooks.applicationBundlePath ? s_Hooks.applicationBundlePath() : LocalFileSystemPosix::GetApplicationPath();
}

// Here the contents folder is the application path itself, not its parent, so the inherited data
// folder lies directly inside it.
core::string LocalFileSystemiPhone::GetApplicationContentsPath() { return GetApplicationPath(); }

// The fallback asks for the user-data folder virtually: with only libraryFolder set, the cache is
// placed inside that folder.
core::string LocalFileSystemiPhone::GetCachePath()
{
    return s_Hooks.cachesFolder ? s_Hooks.cachesFolder() : LocalFileSystemPosix::GetCachePath();
}

core::string LocalFileSystemiPhone::GetUserDataPath()
{
    return s_Hooks.libraryFolder ? s_Hooks.libraryFolder() : LocalFileSystemPosix::GetUserDataPath();
}
