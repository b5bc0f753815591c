#include "Managed/Game/Framework/CompressedFileStorage.h"

#include <dirent.h>
#include <sys/stat.h>

#include <lz4.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Assets/External/BrixReachKit/Plugins/iOS/lz4_plugin.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
static_assert(CompressedFileStorage::compressedCapacity == LZ4_COMPRESSBOUND(CompressedFileStorage::bufferSize), "LZ4's worst case");

const char* const CompressedFileStorage::kBackupSuffix = ".bak";
const char* const CompressedFileStorage::kTemporarySuffix = ".tmp";
FileStreamCache* CompressedFileStorage::streamCache = nullptr;
XentraArray* CompressedFileStorage::compressedBuffer = nullptr;
XentraArray* CompressedFileStorage::plainBuffer = nullptr;
XentraMemoryStream* CompressedFileStorage::saveStream = nullptr;
bool CompressedFileStorage::saveStreamInUse = false;

namespace
{
uint8_t* Bytes(XentraArray* a) { return static_cast<uint8_t*>(a->GetElements()); }

XentraString* Concat(XentraString* path, const char* suffix)
{
    if (!path)
        RaiseNullReference();
    return xentra_string_new((Utf8(path) + suffix).c_str());
}

void Warn(const std::string& text) { VelmoEngine::Debug::LogWarning(text.c_str()); }

// The array's bytes as the plug-in takes them; a null array, or a length
// beyond it, is refused before the call.
bool CheckSpan(XentraArray* a, int32_t length)
{
    return a && length >= 0 && static_cast<uint32_t>(length) <= a->GetLength();
}
} // namespace

// ---- the plug-in declarations -------------------------------------------------------

int32_t Lz4FilePlugin::CompressPointer(const void* source, int32_t sourceLength, void* destination, int32_t capacity)
{
    return Lz4CompressBuffer(source, sourceLength, destination, capacity);
}

int32_t Lz4FilePlugin::DecompressPointer(const void* source, int32_t sourceLength, void* destination, int32_t capacity)
{
    return Lz4DecompressBuffer(source, sourceLength, destination, capacity);
}

int32_t Lz4FilePlugin::Compress(XentraArray* source, int32_t sourceLength, XentraArray* destination, int32_t capacity)
{
    if (!CheckSpan(source, sourceLength) || !CheckSpan(destination, capacity))
        RaiseArgument("The buffers do not hold the lengths given.");
    return Lz4CompressBuffer(Bytes(source), sourceLength, Bytes(destination), capacity);
}

int32_t Lz4FilePlugin::Decompress(XentraArray* source, int32_t sourceLength, XentraArray* destination, int32_t capacity)
{
    if (!CheckSpan(source, sourceLength) || !CheckSpan(destination, capacity))
        RaiseArgument("The buffers do not hold the lengths given.");
    return Lz4DecompressBuffer(Bytes(source), sourceLength, Bytes(destination), capacity);
}

namespace
{
// The path as the plug-in takes it: a NUL-terminated copy that lives for the
// call, or no path at all for a null string (which the plug-in refuses).
class PluginPath
{
public:
    explicit PluginPath(XentraString* path) : m_Null(path == nullptr), m_Text(xentra_string_to_utf8(path)) {}
    const char* Get() const { return m_Null ? nullptr : m_Text.c_str(); }

private:
    bool m_Null;
    core::string m_Text;
};
} // namespace

int32_t Lz4FilePlugin::WriteFilePointer(XentraString* path, const void* data, int32_t count)
{
    const PluginPath text(path);
    return ::WriteFile(text.Get(), data, count);
}

int32_t Lz4FilePlugin::LoadFilePointer(XentraString* path, void* destination)
{
    const PluginPath text(path);
    return ::LoadFile(text.Get(), destination);
}

int32_t Lz4FilePlugin::WriteFile(XentraString* path, XentraArray* data, int32_t count)
{
    // The plug-in reads count 8-byte units.
    if (!data || count < 0 || static_cast<int64_t>(count) * 8 > static_cast<int64_t>(data->GetLength()))
        RaiseArgument("The data does not hold count 8-byte units.");
    return WriteFilePointer(path, Bytes(data), count);
}

