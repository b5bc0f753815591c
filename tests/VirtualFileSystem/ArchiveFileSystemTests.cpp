/*
 * Checks that files packed in an archive can be used through the virtual file system as if they
 * lay on disk. Most cases write an archive into a temporary Data folder, mount it on an
 * ArchiveFileSystem of their own and query that directly. The player data case goes through the
 * process-wide FileSystem instead, where archive and loose files are combined. The last case reads
 * shared blocks from several threads.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <sys/stat.h>
#include <atomic>
#include <thread>

#include "Runtime/VirtualFileSystem/ArchiveFileSystem.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/LocalFileSystem.h"
#include "tests/AssetBundles/ArchiveTestSupport.h"
#include "tests/Support/LogCapture.h"

using namespace testsupport;

namespace
{
// An archive whose entries are their own names repeated.
Bytes ArchiveOf(const std::vector<std::pair<std::string, uint32_t> >& entries, Bytes* payloadOut = nullptr)
{
    CurrentArchiveSpec spec;
    spec.blockType = 2;
    spec.blockSize = 4096;
    for (const auto& e : entries)
    {
        uint64_t at = spec.payload.size();
        std::string text = e.first + ";";
        // Each entry gets exactly 64 bytes, so entry i starts at 64 × i. For "level0" the 7-byte
        // text "level0;" repeats nine times and is cut after one more byte. The added semicolon
        // keeps the text non-empty for an empty name, so the modulus is never zero.
        for (size_t i = 0; spec.payload.size() < at + 64; ++i)
            spec.payload.push_back(uint8_t(text[i % text.size()]));
        spec.nodes.push_back({e.first, at, 64, e.second});
    }
    if (payloadOut)
        *payloadOut = spec.payload;
    return BuildCurrentArchive(spec).bytes;
}

// Gives each test a fresh process-wide file system and an empty Data folder. CreateFileSystem has
// to come first, because building a FileEntryData from a path looks up its handler there.
class ArchiveFileSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateFileSystem();
        m_Data = m_Folder / "Data";
        mkdir(m_Data.c_str(), 0755);
    }
    void TearDown() override { DestroyFileSystem(); }

    // Lists a path through the given file system and returns the names as a set, so tests do not
    // depend on the order of enumeration. A listing that fails comes back as the single name
    // "<fail>".
    std::set<std::string> List(ArchiveFileSystem& fs, const std::string& path, bool recursive, int filters = 0)
    {
        FileEntryData e;
        CopyEntryPath(e.path, path.c_str());
        return ListEntries(fs, e, recursive, filters);
    }

    TempFolder m_Folder;
    std::string m_Data;
};

TEST_F(ArchiveFileSystemTest, EntriesAreReadOnlyFilesUnderThePrefix)
{
    std::string archive = m_Data + "/data.velmo3d";
    ASSERT_TRUE(WriteWholeFile(archive, ArchiveOf({{"globalgamemanagers", 4}, {"level0", 4}})));
    ArchiveFileSystem fs(kMemFile, (m_Data + "/").c_str());
    ASSERT_TRUE(fs.MountArchive(archive.c_str(), nullptr));
    // Mounting the same archive a second time is refused, and the first mount goes on serving its
    // entries.
    EXPECT_FALSE(fs.MountArchive(archive.c_str(), nullptr));

    FileEntryData entry((m_Data + "/globalgamemanagers").c_str());
    fs.AttachEntry(entry);
    EXPECT_TRUE(fs.Exists(entry));
    EXPECT_FALSE(fs.IsDirectory(entry));
    EXPECT_EQ(fs.Size(entry), 64u);
    EXPECT_FALSE(fs.Open(entry, kFileWrite, 0));
    ASSERT_TRUE(fs.Open(entry, kFileRead, 0));
    // Valid positions in a 64-byte entry are 0 to 63, so seeking to 64 fails. An offset from the
    // end counts backwards: 1 gives 64 - 1 = 63. Moving by -3 then gives 60, which leaves 4 bytes,
    // and a read of 100 succeeds with a count of 4.
    EXPECT_FALSE(fs.Seek(entry, 64, kFileSeekBegin));
    ASSERT_TRUE(fs.Seek(entry, 1, kFileSeekEnd));
    EXPECT_EQ(fs.Position(entry), 63);
    ASSERT_TRUE(fs.Seek(entry, -3, kFileSeekCurrent));
    EXPECT_EQ(fs.Position(entry), 60);
    char buf[100];
    uint64_t n = 0;
    ASSERT_TRUE(fs.Read(entry, 100, buf, &n));
    EXPECT_EQ(n, 4u);
    ASSERT_TRUE(fs.ReadAt(entry, 0, 19, buf, &n));
    EXPECT_EQ(std::string(buf, n), "globalgamemanagers;");
    EXPECT_TRUE(fs.Close(entry));

    FileEntryData missing((m_Data + "/nothing").c_str());
    EXPECT_FALSE(fs.Exists(missing));
    EXPECT_FALSE(fs.Open(missing, kFileRead, 0));
}

TEST_F(ArchiveFileSystemTest, PrefixMatchesOnlyAtAPathBoundaryAndBadNodePathsAreSkipped)
{
    std::string archive = m_Data + "/a.bundle";
    LogCapture::Scope log;
    // Five of the six names are refused: a step to the parent, an absolute path, an empty name, a
    // backslash and a "." component. The mount still succeeds with the one good entry.
    ASSERT_TRUE(WriteWholeFile(archive, ArchiveOf({{"good", 0}, {"../escape", 0}, {"/abs", 0}, {"", 0}, {"a\\b", 0}, {"x/./y", 0}})));
    ArchiveFileSystem fs(kMemFile, m_Data.c_str());
    ASSERT_TRUE(fs.MountArchive(archive.c_str(), nullptr));
    EXPECT_EQ(LogCapture::Count("has an invalid path and is skipped"), 5);
    EXPECT_EQ(List(fs, "", true), (std::set<std::string>{"good"}));

    EXPECT_TRUE(fs.IsHandled((m_Data + "/good").c_str()));
    EXPECT_TRUE(fs.IsHandled(m_Data.c_str()));
    // "DataX/good" also begins with the text "Data", so a plain prefix comparison would wrongly
    // claim it. The prefix has to end where a path component ends.
    EXPECT_FALSE(fs.IsHandled((m_Data + "X/good").c_str()));
    FileEntryData sibling((m_Data + "X/good").c_str());
    EXPECT_FALSE(fs.Exists(sibling));
}

TEST_F(ArchiveFileSystemTest, EnumerateListsLevelsAndAppliesFilters)
{
    std::string archive = m_Data + "/a.bundle";
    // The number beside each name is the node's flags, and 1 marks a directory. "dir/x.tmp" is
    // therefore a directory while "dir/y.TMP" is a file, which is what tells them apart under the
    // filters below.
    ASSERT_TRUE(WriteWholeFile(archive, ArchiveOf({{"top", 0}, {"dir", 1}, {"dir/in", 0}, {"dir/x.tmp", 1}, {"dir/y.TMP", 0}, {"dirX", 0},
                                                   {".hidden", 0}, {"CvS", 0}, {"backup~", 0}})));
    ArchiveFileSystem fs(kMemFile, m_Data.c_str());
    ASSERT_TRUE(fs.MountArchive(archive.c_str(), nullptr));
    EXPECT_EQ(List(fs, "", false), (std::set<std::string>{"top", "dir", "dirX", ".hidden", "CvS", "backup~"}));
    // 0x20 drops dot names, CVS in any letter case and names ending in a tilde. 0x40 drops
    // temporary files but keeps a directory named like one, and 0x10 drops directories.
    EXPECT_EQ(List(fs, "", false, 0x20), (std::set<std::string>{"top", "dir", "dirX"}));
    EXPECT_EQ(List(fs, "dir", false, 0x40), (std::set<std::string>{"dir/in", "dir/x.tmp"}));
    // Results keep the form of the path that was asked for: a relative request lists relative
    // names, an absolute one lists absolute names, and the trailing slash is not doubled.
    EXPECT_EQ(List(fs, m_Data + "/dir/", false, 0x10), (std::set<std::string>{m_Data + "/dir/in", m_Data + "/dir/y.TMP"}));
    EXPECT_EQ(List(fs, "missing", false), (std::set<std::string>{"<fail>"}));
}

TEST_F(ArchiveFileSystemTest, OpenFailsWhenTheArchiveCannotBeOpened)
{
    std::string archive = m_Data + "/a.bundle";
    ASSERT_TRUE(WriteWholeFile(archive, ArchiveOf({{"entry", 0}})));
    ArchiveFileSystem fs(kMemFile, m_Data.c_str());
    ASSERT_TRUE(fs.MountArchive(archive.c_str(), nullptr));
    // The archive is removed after mounting, so its entries are still known but its bytes can no
    // longer be reached. Open must then fail, log the reason and leave no handle behind.
    ASSERT_EQ(remove(archive.c_str()), 0);
    LogCapture::Scope log;
    FileEntryData entry((m_Data + "/entry").c_str());
    EXPECT_FALSE(fs.Open(entry, kFileRead, 0));
    EXPECT_EQ(entry.handle, nullptr);
    EXPECT_TRUE(LogCapture::Contains("Unable to open archive file: "));
}

TEST_F(ArchiveFileSystemTest, PlayerDataArchiveHidesLooseFilesOfTheSamePath)
{
    FileSystem* fs = GetFileSystem();
    LogCapture::Scope log;
    // An absent player archive is an ordinary case: the mount returns false and logs nothing. A
    // file that exists but is not an archive is reported, as checked at the end.
    EXPECT_FALSE(fs->MountPlayerDataArchive(m_Data.c_str(), (m_Data + "/data.velmo3d").c_str()));
    EXPECT_TRUE(LogCapture::Console().empty());

    ASSERT_TRUE(WriteWholeFile(m_Data + "/data.velmo3d", ArchiveOf({{"level0", 4}})));
    ASSERT_TRUE(WriteWholeFile(m_Data + "/level0", std::string("loose level")));
    ASSERT_TRUE(WriteWholeFile(m_Data + "/loose", std::string("only loose")));
    ASSERT_TRUE(fs->MountPlayerDataArchive(m_Data.c_str(), (m_Data + "/data.velmo3d").c_str()));
    ASSERT_EQ(LogCapture::Console().size(), 1u);
    EXPECT_EQ(LogCapture::Console()[0], "Loading player data from " + m_Data + "/data.velmo3d");
    EXPECT_STREQ(fs->GetDefaultHandler()->GetName(), "Chain");

    char buf[64];
    uint64_t n = 0;
    FileAccessor archived;
    // A successful open binds the accessor's entry to the handler that really holds the file,
    // "Archive" or "Local", and no longer to the chain.
    ASSERT_TRUE(archived.Open((m_Data + "/level0").c_str(), kFileRead));
    EXPECT_STREQ(archived.entry.handler->GetName(), "Archive");
    ASSERT_TRUE(archived.Read(7, buf, &n));
    EXPECT_EQ(std::string(buf, n), "level0;");
    FileAccessor loose;
    ASSERT_TRUE(loose.Open((m_Data + "/loose").c_str(), kFileRead));
    EXPECT_STREQ(loose.entry.handler->GetName(), "Local");
    ASSERT_TRUE(loose.Read(64, buf, &n));
    EXPECT_EQ(std::string(buf, n), "only loose");

    // Path questions go to the archive first, then to the local files.
    FileEntryData level((m_Data + "/level0").c_str()), onlyLoose((m_Data + "/loose").c_str());
    EXPECT_STREQ(level.handler->GetName(), "Chain");
    // 64 is the archived entry's size; the loose "level0" hidden behind it has 11 bytes.
    EXPECT_EQ(level.handler->Size(level), 64u);
    EXPECT_EQ(onlyLoose.handler->Size(onlyLoose), 10u);
    EXPECT_TRUE(onlyLoose.handler->Exists(onlyLoose));
    FileEntryInfoList listing;
    ASSERT_TRUE(fs->Enumerate(m_Data.c_str(), listing, false, 0));
    int levelCount = 0;
    for (size_t i = 0; i < listing.size(); ++i)
        levelCount += std::string(listing[i].path) == m_Data + "/level0";
    EXPECT_EQ(levelCount, 2); // the archive's entry and the loose file

    ASSERT_TRUE(WriteWholeFile(m_Data + "/bad.velmo3d", std::string("not an archive at all")));
    EXPECT_FALSE(fs->MountPlayerDataArchive(m_Data.c_str(), (m_Data + "/bad.velmo3d").c_str()));
    EXPECT_EQ(LogCapture::Console().back(), "Failed to install Player data archive: " + m_Data + "/bad.velmo3d!");
}
} // namespace

namespace
{
// Four threads share one mounted file system, and each opens, reads and closes entries eight
// times. The whole run is done once with a streamed archive and once without.
TEST_F(ArchiveFileSystemTest, ThreadsOpenReadAndCloseEntriesAtOnce)
{
    for (bool streamed : {false, true})
    {
        CurrentArchiveSpec spec;
        spec.payload = MakePayload(150000, 11);
        spec.blockSize = 50000;
        spec.blockType = 1;
        spec.streamed = streamed;
        // The entries overlap on purpose. With blocks of 50000 bytes, "a" needs blocks 0 and 1 and
        // "b" needs blocks 1 and 2, so threads reading different entries still meet in the middle
        // block.
        spec.nodes = {{"a", 0, 80000, 0}, {"b", 70000, 80000, 0}};
        std::string archive = m_Data + (streamed ? "/s.bundle" : "/w.bundle");
        ASSERT_TRUE(WriteWholeFile(archive, BuildCurrentArchive(spec).bytes));
        ArchiveFileSystem fs(kMemFile, m_Data.c_str());
        ASSERT_TRUE(fs.MountArchive(archive.c_str(), nullptr));
        std::atomic<int> failures{0};
        auto work = [&](int id) {
            for (int i = 0; i < 8; ++i)
            {
                // The parity of id + i alternates the entry per round and gives neighbouring
                // threads different ones: in round 0, thread 0 reads "a" and thread 1 reads "b".
                const char* name = ((id + i) & 1) ? "/b" : "/a";
                uint64_t start = ((id + i) & 1) ? 70000 : 0;
                FileEntryData entry((m_Data + name).c_str());
                if (!fs.Open(entry, kFileRead, 0))
                {
                    ++failures;
                    continue;
                }
                Bytes out(80000);
                uint64_t n = 0;
                uint64_t at = uint64_t(id) * 1000;
                // Thread 3 starts at 3000 and expects 77000 bytes. The count is tested before
                // memcmp, so a short read is a failure and is not compared.
                if (!fs.ReadAt(entry, at, out.size() - at, out.data(), &n) || n != out.size() - at ||
                    memcmp(out.data(), spec.payload.data() + start + at, n) != 0)
                    ++failures;
                fs.Close(entry);
            }
        };
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back(work, t);
        // The threads use fs, spec and failures by reference, so they must be joined before these
        // leave scope at the end of the round.
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(failures.load(), 0) << streamed;
    }
}
} // namespace
