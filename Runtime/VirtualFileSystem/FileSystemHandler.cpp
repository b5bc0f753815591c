/*
 * Binds paths to handlers and carries open-file calls through that binding. An entry built from a
 * path gets its handler from the registry; FileAccessor copies such an entry, opens it and
 * forwards its calls to entry.fileHandler. That is either a path handler or an IFileAdapter, which
 * passes the work to an IFile kept in entry.handle. Copying an entry takes the path and handlers
 * but not the handle, so an open file stays with one entry unless the handle is moved explicitly,
 * as LockFileEntry does.
 */
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

// ---------------------------------------------------------------------------
// FileEntryData

bool CopyEntryPath(char (&dst)[kFilePathCapacity], const char* src)
{
    // The scan stops at 1040, so an overlong path yields 1040 and fails the test below, while 1039
    // characters still leave room for the zero. A null source counts as empty and succeeds.
    size_t len = src ? strnlen(src, kFilePathCapacity) : 0;
    if (len > kMaxFilePathLength)
    {
        dst[0] = 0;
        return false;
    }
    // Skipped for length 0 because src may be null then, which memcpy does not allow.
    if (len)
        memcpy(dst, src, len);
    dst[len] = 0;
    return true;
}

static void ConvertBackslashes(char* p)
{
    for (; *p; ++p)
        if (*p == '\\')
            *p = '/';
}

FileEntryData::FileEntryData() : handler(nullptr), fileHandler(nullptr), handle(nullptr), error(kFileErrorNone)
{
    // Only the first byte is set; the rest of the buffer is indeterminate, so read the path as a C
    // string.
    path[0] = 0;
}

FileEntryData::FileEntryData(const char* source) : FileEntryData()
{
    // A null path gives an empty, unbound entry with no error, unlike a path that is too long.
    if (source == nullptr)
        return;
    // Failure here means the source has at least 1040 characters, so the fixed copy of 1039 below
    // stays inside it.
    if (!CopyEntryPath(path, source))
    {
        // The cut text is kept for messages only: it may name another file,
        // so the entry stays unbound and says it failed.
        memcpy(path, source, kMaxFilePathLength);
        path[kMaxFilePathLength] = 0;
        ConvertBackslashes(path);
        error = kFileErrorFailed;
        ErrorString(FormatString("File path is longer than %d characters and cannot be used: %.64s...", (int)kMaxFilePathLength, source).c_str());
        return;
    }
    ConvertBackslashes(path);
    FileSystem* fs = GetFileSystem();
    // The lookup sees the caller's own spelling, backslashes included, while the entry keeps the
    // converted path.
    FileSystemHandler* h = fs ? fs->FindHandler(source) : nullptr;
    if (h)
        h->AttachEntry(*this);
}

// The copy starts with no handle and no error; the open file stays with the original.
FileEntryData::FileEntryData(const FileEntryData& other) : FileEntryData()
{
    CopyEntryPath(path, other.path);
    handler = other.handler;
    // Copied separately because an adapter entry has no handler to attach it again. Such copies
    // share one adapter.
    fileHandler = other.fileHandler;
    if (handler)
        handler->AttachEntry(*this);
}

FileEntryData& FileEntryData::operator=(const FileEntryData& other)
{
    // Without this test, self-assignment would drop the entry's own open handle.
    if (this == &other)
        return *this;
    // The old handler must see the entry before its path and handler are overwritten.
    if (handler)
        handler->DetachEntry(*this);
    CopyEntryPath(path, other.path);
    handler = other.handler;
    fileHandler = other.fileHandler;
    error = kFileErrorNone;
    // The old handle is forgotten here, not closed, so an open file has to be closed before the
    // assignment.
    handle = nullptr;
    if (handler)
        handler->AttachEntry(*this);
    return *this;
}

FileEntryData::~FileEntryData()
{
    // An adapter entry has no handler, so nothing happens here; its adapter is released by Close.
    if (handler)
        handler->DetachEntry(*this);
}

// ---------------------------------------------------------------------------
// Enumeration records

FileEntryInfo& FileEntryInfoList::Append()
{
    // With 31 records in one block, 32 > 32 is false and the block is used; with 32, 33 > 32
    // starts a second. An empty list has no blocks, so 1 > 0 creates the first.
    if (m_Count + 1 > m_Blocks.size() * kBlockSize)
    {
        m_Blocks.emplace_back(m_Label);
        // Reserving the full block keeps push_back from reallocating it, which would invalidate
        // references returned earlier.
        m_Blocks.back().reserve(kBlockSize);
    }
    dynamic_array<FileEntryInfo>& block = m_Blocks.back();
    FileEntryInfo info{};
    block.push_back(info);
    ++m_Count;
    return block.back();
}