int32_t Lz4FilePlugin::LoadFile(XentraString* path, XentraArray* destination)
{
    if (!destination || destination->GetLength() < static_cast<uint32_t>(kLz4PluginWorkBufferSize))
        RaiseArgument("The destination needs room for 16384 bytes.");
    return LoadFilePointer(path, Bytes(destination));
}

// ---- the stream cache --------------------------------------------------------------

FileStreamCache* FileStreamCache::New()
{
    FileStreamCache* c = xentra_new<FileStreamCache>();
    if (!c)
        xentra_raise_out_of_memory();
    c->streams = XentraHashtable::New();
    return c;
}

XentraFileStream* FileStreamCache::Get(XentraString* path)
{
    if (!path)
        RaiseNullReference();
    const core::string text = xentra_string_to_utf8(path);
    if (XentraFileStream* s = static_cast<XentraFileStream*>(streams->get_Item(path)))
    {
        // A stream of a file that was deleted or replaced since is dropped.
        if (s->IsFileAt(text.c_str()))
        {
            s->set_Position(0);
            return s;
        }
        streams->Remove(path);
        s->Close();
    }
    // Only reads take streams from here (loads, and a save comparing its
    // block with the main file; a save writes a file of its own and moves it
    // into place), so the file is opened for reading: a load creates
    // nothing, and reads a state it could not write.
    XentraFileStream* s = XentraFileStream::Open(path, kXentraFileOpen, kXentraFileRead, kXentraShareRead, 8192);
    streams->set_Item(path, s);
    return s;
}

void FileStreamCache::Close(XentraString* path)
{
    if (XentraFileStream* s = static_cast<XentraFileStream*>(streams->get_Item(path)))
    {
        streams->Remove(path);
        s->Close();
    }
}

void FileStreamCache::CloseAll()
{
    for (int32_t i = 0; i < streams->EntryLimit(); ++i)
        if (XentraFileStream* s = static_cast<XentraFileStream*>(streams->ValueAt(i)))
            s->Close();
    streams->Clear();
}

void FileStreamCache::Finalize()
{
    // The streams' own finalizers close them too; this only orders it.
    if (!streams)
        return;
    for (int32_t i = 0; i < streams->EntryLimit(); ++i)
        if (XentraFileStream* s = static_cast<XentraFileStream*>(streams->ValueAt(i)))
            s->Finalize();
}

void SaveWriteCallback::Invoke(XentraBinaryWriter* writer)
{
    void* args[1] = {writer};
    InvokeDelegateOrRaise(this, args);
}

// ---- the storage -------------------------------------------------------------------

void CompressedFileStorage::EnsureStatics()
{
    if (streamCache)
        return;
    compressedBuffer = xentra_array_new(xentra_core_classes().byte, compressedCapacity);
    plainBuffer = xentra_array_new(xentra_core_classes().byte, bufferSize);
    if (!compressedBuffer || !plainBuffer)
        xentra_raise_out_of_memory();
    streamCache = FileStreamCache::New();
}

XentraString* CompressedFileStorage::BackupPathOf(XentraString* path) { return Concat(path, kBackupSuffix); }

XentraString* CompressedFileStorage::TemporaryPathOf(XentraString* path) { return Concat(path, kTemporarySuffix); }

void CompressedFileStorage::ForgetStreams(XentraString* path)
{
    EnsureStatics();
    streamCache->Close(path);
    streamCache->Close(BackupPathOf(path));
}

void CompressedFileStorage::ForgetAllStreams()
{
    if (streamCache)
        streamCache->CloseAll();
}

bool CompressedFileStorage::WriteCompressed(XentraMemoryStream* memory, int32_t* compressedLength)
{
    const int64_t length64 = memory->get_Length();
    // A stream no load could decompress is not written: it would replace
    // the last loadable state, and the next save would push that state out
    // of the backup too.
    if (length64 > bufferSize)
    {
        Warn("CompressedFileStorage: the state of " + std::to_string(length64) +
             " bytes is more than the 1048576 bytes a load can read; the save files were left as they were");
        return false;
    }
    const int32_t length = static_cast<int32_t>(length64);
    const int32_t n =
        length > 0 ? Lz4FilePlugin::CompressPointer(memory->Bytes(), length, Bytes(compressedBuffer), compressedCapacity) : 0;
    if (n < 1 || n > bufferSize)
    {
        Warn("CompressedFileStorage: the state of " + std::to_string(length) +
             " bytes did not compress into 1048576 bytes; the save files were left as they were");
        return false;
    }
    *compressedLength = n;
    return true;
}

