// The output cache: files written after a generation, read back by a later
// material of the same hash, and damaged files recomputed.

#include "tests/ProceduralMaterial/ProceduralTestSupport.h"

#include <fstream>
#include <iterator>
#include <string>

#include "tests/Support/LogCapture.h"

namespace
{
// The bytes 1, 0 and 255 have one and three digits, so the folder name shows that each byte is
// written in decimal without padding.
Hash128 TestHash()
{
    Hash128 h;
    h.hashData.bytes[0] = 1;
    h.hashData.bytes[2] = 255;
    return h;
}
} // namespace

namespace
{
// A file that does not exist reads as an empty string, so a check of the size also tells whether
// it was written.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is a temporary that closes at the end of the statement, so the bytes are on file
// before the next material looks for them.
void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Reads four bytes with the lowest first, whatever the machine's byte order: 64, 0, 0, 0 gives 64.
// The cast keeps bytes above 127 from being sign-extended. The caller must make sure that offset +
// 3 lies inside the string.
uint32_t U32At(const std::string& bytes, size_t offset)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(bytes[offset + i]);
    return v;
}

// Adds a generation system, a shared archive and a fixed hash to the base fixture. The base SetUp
// has to run first, since it starts the runtime and makes the library folder.
class OutputCacheTest : public ProceduralTest
{
protected:
    void SetUp() override
    {
        ProceduralTest::SetUp();
        CreateSubstanceSystem();
        archive = MakeArchive({BricksGraph()});
        // MakeMaterial copies this hash into each material, so it must be set before the first one
        // is made. Materials of one test therefore share one cache folder.
        materialHash = TestHash();
    }
    // Hash bytes 1, 0, 255 and thirteen zeros name the folder.
    std::string CacheFile() const { return library->path() + "/VelmoCache/Shared/10255" + std::string(13, '0') + "/20.cache"; }

    SubstanceArchive* archive = nullptr;
};
} // namespace


TEST_F(OutputCacheTest, GeneratedOutputsAreWrittenAndALaterMaterialReadsThem)
{
    ProceduralMaterial* first = MakeMaterial(archive, {{1, kDiffuseOutput}}, BricksInputs(1, 0, 0), kSubstanceGenerateAtLoadCached);
    Finish();
    ASSERT_TRUE(first->GetFlags() & kSubstanceOutputsCached) << ::testing::PrintToString(LogCapture::Messages());
    const std::string file = ReadAll(CacheFile());
    // The header takes 20 bytes, and the reads below need all of them.
    ASSERT_GE(file.size(), 20u);
    EXPECT_EQ(U32At(file, 0), 0xF0000D01u);
    // The number at offset 12 counts what follows the header, so adding 20 gives the size of the
    // file.
    EXPECT_EQ(file.size(), U32At(file, 12) + 20u);
    EXPECT_EQ(U32At(file, 16), 4u * 4u * 4u); // one 4x4 RGBA level
    EXPECT_EQ(static_cast<uint8_t>(file[4]), 4);

    // Same hash, another colour: the pixels come from the cache.
    ProceduralMaterial* second = MakeMaterial(archive, {{1, kDiffuseOutput}}, BricksInputs(0, 1, 0), kSubstanceGenerateAtLoadCached);
    Finish();
    // The second material asks for green; red can only have come from the first one's file.
    EXPECT_EQ(PixelAt(*LastUpload(TextureOf(second, 0)), 0), (std::vector<uint8_t>{255, 0, 0, 255}));
}

TEST_F(OutputCacheTest, DamagedFilesAreDeletedAndTheirOutputsComputed)
{
    struct Case
    {
        const char* what;
        void (*damage)(std::string&);
    };
    // Each change breaks a different check. The extra byte makes the file longer than the count at
    // offset 12 plus 20, 63 replaces the low byte of the pixel size 64, and a zero in byte 0
    // spoils the leading 0xF0000D01.
    const Case cases[] = {
        {"one byte longer than its header says", [](std::string& f) { f.push_back('x'); }},
        {"pixel size unlike its description", [](std::string& f) { f[16] = 63; }},
        {"not a cache file", [](std::string& f) { f[0] = 0; }},
    };
    for (const Case& k : cases)
    {
        // Made for the cache file it writes.
        MakeMaterial(archive, {{1, kDiffuseOutput}}, BricksInputs(1, 0, 0), kSubstanceGenerateAtLoadCached);
        Finish();
        std::string file = ReadAll(CacheFile());
        ASSERT_GE(file.size(), 20u) << k.what;
        k.damage(file);
        WriteAll(CacheFile(), file);

        ProceduralMaterial* reader = MakeMaterial(archive, {{1, kDiffuseOutput}}, BricksInputs(0, 1, 0), kSubstanceGenerateAtLoadCached);
        Finish();
        EXPECT_EQ(PixelAt(*LastUpload(TextureOf(reader, 0)), 0), (std::vector<uint8_t>{0, 255, 0, 255})) << k.what;
        const std::string rewritten = ReadAll(CacheFile());
        // The damaged file must have been replaced, not just ignored: the extra byte is gone and
        // the pixel size is 64 again.
        EXPECT_EQ(rewritten.size(), U32At(rewritten, 12) + 20u) << k.what;
        EXPECT_EQ(U32At(rewritten, 16), 64u) << k.what;
    }
}

// The hash does not follow the changed input, so the stored pixels no longer fit the material and
// may be neither read nor overwritten.
TEST_F(OutputCacheTest, AnInputChangedAfterLoadBypassesTheCache)
{
    ProceduralMaterial* m = MakeMaterial(archive, {{1, kDiffuseOutput}}, BricksInputs(1, 0, 0), kSubstanceGenerateAtLoadCached);
    Finish();
    const std::string before = ReadAll(CacheFile());
    const float blue[4] = {0, 0, 1, 1};
    m->SetInputValue("colour", blue);
    EXPECT_TRUE(m->GetFlags() & kSubstanceInputChangedAfterLoad);
    m->Rebuild();
    Finish();
    EXPECT_EQ(PixelAt(*LastUpload(TextureOf(m, 0)), 0), (std::vector<uint8_t>{0, 0, 255, 255}));
    // The file still holds the red outputs, byte for byte, after blue was generated.
    EXPECT_EQ(ReadAll(CacheFile()), before);
}
