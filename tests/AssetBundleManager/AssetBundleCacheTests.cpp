/*
 * Exercises the on-disk asset bundle cache with real folders and files: how a scan builds its
 * index, how items expire or are evicted, and how the "__info" text files are read and written.
 * The fixture creates item folders with chosen last-use times, puts a cache over them, and the
 * tests then compare the index, the byte totals and the files left on disk. A scan started with
 * ReadIndex(true) runs on its own thread, so a test waits for the cache to be ready before it
 * looks at results. Caches from the fixture's helpers are given back with Release.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/AssetBundleCache/AssetBundleCache.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/LocalFileSystem.h"
#include "tests/AssetBundles/ArchiveTestSupport.h"

using namespace testsupport;

namespace
{
// Seconds in a day (86400), in the same unsigned 64-bit type as the use times, so that `now - 151
// * kDay` needs no conversion.
const uint64_t kDay = 24 * 60 * 60;

// Whole seconds. Tests take the value once and derive item ages from it, so the ages keep exact
// distances even if the clock ticks meanwhile.
uint64_t Now() { return static_cast<uint64_t>(::time(nullptr)); }

// True for files and folders alike. Whatever makes stat fail counts as absent, a missing parent
// folder included.
bool Exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Holds an exclusive lock on a file for its lifetime.
class HeldLock
{
public:
    // O_CREAT makes the lock file if needed, but its folder must exist. An flock belongs to the
    // opened file description, so a second open of the same file conflicts with it even inside
    // this process; that is what lets one test process play both the holder and the cache.
    explicit HeldLock(const std::string& path) : m_Fd(::open(path.c_str(), O_RDWR | O_CREAT, 0644))
    {
        if (m_Fd >= 0)
            ::flock(m_Fd, LOCK_EX);
    }
    ~HeldLock()
    {
        // Closing the descriptor drops the lock. The file itself stays on disk.
        if (m_Fd >= 0)
            ::close(m_Fd);
    }

private:
    // Negative when the open failed; the object then holds no lock and has nothing to close.
    int m_Fd;
};

// gtest builds a new fixture object for each test, so each one starts with its own TempFolder and
// a "cache" folder made in SetUp.
class CacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Comes before any cache is made, and TearDown destroys the file system again, so a test
        // has to release its caches within its body.
        CreateFileSystem();
        m_CachePath = m_Folder / "cache";
        ::mkdir(m_CachePath.c_str(), 0755);
    }
    void TearDown() override { DestroyFileSystem(); }

    // An item folder holding one data file of `size` bytes and, when the time
    // is not 0, an "__info" written by the cache's own writer.
    std::string MakeItem(const std::string& name, size_t size, uint64_t time)
    {
        std::string folder = m_CachePath + "/" + name;
        ::mkdir(folder.c_str(), 0755);
        // `size` covers the data file alone. An item that also gets an "__info" takes up more than
        // this on disk, which matters when totals are compared after a scan.
        EXPECT_TRUE(WriteWholeFile(folder + "/data", std::string(size, 'x')));
        if (time != 0)
        {
            dynamic_array<core::string> names;
            names.push_back(core::string("data"));
            // The writer returns the number of bytes written and 0 on failure. EXPECT is used
            // because fatal gtest assertions can't stand in a function that returns a value.
            EXPECT_GT(WriteItemInfo(core::string(folder.c_str()), names, time), 0u);
        }
        return folder;
    }

    // Polls up to 2000 times with a sleep of one millisecond, so a scan gets at least about two
    // seconds before the check fails.
    static void WaitReady(Cache& cache)
    {
        for (int i = 0; i < 2000 && !cache.IsReady(); ++i)
            usleep(1000);
        ASSERT_TRUE(cache.IsReady());
    }

    // The caller owns the returned cache and ends it with Release. Path and size limit are set
    // here, before the caller reads the index.
    Cache* MakeCache(uint64_t maximumBytes)
    {
        Cache* cache = VELMO_NEW(Cache, kMemDefault, kMemDefault);
        cache->SetPath(core::string(m_CachePath.c_str()));
        cache->SetMaximumBytes(maximumBytes);
        return cache;
    }

    // A cache of 300 bytes holding the items a, b and c of 100 bytes each,
    // last used 30, 20 and 10 seconds ago (indexed out of that order).
    Cache* MakeFullCacheOfThree(std::string& a, std::string& b, std::string& c)
    {
        // One time stamp for the three items keeps them exactly ten seconds apart.
        const uint64_t now = Now();
        a = MakeItem("a", 100, now - 30);
        b = MakeItem("b", 100, now - 20);
        c = MakeItem("c", 100, now - 10);
        Cache* cache = MakeCache(300);
        EXPECT_TRUE(cache->ReadIndex(false));
        // AddItem is given a size but no time, so the eviction order the tests expect, a then b
        // then c, has to come from the times in the "__info" files. Adding c first exposes an
        // index that merely keeps insertion order. The sizes passed here make the total exactly
        // 300.
        for (const std::string* item : {&c, &a, &b})
            cache->AddItem(core::string(item->c_str()), 100);
        return cache;
    }

    TempFolder m_Folder;
    // Kept as a std::string so that child paths can be built with plain concatenation.
    std::string m_CachePath;
};

TEST_F(CacheTest, ScanDeletesExpiredItemsAndIndexesTheRestByLastUse)
{
    const uint64_t now = Now();
    // The ages lie on either side of the limit: 151 days must be deleted, 149 days must be kept.
    std::string expired = MakeItem("expired", 10, now - 151 * kDay);
    std::string recent = MakeItem("recent", 20, now - 149 * kDay);
    // Without an "__info" the item counts as time 0. That must not be taken for an extremely old
    // use, so it stays.
    std::string noInfo = MakeItem("noinfo", 30, 0);
    // Shows that the scan descends: "outer/inner" becomes an item of its own, while "outer", left
    // without a file, does not become one.
    std::string nested = MakeItem("outer", 0, 0);
    ::mkdir((nested + "/inner").c_str(), 0755);
    ASSERT_TRUE(WriteWholeFile(nested + "/inner/blob", std::string(5, 'y')));
    ::unlink((nested + "/data").c_str()); // "outer" holds no file itself

    Cache* cache = MakeCache(1000);
    ASSERT_TRUE(cache->ReadIndex(true));
    WaitReady(*cache);

    EXPECT_FALSE(Exists(expired));
    EXPECT_TRUE(Exists(recent));
    EXPECT_TRUE(Exists(noInfo));

    dynamic_array<CachedItemRecord> items;
    cache->GetItems(items);
    ASSERT_EQ(items.size(), 3u);
    // Time 0 items first (path order among equals), then by last use.
    EXPECT_STREQ(items[0].folder.c_str(), noInfo.c_str());
    EXPECT_EQ(items[0].size, 30u);
    EXPECT_STREQ(items[1].folder.c_str(), (nested + "/inner").c_str());
    EXPECT_EQ(items[1].size, 5u);
    EXPECT_STREQ(items[2].folder.c_str(), recent.c_str());
    EXPECT_EQ(items[2].time, now - 149 * kDay);
    // Data file plus the item's own "__info".
    EXPECT_GT(items[2].size, 20u);
    // The deleted item's bytes must not be part of the total.
    EXPECT_EQ(cache->GetUsedBytes(), items[0].size + items[1].size + items[2].size);

    // The scan ends by writing the cache "__info": expiration, version 1,
    // oldest use time.
    uint64_t expires = 0, oldest = 99;
    EXPECT_TRUE(ReadCacheInfo(core::string(m_CachePath.c_str()), &expires, &oldest));
    EXPECT_EQ(expires, cache->GetExpires());
    // Two of the indexed items have time 0, so the oldest use is 0. The variable started at 99,
    // which proves the value was read from the file.
    EXPECT_EQ(oldest, 0u);
    cache->Release();
}

// Releasing a cache while its index thread scans stops the scan and joins
// the thread before the cache is freed.
TEST_F(CacheTest, ReleaseDuringTheScanStopsIt)
{
    // One byte per item and no "__info", so a complete scan adds up to exactly 200 bytes.
    for (int i = 0; i < 200; ++i)
        MakeItem("item" + std::to_string(i), 1, 0);
    // There is no wait before Release on purpose, since waiting would let the scan finish first.
    // Rounds 1 and 3 also restart the scan before releasing.
    for (int round = 0; round < 5; ++round)
    {
        Cache* cache = MakeCache(1000);
        ASSERT_TRUE(cache->ReadIndex(true));
        if (round % 2)
        {
            ASSERT_TRUE(cache->ReadIndex(true)); // a second read restarts the scan
        }
        cache->Release();
    }
    // A full scan after the interrupted ones must still find the 200 items, so stopping a scan has
    // not damaged the folder.
    Cache* cache = MakeCache(1000);
    ASSERT_TRUE(cache->ReadIndex(true));
    WaitReady(*cache);
    EXPECT_EQ(cache->GetUsedBytes(), 200u);
    cache->Release();
}

TEST_F(CacheTest, CacheInfoLines)
{
    struct Case
    {
        const char* text;
        bool result;
        uint64_t expires;
        uint64_t oldest;
    };
    // The lines are expiration, version and oldest use. The expiration alone is enough, but a
    // version line needs a third line after it, and version 0 is refused. The expiration is stored
    // before those checks: "1700000000, 0, 1600000000" returns false with the expiration set and
    // the oldest use still 7. In the last case the largest signed 64-bit value has 32 one bits at
    // its low end, which read as -1 and widen to 2^64 - 1.
    const Case cases[] = {
        {"1700000000\n", true, 1700000000, 7},
        {"1700000000\n1\n", false, 1700000000, 7},
        {"1700000000\n1\n1600000000\n", true, 1700000000, 1600000000},
        {"1700000000\n0\n1600000000\n", false, 1700000000, 7},
        {"\n\n1700000000\n\n2\n\n5\n", true, 1700000000, 5}, // empty lines dropped
        {"", false, 3, 7},
        {"  42abc\n", true, 42, 7},
        {"99999999999999999999999\n", true, uint64_t(int64_t(-1)), 7}, // saturated, then narrowed
    };
    const core::string folder(m_CachePath.c_str());
    for (const Case& c : cases)
    {
        ASSERT_TRUE(WriteWholeFile(m_CachePath + "/__info", std::string(c.text)));
        // Fresh start values in each round: a 3 or 7 found afterwards means the reader did not
        // write that output.
        uint64_t expires = 3, oldest = 7;
        EXPECT_EQ(ReadCacheInfo(folder, &expires, &oldest), c.result) << c.text;
        EXPECT_EQ(expires, c.expires) << c.text;
        EXPECT_EQ(oldest, c.oldest) << c.text;
    }
    ::unlink((m_CachePath + "/__info").c_str());
    uint64_t expires = 3, oldest = 7;
    // A missing file fails like an empty one and leaves the expiration alone.
    EXPECT_FALSE(ReadCacheInfo(folder, &expires, &oldest));
    EXPECT_EQ(expires, 3u);
}

TEST_F(CacheTest, ItemInfoLines)
{
    struct Case
    {
        const char* text;
        bool result;
        size_t names;
    };
    // The lines are a negative marker, the use time, the name count and then the names. Surplus
    // lines are ignored, as "extra" shows. On refusal the name list stays empty, even in the
    // fourth case, where one of the two counted names is present.
    const Case cases[] = {
        {"-1\n1600000000\n2\na.bin\nb.bin\n", true, 2},
        {"-1\n1600000000\n2\na.bin\nb.bin\nextra\n", true, 2},
        {"1\n1600000000\n1\na.bin\n", false, 0},          // not an item index
        {"-1\n1600000000\n2\na.bin\n", false, 0},         // fewer names than counted
        {"-1\n1600000000\n0\n", false, 0},                // no names at all
        {"-1\n1600000000\n2147483647\na\n", false, 0},    // a count no lines back
        {"-1\n1600000000\n-5\na\n", false, 0},
        {"-1\n1600000000\n", false, 0},
    };
    const core::string folder(m_CachePath.c_str());
    for (const Case& c : cases)
    {
        ASSERT_TRUE(WriteWholeFile(m_CachePath + "/__info", std::string(c.text)));
        dynamic_array<core::string> names;
        uint64_t time = 0;
        EXPECT_EQ(ReadItemInfo(folder, &time, &names), c.result) << c.text;
        EXPECT_EQ(names.size(), c.names) << c.text;
        if (c.result)
        {
            EXPECT_EQ(time, 1600000000u);
            EXPECT_STREQ(names[1].c_str(), "b.bin");
        }
    }
    // Without names only the marker and three lines are needed.
    ASSERT_TRUE(WriteWholeFile(m_CachePath + "/__info", std::string("-7\n12\n5\n")));
    uint64_t time = 0;
    // -7 is accepted as marker just like -1, and the count of 5 is not held against the absent
    // names when no list is asked for.
    EXPECT_TRUE(ReadItemInfo(folder, &time, nullptr));
    EXPECT_EQ(time, 12u);
}

TEST_F(CacheTest, ItemInfoRoundTrip)
{
    const core::string folder(m_CachePath.c_str());
    dynamic_array<core::string> names;
    names.push_back(core::string("one"));
    // A name may contain a slash; it is stored and read back unchanged.
    names.push_back(core::string("two/three"));
    const size_t written = WriteItemInfo(folder, names, 1234567);
    // 3 + 8 + 2 + 4 + 10 = 27 bytes, the line ends included.
    EXPECT_EQ(written, std::string("-1\n1234567\n2\none\ntwo/three\n").size());
    EXPECT_EQ(ReadWholeFile(m_CachePath + "/__info"), "-1\n1234567\n2\none\ntwo/three\n");

    dynamic_array<core::string> back;
    uint64_t time = 0;
    ASSERT_TRUE(ReadItemInfo(folder, &time, &back));
    EXPECT_EQ(time, 1234567u);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_STREQ(back[1].c_str(), "two/three");

    // The writer does not create the folder; it reports the failure as 0 bytes.
    EXPECT_EQ(WriteItemInfo(core::string((m_CachePath + "/missing").c_str()), names, 1), 0u);
}

TEST_F(CacheTest, FreeSpaceDeletesLeastRecentlyUsedItemsNotInUse)
{
    for (int lockOldest = 0; lockOldest < 2; ++lockOldest)
    {
        std::string a, b, c;
        Cache* cache = MakeFullCacheOfThree(a, b, c);
        EXPECT_EQ(cache->GetAvailableSpace(), 0u);
        {
            std::unique_ptr<HeldLock> held(lockOldest ? new HeldLock(a + "/data") : nullptr);
            // With 0 bytes free, deleting a gives 100, which is below 150, and deleting b gives
            // 200, so c survives. When a is locked it is passed over, and b and c go instead.
            EXPECT_TRUE(cache->FreeSpace(150));
        }
        EXPECT_EQ(Exists(a), lockOldest == 1);
        EXPECT_FALSE(Exists(b));
        EXPECT_EQ(Exists(c), lockOldest == 0);
        EXPECT_EQ(cache->GetUsedBytes(), 100u);
        EXPECT_EQ(cache->GetAvailableSpace(), 200u);
        // Nothing more can go than what is left.
        EXPECT_FALSE(cache->FreeSpace(1000));
        // The request exceeds the cache's whole limit and fails, yet the last item is still
        // deleted on the way. The lock ended with the inner scope, so this also works for a in the
        // second round, and the next round can build the folders anew.
        EXPECT_EQ(cache->GetUsedBytes(), 0u);
        cache->Release();
    }
}

// An item whose folder is gone (removed behind the cache's back) leaves the
// index and gives its bytes back before any item in place is deleted.
TEST_F(CacheTest, FreeSpaceDropsItemsWhoseFolderIsGone)
{
    std::string a, b, c;
    Cache* cache = MakeFullCacheOfThree(a, b, c);
    // rmdir takes only an empty folder, so both files of the item have to go first.
    ASSERT_EQ(::unlink((a + "/data").c_str()), 0);
    ASSERT_EQ(::unlink((a + "/__info").c_str()), 0);
    ASSERT_EQ(::rmdir(a.c_str()), 0);
    // Dropping a frees 100 bytes, short of 150, so b is deleted as well and 200 are free. Had the
    // bytes of a not been given back, c would have been lost too.
    EXPECT_TRUE(cache->FreeSpace(150));
    EXPECT_FALSE(Exists(b));
    EXPECT_TRUE(Exists(c));
    EXPECT_EQ(cache->GetUsedBytes(), 100u);
    dynamic_array<CachedItemRecord> items;
    cache->GetItems(items);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(std::string(items[0].folder.c_str()), c);
    cache->Release();
}

TEST_F(CacheTest, TouchMovesAnItemInTheLastUseOrder)
{
    Cache* cache = MakeCache(1000);
    ASSERT_TRUE(cache->ReadIndex(false));
    const uint64_t now = Now();
    std::string a = MakeItem("a", 1, now - 200);
    std::string b = MakeItem("b", 1, now - 100);
    cache->AddItem(core::string(a.c_str()), 1);
    cache->AddItem(core::string(b.c_str()), 1);
    // Moves a from the oldest place to the newest, behind b. The next call names a folder that is
    // not indexed and must not add an entry.
    cache->TouchItem(core::string(a.c_str()), now);
    cache->TouchItem(core::string("nowhere"), 50);
    dynamic_array<CachedItemRecord> items;
    cache->GetItems(items);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_STREQ(items[0].folder.c_str(), b.c_str());
    EXPECT_STREQ(items[1].folder.c_str(), a.c_str());
    EXPECT_EQ(items[1].time, now);

    // The cache "__info" records the oldest use; renew pushes the expiration.
    ASSERT_TRUE(cache->WriteCacheInfo(true));
    // Now() is called again after the write, so five seconds of slack allow for the clock moving
    // on.
    EXPECT_GE(cache->GetExpires(), Now() + Cache::kExpirationDelay - 5);
    char expected[128];
    // The oldest use is now that of b, 100 seconds ago, because a was touched.
    snprintf(expected, sizeof(expected), "%llu\n1\n%llu\n", static_cast<unsigned long long>(cache->GetExpires()),
             static_cast<unsigned long long>(now - 100));
    EXPECT_EQ(ReadWholeFile(m_CachePath + "/__info"), expected);

    // A later index read takes the stored expiration.
    Cache* again = MakeCache(1000);
    ASSERT_TRUE(again->ReadIndex(false));
    EXPECT_EQ(again->GetExpires(), cache->GetExpires());
    again->Release();

    // Writing into a folder that does not exist must fail.
    cache->SetPath(core::string((m_CachePath + "/gone").c_str()));
    EXPECT_FALSE(cache->WriteCacheInfo(false));
    cache->Release();
}

// The hook is a plain function pointer without a context argument, so the path reaches it through
// this variable, which must be set before the hook is called.
std::string s_LibraryFolder;
core::string TestLibraryFolder() { return core::string(s_LibraryFolder.c_str()); }

TEST_F(CacheTest, ManagerSetsUpTheSharedCacheAndCleansTemp)
{
    s_LibraryFolder = m_Folder / "Library";
    LocalFileSystemPlatformHooks hooks = {nullptr, nullptr, &TestLibraryFolder, nullptr};
    SetLocalFileSystemPlatformHooks(hooks);

    const std::string root = s_LibraryFolder + "/VelmoCache";
    EXPECT_STREQ(GetCacheFolderPath(core::string(), false).c_str(), root.c_str());
    EXPECT_STREQ(GetCacheFolderPath(core::string("Temp"), true).c_str(), (root + "/Temp").c_str());
    ASSERT_TRUE(Exists(root + "/Temp"));
    ::mkdir((root + "/Temp/free").c_str(), 0755);
    ::mkdir((root + "/Temp/held").c_str(), 0755);
    ::mkdir((root + "/Temp/unheld").c_str(), 0755);
    // The Temp entries cover four cases: a folder without a lock file, one whose "__lock" nobody
    // holds, a loose file, and a folder whose lock is held. Only the last may survive Setup.
    ASSERT_TRUE(WriteWholeFile(root + "/Temp/free/x", std::string("x")));
    ASSERT_TRUE(WriteWholeFile(root + "/Temp/unheld/__lock", std::string()));
    ASSERT_TRUE(WriteWholeFile(root + "/Temp/stray", std::string("s")));
    HeldLock held(root + "/Temp/held/__lock");

    CachingManager manager;
    manager.Setup();
    ASSERT_EQ(manager.GetCaches().size(), 1u);
    Cache* shared = manager.GetCurrentCache();
    ASSERT_NE(shared, nullptr);
    EXPECT_STREQ(shared->GetName().c_str(), "Shared");
    EXPECT_STREQ(shared->GetPath().c_str(), (root + "/Shared").c_str());
    EXPECT_EQ(shared->GetMaximumBytes(), uint64_t(INT64_MAX));
    WaitReady(*shared);

    EXPECT_FALSE(Exists(root + "/Temp/free"));
    EXPECT_FALSE(Exists(root + "/Temp/unheld"));
    EXPECT_FALSE(Exists(root + "/Temp/stray"));
    EXPECT_TRUE(Exists(root + "/Temp/held"));

    // Folder paths of a cache, made on request.
    EXPECT_STREQ(shared->GetFolderPath(core::string("item"), false).c_str(), (root + "/Shared/item").c_str());
    EXPECT_FALSE(Exists(root + "/Shared/item"));
    EXPECT_STREQ(shared->GetFolderPath(core::string("item/deep"), true).c_str(), (root + "/Shared/item/deep").c_str());
    EXPECT_TRUE(Exists(root + "/Shared/item/deep"));
    // A folder that cannot be made (a file stands in its place) is empty.
    ASSERT_TRUE(WriteWholeFile(root + "/Shared/file", std::string("f")));
    EXPECT_TRUE(EnsureFolder(core::string((root + "/Shared/file/sub").c_str())).empty());

    // The added cache becomes the current one at once.
    EXPECT_TRUE(manager.AddCache(core::string("Second"), 500));
    EXPECT_EQ(manager.GetCaches().size(), 2u);
    EXPECT_STREQ(manager.GetCurrentCache()->GetName().c_str(), "Second");

    // TearDown does not reset the hooks, so the test does it; otherwise later tests would still
    // get this Library folder.
    LocalFileSystemPlatformHooks none = {nullptr, nullptr, nullptr, nullptr};
    SetLocalFileSystemPlatformHooks(none);
}
// Without a Library folder there is no cache root: no path, nothing made
// relative to the current directory.
TEST_F(CacheTest, NoLibraryFolderGivesNoCachePath)
{
    const char* home = getenv("HOME");
    // Copied because setenv may invalidate the string getenv returned. Afterwards `home` serves
    // only to tell an unset variable from a set one when restoring.
    const std::string savedHome = home ? home : "";
    setenv("HOME", "", 1);
    EXPECT_TRUE(GetCacheFolderPath(core::string(), false).empty());
    EXPECT_TRUE(GetCacheFolderPath(core::string("Shared"), true).empty());
    if (home)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");
    // The second call asked for the folder to be made; with an empty root, a careless join could
    // have created it in the current directory.
    EXPECT_FALSE(Exists("Shared"));
}
} // namespace