namespace
{
// The new block into the temporary file, on the disk before it returns.
void WriteTemporary(const core::string& temporary, const uint8_t* bytes, int32_t count)
{
    XentraFileStream* s = XentraFileStream::Open(temporary.c_str(), kXentraFileCreate, kXentraFileWrite, kXentraShareNone, 8192);
    struct Closer
    {
        XentraFileStream* s;
        ~Closer() { s->Finalize(); }
    } closer{s};
    s->WriteBytes(bytes, count);
    s->FlushToDisk(true);
    s->Close();
}

// An empty file, synced, unless one is there already.
void EnsureEmptyFile(const core::string& path)
{
    if (XentraFile::Exists(path.c_str()))
        return;
    XentraFileStream* s = XentraFileStream::Open(path.c_str(), kXentraFileCreate, kXentraFileWrite, kXentraShareNone, 8);
    s->FlushToDisk(true);
    s->Close();
}
} // namespace

// Whether the file holds exactly the block the last compression made (the
// first n bytes of compressedBuffer). The file is read in pieces into the
// buffer's room past the block, which LZ4's worst-case margin keeps at
// compressedCapacity - bufferSize bytes or more. A file that cannot be read
// counts as different.
bool CompressedFileStorage::FileHoldsBlock(XentraString* path, int32_t n)
{
    if (!XentraFile::Exists(path))
        return false;
    bool same = false;
    XentraException* failed = CatchManaged([&] {
        XentraFileStream* s = streamCache->Get(path);
        if (s->get_Length() != n)
            return;
        const uint8_t* bytes = Bytes(compressedBuffer);
        const int32_t room = compressedCapacity - n;
        for (int32_t at = 0; at < n;)
        {
            const int32_t got = s->Read(compressedBuffer, n, std::min(room, n - at));
            if (got <= 0 || std::memcmp(bytes + at, bytes + n, static_cast<size_t>(got)) != 0)
                return;
            at += got;
        }
        same = true;
    });
    return !failed && same;
}

// An empty stream for a save to write into: the kept one, whose buffer has
// already grown to the size of the states saved, unless a save is using it
// (a callback that saves again gets a stream of its own).
XentraMemoryStream* CompressedFileStorage::TakeSaveStream()
{
    if (saveStreamInUse)
        return XentraMemoryStream::New();
    if (saveStream)
    {
        saveStream->SetLength(0);
        saveStream->set_Position(0);
    }
    else
        saveStream = XentraMemoryStream::New();
    saveStreamInUse = true;
    return saveStream;
}

// A stream its callback closed, or one grown past the compression buffer
// (its state could not be saved anyway), is not kept.
void CompressedFileStorage::ReturnSaveStream(XentraMemoryStream* memory)
{
    if (memory != saveStream)
        return;
    saveStreamInUse = false;
    if (!saveStream->_isOpen || saveStream->_capacity > bufferSize)
        saveStream = nullptr;
}

namespace
{
bool IsEmptyOrMissing(const core::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) != 0 || info.st_size == 0;
}
} // namespace

// The block the last compression made, written to the backup by way of the
// temporary file; a failure leaves the backup as it was and is only told.
void CompressedFileStorage::FillBackup(XentraString* path, const core::string& backup, const core::string& temporary, int32_t n)
{
    ForgetStreams(path);
    XentraException* failed = CatchManaged([&] {
        WriteTemporary(temporary, Bytes(compressedBuffer), n);
        XentraFile::Move(temporary.c_str(), backup.c_str());
        XentraFile::SyncFolderOf(backup.c_str());
    });
    if (failed)
        Warn("CompressedFileStorage: the backup " + std::string(backup.c_str()) + " could not be written: " + ExceptionText(failed));
}

