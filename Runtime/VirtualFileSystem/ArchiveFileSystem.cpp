/*
 * Serves files inside mounted archives through the engine's file handler interface. Mounting puts
 * each node with a valid path into m_Entries, a sorted map from mount name plus node path to its
 * reader and node. Lookups first cut a path down to such a key, and Open hands out an
 * ArchiveReadFile that reads the node's range through the shared reader. m_Mutex guards the
 * tables, while readers are opened and closed outside it.
 */
#include "Runtime/VirtualFileSystem/ArchiveFileSystem.h"

#include <cstring>
#include <xxhash.h>

#include "Runtime/AssetBundles/ArchiveStorageReader.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Utilities/PathNameUtility.h"

// Hashes the bytes as they stand, with no folding of case or slashes, so a lookup needs the same
// spelling that was stored.
uint32_t ArchivePathHash::operator()(const core::string& s) const { return XXH32(s.c_str(), s.size(), 0x8f37154b); }

namespace
{
// The path begins with the prefix and the prefix ends at a path boundary.
size_t MatchPrefix(const char* path, const core::string& prefix)
{
    size_t n = prefix.size();
    if (strncmp(path, prefix.c_str(), n) != 0)
        return core::string::npos;
    // Gives the matched length. Prefix "data/a" matches "data/a/x" with 6 but not "data/ab"; an
    // empty prefix matches every path with 0.
    if (n == 0 || path[n] == 0 || path[n] == '/' || prefix[n - 1] == '/')
        return n;
    return core::string::npos;
}

ArchiveReadFile* OpenArchiveFile(FileEntryData& entry) { return static_cast<ArchiveReadFile*>(entry.handle); }
} // namespace

// ---------------------------------------------------------------------------
// ArchiveReadFile

ArchiveReadFile::ArchiveReadFile(ArchiveStorageReader* reader, const ArchiveNode& node) : m_Reader(reader), m_Node(node), m_Position(0)
{
    // The file holds its own reference, so the reader stays alive while the file is open even if
    // the file system is destroyed.
    if (m_Reader)
        m_Reader->AddRef();
}

ArchiveReadFile::~ArchiveReadFile() { Close(); }

bool ArchiveReadFile::Close()
{
    if (m_Reader)
    {
        // Close comes before Release, which may free the reader. Clearing the pointer lets the
        // destructor follow an explicit Close without doing either twice.
        m_Reader->Close();
        m_Reader->Release();
        m_Reader = nullptr;
    }
    return true;
}

bool ArchiveReadFile::ReadAt(uint64_t position, uint64_t count, void* buffer, uint64_t* bytesRead)
{
    *bytesRead = 0;
    if (!m_Reader || position > m_Node.size)
        return false;
    // Compares with the space left rather than adding position and count, which could overflow.
    // For a 100-byte node, 50 bytes at 90 become 10; position 100 is accepted and reads nothing.
    uint64_t n = count < m_Node.size - position ? count : m_Node.size - position;
    bool ok = m_Reader->ReadAt(m_Node.offset + position, n, buffer, bytesRead);
    // Positioned reads move the file position too, so a following Read carries on behind them;
    // after a failure it stays at the start of the failed read.
    if (ok)
        m_Position = position + *bytesRead;
    else
        m_Position = position;
    return ok;
}

bool ArchiveReadFile::Read(uint64_t count, void* buffer, uint64_t* bytesRead) { return ReadAt(m_Position, count, buffer, bytesRead); }

bool ArchiveReadFile::WriteAt(uint64_t, uint64_t, const void*, uint64_t* bytesWritten)
{
    *bytesWritten = 0;
    return false;
}

bool ArchiveReadFile::Write(uint64_t, const void*, uint64_t* bytesWritten)
{
    *bytesWritten = 0;
    return false;
}

bool ArchiveReadFile::Seek(int64_t offset, int origin)
{
    int64_t size = static_cast<int64_t>(m_Node.size);
    int64_t target;
    // From the end, the offset counts backwards: 10 in a 100-byte node gives 90.
    if (origin == kFileSeekEnd)
        target = size - offset;
    else if (origin == kFileSeekCurrent)
        target = static_cast<int64_t>(m_Position) + offset;
    else
        target = offset;
    // The target must fall on a byte of the node; otherwise the position is left unchanged.
    if (target < 0 || target >= size)
        return false;
    m_Position = static_cast<uint64_t>(target);
    return true;
}

// ---------------------------------------------------------------------------
// ArchiveFileSystem

