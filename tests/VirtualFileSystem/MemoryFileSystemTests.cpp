/*
 * Exercises the in-memory file system through entries, as a caller would, and its block storage
 * directly. The fixture owns one file system under the prefix mem:/ and its helpers turn a path
 * into an attached entry. WriteFile and ReadFile each run a whole open, transfer and close, so
 * they leave no file open to conflict with a later step. On top of them the tests check name
 * matching, open conflicts, the independence of copies, sparse data and work on whole folders.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Runtime/VirtualFileSystem/MemoryFileSystem.h"
#include "tests/AssetBundles/ArchiveTestSupport.h"

using testsupport::ListEntries;

namespace
{
class MemoryFileSystemTest : public ::testing::Test
{
protected:
    // Sets both handler fields by hand, where Entry leaves the setup to AttachEntry. The file is
    // closed even when the write fails, because an entry left open for writing would block later
    // opens. The result is true when the write succeeded and took all the bytes.
    bool WriteFile(const char* path, const std::string& text)
    {
        FileEntryData e(path);
        e.handler = &m_Fs;
        e.fileHandler = &m_Fs;
        if (!m_Fs.Open(e, kFileWrite, 0))
            return false;
        uint64_t n = 0;
        bool ok = m_Fs.Write(e, text.size(), text.data(), &n);
        m_Fs.Close(e);
        return ok && n == text.size();
    }
    // A failed open returns a marker text, so a missing file can't be mistaken for an empty one in
    // a comparison.
    std::string ReadFile(const char* path)
    {
        FileEntryData e = Entry(path);
        if (!m_Fs.Open(e, kFileRead, 0))
            return "<none>";
        std::string out(m_Fs.Size(e), '\0');
        uint64_t n = 0;
        m_Fs.Read(e, out.size(), out.data(), &n);
        m_Fs.Close(e);
        return out;
    }
    FileEntryData Entry(const char* path)
    {
        FileEntryData e;
        CopyEntryPath(e.path, path);
        m_Fs.AttachEntry(e);
        return e;
    }
    // The names are gathered in a set, so the comparisons don't depend on the order of
    // enumeration.
    std::set<std::string> List(const char* folder, bool recursive, int filters = 0)
    {
        FileEntryData e = Entry(folder);
        return ListEntries(m_Fs, e, recursive, filters);
    }

    MemoryFileSystem m_Fs{"mem:/"};
};

TEST_F(MemoryFileSystemTest, PathsMatchAnyCapitalisationAndListAsCreated)
{
    ASSERT_TRUE(WriteFile("mem:/Docs/ReadMe.TXT", "hi"));
    EXPECT_EQ(ReadFile("mem:/docs/readme.txt"), "hi");
    FileEntryData folder = Entry("mem:/Docs");
    EXPECT_TRUE(m_Fs.CreateDirectory(folder) || m_Fs.Exists(folder));
    // Listed paths begin the way the folder was asked for, with or without the mem:/ prefix, but
    // take their letter case from creation: asking for mem:/docs gives mem:/Docs/ReadMe.TXT.
    EXPECT_EQ(List("Docs", false), (std::set<std::string>{"Docs/ReadMe.TXT"}));
    EXPECT_EQ(List("mem:/docs", false), (std::set<std::string>{"mem:/Docs/ReadMe.TXT"}));
    EXPECT_TRUE(m_Fs.IsHandled("mem:/x"));
    EXPECT_FALSE(m_Fs.IsHandled("/x"));
}

TEST_F(MemoryFileSystemTest, OpenConflictsAndCopyOnWrite)
{
    ASSERT_TRUE(WriteFile("mem:/a", "source"));
    // Three entries name the same file. While the writer is open, both a second writer and a
    // reader are refused.
    FileEntryData writer = Entry("mem:/a"), second = Entry("mem:/a"), reader = Entry("mem:/a");
    ASSERT_TRUE(m_Fs.Open(writer, kFileReadWrite, 0));
    EXPECT_TRUE(m_Fs.IsLocked(writer));
    EXPECT_FALSE(m_Fs.Open(second, kFileWrite, 0));
    EXPECT_FALSE(m_Fs.Open(reader, kFileRead, 0));
    m_Fs.Close(writer);

    FileEntryData from = Entry("mem:/a"), to = Entry("mem:/b");
    ASSERT_TRUE(m_Fs.Copy(from, to));
    // Each side is rewritten in turn and the other one read back, so data shared after the copy
    // has to be split whichever side writes first.
    ASSERT_TRUE(WriteFile("mem:/b", "copy changed"));
    EXPECT_EQ(ReadFile("mem:/a"), "source");
    ASSERT_TRUE(WriteFile("mem:/a", "source changed"));
    EXPECT_EQ(ReadFile("mem:/b"), "copy changed");

    // A copy onto a file open for writing is refused: the writer keeps its
    // file, and the file opens again once it is closed.
    FileEntryData open = Entry("mem:/b");
    ASSERT_TRUE(m_Fs.Open(open, kFileWrite, 0));
    EXPECT_FALSE(m_Fs.Copy(from, to));
    uint64_t n = 0;
    ASSERT_TRUE(m_Fs.Write(open, 7, "written", &n));
    m_Fs.Close(open);
    EXPECT_EQ(ReadFile("mem:/b"), "written");
}

TEST_F(MemoryFileSystemTest, SparseDataReadsAsZerosAndSeeksFromTheEnd)
{
    MultiBlocksMemoryFileData* data = VELMO_NEW(MultiBlocksMemoryFileData, kMemFile, kMemFile, 8192);
    MemoryFile file(kMemFile, data, kFileReadWrite);
    // The file holds on to the data itself, so the test can give up its own reference here and go
    // on using the file.
    data->Release();
    uint64_t n = 0;
    // Writing 4 bytes at 20000 makes the size 20004 and leaves everything before them unwritten.
    // The read buffer is filled with 'x' first, so the zeros found in it must come from the read.
    ASSERT_TRUE(file.WriteAt(20000, 4, "tail", &n));
    EXPECT_EQ(file.Size(), 20004u);
    char buf[16];
    memset(buf, 'x', sizeof(buf));
    ASSERT_TRUE(file.ReadAt(100, 16, buf, &n));
    EXPECT_EQ(std::string(buf, 16), std::string(16, '\0'));
    EXPECT_FALSE(file.ReadAt(20005, 4, buf, &n));
    EXPECT_EQ(n, 0u);
    // An offset from the end counts backwards: 20004 - 10 = 19994. The refused seek past the end
    // leaves that position as it was.
    ASSERT_TRUE(file.Seek(10, kFileSeekEnd));
    EXPECT_EQ(file.Position(), 19994);
    EXPECT_FALSE(file.Seek(30000, kFileSeekBegin));
    EXPECT_EQ(file.Position(), 19994);

    // Storage of the caller is never written past its end.
    char owned[4] = {'a', 'b', 'c', 'd'};
    FileEntryData entry = MakeMemoryFileEntry(kMemFile, kFileReadWrite, owned, 4, false);
    FileAccessor acc;
    ASSERT_TRUE(acc.Open(entry, kFileReadWrite));
    // Two bytes fit after offset 2 in a 4-byte array, so X and Y are stored. The short write still
    // returns true, and n is what tells the caller how much was taken.
    ASSERT_TRUE(acc.WriteAt(2, 10, "XYZWV", &n));
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(std::string(owned, 4), "abXY");
}

TEST_F(MemoryFileSystemTest, DeleteMoveAndEnumerateFolders)
{
    ASSERT_TRUE(WriteFile("mem:/dir/a", "1"));
    ASSERT_TRUE(WriteFile("mem:/dir/sub/b", "2"));
    // dir.txt and e2 begin with the same letters as the folders dir and e. Matching by leading
    // text without the separator would sweep them into a delete, move or listing.
    ASSERT_TRUE(WriteFile("mem:/dir.txt", "sibling"));
    FileEntryData dir = Entry("mem:/dir"), empty = Entry("mem:/e"), emptySibling = Entry("mem:/e2");
    ASSERT_TRUE(m_Fs.CreateDirectory(dir));
    ASSERT_TRUE(m_Fs.CreateDirectory(empty));
    ASSERT_TRUE(m_Fs.CreateFile(emptySibling));
    EXPECT_FALSE(m_Fs.Delete(dir, false));
    EXPECT_TRUE(m_Fs.Delete(empty, false));
    EXPECT_TRUE(m_Fs.Exists(emptySibling));

    // dir/sub is absent although dir/sub/b is listed: writing a file adds no entry for its parent
    // folder, and dir appears because CreateDirectory made it.
    EXPECT_EQ(List("", true), (std::set<std::string>{"dir", "dir/a", "dir/sub/b", "dir.txt", "e2"}));
    EXPECT_EQ(List("dir", false, kEnumSkipFolders), (std::set<std::string>{"dir/a"}));

    FileEntryData to = Entry("mem:/moved");
    ASSERT_TRUE(m_Fs.Move(dir, to));
    EXPECT_EQ(List("", true), (std::set<std::string>{"moved", "moved/a", "moved/sub/b", "dir.txt", "e2"}));
    EXPECT_EQ(ReadFile("mem:/moved/sub/b"), "2");
    FileEntryData below = Entry("mem:/moved/sub/x");
    FileEntryData moved = Entry("mem:/moved");
    // The target lies inside the folder being moved, so the move is refused.
    EXPECT_FALSE(m_Fs.Move(moved, below));
    EXPECT_TRUE(m_Fs.Delete(moved, true));
    EXPECT_EQ(List("", true), (std::set<std::string>{"dir.txt", "e2"}));
}
} // namespace