SaveOutcome CompressedFileStorage::Save(XentraString* path, SaveWriteCallback* callback)
{
    EnsureStatics();
    if (!path || !callback)
        RaiseNullReference();
    struct Returned
    {
        XentraMemoryStream* memory;
        ~Returned() { ReturnSaveStream(memory); }
    } taken{TakeSaveStream()};
    XentraMemoryStream* memory = taken.memory;
    XentraBinaryWriter* writer = XentraBinaryWriter::New(memory);
    callback->Invoke(writer);
    int32_t n = 0;
    if (!WriteCompressed(memory, &n))
        return SaveOutcome::Failed;
    const core::string main = xentra_string_to_utf8(path);
    const core::string backup = main + kBackupSuffix;
    const core::string temporary = main + kTemporarySuffix;
    // A state the file holds already stays as it is: moving it to the
    // backup would lose the state before it. The empty backup of a first
    // save takes the state, so that the file is not its only copy.
    if (FileHoldsBlock(path, n))
    {
        if (IsEmptyOrMissing(backup))
            FillBackup(path, backup, temporary, n);
        return SaveOutcome::Unchanged;
    }
    ForgetStreams(path);
    XentraException* failed = CatchManaged([&] {
        const core::string folder = XentraDirectory::GetDirectoryName(main.c_str());
        if (!folder.empty() && !XentraDirectory::Exists(folder.c_str()))
            XentraDirectory::CreateDirectory(folder.c_str());
        WriteTemporary(temporary, Bytes(compressedBuffer), n);
        if (XentraFile::Exists(main.c_str()))
            XentraFile::Move(main.c_str(), backup.c_str());
        else
            EnsureEmptyFile(backup);
        XentraFile::Move(temporary.c_str(), main.c_str());
        XentraFile::SyncFolderOf(main.c_str());
    });
    if (failed)
        Warn("CompressedFileStorage: the state could not be written to " + std::string(main.c_str()) + ": " + ExceptionText(failed));
    return failed ? SaveOutcome::Failed : SaveOutcome::Written;
}

XentraBinaryReader* CompressedFileStorage::ReadCompressed(XentraFileStream* stream)
{
    const int64_t length = stream->get_Length();
    const std::string name = Utf8(stream->_name);
    if (length > bufferSize)
    {
        Warn("CompressedFileStorage: " + name + " holds " + std::to_string(length) + " bytes, more than 1048576; it cannot be read");
        return nullptr;
    }
    stream->set_Position(0);
    const int32_t got = stream->Read(compressedBuffer, 0, static_cast<int32_t>(length));
    if (got != length)
    {
        Warn("CompressedFileStorage: only " + std::to_string(got) + " of the " + std::to_string(length) + " bytes of " + name +
             " could be read");
        return nullptr;
    }
    const int32_t m = length > 0 ? Lz4FilePlugin::DecompressPointer(Bytes(compressedBuffer), got, Bytes(plainBuffer), bufferSize) : 0;
    if (m <= 0)
    {
        Warn("CompressedFileStorage: " + name + " does not decompress into 1048576 bytes");
        return nullptr;
    }
    return XentraBinaryReader::New(XentraMemoryStream::NewOver(plainBuffer, 0, m, false));
}

XentraBinaryReader* CompressedFileStorage::Load(XentraString* path, bool isBackup)
{
    EnsureStatics();
    for (;;)
    {
        if (XentraFile::Exists(path))
        {
            XentraBinaryReader* reader = nullptr;
            XentraException* failed = CatchManaged([&] { reader = ReadCompressed(streamCache->Get(path)); });
            if (failed)
                Warn("CompressedFileStorage: " + Utf8(path) + " could not be read: " + ExceptionText(failed));
            if (reader)
                return reader;
        }
        if (isBackup)
            return nullptr;
        path = BackupPathOf(path);
        isBackup = true;
    }
}

