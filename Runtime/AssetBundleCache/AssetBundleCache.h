#pragma once
// The size-limited, self-expiring disk cache under the application's Library
// folder. A cache is a folder with one sub-folder per cached item; every item
// folder carries a small text index "__info" (its last-use time and its data
// files) and the cache folder carries an "__info" of its own (expiration
// time, index version, oldest use time). When a cache is added, a background
// thread walks its folder, deletes the items unused for the expiration delay
// and indexes the others by last use; space is made by deleting the least
// recently used items first.

#include <atomic>
#include <cstdint>
#include <set>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

// A standard-container allocator booking to the cache's own label.
template<class T>
struct CacheIndexAllocator
{
    typedef T value_type;

    CacheIndexAllocator() = default;
    template<class U>
    CacheIndexAllocator(const CacheIndexAllocator<U>&) {}

    T* allocate(size_t n) { return static_cast<T*>(AllocateWithLabel(n * sizeof(T), alignof(T) < 16 ? 16 : alignof(T), kMemDefault, 0, "", __LINE__)); }
    void deallocate(T* p, size_t) { FreeWithLabel(p, kMemDefault); }

    template<class U>
    bool operator==(const CacheIndexAllocator<U>&) const { return true; }
    template<class U>
    bool operator!=(const CacheIndexAllocator<U>&) const { return false; }
};

// One indexed item: its folder, the bytes of its files and its last use.
struct CachedItemRecord
{
    core::string folder;
    uint64_t size;
    uint64_t time; // Unix seconds

    // Last use ascending; equal times keep their insertion order (multiset).
    bool operator<(const CachedItemRecord& o) const { return time < o.time; }
};

class Cache
{
public:
    enum : uint64_t
    {
        kDefaultExpires = 0x7FFFFFFF,
        kExpirationDelay = 12960000 // 150 days, in seconds
    };

    explicit Cache(MemLabelId label);
    ~Cache();
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;

    // Reference counted: a new cache holds one reference; the last release
    // destroys it (under the label it was made with).
    void Retain() { m_References.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    int32_t GetCacheID() const { return m_CacheID; }
    const core::string& GetName() const { return m_Name; }
    void SetName(const core::string& name) { m_Name = name; }
    const core::string& GetPath() const { return m_Path; }
    void SetPath(const core::string& path) { m_Path = path; }
    uint64_t GetMaximumBytes() const { return m_MaximumBytes; }
    void SetMaximumBytes(uint64_t bytes) { m_MaximumBytes = bytes; }
    uint64_t GetExpires() const { return m_Expires; }
    uint64_t GetExpirationDelay() const { return m_ExpirationDelay; }
    uint64_t GetUsedBytes();
    bool IsReady() const { return m_Ready.load(std::memory_order_acquire); }

    // The items from the least recently used on (a copy taken under the
    // mutex).
    void GetItems(dynamic_array<CachedItemRecord>& out);

    // The cache path joined with the name; with create the folder is made
    // (empty when it cannot be).
    core::string GetFolderPath(const core::string& name, bool create) const;

    // Sets the expiration (now + delay, then the stored one when the cache
    // "__info" can be read). Without scan the cache is ready at once; with
    // scan the index is emptied and rebuilt by the "ReadCacheIndex" thread.
    bool ReadIndex(bool scan);
    // Writes the cache "__info"; with renew the expiration is pushed to now +
    // delay first. False when the cache folder does not exist or the write
    // fails.
    bool WriteCacheInfo(bool renew);

    // Indexes an item folder, or deletes it when its last use is older than
    // the expiration delay.
    void AddItem(const core::string& folder, uint64_t size);
    // Moves an item to its new place in the last-use order.
    void TouchItem(const core::string& folder, uint64_t time);
    // Deletes the least recently used items that are not in use until the
    // available space reaches `needed`; whether it did.
    bool FreeSpace(uint64_t needed);
    // The room left below the size limit, no more than the disk's free space.
    uint64_t GetAvailableSpace();

private:
    typedef std::multiset<CachedItemRecord, std::less<CachedItemRecord>, CacheIndexAllocator<CachedItemRecord> > ItemSet;

    static void* IndexThreadEntry(void* self);
    void ScanAndIndex();
    void StopIndexThread();
    uint64_t GetAvailableSpaceLocked();

    int32_t m_Label;
    std::atomic<int32_t> m_References;
    int32_t m_CacheID;
    core::string m_Name;
    core::string m_Path;
    uint64_t m_Expires;
    uint64_t m_UsedBytes;
    uint64_t m_MaximumBytes;
    uint64_t m_ExpirationDelay;
    Thread m_IndexThread;
    Mutex m_Mutex;
    std::atomic<bool> m_Ready;
    ItemSet m_Items;
};

class CachingManager
{
public:
    CachingManager();
    ~CachingManager();
    CachingManager(const CachingManager&) = delete;
    CachingManager& operator=(const CachingManager&) = delete;

    // Releases every cache, adds "Shared" (size limit 2^63 - 1) as the
    // current cache and empties the "Temp" folder.
    void Setup();
    // Makes a cache for the folder of `name`, starts its index scan and makes
    // it current; the result of the index read.
    bool AddCache(const core::string& name, uint64_t maximumBytes);

    Cache* GetCurrentCache() const { return m_CurrentCache; }
    const dynamic_array<Cache*>& GetCaches() const { return m_Caches; }

    // Work a cache's other threads leave for the main thread; any thread
    // may queue, the player loop runs the queue once a frame.
    typedef void (*MainThreadWork)(void* userData);
    void QueueMainThreadWork(MainThreadWork work, void* userData);
    void RunMainThreadWork();

private:
    void ReleaseCaches();

    struct QueuedWork
    {
        MainThreadWork work;
        void* userData;
    };
    Mutex m_WorkMutex;
    dynamic_array<QueuedWork> m_MainThreadWork;

    dynamic_array<Cache*> m_Caches;
    Cache* m_CurrentCache;
};

// The process's caching manager, made (and set up) on first use; destroyed
// by the runtime clean-up.
CachingManager& GetCachingManager();
// Runs the manager's queued main-thread work; nothing before the manager
// exists (the frame never makes one).
void CachingManagerMainThreadStep();

// The cache root, the Library folder joined with "VelmoCache" (empty when the
// Library folder is unknown); with a name or with create the root joined
// with the name, made to exist when create is set.
core::string GetCacheFolderPath(const core::string& name, bool create);
// The path when the folder exists or can be made with its parents (under one
// process-wide mutex), else the empty text.
core::string EnsureFolder(const core::string& path);

// Reads a cache "__info": the expiration from line 1; with a second line the
// result needs a positive version and a third line (the oldest use time).
bool ReadCacheInfo(const core::string& folder, uint64_t* expires, uint64_t* oldest);

// Reads an item "__info": -1 marker, last-use time, file count, file names.
// `time` and `names` may be null when not wanted.
bool ReadItemInfo(const core::string& folder, uint64_t* time, dynamic_array<core::string>* names);
// Writes an item "__info"; the text length on success, 0 otherwise.
size_t WriteItemInfo(const core::string& folder, const dynamic_array<core::string>& names, uint64_t time);
size_t WriteItemInfoNow(const core::string& folder, const dynamic_array<core::string>& names);

// Deletes every entry of the root's "Temp" folder that is not held by a
// locked "__lock" file.
void CleanCacheTempFolder();
