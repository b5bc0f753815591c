/*
 * Indexes item folders on disk with their sizes and times, and deletes them when space is needed.
 * GetCachingManager builds the one manager on first use, and its Setup adds a cache.
 * Cache::ReadIndex reads that cache's index file and starts a thread that measures the folders;
 * AddItem then deletes expired ones and records the rest. TouchItem and FreeSpace later reorder
 * and evict these records. m_Mutex guards the item set and its byte total, while m_Ready marks the
 * end of a scan and also stops a running one. A cache needs its path before ReadIndex, because the
 * scan thread uses it.
 */
#include "Runtime/AssetBundleCache/AssetBundleCache.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <map>

#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Files/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/LocalFileSystem.h"

namespace
{
// Both a cache folder and an item folder use this file name. The first line tells them apart:
// ReadItemInfo accepts only a negative number there, and WriteItemInfo writes -1.
const char kInfoFileName[] = "__info";
// Entry flags 2 and 8 of an index file.
const uint32_t kIndexFileFlags = 10;
// Deeper item folders than this are not indexed (and never recursed into).
const int kMaxScanDepth = 64;

// The constructor adds one to the fetched value, so the first cache gets ID 1. Relaxed order is
// enough because only uniqueness matters.
std::atomic<int32_t> s_NextCacheID{0};

uint64_t NowSeconds() { return static_cast<uint64_t>(::time(nullptr)); }

// A number of an index file, read like C atol (leading blanks, sign, digits,
// anything after them ignored; overlong values saturate instead of running
// into undefined behaviour) and then narrowed to int32.
int32_t ParseIndexNumber(const core::string& text)
{
    const char* s = text.c_str();
    while (*s && isspace(static_cast<unsigned char>(*s)))
        ++s;
    bool negative = false;
    if (*s == '+' || *s == '-')
        negative = *s++ == '-';
    uint64_t magnitude = 0;
    // The negative range reaches one further than the positive one, so each sign has its own
    // limit.
    const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    for (; *s >= '0' && *s <= '9'; ++s)
    {
        const uint64_t digit = static_cast<uint64_t>(*s - '0');
        // The test runs before the multiplication, so the product cannot overflow. Once the limit
        // is reached, further digits leave it there.
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    // Negation is done on unsigned bits, which is defined even for the lowest int64. The cast
    // below keeps the low 32 bits: "4294967297" gives 1 and "-1" gives -1.
    const uint64_t bits = negative ? ~magnitude + 1 : magnitude;
    return static_cast<int32_t>(static_cast<uint32_t>(bits));
}

// The lines of an index file, empty pieces dropped; false when the file
// cannot be read.
bool ReadIndexLines(const core::string& folder, dynamic_array<core::string>& lines)
{
    core::string text(kMemTempAlloc);
    if (!ReadTextFile(text, JoinPath(folder, core::string(kInfoFileName))))
        return false;
    lines = SplitString(text.c_str(), text.size(), '\n');
    return true;
}

// Creates or truncates an index file, flags it and writes the text.
bool WriteIndexFile(const core::string& folder, const core::string& text)
{
    const core::string path = JoinPath(folder, core::string(kInfoFileName));
    File file;
    if (!file.Open(path, kFileWrite))
        return false;
    // The flags are set after Open, when the file is sure to exist.
    SetFileFlags(path, kIndexFileFlags, kIndexFileFlags);
    // The two results are kept apart so that Close runs even after a failed write; success needs
    // both.
    const bool written = file.Write(text.c_str(), text.size());
    const bool closed = file.Close();
    return written && closed;
}

core::string GetLibraryFolder()
{
    // An empty result means there is no user data location, and GetCacheFolderPath passes that on
    // as an empty path.
    FileSystem* fs = GetFileSystem();
    if (fs == nullptr || fs->GetLocalHandler() == nullptr)
        return core::string();
    return fs->GetLocalHandler()->GetUserDataPath();
}

typedef std::map<core::string, uint64_t, std::less<core::string>, CacheIndexAllocator<std::pair<const core::string, uint64_t> > > FolderSizeMap;

// Every folder below `folder` that directly holds files, with the sum of
// those files' lengths. Links to folders are not followed, so a link cycle
// cannot recurse without end.
void CollectItemFolders(const core::string& folder, int depth, FolderSizeMap& out, const Thread& thread)
{
    FileSystem* fs = GetFileSystem();
    // The quit signal is tested once per folder, so a thread that is told to stop does not first
    // walk the whole tree. Depth 64 is still scanned, 65 is not.
    if (fs == nullptr || depth > kMaxScanDepth || thread.IsQuitSignaled())
        return;
    FileEntryInfoList list(kMemTempAlloc);
    if (!fs->Enumerate(folder.c_str(), list, false, 0))
        return;
    uint64_t size = 0;
    // Kept apart from the size, because a folder holding only empty files is still an item, of
    // size 0.
    bool hasFiles = false;
    for (size_t i = 0; i < list.size(); ++i)
    {
        const FileEntryInfo& info = list[i];
        const core::string path(info.path);
        if (info.isDirectory)
        {
            if (!info.isSymLink)
                CollectItemFolders(path, depth + 1, out, thread);
            continue;
        }
        hasFiles = true;
        size += GetFileLength(path);
    }
    // Only direct files count: with 10 bytes in "a" and 20 in "a/b", the map gets a = 10 and a/b =
    // 20, two separate items.
    if (hasFiles)
        out[folder] = size;
}

Mutex* s_FolderCreationMutex = nullptr;
Mutex s_FolderCreationMutexGuard;

Mutex& GetFolderCreationMutex()
{
    // The guard makes two simultaneous first callers end up with the same mutex.
    Mutex::AutoLock guard(s_FolderCreationMutexGuard);
    if (s_FolderCreationMutex == nullptr)
        s_FolderCreationMutex = VELMO_NEW(Mutex, kMemDefault);
    return *s_FolderCreationMutex;
}
} // namespace

// ---------------------------------------------------------------------------
// Cache

Cache::Cache(MemLabelId label)
    : m_Label(label.identifier)
    , m_References(1)
    , m_CacheID(s_NextCacheID.fetch_add(1, std::memory_order_relaxed) + 1)
    , m_Name(kMemDefault)
    , m_Path(kMemDefault)
    , m_Expires(kDefaultExpires)
    , m_UsedBytes(0)
    , m_MaximumBytes(0)
    , m_ExpirationDelay(kExpirationDelay)
    , m_Ready(false)
{
    m_IndexThread.SetName("ReadCacheIndex");
}

Cache::~Cache()
{
    // The join comes before the lock. The scan thread takes m_Mutex itself, so waiting for it
    // while holding that mutex would deadlock.
    StopIndexThread();
    Mutex::AutoLock lock(m_Mutex);
    m_Items.clear();
    m_UsedBytes = 0;
}

void Cache::Release()
{
    // The count starts at 1 for the creator, and whoever drops the last reference deletes the
    // cache. Acquire-release order lets the deleting thread see what the other holders wrote
    // before letting go.
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // Copied out first, since the member is gone once the object is destroyed.
        const MemLabelId label{m_Label};
        VELMO_DELETE(this, label);
    }
}