bool FileEntryInfoList::Append(const char* path, bool isDirectory, bool isHidden, DateTime modified, bool isSymLink)
{
    // Tested before a record is added, so a refused path leaves no blank record, and the copy
    // below cannot fail.
    if (path == nullptr || strnlen(path, kFilePathCapacity) > kMaxFilePathLength)
    {
        ErrorString(FormatString("File path is longer than %d characters and is left out of the listing: %.64s...", (int)kMaxFilePathLength, path ? path : "").c_str());
        return false;
    }
    FileEntryInfo& info = Append();
    CopyEntryPath(info.path, path);
    info.isDirectory = isDirectory;
    info.isHidden = isHidden;
    info.isSymLink = isSymLink;
    info.lastModified = modified;
    return true;
}

static bool EqualsIgnoreCaseASCII(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (ToLowerASCII(*a) != ToLowerASCII(*b))
            return false;
    // At least one string has ended here, so this holds only when both have: "cvs" against "cvsx"
    // compares zero with 'x'.
    return *a == *b;
}

bool IsFilteredEntryName(const char* name, bool isDirectory, int filters, bool hiddenAware)
{
    if (filters == 0)
        return false;
    bool hidden = name[0] == '.';
    // Hidden entries answer only to their own flags here: a folder ".git" survives
    // kEnumSkipFolders and needs kEnumSkipHiddenFolders. In the other branch kEnumSkipFolders
    // removes it, and the two hidden flags have no effect.
    if (hiddenAware)
    {
        if (!isDirectory && hidden && (filters & kEnumSkipHiddenFiles))
            return true;
        if (isDirectory && hidden && (filters & kEnumSkipHiddenFolders))
            return true;
        if (!isDirectory && !hidden && (filters & kEnumSkipFiles))
            return true;
        if (isDirectory && !hidden && (filters & kEnumSkipFolders))
            return true;
    }
    else
    {
        if (!isDirectory && (filters & kEnumSkipFiles))
            return true;
        if (isDirectory && (filters & kEnumSkipFolders))
            return true;
    }
    size_t len = strlen(name);
    if (filters & kEnumSkipSpecialNames)
    {
        // Applies to files and folders alike. The length test keeps an empty name from being
        // indexed before its start.
        if (hidden || EqualsIgnoreCaseASCII(name, "cvs") || (len > 0 && name[len - 1] == '~'))
            return true;
    }
    if ((filters & kEnumSkipTempFiles) && !isDirectory && EndsWithIgnoreCase(name, len, ".tmp", 4))
        return true;
    return false;
}

const char* LastPathComponentOf(const char* path)
{
    // A path ending in a slash gives an empty string: "a/b/" yields "", not "b". The result points
    // into the caller's path.
    const char* slash = strrchr(path, '/');
    if (slash)
        return slash + 1;
    const char* backslash = strrchr(path, '\\');
    if (backslash)
        return backslash + 1;
    return path;
}

// ---------------------------------------------------------------------------
// Handler base: nothing offered

static bool NothingTransferred(uint64_t* count)
{
    // Returns false so that callers can use it directly as their failure result. It records no
    // error, so the base class calls Unsupported as well.
    if (count)
        *count = 0;
    return false;
}

bool FileAccessorHandler::Open(FileEntryData& entry, int, int) { return Unsupported(entry); }
bool FileAccessorHandler::ReadAt(FileEntryData& entry, uint64_t, uint64_t, void*, uint64_t* bytesRead)
{
    NothingTransferred(bytesRead);
    return Unsupported(entry);
}
bool FileAccessorHandler::Read(FileEntryData& entry, uint64_t, void*, uint64_t* bytesRead)
{
    NothingTransferred(bytesRead);
    return Unsupported(entry);
}
bool FileAccessorHandler::WriteAt(FileEntryData& entry, uint64_t, uint64_t, const void*, uint64_t* bytesWritten)
{
    NothingTransferred(bytesWritten);
    return Unsupported(entry);
}
bool FileAccessorHandler::Write(FileEntryData& entry, uint64_t, const void*, uint64_t* bytesWritten)
{
    NothingTransferred(bytesWritten);
    return Unsupported(entry);
}
bool FileAccessorHandler::Close(FileEntryData& entry) { return Unsupported(entry); }
bool FileAccessorHandler::Seek(FileEntryData& entry, int64_t, int) { return Unsupported(entry); }
int64_t FileAccessorHandler::Position(FileEntryData& entry)
{
    // The recorded error is what separates this zero from a real position of zero.
    Unsupported(entry);
    return 0;
}
bool FileAccessorHandler::SetLength(FileEntryData& entry, uint64_t) { return Unsupported(entry); }
uint64_t FileAccessorHandler::Size(FileEntryData& entry)
{
    Unsupported(entry);
    return 0;
}