ArchiveFileSystem::ArchiveFileSystem(MemLabelId label, const char* prefix)
    : m_Label(label), m_Prefix(prefix ? prefix : "", label), m_Readers(label), m_Archives(label)
{
    // Stored without its trailing slash, so the prefix matches both the bare root and paths below
    // it; StripPath removes the slash that follows.
    if (!m_Prefix.empty() && m_Prefix[m_Prefix.size() - 1] == '/')
        m_Prefix.resize(m_Prefix.size() - 1);
}

ArchiveFileSystem::~ArchiveFileSystem()
{
    // Entries point at nodes inside the readers, so they go before the readers are released.
    // m_Readers holds the same pointers without references of its own, so each reader is released
    // once, through m_Archives.
    m_Entries.clear();
    for (auto it = m_Archives.begin(); it != m_Archives.end(); ++it)
        it->value->Release();
    m_Readers.clear_dealloc();
}

bool ArchiveFileSystem::MountArchive(const char* archivePath, const char* mountName)
{
    ArchiveStorageReader* reader = VELMO_NEW(ArchiveStorageReader, kMemFile, kMemFile);
    if (reader->ReadHeader(archivePath, 0, true) != kArchiveReadOk)
    {
        reader->Release();
        return false;
    }
    // Must be set before MountReader, which builds the entry keys from it.
    reader->SetMountName(core::string(mountName ? mountName : ""));
    bool mounted = false;
    {
        Mutex::AutoLock lock(m_Mutex);
        mounted = MountReader(archivePath, reader);
    }
    // Ends the header read's open (outside the mutex, like every reader open
    // and close of this handler).
    reader->Close();
    // On success the reference from creation passes to m_Archives; a refused mount gives it up
    // here.
    if (!mounted)
        reader->Release();
    return mounted;
}

bool ArchiveFileSystem::MountReader(const char* archivePath, ArchiveStorageReader* reader)
{
    {
        // Called with m_Mutex held. A second mount of the same archive path is refused here,
        // before any table has changed.
        if (!m_Archives.insert(core::string(archivePath, m_Label), reader).second)
            return false;
        reader->SetMountFolder(RemoveLastPathComponent(core::string(archivePath)));
        m_Readers.push_back(reader);
        const dynamic_array<ArchiveNode>& nodes = reader->GetNodes();
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            const ArchiveNode& node = nodes[i];
            if (!IsValidArchiveNodePath(node.path))
            {
                ErrorString(FormatString("Archive entry \"%s\" in %s has an invalid path and is skipped", node.path.c_str(), archivePath).c_str());
                continue;
            }
            // Keeps a pointer into the reader's node array, which therefore must not change while
            // the archive is mounted.
            Entry e = {reader, &node};
            // The mount name is joined as it is, with no slash added. If two archives give the
            // same key, the later mount wins.
            m_Entries[reader->GetMountName() + node.path] = e;
        }
    }
    return true;
}

core::string ArchiveFileSystem::StripPath(const char* path)
{
    const char* rest = path;
    // Needs m_Mutex held, as it walks m_Readers. The handler's own prefix is tried first, then the
    // mount folders in mount order; a path that matches none is used whole. With prefix "arc:",
    // "arc:/x/a" becomes "x/a".
    size_t n = MatchPrefix(path, m_Prefix);
    if (n != core::string::npos)
        rest = path + n;
    else
    {
        for (ArchiveStorageReader* r : m_Readers)
        {
            n = MatchPrefix(path, r->GetMountFolder());
            if (n != core::string::npos)
            {
                rest = path + n;
                break;
            }
        }
    }
    if (*rest == '/')
        ++rest;
    return core::string(rest);
}

const ArchiveFileSystem::Entry* ArchiveFileSystem::Lookup(const char* path)
{
    EntryMap::const_iterator it = m_Entries.find(StripPath(path));
    return it == m_Entries.end() ? nullptr : &it->second;
}

bool ArchiveFileSystem::Open(FileEntryData& entry, int mode, int)
{
    if (mode != kFileRead)
        return false;
    ArchiveReadFile* file;
    ArchiveStorageReader* reader;
    {
        Mutex::AutoLock lock(m_Mutex);
        const Entry* e = Lookup(entry.path);
        if (!e)
            return false;
        reader = e->reader;
        // Created under the mutex so that the file takes its reader reference before another
        // thread can change the tables.
        file = VELMO_NEW(ArchiveReadFile, kMemFile, reader, *e->node);
    }
    // Opened outside the mutex: opening the archive file may go through the
    // handler chain and so back into this handler, and the reader's file
    // mutex is never taken while this mutex is held.
    if (!reader->Open())
    {
        // The reader cannot serve reads: no file is handed out.
        VELMO_DELETE(file, kMemFile);
        return false;
    }
    entry.handler = this;
    entry.fileHandler = this;
    entry.handle = file;
    return true;
}