void Cache::StopIndexThread()
{
    // A scan still adding items leaves its loop when it sees the cache ready, which shortens the
    // wait below. Callers must not hold m_Mutex here.
    m_Ready.store(true, std::memory_order_release);
    // Joined even when its body has already returned: the thread may still be
    // on its way out, and an unjoined thread would never be released.
    m_IndexThread.WaitForExit(true);
}

uint64_t Cache::GetUsedBytes()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_UsedBytes;
}

void Cache::GetItems(dynamic_array<CachedItemRecord>& out)
{
    Mutex::AutoLock lock(m_Mutex);
    out.clear();
    for (const CachedItemRecord& item : m_Items)
        out.push_back(item);
}

// With create set, the result is empty if the folder could not be made.
core::string Cache::GetFolderPath(const core::string& name, bool create) const
{
    const core::string path = JoinPath(m_Path, name);
    return create ? EnsureFolder(path) : path;
}

bool Cache::ReadIndex(bool scan)
{
    // A scan still running from an earlier read ends before the index is
    // rebuilt.
    StopIndexThread();
    // This default stays if the index file cannot be read. ReadCacheInfo replaces it as soon as
    // there is a first line, even when it then returns false for a later one.
    m_Expires = NowSeconds() + m_ExpirationDelay;
    uint64_t oldest = 0;
    ReadCacheInfo(m_Path, &m_Expires, &oldest);
    if (!scan)
    {
        m_Ready.store(true, std::memory_order_release);
        return true;
    }
    {
        Mutex::AutoLock lock(m_Mutex);
        m_Items.clear();
        m_UsedBytes = 0;
        // Cleared before the thread starts. Done afterwards, it could make the new scan stop at
        // once on the old flag, or wipe out the flag that a quick scan had already raised.
        m_Ready.store(false, std::memory_order_release);
    }
    if (!m_IndexThread.Run(&Cache::IndexThreadEntry, this))
    {
        // Without its thread the index stays empty, but callers never wait
        // for a scan that does not run.
        m_Ready.store(true, std::memory_order_release);
    }
    return true;
}

