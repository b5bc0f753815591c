/*
 * Exercises the local disk handler on real files in a temporary folder, from opening and listing
 * to links, locks, permissions and user folders. The fixture creates a fresh file system for each
 * test and takes the local handler from it. Calls then go straight to that handler, to the file
 * system in front of it, or through a FileAccessor. Much of the setup and checking uses plain
 * POSIX calls and whole-file helpers, so the results don't rest on the handler alone. Some tests
 * change process-wide state, such as the current directory, the application path or HOME, and
 * reset it as their last step.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/LocalFileSystem.h"
#include "tests/AssetBundles/ArchiveTestSupport.h"
#include "tests/Support/LogCapture.h"

using namespace testsupport;

namespace
{
class LocalFileSystemTest : public ::testing::Test
{
protected:
    // The handler is borrowed from the file system, so it is fetched after creation and must not
    // be used once TearDown has run. The temporary folder is a member: it exists before SetUp and
    // outlives TearDown, so the files are still there while the file system is destroyed.
    void SetUp() override
    {
        CreateFileSystem();
        m_Local = GetFileSystem()->GetLocalHandler();
    }
    void TearDown() override { DestroyFileSystem(); }

    // Returns a new string by value. Calls that pass Path(...).c_str() directly rely on that
    // temporary living until the end of the full expression, so the pointer must not be stored.
    std::string Path(const std::string& name) const { return m_Folder / name; }

    TempFolder m_Folder;
    LocalFileSystemHandler* m_Local = nullptr;
};

TEST_F(LocalFileSystemTest, OpenModes)
{
    std::string p = Path("f.txt");
    {
        // Read of a missing file: error 1, and Close still succeeds.
        FileAccessor f;
        EXPECT_FALSE(f.Open(p.c_str(), kFileRead));
        EXPECT_EQ(f.entry.error, kFileErrorNotFound);
        EXPECT_TRUE(f.Close());
        // A second Close also reports success, so closing can be repeated even when nothing was
        // opened.
        EXPECT_TRUE(f.Close());
    }
    {
        FileAccessor f;
        ASSERT_TRUE(f.Open(p.c_str(), kFileReadWrite)); // created
        uint64_t n = 0;
        ASSERT_TRUE(f.Write(5, "hello", &n));
        EXPECT_TRUE(f.Close());
    }
    {
        FileAccessor f;
        ASSERT_TRUE(f.Open(p.c_str(), kFileReadWrite)); // content kept
        // The buffer is zeroed and larger than the content, so the short read leaves a terminator
        // for the string compare: 8 bytes are asked for, 5 arrive, and the call still counts as a
        // success.
        char buf[8] = {};
        uint64_t n = 0;
        ASSERT_TRUE(f.Read(8, buf, &n));
        EXPECT_EQ(n, 5u);
        EXPECT_STREQ(buf, "hello");
        // At the end: false with 0 bytes.
        EXPECT_FALSE(f.Read(8, buf, &n));
        EXPECT_EQ(n, 0u);
    }
    {
        FileAccessor f;
        // Nothing closes this accessor explicitly. The bytes must have reached the file by the
        // time its scope ends, because the check after the block reads the file separately: 5 old
        // bytes plus 3 new ones.
        ASSERT_TRUE(f.Open(p.c_str(), kFileAppend));
        uint64_t n = 0;
        ASSERT_TRUE(f.Write(3, "!!!", &n));
    }
    EXPECT_EQ(ReadWholeFile(p), "hello!!!");
    {
        FileAccessor f;
        ASSERT_TRUE(f.Open(p.c_str(), kFileWrite)); // truncated
        EXPECT_EQ(f.Size(), 0u);
    }
}

TEST_F(LocalFileSystemTest, PathTextOperations)
{
    // A trailing separator doesn't count as a component, so "/a/b/" gives "/a" and not "/a/b", and
    // backslashes come back as slashes. "name" and "/" have no parent to give: the call returns
    // false and must not write to the output, which the "untouched" seed reveals.
    struct
    {
        const char* path;
        bool ok;
        const char* parent;
    } parents[] = {{"/a/b/", true, "/a"}, {"/a\\b\\c", true, "/a/b"}, {"name", false, ""}, {"/", false, ""}};
    for (const auto& c : parents)
    {
        core::string out("untouched");
        EXPECT_EQ(m_Local->GetParentDirectory(c.path, out), c.ok) << c.path;
        EXPECT_EQ(out, c.ok ? c.parent : "untouched") << c.path;
    }
    EXPECT_STREQ(m_Local->GetLastPathComponent("a\\b\\c.png"), "c.png");
    EXPECT_STREQ(m_Local->GetLastPathComponent("name"), "name");
    EXPECT_STREQ(m_Local->GetLastPathComponent("/x/y"), "y");

    // The tilde check needs a home folder to compare with, so it is skipped where HOME is unset or
    // empty.
    const char* home = getenv("HOME");
    if (home && home[0])
    {
        EXPECT_EQ(std::string(m_Local->ToAbsolutePath("~/notes").c_str()), std::string(home) + "/notes");
    }
    EXPECT_EQ(m_Local->ToAbsolutePath("/abs/x"), "/abs/x");
    // A relative path comes back as given until a current directory is set. After that the
    // directory is put in front with a slash: icons/a.png becomes /data/icons/a.png.
    EXPECT_EQ(GetFileSystem()->ToAbsolutePath("icons/a.png"), "icons/a.png");
    GetFileSystem()->SetCurrentDirectory("/data");
    EXPECT_EQ(GetFileSystem()->ToAbsolutePath("icons/a.png"), "/data/icons/a.png");
    GetFileSystem()->SetCurrentDirectory("");
}

TEST_F(LocalFileSystemTest, DeleteCopyMoveAndListing)
{
    ASSERT_EQ(mkdir(Path("d").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Path("d/sub").c_str(), 0755), 0);
    ASSERT_TRUE(WriteWholeFile(Path("d/sub/x.txt"), std::string("payload")));
    ASSERT_TRUE(WriteWholeFile(Path("d/.hidden"), std::string("h")));

    FileEntryInfoList all;
    // With no filter the recursive walk reports d/sub, d/sub/x.txt and d/.hidden, so folders and
    // hidden files both count towards the 3.
    ASSERT_TRUE(GetFileSystem()->Enumerate(Path("d").c_str(), all, true, 0));
    EXPECT_EQ(all.size(), 3u);
    FileEntryInfoList files;
    // d/sub/x.txt drops out together with its folder, which leaves d/.hidden as the one entry.
    ASSERT_TRUE(GetFileSystem()->Enumerate(Path("d").c_str(), files, true, kEnumSkipFolders));
    // Folders are left out and not descended into.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0].isHidden);

    FileEntryData from(Path("d/sub/x.txt").c_str()), to(Path("copy.txt").c_str());
    ASSERT_TRUE(m_Local->Copy(from, to));
    EXPECT_EQ(ReadWholeFile(Path("copy.txt")), "payload");
    {
        // A copy onto the file itself, by its own name or through a link,
        // is refused and leaves the bytes in place.
        LogCapture::Scope log;
        // The link's path differs from its target's, so comparing path text would not notice that
        // both are one file. Opening the destination for writing could then empty the source
        // before it was read.
        ASSERT_EQ(symlink(Path("copy.txt").c_str(), Path("link.txt").c_str()), 0);
        FileEntryData link(Path("link.txt").c_str());
        EXPECT_FALSE(m_Local->Copy(to, to));
        EXPECT_FALSE(m_Local->Copy(to, link));
        EXPECT_EQ(ReadWholeFile(Path("copy.txt")), "payload");
        EXPECT_EQ(LogCapture::Count("onto itself"), 2);
        ASSERT_EQ(unlink(Path("link.txt").c_str()), 0);
    }
    // A folder is not copied: no destination is made, none is emptied.
    FileEntryData sub(Path("d/sub").c_str()), made(Path("made.txt").c_str());
    EXPECT_FALSE(m_Local->Copy(sub, made));
    EXPECT_FALSE(m_Local->Exists(made));
    EXPECT_FALSE(m_Local->Copy(sub, to));
    EXPECT_EQ(ReadWholeFile(Path("copy.txt")), "payload");
    FileEntryData moved(Path("moved.txt").c_str());
    ASSERT_TRUE(m_Local->Move(to, moved));
    EXPECT_EQ(ReadWholeFile(Path("moved.txt")), "payload");

    FileEntryData folder(Path("d").c_str());
    // The folder still holds entries, so a delete without the recursive flag is refused and must
    // leave the folder in place.
    EXPECT_FALSE(m_Local->Delete(folder, false));
    EXPECT_TRUE(m_Local->Exists(folder));
    EXPECT_TRUE(m_Local->Delete(folder, true));
    EXPECT_FALSE(m_Local->Exists(folder));
}

TEST_F(LocalFileSystemTest, LinksAreListedButNeverDescendedInto)
{
    ASSERT_EQ(mkdir(Path("d").c_str(), 0755), 0);
    ASSERT_TRUE(WriteWholeFile(Path("d/f"), std::string("x")));
    // A loop: d/up names d's parent.
    ASSERT_EQ(symlink(m_Folder.path().c_str(), Path("d/up").c_str()), 0);
    // If the walk followed d/up it would come back to the folder being listed and report the same
    // entries again, so a count of 3 shows that it stopped at the link.
    FileEntryInfoList list;
    ASSERT_TRUE(GetFileSystem()->Enumerate(m_Folder.path().c_str(), list, true, 0));
    EXPECT_EQ(list.size(), 3u); // d, d/f, d/up
    // The two flags describe different ends of the link: isSymLink is about the entry itself,
    // isDirectory about what it points to.
    bool sawLink = false;
    for (size_t i = 0; i < list.size(); ++i)
        if (std::string(list[i].path) == Path("d/up"))
            sawLink = list[i].isSymLink && list[i].isDirectory;
    EXPECT_TRUE(sawLink);

    FileEntryData folder(Path("d").c_str());
    // A lock query on a folder also looks at what is inside it, as the lock test below shows, so
    // this call has to come to an end despite the loop.
    EXPECT_FALSE(m_Local->IsLocked(folder));
    // A recursive delete removes the link, not what it points to.
    EXPECT_TRUE(m_Local->Delete(folder, true));
    // The link pointed at the temporary folder itself, so a delete that followed it would have
    // taken this folder too. The entry made here lives until the end of the full expression, long
    // enough for the call.
    EXPECT_TRUE(GetFileSystem()->GetLocalHandler()->IsDirectory(*std::make_unique<FileEntryData>(m_Folder.path().c_str())));
}

TEST_F(LocalFileSystemTest, LocksAreSeenByOtherHolders)
{
    ASSERT_EQ(mkdir(Path("d").c_str(), 0755), 0);
    std::string p = Path("d/lock");
    ASSERT_TRUE(WriteWholeFile(p, std::string("x")));
    FileEntryData file(p.c_str()), folder(Path("d").c_str());
    EXPECT_FALSE(m_Local->IsLocked(file));

    // An flock lock belongs to the open file description, not to the process. A separate open
    // therefore acts as another holder, and the test needs no second process.
    int fd = open(p.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    EXPECT_TRUE(m_Local->IsLocked(file));
    // One locked file inside is enough for the folder to count as locked.
    EXPECT_TRUE(m_Local->IsLocked(folder));
    FileEntryData other(p.c_str());
    EXPECT_FALSE(m_Local->Lock(other, kFileLockExclusive));
    // Closing the one descriptor that holds the lock releases it, and the exclusive lock below
    // can't be taken before that.
    close(fd);

    FileAccessor holder;
    // The accessor passed in receives the open file together with its lock: the write goes through
    // it, and closing it ends the lock.
    ASSERT_TRUE(LockFileEntry(other, kFileLockExclusive, &holder));
    EXPECT_TRUE(m_Local->IsLocked(file));
    uint64_t n = 0;
    EXPECT_TRUE(holder.Write(1, "y", &n));
    EXPECT_TRUE(holder.Close());
    EXPECT_FALSE(m_Local->IsLocked(file));
}

TEST_F(LocalFileSystemTest, ResolvePathAcceptsNoResultLongerThanAnEntry)
{
    ASSERT_TRUE(WriteWholeFile(Path("real"), std::string("x")));
    ASSERT_EQ(symlink(Path("real").c_str(), Path("link").c_str()), 0);
    FileEntryData link(Path("link").c_str()), out;
    ASSERT_TRUE(m_Local->ResolvePath(link, out));
    // With a null buffer, realpath allocates the result, hence the free. Comparing with it instead
    // of with Path("real") keeps the test valid when the temporary folder itself is reached
    // through a link.
    char* expected = realpath(Path("real").c_str(), nullptr);
    EXPECT_STREQ(out.path, expected);
    free(expected);
    EXPECT_TRUE(out.handler != nullptr);

    // A short link to a folder whose real path is 1,200 characters long.
    std::string deep = m_Folder.path();
    // Five levels of 240 letters and a slash add 5 * 241 = 1,205 characters. Each name stays under
    // the common 255-byte limit for a single component, and the folders are made one by one
    // because mkdir doesn't create parents.
    for (int i = 0; i < 5; ++i)
    {
        deep += "/" + std::string(240, char('a' + i));
        ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    }
    ASSERT_EQ(symlink(deep.c_str(), Path("deep").c_str()), 0);
    LogCapture::Scope log;
    FileEntryData shortPath(Path("deep").c_str()), out2;
    // The link's own path is short, so the refusal comes from the length of the resolved one. The
    // call must fail with a message, not hand back a shortened path that could name something
    // else.
    EXPECT_FALSE(m_Local->ResolvePath(shortPath, out2));
    EXPECT_FALSE(LogCapture::Entries().empty());
}

TEST_F(LocalFileSystemTest, FolderQueriesAndDiskSpace)
{
    SetApplicationPath("/opt/game/Game.app");
    EXPECT_EQ(m_Local->GetDataPath(), "/opt/game/Game.app/Data");
    EXPECT_EQ(m_Local->GetManagedPath(), "/opt/game/Game.app/Data/Managed");
    SetApplicationPath("");

    uint64_t bytes = 0;
    EXPECT_TRUE(m_Local->GetAvailableDiskSpace(m_Folder.path().c_str(), &bytes));
    EXPECT_GT(bytes, 0u);
    // The log scope opens after the successful query, so the single console message must come from
    // the failing one.
    LogCapture::Scope log;
    EXPECT_FALSE(m_Local->GetAvailableDiskSpace(Path("missing").c_str(), &bytes));
    ASSERT_EQ(LogCapture::Console().size(), 1u);
    // The message is matched in two pieces because the errno value between them is left open.
    EXPECT_NE(LogCapture::Console()[0].find("statvfs failed with errno="), std::string::npos);
    EXPECT_NE(LogCapture::Console()[0].find("; path was " + Path("missing")), std::string::npos);
}
} // namespace

namespace
{
TEST_F(LocalFileSystemTest, UserFoldersLiveUnderTheHomeFolder)
{
    // Setting a variable may invalidate the pointer getenv returned, so the text is copied first.
    // Afterwards the pointer serves just to tell whether HOME was set at all.
    const char* saved = getenv("HOME");
    std::string previous = saved ? saved : "";
    setenv("HOME", m_Folder.path().c_str(), 1);
    LogCapture::Scope log;
    LocalFileSystemPosix posix;
    // The temporary folder starts without a .config folder, so the first call has to create both
    // levels.
    std::string config = m_Folder.path() + "/.config/velmo3d";
    EXPECT_EQ(std::string(posix.GetUserConfigPath().c_str()), config);
    ASSERT_EQ(LogCapture::Console().size(), 1u);
    EXPECT_EQ(LogCapture::Console()[0], "Creating user config folder: " + config + "\n");
    struct stat st;
    ASSERT_EQ(stat(config.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: access for the owner and
    // nobody else.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(std::string(posix.GetCachePath().c_str()), config + "/Caches");
    EXPECT_EQ(stat((config + "/Caches").c_str(), &st), 0);
    EXPECT_EQ(LogCapture::Console().size(), 1u); // the folder exists now: no second message
    // The same handler object gives a different answer once HOME is empty, so it can't be keeping
    // the earlier path. Without a home folder both paths are empty.
    setenv("HOME", "", 1);
    EXPECT_TRUE(posix.GetUserConfigPath().empty());
    EXPECT_TRUE(posix.GetCachePath().empty());
    if (saved)
        setenv("HOME", previous.c_str(), 1);
    else
        unsetenv("HOME");
}
} // namespace

namespace
{
TEST_F(LocalFileSystemTest, CreationPermissionsAndTimes)
{
    FileEntryData file(Path("new").c_str());
    EXPECT_TRUE(m_Local->CreateFile(file));
    // Creation is exclusive: a second call finds the file in place and fails. CreateDirectory
    // behaves the same way below.
    EXPECT_FALSE(m_Local->CreateFile(file));
    EXPECT_FALSE(m_Local->IsReadOnly(file));
    ASSERT_TRUE(m_Local->SetReadOnly(file, true));
    EXPECT_TRUE(m_Local->IsReadOnly(file));
    ASSERT_TRUE(m_Local->SetReadOnly(file, false));
    EXPECT_FALSE(m_Local->IsReadOnly(file));
    ASSERT_TRUE(m_Local->Touch(file));
    int64_t now = DateTime::FromPosixTime(time(nullptr)).ticks;
    int64_t modified = m_Local->GetLastModified(file).ticks;
    // The file's time and the clock are read at different moments and may be rounded differently,
    // so a gap in either direction is allowed.
    EXPECT_LE(std::llabs(now - modified), 5LL * 10000000LL);
    FileEntryData missing(Path("missing").c_str());
    // A missing file answers both queries with zero, so a size of 0 alone doesn't tell a missing
    // file from an empty one.
    EXPECT_EQ(m_Local->GetLastModified(missing).ticks, 0);
    EXPECT_EQ(m_Local->Size(missing), 0u);
    FileEntryData folder(Path("dir").c_str());
    EXPECT_TRUE(m_Local->CreateDirectory(folder));
    EXPECT_FALSE(m_Local->CreateDirectory(folder));
    EXPECT_TRUE(m_Local->IsDirectory(folder));
    // With true as the second argument a folder doesn't count as existing; with false it does.
    EXPECT_FALSE(m_Local->ExistsForQuery(folder, true));
    EXPECT_TRUE(m_Local->ExistsForQuery(folder, false));
}
} // namespace
