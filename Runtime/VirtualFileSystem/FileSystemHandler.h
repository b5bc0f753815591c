#pragma once
// The one interface every file access goes through: a path is bound to the
// handler that serves it (local files, archive entries, memory files, the
// asset catalog) and callers read and write through that handler without
// knowing which one it is.

#include <cstdint>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Utilities/DateTime.h"

enum
{
    kFilePathCapacity = 1040,
    kMaxFilePathLength = 1039 // characters, without the terminating zero
};

// Open modes.
enum FilePermission
{
    kFileRead = 0,
    kFileWrite = 1, // create, or truncate an existing file
    kFileReadWrite = 2, // existing content kept; created when missing
    kFileAppend = 3 // write only, created when missing, positioned at the end
};

// Seek origins.
enum FileOrigin
{
    kFileSeekBegin = 1,
    kFileSeekCurrent = 2,
    kFileSeekEnd = 3
};

// Codes recorded in FileEntryData::error.
enum FileError
{
    kFileErrorNone = 0,
    kFileErrorNotFound = 1,
    kFileErrorAccessDenied = 9,
    kFileErrorCrossDevice = 10,
    kFileErrorFailed = 14,
    kFileErrorNotSupported = 15
};

enum FileLockOperation
{
    kFileLockShared = 1,
    kFileLockExclusive = 2,
    kFileLockUnlock = 8
};

// Enumeration filter flags; 0 keeps everything.
enum FileEnumerationFilter
{
    kEnumSkipHiddenFiles = 2,
    kEnumSkipHiddenFolders = 4,
    kEnumSkipFiles = 8,
    kEnumSkipFolders = 16,
    kEnumSkipSpecialNames = 32, // ".name", "cvs", "name~"
    kEnumSkipTempFiles = 64 // files ending in ".tmp"
};

// 100-nanosecond ticks since 1 January of year 1.
struct DateTime
{
    int64_t ticks = 0;

    static DateTime FromPosixTime(int64_t seconds)
    {
        DateTime t;
        UnixSecondsToTicks(seconds, t.ticks);
        return t;
    }
    bool operator==(const DateTime& o) const { return ticks == o.ticks; }
    bool operator!=(const DateTime& o) const { return ticks != o.ticks; }
};

struct FileExtendedInfo
{
    uint64_t low = 0;
    uint64_t high = 0;
};

class FileSystemHandler;
class FileAccessorHandler;
class IFile;

// An open-file record: a path together with the handler that serves it.
// A path longer than kMaxFilePathLength leaves the record unbound (no
// handler, error kFileErrorFailed), so no operation can act on the path it
// keeps, cut to its first kMaxFilePathLength characters.
struct FileEntryData
{
    char path[kFilePathCapacity];
    FileSystemHandler* handler;
    FileAccessorHandler* fileHandler;
    void* handle;
    int32_t error;

    FileEntryData();
    explicit FileEntryData(const char* path);
    FileEntryData(const FileEntryData& other);
    FileEntryData& operator=(const FileEntryData& other);
    ~FileEntryData();

    bool IsBound() const { return handler != nullptr || fileHandler != nullptr; }
};

// Copies a path into a record's path field; false (and an empty field) when
// it does not fit. Backslashes are not touched.
bool CopyEntryPath(char (&dst)[kFilePathCapacity], const char* src);

// One directory entry found by Enumerate.
struct FileEntryInfo
{
    char path[kFilePathCapacity];
    DateTime lastModified;
    bool isDirectory;
    bool isSymLink;
    bool isHidden;
};

// Records kept in blocks of 32 so that written records never move.
class FileEntryInfoList
{
public:
    enum { kBlockSize = 32 };
    explicit FileEntryInfoList(MemLabelId label = kMemDynamicArray) : m_Count(0), m_Blocks(label), m_Label(label) {}

    // A new zeroed record at the end, for the handler to fill.
    FileEntryInfo& Append();
    // Appends a record for the path; false (nothing appended) when the path
    // does not fit a record.
    bool Append(const char* path, bool isDirectory, bool isHidden, DateTime modified, bool isSymLink = false);
    size_t size() const { return m_Count; }
    bool empty() const { return m_Count == 0; }
    FileEntryInfo& operator[](size_t i) { return m_Blocks[i / kBlockSize][i % kBlockSize]; }
    const FileEntryInfo& operator[](size_t i) const { return m_Blocks[i / kBlockSize][i % kBlockSize]; }

private:
    size_t m_Count;
    dynamic_array<dynamic_array<FileEntryInfo> > m_Blocks;
    MemLabelId m_Label;
};