void* Cache::IndexThreadEntry(void* self)
{
    static_cast<Cache*>(self)->ScanAndIndex();
    return nullptr;
}

// Runs on the index thread. Folders are measured first and added second, so AddItem's deletions do
// not happen in the middle of an enumeration. The slow disk walk holds no lock; AddItem locks for
// each item.
void Cache::ScanAndIndex()
{
    FolderSizeMap folders;
    FileSystem* fs = GetFileSystem();
    FileEntryInfoList list(kMemTempAlloc);
    // The cache folder's own files ("__info") are no item.
    if (fs != nullptr && fs->Enumerate(m_Path.c_str(), list, false, kEnumSkipHiddenFiles | kEnumSkipFiles))
    {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].isDirectory && !list[i].isSymLink)
                CollectItemFolders(core::string(list[i].path), 1, folders, m_IndexThread);
    }
    for (FolderSizeMap::const_iterator it = folders.begin(); it != folders.end(); ++it)
    {
        if (IsReady() || m_IndexThread.IsQuitSignaled())
            break;
        AddItem(it->first, it->second);
    }
    // Reached after a stopped scan as well, so the ready flag is raised either way. WriteCacheInfo
    // locks m_Mutex again, which relies on a mutex its owner can re-enter.
    Mutex::AutoLock lock(m_Mutex);
    WriteCacheInfo(false);
    m_Ready.store(true, std::memory_order_release);
}

bool Cache::WriteCacheInfo(bool renew)
{
    // The folder is not created here; without it nothing is written and the result is false.
    if (!IsDirectoryCreated(m_Path))
        return false;
    Mutex::AutoLock lock(m_Mutex);
    if (renew)
        m_Expires = NowSeconds() + m_ExpirationDelay;
    // Taking the first item as the oldest relies on the set being ordered by time, lowest first.
    const uint64_t oldest = m_Items.empty() ? 0 : m_Items.begin()->time;
    // The 1 on the second line is what lets ReadCacheInfo go on to the third, as it rejects 0 or
    // less there.
    const core::string text = FormatString("%llu\n%d\n%llu\n", static_cast<unsigned long long>(m_Expires), 1,
                                           static_cast<unsigned long long>(oldest));
    return WriteIndexFile(m_Path, text);
}