void FileSystemHandler::AttachEntry(FileEntryData& entry)
{
    // One object takes both roles, path operations and open-file operations.
    entry.handler = this;
    entry.fileHandler = this;
}

DateTime FileSystemHandler::GetLastModified(FileEntryData& entry)
{
    Unsupported(entry);
    return DateTime();
}

// ---------------------------------------------------------------------------
// Forwarding to the open IFile

template <class Handler>
bool IFileForwarder<Handler>::ReadAt(FileEntryData& entry, uint64_t position, uint64_t count, void* buffer, uint64_t* bytesRead)
{
    // The handle is cast from void* straight to IFile*, so whatever opens the entry must store a
    // pointer already converted to IFile*, not one to a derived class.
    IFile* f = OpenFileOf(entry);
    return f ? f->ReadAt(position, count, buffer, bytesRead) : NothingTransferred(bytesRead);
}

template <class Handler>
bool IFileForwarder<Handler>::Read(FileEntryData& entry, uint64_t count, void* buffer, uint64_t* bytesRead)
{
    IFile* f = OpenFileOf(entry);
    return f ? f->Read(count, buffer, bytesRead) : NothingTransferred(bytesRead);
}

template <class Handler>
bool IFileForwarder<Handler>::WriteAt(FileEntryData& entry, uint64_t position, uint64_t count, const void* data, uint64_t* bytesWritten)
{
    IFile* f = OpenFileOf(entry);
    return f ? f->WriteAt(position, count, data, bytesWritten) : NothingTransferred(bytesWritten);
}

template <class Handler>
bool IFileForwarder<Handler>::Write(FileEntryData& entry, uint64_t count, const void* data, uint64_t* bytesWritten)
{
    IFile* f = OpenFileOf(entry);
    return f ? f->Write(count, data, bytesWritten) : NothingTransferred(bytesWritten);
}

template <class Handler>
bool IFileForwarder<Handler>::Seek(FileEntryData& entry, int64_t offset, int origin)
{
    IFile* f = OpenFileOf(entry);
    return f ? f->Seek(offset, origin) : false;
}

template <class Handler>
int64_t IFileForwarder<Handler>::Position(FileEntryData& entry)
{
    IFile* f = OpenFileOf(entry);
    return f ? f->Position() : 0;
}

template <class Handler>
bool IFileForwarder<Handler>::SetLength(FileEntryData& entry, uint64_t length)
{
    IFile* f = OpenFileOf(entry);
    return f ? f->SetLength(length) : false;
}

template <class Handler>
uint64_t IFileForwarder<Handler>::Size(FileEntryData& entry)
{
    IFile* f = OpenFileOf(entry);
    return f ? f->Size() : 0;
}

// The member bodies are visible only here and the header declares these instantiations extern, so
// another Handler type needs its own line or it will not link.
template class IFileForwarder<FileAccessorHandler>;
template class IFileForwarder<FileSystemHandler>;

// ---------------------------------------------------------------------------
// IFileAdapter

bool IFileAdapter::Open(FileEntryData& entry, int, int)
{
    // Mode and options are ignored: the file is used in the state its creator left it.
    entry.handle = m_File;
    return true;
}

bool IFileAdapter::Close(FileEntryData& entry)
{
    bool result = true;
    // Only an owned file is closed and deleted, and its Close decides the result; a borrowed one
    // stays open and the answer is true.
    if (m_OwnsFile && m_File)
    {
        result = m_File->Close();
        VELMO_DELETE(m_File, m_Label);
    }
    m_File = nullptr;
    entry.handle = nullptr;
    // Cleared so that later calls through this entry do not reach the deleted adapter. Other
    // copies still hold the old pointer and must not be used after this.
    entry.fileHandler = nullptr;
    // The label is copied out because the member goes away with the object; nothing after the
    // deletion may touch a member.
    MemLabelId label = m_Label;
    VELMO_DELETE(this, label);
    return result;
}

