/*
 * Exercises the File class and the free file functions against a real temporary folder. The
 * fixture makes the folder, creates the file system and makes the folder the current directory
 * before each test, then undoes this, so tests can mix full paths built by Path with bare relative
 * names. Two handlers produce failures that a real disk won't give on demand: a write that stores
 * too little and a close that fails. They claim paths by prefix and take part only between Mount
 * and Unmount.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/Utilities/Files/FileUtilities.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

namespace
{
// Callback for nftw, which ends its walk on a nonzero return, so the first entry that can't be
// deleted stops the cleanup.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return remove(path);
}

// A file system of our own and a temporary folder, both removed afterwards.
class FileUtilitiesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char templ[] = "/tmp/velmo-files-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        m_Dir = templ;
        CreateFileSystem();
        // From here on a relative name such as "data.bin" means the same file as Path("data.bin").
        SetCurrentDirectoryAtStartup(core::string(m_Dir.c_str()));
    }

    void TearDown() override
    {
        ClearCurrentDirectory();
        DestroyFileSystem();
        // FTW_DEPTH visits a folder after its contents, which matters because remove deletes only
        // empty folders. FTW_PHYS keeps the walk from following symbolic links out of the
        // temporary folder. The 16 limits how many directories are held open at once, not how deep
        // the walk goes.
        nftw(m_Dir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    }

    core::string Path(const char* name) const { return core::string((m_Dir + "/" + name).c_str()); }

    // The parent folder has to exist already, and an existing file is truncated. A failed
    // ASSERT_NE leaves only this helper: the test is marked as failed but runs on.
    void WriteFile(const char* name, const std::string& content)
    {
        FILE* f = fopen((m_Dir + "/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(content.data(), 1, content.size(), f);
        fclose(f);
    }

    std::string m_Dir;
};

// Accepts every write but stores at most six bytes of it.
class ShortWriteHandler : public FileSystemHandler
{
public:
    // The 6 has to match the length of the literal. Only the prefix is compared, so "short:file"
    // belongs to this handler whatever follows the colon.
    bool IsHandled(const char* path) override { return strncmp(path, "short:", 6) == 0; }
    bool IsAbsolutePath(const char* path) override { return IsHandled(path); }
    const char* GetName() const override { return "ShortWrite"; }
    bool Open(FileEntryData& entry, int mode, int options) override { return true; }
    bool Close(FileEntryData& entry) override { return true; }
    // The result is true even for a partial store, so the caller learns of the shortfall only from
    // the count: 10 bytes give 6, 4 bytes give 4.
    bool Write(FileEntryData& entry, uint64_t count, const void* data, uint64_t* written) override
    {
        *written = count < 6 ? count : 6;
        return true;
    }
};

// Opens everything and fails every close.
class FailingCloseHandler : public ShortWriteHandler
{
public:
    bool IsHandled(const char* path) override { return strncmp(path, "noclose:", 8) == 0; }
    bool IsAbsolutePath(const char* path) override { return IsHandled(path); }
    const char* GetName() const override { return "FailingClose"; }
    // Open is inherited and succeeds, so a File really is open when this failure comes.
    bool Close(FileEntryData& entry) override { return false; }
};
} // namespace

TEST_F(FileUtilitiesTest, FileWriteReadAndPositions)
{
    File file;
    ASSERT_TRUE(file.Open(Path("data.bin"), kFileWrite));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_TRUE(file.Write("0123456789", 10));
    EXPECT_EQ(file.GetPosition(), 10u);
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.IsOpen());

    // Relative paths go through the current directory.
    ASSERT_TRUE(file.Open(core::string("data.bin"), kFileRead));
    EXPECT_EQ(file.GetFileLength(), 10u);
    char buf[8] = {};
    EXPECT_EQ(file.Read(buf, 4), 4u);
    EXPECT_EQ(std::string(buf, 4), "0123");
    EXPECT_EQ(file.GetPosition(), 4u);
    // Asks for 8 bytes at offset 8 of a 10-byte file, so only 2 are left to read. ReadAt moves the
    // position too: it ends at 8 + 2 = 10 and doesn't return to the 4 left by the read before.
    EXPECT_EQ(file.ReadAt(8, buf, 8), 2u);
    EXPECT_EQ(std::string(buf, 2), "89");
    EXPECT_EQ(file.GetPosition(), 10u);

    // Reopening closes the old file first.
    ASSERT_TRUE(file.Open(Path("data.bin"), kFileRead));
    // The position was 10 before the reopen, so 0 shows that it doesn't carry over.
    EXPECT_EQ(file.GetPosition(), 0u);
}

TEST_F(FileUtilitiesTest, OpenFailuresAndShortWrites)
{
    File file;
    EXPECT_FALSE(file.Open(Path("missing"), kFileRead));
    EXPECT_FALSE(file.IsOpen());
    // With the retry option, a file that never appears still has to end in a plain failure and not
    // in an endless wait.
    EXPECT_FALSE(file.Open(Path("missing"), kFileRead, kFileOpenRetry));
    EXPECT_FALSE(file.IsOpen());
    // Nothing is open here, so Read has to give 0 without touching the buffer; that is why a null
    // pointer will do.
    EXPECT_EQ(file.Read(nullptr, 4), 0u);
    EXPECT_FALSE(file.Write("x", 1));

    // The handler is a local, while the file system lives until TearDown, hence the Unmount before
    // the test returns.
    ShortWriteHandler handler;
    ASSERT_TRUE(GetFileSystem()->Mount(&handler));
    ASSERT_TRUE(file.Open(core::string("short:file"), kFileWrite));
    // The handler reports success with 6 of 10 bytes stored. Write has to turn that into false,
    // yet the position still advances by the 6 bytes that went through.
    EXPECT_FALSE(file.Write("0123456789", 10));
    EXPECT_EQ(file.GetPosition(), 6u);
    EXPECT_TRUE(file.Close());
    GetFileSystem()->Unmount(&handler);
}

TEST_F(FileUtilitiesTest, WholeFileAndRangeReads)
{
    WriteFile("empty.txt", "");
    WriteFile("text.txt", "hello text");

    // Two outcomes have to stay apart: a failed read leaves the output as it was, while reading an
    // empty file succeeds and replaces it with an empty string.
    core::string out("untouched");
    EXPECT_FALSE(ReadTextFile(out, Path("missing.txt")));
    EXPECT_EQ(out, "untouched");
    EXPECT_TRUE(ReadTextFile(out, Path("empty.txt")));
    EXPECT_EQ(out, "");
    EXPECT_TRUE(ReadTextFile(out, core::string("text.txt")));
    EXPECT_EQ(out, "hello text");

    char buf[4] = {};
    // The last two arguments are offset and length: "hello " takes bytes 0 to 5, so 4 bytes from 6
    // are "text".
    EXPECT_TRUE(ReadFileRange(Path("text.txt"), buf, 6, 4));
    EXPECT_EQ(std::string(buf, 4), "text");
    EXPECT_FALSE(ReadFileRange(Path("missing.txt"), buf, 0, 4));

    EXPECT_EQ(GetFileLength(Path("text.txt")), 10u);
    EXPECT_EQ(GetFileLength(Path("missing.txt")), 0u);
    EXPECT_TRUE(IsFileCreated(Path("text.txt")));
    EXPECT_FALSE(IsDirectoryCreated(Path("text.txt")));
    EXPECT_FALSE(IsFileCreated(core::string(m_Dir.c_str())));
    EXPECT_TRUE(IsDirectoryCreated(core::string(m_Dir.c_str())));
}

TEST_F(FileUtilitiesTest, CreateDirectoryRecursive)
{
    EXPECT_TRUE(CreateDirectoryRecursive(Path("a/b/c")));
    EXPECT_TRUE(IsDirectoryCreated(Path("a")));
    EXPECT_TRUE(IsDirectoryCreated(Path("a/b")));
    EXPECT_TRUE(IsDirectoryCreated(Path("a/b/c")));
    // A path that already exists counts as success, so callers needn't check first.
    EXPECT_TRUE(CreateDirectoryRecursive(Path("a/b/c")));

    // A file where a folder should be.
    WriteFile("a/file", "x");
    // Here the last component is a file, and in the next call a file stands in the middle of the
    // path. Both fail, whereas an existing folder is accepted below.
    EXPECT_FALSE(CreateDirectoryRecursive(Path("a/file")));
    EXPECT_FALSE(CreateDirectoryRecursive(Path("a/file/below")));
    EXPECT_FALSE(CreateDirectory(Path("a/file")));
    EXPECT_TRUE(CreateDirectory(Path("a/b")));

    // Relative to the current directory.
    EXPECT_TRUE(CreateDirectoryRecursive(core::string("rel/sub")));
    EXPECT_TRUE(IsDirectoryCreated(Path("rel/sub")));
}

TEST_F(FileUtilitiesTest, RelativePathWithoutCurrentDirectoryIsCreatedWhereItStands)
{
    // No current directory: relative paths stay relative, and the empty
    // parent is no folder. The process directory decides where they land.
    char previous[4096];
    // The process directory is shared by the whole test program, so it is saved here and restored
    // at the end, before TearDown deletes the folder the process stands in.
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir(m_Dir.c_str()), 0);
    ClearCurrentDirectory();
    EXPECT_TRUE(CreateDirectoryRecursive(core::string("top/inner")));
    struct stat st;
    // Plain stat on the full path keeps this check independent of the functions under test.
    EXPECT_EQ(stat((m_Dir + "/top/inner").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    ASSERT_EQ(chdir(previous), 0);
}

TEST_F(FileUtilitiesTest, FolderContentsAndDeletion)
{
    ASSERT_TRUE(CreateDirectoryRecursive(Path("list/sub")));
    WriteFile("list/one.txt", "1");
    WriteFile("list/sub/deep.txt", "2");

    std::set<core::string> names;
    // The listing isn't recursive: sub appears beside the file, but deep.txt inside it doesn't.
    EXPECT_TRUE(GetFolderContentsAtPath(Path("list"), names, kFolderNamesRelativeToCurrentDirectory, core::string()));
    std::set<core::string> expected = {core::string("list/one.txt"), core::string("list/sub")};
    EXPECT_EQ(names, expected);

    names.clear();
    // The base path is the listed folder itself, so the leading "list/" drops out of the names.
    GetFolderContentsAtPath(Path("list"), names, kFolderNamesRelativeToBasePath, Path("list"));
    expected = {core::string("one.txt"), core::string("sub")};
    EXPECT_EQ(names, expected);

    names.clear();
    // A relative input still yields full paths, built on the current directory.
    GetFolderContentsAtPath(core::string("list"), names, kFolderNamesFullPath, core::string());
    expected = {Path("list/one.txt"), Path("list/sub")};
    EXPECT_EQ(names, expected);

    // The folder still has contents, which go with it. The second call finds nothing to delete and
    // returns false.
    EXPECT_TRUE(DeleteFileOrDirectory(Path("list")));
    EXPECT_FALSE(IsDirectoryCreated(Path("list")));
    EXPECT_FALSE(DeleteFileOrDirectory(Path("list")));
    EXPECT_FALSE(IsFileOrDirectoryInUse(Path("missing")));
}

TEST_F(FileUtilitiesTest, PathQueries)
{
    EXPECT_TRUE(IsAbsoluteFilePath(core::string("/x")));
    EXPECT_FALSE(IsAbsoluteFilePath(core::string("x")));
    EXPECT_EQ(ResolveAbsolutePath(core::string("x")), Path("x"));
    EXPECT_EQ(GetCurrentDirectory(), core::string(m_Dir.c_str()));
}

// The two failures the file functions report: a close that fails (logged
// with the path) and a folder that cannot be made (printed with the reason
// and the current directory).
TEST_F(FileUtilitiesTest, FailedClosesAndFolderCreationsAreReported)
{
    FailingCloseHandler handler;
    ASSERT_TRUE(GetFileSystem()->Mount(&handler));
    File file;
    ASSERT_TRUE(file.Open(core::string("noclose:file"), kFileRead));
    // Capturing starts after the mount and the open, so their output can't satisfy the search
    // below.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(file.Close());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Closing file noclose:file"), std::string::npos) << out;
    // Even a failed close leaves the File closed.
    EXPECT_FALSE(file.IsOpen());
    GetFileSystem()->Unmount(&handler);

    testing::internal::CaptureStdout();
    // Only the last component would be made, and its parent "missing" doesn't exist;
    // CreateDirectoryRecursive is the one that fills in parents.
    EXPECT_FALSE(CreateDirectory(core::string("missing/below")));
    out = testing::internal::GetCapturedStdout();
    const std::string expected = "CreateDirectory '" + m_Dir + "/missing/below' failed: ";
    // Position 0 means the output begins with this message, and with the full path although a
    // relative one was passed. The reason that follows comes from the system, so its text isn't
    // compared.
    EXPECT_EQ(out.find(expected), 0u) << out;
    EXPECT_NE(out.find("(current dir: " + m_Dir + ")\n"), std::string::npos) << out;
    EXPECT_FALSE(IsDirectoryCreated(Path("missing/below")));
}
