/*
 * Checks how the process-wide FileSystem picks a handler for a path and how it keeps its current
 * directory. A small handler that claims one prefix is mounted beside the default local one to
 * show the order of the lookup.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/LocalFileSystem.h"
#include "tests/AssetBundles/ArchiveTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
// Claims paths beginning with "res:".
class PrefixHandler : public FileSystemHandler
{
public:
    bool IsHandled(const char* path) override { return strncmp(path, "res:", 4) == 0; }
    bool IsAbsolutePath(const char* path) override { return IsHandled(path); }
    const char* GetName() const override { return "AssetCatalog"; }
};

class FileSystemTest : public ::testing::Test
{
protected:
    void SetUp() override { CreateFileSystem(); }
    void TearDown() override { DestroyFileSystem(); }
};

TEST_F(FileSystemTest, MountedHandlersAreAskedBeforeTheDefault)
{
    FileSystem* fs = GetFileSystem();
    EXPECT_STREQ(fs->FindHandler("/any/path")->GetName(), "Local");
    EXPECT_STREQ(fs->FindHandler("mem:/x")->GetName(), "Local"); // the memory handler is not mounted

    PrefixHandler res;
    EXPECT_FALSE(fs->Mount(nullptr));
    EXPECT_TRUE(fs->Mount(&res));
    // A null handler or one that is already mounted is refused, so a single Unmount removes it and
    // a second one fails.
    EXPECT_FALSE(fs->Mount(&res));
    {
        // Entries keep a plain pointer to their handler, so they go out of scope before res is
        // unmounted and destroyed.
        FileEntryData a("res:icon"), b("icons/a.png");
        EXPECT_EQ(a.handler, &res);
        EXPECT_STREQ(b.handler->GetName(), "Local");
        EXPECT_EQ(fs->ToAbsolutePath("res:icon"), "res:icon");
        EXPECT_TRUE(fs->IsAbsolutePath("res:icon"));
        EXPECT_FALSE(fs->IsAbsolutePath("icons/a.png"));
        // The base handler offers nothing and says so.
        EXPECT_FALSE(a.handler->Delete(a, true));
        EXPECT_EQ(a.error, kFileErrorNotSupported);
    }
    EXPECT_TRUE(fs->Unmount(&res));
    EXPECT_FALSE(fs->Unmount(&res));
}

TEST_F(FileSystemTest, CurrentDirectoryRefusesTextItCannotHold)
{
    FileSystem* fs = GetFileSystem();
    // Returns the directory that was set before, which is empty at first. A refused text changes
    // nothing, so "/data" comes back.
    EXPECT_EQ(fs->SetCurrentDirectory("/data"), "");
    LogCapture::Scope log;
    std::string tooLong(1200, 'd');
    EXPECT_EQ(fs->SetCurrentDirectory(tooLong.c_str()), "/data");
    EXPECT_EQ(fs->GetCurrentDirectory(), "/data");
    EXPECT_FALSE(LogCapture::Entries().empty());
    EXPECT_EQ(fs->SetCurrentDirectory(""), "/data");
}
} // namespace