FileEntryData MakeIFileEntry(MemLabelId label, IFile* file, bool ownsFile)
{
    FileEntryData entry;
    // The label goes in twice: for this allocation and for the adapter to free itself with. The
    // handler stays null, which is how FileAccessor::Open recognises adapter entries.
    entry.fileHandler = VELMO_NEW(IFileAdapter, label, file, label, ownsFile);
    return entry;
}

// ---------------------------------------------------------------------------
// FileAccessor

FileAccessor::~FileAccessor()
{
    // Close leaves isOpen set, so a handler can be asked to close again here and must accept an
    // entry it has already closed.
    if (isOpen && entry.fileHandler)
        entry.fileHandler->Close(entry);
}

bool FileAccessor::Open(const char* path, int mode, int options)
{
    FileEntryData source(path);
    return Open(source, mode, options);
}

bool FileAccessor::Open(const FileEntryData& source, int mode, int options)
{
    // A file still open here would lose its handle to the copy below. An
    // adapter entry opened again keeps its adapter: closing would delete it.
    const bool sameAdapter = !source.handler && source.fileHandler == entry.fileHandler;
    if (isOpen && entry.handle && !sameAdapter)
        Close();
    entry = source;
    // Assignment already clears the handle, except when source is this accessor's own entry and
    // the assignment returns early.
    entry.handle = nullptr;
    // Set before the handler is asked, so a failed open still counts as open for Close and the
    // destructor.
    isOpen = true;
    if (!entry.fileHandler)
        return false;
    return entry.fileHandler->Open(entry, mode, options);
}

bool FileAccessor::Read(uint64_t count, void* buffer, uint64_t* bytesRead)
{
    // The test is on fileHandler, not handler, because an adapter entry has only the former.
    if (!entry.fileHandler)
        return NothingTransferred(bytesRead);
    return entry.fileHandler->Read(entry, count, buffer, bytesRead);
}

bool FileAccessor::ReadAt(uint64_t position, uint64_t count, void* buffer, uint64_t* bytesRead)
{
    if (!entry.fileHandler)
        return NothingTransferred(bytesRead);
    return entry.fileHandler->ReadAt(entry, position, count, buffer, bytesRead);
}

bool FileAccessor::Write(uint64_t count, const void* data, uint64_t* bytesWritten)
{
    if (!entry.fileHandler)
        return NothingTransferred(bytesWritten);
    return entry.fileHandler->Write(entry, count, data, bytesWritten);
}

bool FileAccessor::WriteAt(uint64_t position, uint64_t count, const void* data, uint64_t* bytesWritten)
{
    if (!entry.fileHandler)
        return NothingTransferred(bytesWritten);
    return entry.fileHandler->WriteAt(entry, position, count, data, bytesWritten);
}

bool FileAccessor::Seek(int64_t offset, int origin)
{
    return entry.fileHandler ? entry.fileHandler->Seek(entry, offset, origin) : false;
}

int64_t FileAccessor::Position()
{
    return entry.fileHandler ? entry.fileHandler->Position(entry) : 0;
}

uint64_t FileAccessor::Size()
{
    return entry.fileHandler ? entry.fileHandler->Size(entry) : 0;
}

bool FileAccessor::Close()
{
    // An accessor that was never opened counts as closed successfully.
    if (!isOpen)
        return true;
    if (!entry.fileHandler)
        return false;
    return entry.fileHandler->Close(entry);
}

// ---------------------------------------------------------------------------
// Entry-level wrappers

bool LockFileEntry(FileEntryData& entry, int operation, FileAccessor* accessor)
{
    if (!entry.handler)
        return false;
    if (!entry.handler->Lock(entry, operation))
        return false;
    // Unlocking hands nothing over; the handle stays with the entry.
    if (accessor && operation != kFileLockUnlock)
    {
        // The accessor takes over the open, locked descriptor.
        accessor->entry = entry;
        // The assignment above leaves the handle null, so it is moved by hand. It does not close a
        // file the accessor already had, so pass one with nothing open.
        accessor->entry.handle = entry.handle;
        accessor->isOpen = true;
        // Given up here so that the descriptor has one holder and is not closed twice.
        entry.handle = nullptr;
    }
    return true;
}

bool DeleteFileEntry(FileEntryData& entry, bool recursive)
{
    if (!entry.handler)
        return false;
    return entry.handler->Delete(entry, recursive);
}