void Cache::AddItem(const core::string& folder, uint64_t size)
{
    uint64_t time = 0;
    // An item without a readable index file gets time 0, which the expiry test below skips, so it
    // is kept. The reset matters because ReadItemInfo may store a time and still fail.
    if (!ReadItemInfo(folder, &time, nullptr))
        time = 0;
    const uint64_t now = NowSeconds();
    // The middle test keeps the unsigned subtraction from wrapping. With a delay of 100 and now at
    // 1000, time 899 is expired and 900 is kept.
    if (time > 0 && now > m_ExpirationDelay && time < now - m_ExpirationDelay)
    {
        // The folder stays out of the index whether or not the delete succeeds.
        DeleteFileOrDirectory(folder);
        return;
    }
    Mutex::AutoLock lock(m_Mutex);
    m_UsedBytes += size;
    m_Items.insert(CachedItemRecord{folder, size, time});
}

void Cache::TouchItem(const core::string& folder, uint64_t time)
{
    Mutex::AutoLock lock(m_Mutex);
    // The set is not searched by folder, so this is a linear walk; an unknown folder changes
    // nothing.
    for (ItemSet::iterator it = m_Items.begin(); it != m_Items.end(); ++it)
    {
        if (it->folder == folder)
        {
            // A set's elements cannot be changed in place, so the record is copied, erased and
            // inserted again at the position of its new time. The loop must end here because the
            // iterator is no longer valid.
            CachedItemRecord moved = *it;
            moved.time = time;
            m_Items.erase(it);
            m_Items.insert(moved);
            return;
        }
    }
}

// The caller holds m_Mutex. The result is the smaller of quota left and free disk space: quota
// 1000 with 700 used and 200 free on disk gives 200. A cache over its quota gives 0, and a failed
// disk query leaves the quota figure.
uint64_t Cache::GetAvailableSpaceLocked()
{
    uint64_t room = m_MaximumBytes > m_UsedBytes ? m_MaximumBytes - m_UsedBytes : 0;
    FileSystem* fs = GetFileSystem();
    uint64_t disk = 0;
    if (fs != nullptr && !m_Path.empty() && fs->GetAvailableDiskSpace(m_Path.c_str(), &disk) && disk < room)
        room = disk;
    return room;
}

uint64_t Cache::GetAvailableSpace()
{
    Mutex::AutoLock lock(m_Mutex);
    return GetAvailableSpaceLocked();
}

// Walks the items in set order and stops as soon as there is room. With 100 available, 500 needed
// and items of 300, 200 and 400, the first two go and the third stays. Items in use or not
// deletable are passed over. On false, whatever was removed stays removed.
bool Cache::FreeSpace(uint64_t needed)
{
    Mutex::AutoLock lock(m_Mutex);
    uint64_t available = GetAvailableSpaceLocked();
    ItemSet::iterator it = m_Items.begin();
    while (available < needed && it != m_Items.end())
    {
        const core::string& folder = it->folder;
        // A folder removed behind the cache's back holds nothing any more:
        // its bytes are given back and its record leaves the index.
        const bool gone = !IsDirectoryCreated(folder);
        if (gone || (!IsFileOrDirectoryInUse(folder) && DeleteFileOrDirectory(folder)))
        {
            // The size is read before the erase, which ends the record and yields the next one to
            // look at.
            m_UsedBytes = m_UsedBytes > it->size ? m_UsedBytes - it->size : 0;
            available += it->size;
            it = m_Items.erase(it);
        }
        else
            ++it;
    }
    return available >= needed;
}

// ---------------------------------------------------------------------------
// Index files

bool ReadCacheInfo(const core::string& folder, uint64_t* expires, uint64_t* oldest)
{
    dynamic_array<core::string> lines(kMemTempAlloc);
    if (!ReadIndexLines(folder, lines) || lines.empty())
        return false;
    // Numbers are stored as int32; the sign is carried into the 64-bit value.
    *expires = static_cast<uint64_t>(static_cast<int64_t>(ParseIndexNumber(lines[0])));
    if (lines.size() < 2)
        return true;
    if (ParseIndexNumber(lines[1]) <= 0 || lines.size() < 3)
        return false;
    *oldest = static_cast<uint64_t>(static_cast<int64_t>(ParseIndexNumber(lines[2])));
    return true;
}