// True when an enumeration with these filter flags leaves out the entry
// named `name`. `hiddenAware` is set for handlers that tell hidden entries
// apart (the local handler); the others treat flags 8 and 16 as all files
// and all folders.
bool IsFilteredEntryName(const char* name, bool isDirectory, int filters, bool hiddenAware);

// The text after the last "/", else after the last backslash, else the
// whole path.
const char* LastPathComponentOf(const char* path);

// The open-file operations of a handler. Every operation a handler does not
// offer records kFileErrorNotSupported in the entry, sets the byte count it
// is given to zero and answers false or zero; that is the behaviour of this
// base class.
class FileAccessorHandler
{
public:
    FileAccessorHandler(const FileAccessorHandler&) = delete;
    FileAccessorHandler& operator=(const FileAccessorHandler&) = delete;
    virtual ~FileAccessorHandler() {}

    virtual bool Open(FileEntryData& entry, int mode, int options);
    virtual bool ReadAt(FileEntryData& entry, uint64_t position, uint64_t count, void* buffer, uint64_t* bytesRead);
    virtual bool Read(FileEntryData& entry, uint64_t count, void* buffer, uint64_t* bytesRead);
    virtual bool WriteAt(FileEntryData& entry, uint64_t position, uint64_t count, const void* data, uint64_t* bytesWritten);
    virtual bool Write(FileEntryData& entry, uint64_t count, const void* data, uint64_t* bytesWritten);
    virtual bool Close(FileEntryData& entry);
    virtual bool Seek(FileEntryData& entry, int64_t offset, int origin);
    virtual int64_t Position(FileEntryData& entry);
    virtual bool SetLength(FileEntryData& entry, uint64_t length);
    virtual uint64_t Size(FileEntryData& entry);

protected:
    FileAccessorHandler() = default;

    static bool Unsupported(FileEntryData& entry)
    {
        entry.error = kFileErrorNotSupported;
        return false;
    }
};

// Open-file and path operations. Every path operation a handler does not
// offer records kFileErrorNotSupported (where there is an entry) and answers
// false or zero, like the open-file operations; that is the behaviour of this
// base class.
class FileSystemHandler : public FileAccessorHandler
{
public:
    virtual bool IsHandled(const char* path) { return false; }
    virtual core::string ToAbsolutePath(const char* path) { return core::string(path); }
    virtual bool IsAbsolutePath(const char* path) { return false; }
    virtual void AttachEntry(FileEntryData& entry);
    virtual void DetachEntry(FileEntryData& entry) {}
    virtual const char* GetName() const = 0;
    virtual bool GetParentDirectory(const char* path, core::string& out) { return false; }
    virtual const char* GetLastPathComponent(const char* path) { return nullptr; }
    virtual bool IsDirectory(FileEntryData& entry) { return Unsupported(entry); }
    virtual bool IsMarked(FileEntryData& entry) { return Unsupported(entry); }
    virtual bool IsSymbolicLink(FileEntryData& entry) { return Unsupported(entry); }
    virtual bool IsReadOnly(FileEntryData& entry) { return Unsupported(entry); }
    virtual DateTime GetLastModified(FileEntryData& entry);
    virtual bool IsLocked(FileEntryData& entry) { return Unsupported(entry); }
    virtual bool QueryOption(FileEntryData& entry, int option) { return false; }
    virtual bool SetFlags(FileEntryData& entry, uint32_t mask, uint32_t value) { return Unsupported(entry); }
    virtual bool CreateFile(FileEntryData& entry) { return Unsupported(entry); }
    virtual bool CreateDirectory(FileEntryData& entry) { return Unsupported(entry); }
    virtual bool Delete(FileEntryData& entry, bool recursive) { return Unsupported(entry); }
    virtual bool DeleteRecursive(FileEntryData& entry) { return Unsupported(entry); }
    virtual bool ResolvePath(FileEntryData& entry, FileEntryData& out) { return Unsupported(entry); }
    virtual bool Lock(FileEntryData& entry, int operation) { return Unsupported(entry); }
    virtual bool SetReadOnly(FileEntryData& entry, bool readOnly) { return Unsupported(entry); }
    virtual bool Copy(FileEntryData& from, FileEntryData& to) { return Unsupported(from); }
    virtual bool Move(FileEntryData& from, FileEntryData& to) { return Unsupported(from); }
    virtual FileExtendedInfo QueryExtendedInfo(FileEntryData& entry) { return FileExtendedInfo(); }
    virtual bool ExistsForQuery(FileEntryData& entry, bool flag) { return false; }
    virtual bool Enumerate(FileEntryData& folder, FileEntryInfoList& list, bool recursive, void* reserved, int filters) { return Unsupported(folder); }
    virtual bool Touch(FileEntryData& entry) { return Unsupported(entry); }
    virtual bool Exists(FileEntryData& entry) { return Unsupported(entry); }
    virtual bool UnsupportedOperation(FileEntryData& entry) { return Unsupported(entry); }
    virtual bool AcceptsRelativePaths(const char* path) { return false; }
};

