/*
 * Exercises a read-only file handler that serves the files of a temporary folder under the "res:"
 * prefix. The fixture writes a 120-byte asset and an empty one before it creates the handler.
 * State passes between calls in a FileEntryData, through which the tests follow open state,
 * position and error code. Exists and Size answer from the path alone, whereas ReadAt and Seek
 * fail until Open has succeeded and ReadAt fails again after Close.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/Misc/AssetCatalogFileSystem.h"
#include "tests/Support/TempFolder.h"

namespace
{
class AssetCatalogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_Folder.path().empty());
        std::string bytes(120, '\0');
        // Each byte equals its own offset, so the first byte of a read tells where it came from.
        // Stopping at 119 keeps the values within a signed char.
        for (int i = 0; i < 120; ++i)
            bytes[i] = static_cast<char>(i);
        Write("level", bytes);
        Write("empty", "");
        m_Handler = new AssetCatalogFileSystemHandler("res:", m_Folder.path().c_str());
    }
    void TearDown() override
    {
        // Still valid if SetUp stopped early, because the pointer starts out null.
        delete m_Handler;
    }
    void Write(const char* name, const std::string& bytes)
    {
        FILE* f = std::fopen((m_Folder / name).c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    bool OpenLevel(FileEntryData& entry) { return m_Handler->Open(entry, kFileRead, 0); }

    TempFolder m_Folder{ "catalog" };
    AssetCatalogFileSystemHandler* m_Handler = nullptr;
};
}

TEST_F(AssetCatalogTest, PathsAndNames)
{
    EXPECT_EQ(core::string("level"), m_Handler->AssetNameOf("res:level"));
    EXPECT_EQ(core::string("level"), m_Handler->AssetNameOf("res://level"));
    EXPECT_TRUE(m_Handler->IsHandled("res:level"));
    EXPECT_FALSE(m_Handler->IsHandled("/data/level"));
    EXPECT_STREQ("AssetCatalog", m_Handler->GetName());

    struct Case
    {
        const char* path;
        bool exists;
        uint64_t size;
    };
    // Size gives 0 both for the empty asset and for names that are refused, so only Exists tells
    // them apart. A path that climbs out of the folder and an empty name count as missing.
    const Case cases[] = { { "res:level", true, 120 }, { "res:/empty", true, 0 }, { "res:missing", false, 0 },
                           { "res:../etc/passwd", false, 0 }, { "res:", false, 0 } };
    for (const Case& c : cases)
    {
        FileEntryData entry(c.path);
        EXPECT_EQ(c.exists, m_Handler->Exists(entry)) << c.path;
        EXPECT_EQ(c.size, m_Handler->Size(entry)) << c.path; // measured without opening
        EXPECT_EQ(c.exists, m_Handler->Open(entry, kFileRead, 0)) << c.path;
        m_Handler->Close(entry);
    }
}

TEST_F(AssetCatalogTest, ReadsAreCutAtTheEnd)
{
    FileEntryData entry("res:level");
    ASSERT_TRUE(OpenLevel(entry));
    struct Case
    {
        uint64_t offset, count, expected;
    };
    // Reading at or past the end succeeds with 0 bytes. In the last case 5 + UINT64_MAX would wrap
    // to 4, so the count has to be cut to the 120 - 5 = 115 bytes that remain.
    const Case cases[] = { { 90, 100, 30 }, { 120, 100, 0 }, { 121, 100, 0 }, { 0, 10, 10 }, { 5, UINT64_MAX, 115 } };
    for (const Case& c : cases)
    {
        unsigned char buffer[128] = {};
        // Starts at a value no case expects, so a handler that leaves the count unset is noticed.
        uint64_t read = 99;
        ASSERT_TRUE(m_Handler->ReadAt(entry, c.offset, c.count, buffer, &read)) << c.offset;
        EXPECT_EQ(c.expected, read) << c.offset;
        if (read)
        {
            EXPECT_EQ(c.offset, buffer[0]);
        }
        // The position follows the requested offset even when nothing is read: after the read at
        // 121 it is 121, a place Seek refuses to go.
        EXPECT_EQ(static_cast<int64_t>(c.offset + read), m_Handler->Position(entry));
    }
    EXPECT_TRUE(m_Handler->Close(entry));
    // Only the first Close succeeds; afterwards reads fail and the position is 0 again.
    EXPECT_FALSE(m_Handler->Close(entry));
    uint64_t read = 0;
    char b;
    EXPECT_FALSE(m_Handler->ReadAt(entry, 0, 1, &b, &read));
    EXPECT_EQ(0, m_Handler->Position(entry));
}

TEST_F(AssetCatalogTest, SeekChecksOriginAndRange)
{
    FileEntryData entry("res:level");
    EXPECT_FALSE(m_Handler->Seek(entry, 0, kFileSeekBegin)); // nothing open
    ASSERT_TRUE(OpenLevel(entry));
    struct Case
    {
        int64_t offset;
        int origin;
        bool ok;
        int64_t position; // after the call; the start is 50
    };
    // An offset from the end counts backwards, giving 120 - offset: 120 leads to 0, while -1 would
    // lead to 121 and is refused. The INT64 limits would overflow if they were negated or added
    // without a check.
    const Case cases[] = {
        { 10, kFileSeekBegin, true, 10 },   { 120, kFileSeekBegin, true, 120 }, { 121, kFileSeekBegin, false, 50 },
        { 5, kFileSeekCurrent, true, 55 },  { 71, kFileSeekCurrent, false, 50 }, { -51, kFileSeekCurrent, false, 50 },
        { 0, kFileSeekEnd, true, 120 },     { 120, kFileSeekEnd, true, 0 },     { -1, kFileSeekEnd, false, 50 },
        { INT64_MIN, kFileSeekEnd, false, 50 }, { INT64_MAX, kFileSeekCurrent, false, 50 },
        // Unknown origins are refused and leave the position.
        { 0, 0, false, 50 },                { 7, 4, false, 50 },                { 7, -1, false, 50 },
    };
    for (const Case& c : cases)
    {
        // Returns to 50 before each case, so no case depends on the one before it.
        ASSERT_TRUE(m_Handler->Seek(entry, 50, kFileSeekBegin));
        EXPECT_EQ(c.ok, m_Handler->Seek(entry, c.offset, c.origin)) << c.offset << " from " << c.origin;
        EXPECT_EQ(c.position, m_Handler->Position(entry)) << c.offset << " from " << c.origin;
    }
    m_Handler->Close(entry);
}

TEST_F(AssetCatalogTest, WritesAreRefused)
{
    FileEntryData entry("res:level");
    EXPECT_FALSE(m_Handler->Open(entry, kFileWrite, 0));
    EXPECT_FALSE(m_Handler->Open(entry, kFileReadWrite, 0));
    ASSERT_TRUE(OpenLevel(entry));
    uint64_t written = 0;
    EXPECT_FALSE(m_Handler->Write(entry, 1, "x", &written));
    EXPECT_FALSE(m_Handler->SetLength(entry, 0));
    EXPECT_FALSE(m_Handler->Delete(entry, false));
    m_Handler->Close(entry);
}

TEST_F(AssetCatalogTest, PathOperationsOfferedNowhereHaveFixedAnswers)
{
    FileEntryData entry("res:level");
    EXPECT_FALSE(m_Handler->CreateFile(entry));
    EXPECT_FALSE(m_Handler->SetFlags(entry, 2, 2));
    // The error code is read between the calls because their order matters: SetFlags fails without
    // setting one, and Touch sets it further down.
    EXPECT_EQ(entry.error, kFileErrorNone);
    // Reports success but removes nothing, as the last check shows by finding the asset still
    // there.
    EXPECT_TRUE(m_Handler->DeleteRecursive(entry));
    EXPECT_FALSE(m_Handler->Touch(entry));
    EXPECT_EQ(entry.error, kFileErrorNotSupported);
    EXPECT_TRUE(m_Handler->Exists(entry));
}