namespace
{
struct FolderEntries
{
    std::vector<std::string> files, folders;
};

// The folder's files and sub-folders (symbolic links are neither), read
// whole before anything is made: a destination inside the source is then
// not among them, so copying a folder into itself ends.
FolderEntries ListFolder(const std::string& source)
{
    DIR* dir = opendir(source.c_str());
    if (!dir)
        XentraRaiseIOException("DirectoryNotFoundException", ("Could not find a part of the path \"" + source + "\".").c_str());
    struct Closer
    {
        DIR* d;
        ~Closer() { closedir(d); }
    } closer{dir};
    FolderEntries entries;
    while (dirent* entry = readdir(dir))
    {
        const std::string name = entry->d_name;
        struct stat info;
        if (name == "." || name == ".." || lstat((source + "/" + name).c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode))
            entries.folders.push_back(name);
        else if (S_ISREG(info.st_mode))
            entries.files.push_back(name);
    }
    return entries;
}

void CopyOneFile(const std::string& from, const std::string& to)
{
    struct Closer
    {
        XentraFileStream* s;
        ~Closer() { s->Finalize(); }
    };
    XentraFileStream* in = XentraFileStream::Open(from.c_str(), kXentraFileOpen, kXentraFileRead, kXentraShareRead, 8192);
    Closer inCloser{in};
    XentraFileStream* out = XentraFileStream::Open(to.c_str(), kXentraFileCreate, kXentraFileWrite, kXentraShareNone, 8192);
    Closer outCloser{out};
    XentraArray* chunk = xentra_array_new(xentra_core_classes().byte, 65536);
    for (int32_t n; (n = in->Read(chunk, 0, 65536)) > 0;)
        out->Write(chunk, 0, n);
    in->Close();
    out->Close();
}

void CopyFolder(const std::string& source, const std::string& destination, bool recursive)
{
    const FolderEntries entries = ListFolder(source);
    if (!XentraDirectory::Exists(destination.c_str()))
        XentraDirectory::CreateDirectory(destination.c_str());
    for (const std::string& name : entries.files)
        CopyOneFile(source + "/" + name, destination + "/" + name);
    if (recursive)
        for (const std::string& name : entries.folders)
            CopyFolder(source + "/" + name, destination + "/" + name, true);
}
} // namespace

void CompressedFileStorage::CopyDirectory(XentraString* source, XentraString* destination, bool recursive)
{
    if (!source || !destination)
        RaiseNullReference();
    CopyFolder(Utf8(source), Utf8(destination), recursive);
}

void RegisterCompressedFileStorageClasses(XentraImage* image)
{
    const uint32_t staticClass = kXentraTypeAttrPublic | kXentraTypeAttrAbstract | kXentraTypeAttrSealed;
    XentraClassBuilder<SaveOutcome>(image, "", "SaveOutcome")
        .Value("Written", SaveOutcome::Written).Value("Unchanged", SaveOutcome::Unchanged).Value("Failed", SaveOutcome::Failed);
    XentraClassBuilder<FileStreamCache, XentraObject>(image, "", "FileStreamCache")
        .Field("streams", &FileStreamCache::streams, kXentraFieldPrivate)
        .Method("Get", &FileStreamCache::Get)
        .Method("Close", &FileStreamCache::Close);
    XentraClassBuilder<SaveWriteCallback, XentraMulticastDelegate>(image, "", "SaveWriteCallback", kXentraTypeAttrPublic | kXentraTypeAttrSealed)
        .Method("Invoke", &SaveWriteCallback::Invoke, kXentraMethodPublic | kXentraMethodVirtual);
    XentraClassBuilder<Lz4FilePlugin, XentraObject>(image, "", "Lz4FilePlugin", staticClass)
        .Method("Compress", &Lz4FilePlugin::Compress)
        .Method("Decompress", &Lz4FilePlugin::Decompress)
        .Method("WriteFile", &Lz4FilePlugin::WriteFile)
        .Method("LoadFile", &Lz4FilePlugin::LoadFile);
    XentraClassBuilder<CompressedFileStorage, XentraObject>(image, "", "CompressedFileStorage", staticClass)
        .StaticField("streamCache", &CompressedFileStorage::streamCache, kXentraFieldPrivate)
        .StaticField("compressedBuffer", &CompressedFileStorage::compressedBuffer, kXentraFieldPrivate)
        .StaticField("plainBuffer", &CompressedFileStorage::plainBuffer, kXentraFieldPrivate)
        .StaticField("saveStream", &CompressedFileStorage::saveStream, kXentraFieldPrivate)
        .Method("Save", &CompressedFileStorage::Save)
        .Method("Load", &CompressedFileStorage::Load)
        .Method("BackupPathOf", &CompressedFileStorage::BackupPathOf)
        .Method("CopyDirectory", &CompressedFileStorage::CopyDirectory);
}
} // namespace Game