// The abstract open file; IFileAdapter lets any IFile serve as an entry.
class IFile
{
public:
    IFile() = default;
    IFile(const IFile&) = delete;
    IFile& operator=(const IFile&) = delete;
    virtual ~IFile() {}

    virtual bool IsOpen() const = 0;
    virtual bool Close() = 0;
    virtual bool ReadAt(uint64_t position, uint64_t count, void* buffer, uint64_t* bytesRead) = 0;
    virtual bool Read(uint64_t count, void* buffer, uint64_t* bytesRead) = 0;
    virtual bool WriteAt(uint64_t position, uint64_t count, const void* data, uint64_t* bytesWritten) = 0;
    virtual bool Write(uint64_t count, const void* data, uint64_t* bytesWritten) = 0;
    virtual bool Seek(int64_t offset, int origin) = 0;
    virtual int64_t Position() = 0;
    virtual bool SetLength(uint64_t length) = 0;
    virtual uint64_t Size() = 0;
    virtual bool GetStatus() const { return true; }
};

// The open-file operations of a handler whose open entries keep an IFile in
// their handle: reads, writes, seeks, the position, the length and the size
// go to that file, and an entry without one answers false or zero (nothing
// read or written, no error recorded). Open and Close stay with the handler.
// Instantiated for FileAccessorHandler and FileSystemHandler only.
template <class Handler>
class IFileForwarder : public Handler
{
public:
    bool ReadAt(FileEntryData& entry, uint64_t position, uint64_t count, void* buffer, uint64_t* bytesRead) override;
    bool Read(FileEntryData& entry, uint64_t count, void* buffer, uint64_t* bytesRead) override;
    bool WriteAt(FileEntryData& entry, uint64_t position, uint64_t count, const void* data, uint64_t* bytesWritten) override;
    bool Write(FileEntryData& entry, uint64_t count, const void* data, uint64_t* bytesWritten) override;
    bool Seek(FileEntryData& entry, int64_t offset, int origin) override;
    int64_t Position(FileEntryData& entry) override;
    bool SetLength(FileEntryData& entry, uint64_t length) override;
    uint64_t Size(FileEntryData& entry) override;

protected:
    static IFile* OpenFileOf(FileEntryData& entry) { return static_cast<IFile*>(entry.handle); }
};
extern template class IFileForwarder<FileAccessorHandler>;
extern template class IFileForwarder<FileSystemHandler>;

// Serves one open-close cycle of an IFile as an entry; Close deletes the
// adapter (and the file when it owns it).
class IFileAdapter : public IFileForwarder<FileAccessorHandler>
{
public:
    IFileAdapter(IFile* file, MemLabelId label, bool ownsFile) : m_File(file), m_Label(label), m_OwnsFile(ownsFile) {}

    bool Open(FileEntryData& entry, int mode, int options) override;
    bool Close(FileEntryData& entry) override;

private:
    IFile* m_File;
    MemLabelId m_Label;
    bool m_OwnsFile;
};

// An entry with an empty path whose file handler is a new adapter over the
// file (allocated under `label`).
FileEntryData MakeIFileEntry(MemLabelId label, IFile* file, bool ownsFile);

// Reads and writes an opened file through the entry's file handler.
class FileAccessor
{
public:
    FileAccessor() : isOpen(false) {}
    FileAccessor(const FileAccessor&) = delete;
    FileAccessor& operator=(const FileAccessor&) = delete;
    virtual ~FileAccessor();

    bool Open(const char* path, int mode, int options = 0);
    bool Open(const FileEntryData& source, int mode, int options = 0);
    bool Read(uint64_t count, void* buffer, uint64_t* bytesRead);
    bool ReadAt(uint64_t position, uint64_t count, void* buffer, uint64_t* bytesRead);
    bool Write(uint64_t count, const void* data, uint64_t* bytesWritten);
    bool WriteAt(uint64_t position, uint64_t count, const void* data, uint64_t* bytesWritten);
    bool Seek(int64_t offset, int origin);
    int64_t Position();
    uint64_t Size();
    bool Close();

    FileEntryData entry;
    bool isOpen;
};

// Entry-level wrappers. LockFileEntry hands a locked entry with its open
// descriptor over to `accessor` when one is given.
bool LockFileEntry(FileEntryData& entry, int operation, FileAccessor* accessor);
bool DeleteFileEntry(FileEntryData& entry, bool recursive);