bool ReadItemInfo(const core::string& folder, uint64_t* time, dynamic_array<core::string>* names)
{
    dynamic_array<core::string> lines(kMemTempAlloc);
    if (!ReadIndexLines(folder, lines) || lines.empty())
        return false;
    // A first line of 0 or more is not an item's, so a cache's own index file is turned down here.
    if (ParseIndexNumber(lines[0]) >= 0)
        return false;
    if (lines.size() >= 2 && time != nullptr)
        *time = static_cast<uint64_t>(static_cast<int64_t>(ParseIndexNumber(lines[1])));
    if (lines.size() < 3)
        return false;
    // Callers that only want the time stop here, so the name count is not checked for them.
    if (names == nullptr)
        return true;
    // The count is checked against the name lines that follow before the
    // array is sized from it: a damaged count must not size the array.
    const int32_t count = ParseIndexNumber(lines[2]);
    const size_t nameLines = lines.size() - 3;
    // With five lines, two can be names: a count of 2 is accepted, 3 is refused. Surplus name
    // lines are ignored.
    if (count < 1 || static_cast<size_t>(count) > nameLines)
        return false;
    names->resize_initialized(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        (*names)[i] = lines[3 + i];
    return true;
}

// Writes the layout ReadItemInfo expects: -1, the time, the name count, then one name per line.
// Names must not be empty or contain a line break, or the count would no longer match the lines
// read back. Returns the bytes written, 0 on failure.
size_t WriteItemInfo(const core::string& folder, const dynamic_array<core::string>& names, uint64_t time)
{
    core::string text(kMemTempAlloc);
    text.append("-1\n");
    text.append(FormatString("%d\n", static_cast<int32_t>(time)));
    text.append(FormatString("%d\n", static_cast<int32_t>(names.size())));
    for (size_t i = 0; i < names.size(); ++i)
    {
        text.append(names[i]);
        text.append("\n");
    }
    return WriteIndexFile(folder, text) ? text.size() : 0;
}

size_t WriteItemInfoNow(const core::string& folder, const dynamic_array<core::string>& names)
{
    return WriteItemInfo(folder, names, NowSeconds());
}

// ---------------------------------------------------------------------------
// Folders

core::string EnsureFolder(const core::string& path)
{
    if (IsDirectoryCreated(path))
        return path;
    Mutex::AutoLock lock(GetFolderCreationMutex());
    // Checked again under the lock, as another thread may have made the folder while this one
    // waited.
    if (IsDirectoryCreated(path) || CreateDirectoryRecursive(path))
        return path;
    return core::string();
}

core::string GetCacheFolderPath(const core::string& name, bool create)
{
    const core::string library = GetLibraryFolder();
    if (library.empty())
        return core::string();
    const core::string root = JoinPath(library, core::string("VelmoCache"));
    if (name.empty() && !create)
        return root;
    const core::string path = JoinPath(root, name);
    return create ? EnsureFolder(path) : path;
}

void CleanCacheTempFolder()
{
    const core::string root = GetCacheFolderPath(core::string(), false);
    if (root.empty())
        return;
    const core::string temp = JoinPath(root, core::string("Temp"));
    FileSystem* fs = GetFileSystem();
    if (fs == nullptr || !IsDirectoryCreated(temp))
        return;
    FileEntryInfoList list(kMemTempAlloc);
    if (!fs->Enumerate(temp.c_str(), list, false, 0))
        return;
    for (size_t i = 0; i < list.size(); ++i)
    {
        const core::string entry(list[i].path);
        const core::string lockFile = JoinPath(entry, core::string("__lock"));
        // An entry is spared only if it has a lock file and is in use. One without a lock file is
        // deleted without asking about use.
        if (IsFileCreated(lockFile) && IsFileOrDirectoryInUse(entry))
            continue;
        DeleteFileOrDirectory(entry);
    }
}

// ---------------------------------------------------------------------------
// CachingManager

CachingManager::CachingManager()
    : m_Caches(kMemCachingManager), m_CurrentCache(nullptr), m_MainThreadWork(kMemCachingManager)
{
}

// The user data is handed back to the callback and not freed here. Work still queued when the
// manager is destroyed does not run.
void CachingManager::QueueMainThreadWork(MainThreadWork work, void* userData)
{
    if (work == nullptr)
        return;
    Mutex::AutoLock lock(m_WorkMutex);
    m_MainThreadWork.push_back(QueuedWork{work, userData});
}

void CachingManager::RunMainThreadWork()
{
    // Taken out first: work queued while this runs waits for the next frame.
    dynamic_array<QueuedWork> work(kMemTempAlloc);
    {
        Mutex::AutoLock lock(m_WorkMutex);
        if (m_MainThreadWork.empty())
            return;
        for (const QueuedWork& item : m_MainThreadWork)
            work.push_back(item);
        m_MainThreadWork.clear();
    }
    // No lock is held here, so a callback may queue more work. Items run in the order they were
    // queued.
    for (const QueuedWork& item : work)
        item.work(item.userData);
}

CachingManager::~CachingManager() { ReleaseCaches(); }

void CachingManager::ReleaseCaches()
{
    // This gives up only the manager's own reference; a cache held elsewhere lives on. Dropping
    // the last one waits for that cache's scan thread.
    for (size_t i = 0; i < m_Caches.size(); ++i)
        m_Caches[i]->Release();
    m_Caches.clear_dealloc();
    m_CurrentCache = nullptr;
}

void CachingManager::Setup()
{
    ReleaseCaches();
    // With so large a quota, free disk space is in practice the limit.
    AddCache(core::string("Shared"), static_cast<uint64_t>(INT64_MAX));
    CleanCacheTempFolder();
}

bool CachingManager::AddCache(const core::string& name, uint64_t maximumBytes)
{
    Cache* cache = VELMO_NEW(Cache, kMemDefault, kMemDefault);
    m_Caches.push_back(cache);
    cache->SetName(name);
    // The path is worked out without creating the folder, and it is set before ReadIndex starts
    // the thread that reads it.
    cache->SetPath(GetCacheFolderPath(name, false));
    cache->SetMaximumBytes(maximumBytes);
    m_CurrentCache = cache;
    return cache->ReadIndex(true);
}

namespace
{
CachingManager* s_CachingManager = nullptr;
Mutex s_CachingManagerMutex;

void DestroyCachingManager(void*)
{
    Mutex::AutoLock lock(s_CachingManagerMutex);
    if (s_CachingManager != nullptr)
    {
        VELMO_DELETE(s_CachingManager, kMemCachingManager);
        // Cleared so that a later GetCachingManager call builds a new manager.
        s_CachingManager = nullptr;
    }
}

// There is no initialise callback, as the manager is built on demand.
RegisterRuntimeInitializeAndCleanup s_CachingManagerCleanup(nullptr, &DestroyCachingManager, 0);
} // namespace

void CachingManagerMainThreadStep()
{
    CachingManager* manager;
    {
        Mutex::AutoLock lock(s_CachingManagerMutex);
        // Only the pointer is read under the lock, so long-running work does not block
        // GetCachingManager on other threads. The manager must therefore not be destroyed during
        // the step. If none exists yet, none is created.
        manager = s_CachingManager;
    }
    if (manager != nullptr)
        manager->RunMainThreadWork();
}

CachingManager& GetCachingManager()
{
    Mutex::AutoLock lock(s_CachingManagerMutex);
    if (s_CachingManager == nullptr)
    {
        s_CachingManager = VELMO_NEW(CachingManager, kMemCachingManager);
        // Setup runs under the lock, so other threads get the manager only after its first cache
        // has been added.
        s_CachingManager->Setup();
    }
    return *s_CachingManager;
}
