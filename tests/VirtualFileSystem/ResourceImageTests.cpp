/*
 * Loads files from a temporary folder into a ResourceImage and checks that the image ends up
 * either whole or empty. The constructor returns nothing, so a failed load shows as size 0
 * together with a log message. An empty file also has size 0 but logs nothing, which is why the
 * tests watch the log.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/ResourceImage.h"
#include "tests/AssetBundles/ArchiveTestSupport.h"
#include "tests/Support/LogCapture.h"

using namespace testsupport;

namespace
{
class ResourceImageTest : public ::testing::Test
{
protected:
    void SetUp() override { CreateFileSystem(); }
    void TearDown() override { DestroyFileSystem(); }
    TempFolder m_Folder;
};

TEST_F(ResourceImageTest, LoadsWholeFilesAndIsEmptyWhenItCannot)
{
    ASSERT_TRUE(WriteWholeFile(m_Folder / "a.resS", std::string("pixels")));
    ASSERT_TRUE(WriteWholeFile(m_Folder / "empty.resS", std::string()));
    {
        // The two successful loads get a log scope of their own, so the check for an empty log
        // doesn't meet the message that the missing file causes later.
        LogCapture::Scope log;
        ResourceImage image((m_Folder / "a.resS").c_str());
        ASSERT_EQ(image.GetSize(), 6u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.GetData()), 6), "pixels");
        ResourceImage empty((m_Folder / "empty.resS").c_str());
        EXPECT_EQ(empty.GetSize(), 0u);
        EXPECT_TRUE(LogCapture::Entries().empty());
    }
    LogCapture::Scope log;
    ResourceImage missing((m_Folder / "missing.resS").c_str());
    EXPECT_EQ(missing.GetSize(), 0u);
    EXPECT_EQ(missing.GetData(), nullptr);
    EXPECT_TRUE(LogCapture::Contains("Resource image couldn't be loaded completely"));
}

TEST_F(ResourceImageTest, FilesOfFourGigabytesOrMoreAreRefusedNotCut)
{
    // A sparse file: 4 GiB + 6 bytes, which 32 bits would read as 6.
    std::string path = m_Folder / "huge.resS";
    int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // Extending the file with ftruncate writes no data, so hardly any disk is used. The shift is
    // done in off_t because 1 << 32 doesn't fit a 32-bit int.
    ASSERT_EQ(ftruncate(fd, (off_t(1) << 32) + 6), 0);
    close(fd);
    LogCapture::Scope log;
    ResourceImage image(path.c_str());
    EXPECT_EQ(image.GetSize(), 0u);
    EXPECT_EQ(image.GetData(), nullptr);
    EXPECT_TRUE(LogCapture::Contains("Resource image couldn't be loaded completely"));
}
} // namespace