bool ArchiveFileSystem::Close(FileEntryData& entry)
{
    ArchiveReadFile* f = OpenArchiveFile(entry);
    if (!f)
        return false;
    // The file's destructor closes and releases the reader, so this too runs without m_Mutex.
    VELMO_DELETE(f, kMemFile);
    entry.error = kFileErrorNone;
    entry.handle = nullptr;
    return true;
}

uint64_t ArchiveFileSystem::Size(FileEntryData& entry)
{
    // An open file knows its size without a lookup or the mutex; an unknown path gives 0.
    if (ArchiveReadFile* f = OpenArchiveFile(entry))
        return f->Size();
    Mutex::AutoLock lock(m_Mutex);
    const Entry* e = Lookup(entry.path);
    return e ? e->node->size : 0;
}

bool ArchiveFileSystem::IsHandled(const char* path)
{
    // Tests only where the path lies, not whether an entry exists there; Exists answers that.
    if (MatchPrefix(path, m_Prefix) != core::string::npos)
        return true;
    Mutex::AutoLock lock(m_Mutex);
    for (ArchiveStorageReader* r : m_Readers)
        if (MatchPrefix(path, r->GetMountFolder()) != core::string::npos)
            return true;
    return false;
}

core::string ArchiveFileSystem::ToAbsolutePath(const char* path) { return JoinPath(m_Prefix, core::string(path)); }

bool ArchiveFileSystem::GetParentDirectory(const char* path, core::string& out)
{
    // The parent path is written even when the result is false, which means that the parent has no
    // entry of its own.
    out = RemoveLastPathComponent(core::string(path));
    Mutex::AutoLock lock(m_Mutex);
    return Lookup(out.c_str()) != nullptr;
}

bool ArchiveFileSystem::IsDirectory(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    const Entry* e = Lookup(entry.path);
    return e && (e->node->flags & kArchiveNodeDirectory) != 0;
}

bool ArchiveFileSystem::Exists(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    return Lookup(entry.path) != nullptr;
}

bool ArchiveFileSystem::Enumerate(FileEntryData& folder, FileEntryInfoList& list, bool recursive, void*, int filters)
{
    Mutex::AutoLock lock(m_Mutex);
    core::string key = StripPath(folder.path);
    // Decides the form of the listed names: a folder asked for by absolute path gets names under
    // the mount folder, otherwise bare keys.
    bool absolute = IsAbsolutePath(folder.path);
    if (!key.empty() && key[key.size() - 1] == '/')
        key.resize(key.size() - 1);

    EntryMap::const_iterator it;
    core::string childPrefix;
    if (!key.empty())
    {
        // A folder must have an entry itself to be listed; children alone do not make it exist.
        if (m_Entries.find(key) == m_Entries.end())
            return false;
        // Children lie under key + "/"; names that merely begin with the
        // key (key.txt, keyX/...) are siblings.
        childPrefix = key + "/";
        // The map is sorted, so the children form one run. Among "a", "a.txt", "a/b", "a/b/c" and
        // "a0", listing "a" starts at "a/b" and stops at "a0".
        it = m_Entries.lower_bound(childPrefix);
    }
    else
    {
        if (m_Entries.empty())
            return false;
        it = m_Entries.begin();
    }
    for (; it != m_Entries.end(); ++it)
    {
        const core::string& k = it->first;
        if (!childPrefix.empty() && (k.size() <= childPrefix.size() || memcmp(k.c_str(), childPrefix.c_str(), childPrefix.size()) != 0))
            break;
        // A further slash means a deeper level: "a/b/c" is passed over when listing "a". The walk
        // goes on, since direct children may still follow.
        if (!recursive && strchr(k.c_str() + childPrefix.size(), '/'))
            continue;
        core::string name = absolute ? it->second.reader->GetMountFolder() + "/" + k : k;
        bool isDirectory = (it->second.node->flags & kArchiveNodeDirectory) != 0;
        if (IsFilteredEntryName(LastPathComponentOf(name.c_str()), isDirectory, filters, false))
            continue;
        list.Append(name.c_str(), isDirectory, false, DateTime());
    }
    // True means the folder exists, even if the filters left nothing to list.
    return true;
}
