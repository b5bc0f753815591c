// The Crunch container kit and the decrunching of texture data.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Platform/Crunch/Crunch.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Image/CrunchDecompression.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "tests/Support/LogCapture.h"

namespace
{
// Faces of tightly packed levels with recognisable bytes.
std::vector<uint8_t> MakeBlocks(uint32_t format, uint32_t width, uint32_t height, uint32_t levels, uint32_t faces)
{
    std::vector<uint8_t> blocks(crunch::GetTightChainSize(format, width, height, levels) * faces);
    for (size_t i = 0; i < blocks.size(); ++i)
        blocks[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return blocks;
}

std::vector<uint8_t> MakeContainer(uint32_t format, uint32_t width, uint32_t height, uint32_t levels, uint32_t faces,
                                   uint32_t userData0 = 1)
{
    std::vector<uint8_t> blocks = MakeBlocks(format, width, height, levels, faces);
    std::vector<uint8_t> container;
    EXPECT_TRUE(crunch::WriteContainer(format, width, height, levels, faces, blocks.data(), blocks.size(), container, userData0));
    return container;
}

struct Decoded
{
    uint8_t* data = nullptr;
    uint64_t size = 0;
    TextureFormat format = 0;
    ~Decoded()
    {
        if (data != nullptr)
            VELMO_FREE(kMemTempAlloc, data);
    }
};

void Decode(const std::vector<uint8_t>& container, TextureFormat crunched, int mips, int width, int height, int images,
            Decoded& out)
{
    out.size = container.size();
    out.format = crunched;
    out.data = DecompressCrunch(container.data(), out.size, out.format, mips, width, height, images, kMemTempAlloc);
}
} // namespace

TEST(CrunchKit, InfoAndLevelsRoundTrip)
{
    struct Case
    {
        uint32_t format, width, height, levels, faces;
    } cases[] = {
        {crunch::kFormatDXT1, 5, 3, 3, 1}, {crunch::kFormatDXT5, 64, 32, 7, 1}, {crunch::kFormatETC1, 16, 16, 5, 6},
        {crunch::kFormatETC2A, 8, 8, 1, 1}, {crunch::kFormatDXT3, 1, 1, 1, 6},
    };
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> blocks = MakeBlocks(c.format, c.width, c.height, c.levels, c.faces);
        std::vector<uint8_t> container;
        ASSERT_TRUE(crunch::WriteContainer(c.format, c.width, c.height, c.levels, c.faces, blocks.data(), blocks.size(), container));
        crunch::TextureInfo info = {};
        info.structSize = sizeof(info);
        ASSERT_TRUE(crunch::GetTextureInfo(container.data(), static_cast<uint32_t>(container.size()), &info));
        EXPECT_EQ(c.width, info.width);
        EXPECT_EQ(c.levels, info.levels);
        EXPECT_EQ(c.faces, info.faces);
        EXPECT_EQ(1u, info.userData0);
        EXPECT_EQ(crunch::GetBytesPerBlock(c.format), info.bytesPerBlock);

        crunch::UnpackContext* context = crunch::UnpackBegin(container.data(), static_cast<uint32_t>(container.size()));
        ASSERT_NE(nullptr, context);
        const uint64_t chain = crunch::GetTightChainSize(c.format, c.width, c.height, c.levels);
        uint64_t levelOffset = 0;
        for (uint32_t level = 0; level < c.levels; ++level)
        {
            const uint64_t levelSize = crunch::GetTightChainSize(c.format, std::max(c.width >> level, 1u),
                                                                 std::max(c.height >> level, 1u), 1);
            // Rows go out at a wider pitch than they are stored.
            const uint32_t tight = ((std::max(c.width >> level, 1u) + 3) / 4) * info.bytesPerBlock;
            const uint32_t rows = static_cast<uint32_t>(levelSize / tight);
            std::vector<std::vector<uint8_t>> faces(c.faces, std::vector<uint8_t>(rows * (tight + 8), 0xEE));
            std::vector<void*> destinations;
            for (auto& f : faces)
                destinations.push_back(f.data());
            ASSERT_TRUE(crunch::UnpackLevel(context, destinations.data(), rows * (tight + 8), tight + 8, level));
            for (uint32_t face = 0; face < c.faces; ++face)
                for (uint32_t row = 0; row < rows; ++row)
                {
                    ASSERT_EQ(0, memcmp(faces[face].data() + row * (tight + 8),
                                        blocks.data() + face * chain + levelOffset + row * tight, tight));
                    ASSERT_EQ(0xEE, faces[face][row * (tight + 8) + tight]);
                }
            levelOffset += levelSize;
        }
        EXPECT_TRUE(crunch::UnpackEnd(context));
    }
}

TEST(CrunchKit, RefusesBrokenContainers)
{
    const std::vector<uint8_t> good = MakeContainer(crunch::kFormatDXT1, 16, 16, 3, 1);
    crunch::TextureInfo info = {};
    info.structSize = sizeof(info);
    auto valid = [&](const std::vector<uint8_t>& data) {
        return crunch::GetTextureInfo(data.data(), static_cast<uint32_t>(data.size()), &info);
    };
    ASSERT_TRUE(valid(good));
    std::vector<uint8_t> truncated(good.begin(), good.end() - 1);
    EXPECT_FALSE(valid(truncated));
    std::vector<uint8_t> badHeader = good;
    badHeader[12] ^= 1; // width: header CRC
    EXPECT_FALSE(valid(badHeader));
    std::vector<uint8_t> badData = good;
    badData.back() ^= 0x40;
    EXPECT_FALSE(valid(badData));
    std::vector<uint8_t> badMagic = good;
    badMagic[0] = 'X';
    EXPECT_FALSE(valid(badMagic));
    EXPECT_FALSE(crunch::GetTextureInfo(good.data(), 10, &info));
    EXPECT_EQ(nullptr, crunch::UnpackBegin(truncated.data(), static_cast<uint32_t>(truncated.size())));
    crunch::TextureInfo wrongSize = {};
    EXPECT_FALSE(crunch::GetTextureInfo(good.data(), static_cast<uint32_t>(good.size()), &wrongSize));

    // Destinations too small or pitches too tight are refused.
    crunch::UnpackContext* context = crunch::UnpackBegin(good.data(), static_cast<uint32_t>(good.size()));
    ASSERT_NE(nullptr, context);
    std::vector<uint8_t> level(128);
    void* destination = level.data();
    EXPECT_FALSE(crunch::UnpackLevel(context, &destination, 127, 32, 0));
    EXPECT_FALSE(crunch::UnpackLevel(context, &destination, 128, 31, 0));
    EXPECT_FALSE(crunch::UnpackLevel(context, &destination, 128, 32, 3));
    EXPECT_TRUE(crunch::UnpackLevel(context, &destination, 128, 32, 0));
    EXPECT_TRUE(crunch::UnpackEnd(context));
    EXPECT_FALSE(crunch::UnpackEnd(nullptr));

    std::vector<uint8_t> out;
    std::vector<uint8_t> blocks(64);
    EXPECT_FALSE(crunch::WriteContainer(13, 4, 4, 1, 1, blocks.data(), blocks.size(), out));
    EXPECT_FALSE(crunch::WriteContainer(0, 4, 4, 4, 1, blocks.data(), blocks.size(), out));
    EXPECT_FALSE(crunch::WriteContainer(0, 4, 4, 1, 2, blocks.data(), blocks.size(), out));
    EXPECT_FALSE(crunch::WriteContainer(0, 16, 16, 1, 1, blocks.data(), blocks.size(), out));
    EXPECT_TRUE(out.empty());
}

TEST(DecompressCrunch, DecodesEveryImageAndLevel)
{
    const std::vector<uint8_t> container = MakeContainer(crunch::kFormatDXT5, 8, 8, 4, 6);
    const std::vector<uint8_t> blocks = MakeBlocks(crunch::kFormatDXT5, 8, 8, 4, 6);
    Decoded decoded;
    Decode(container, kTexFormatDXT5Crunched, 4, 8, 8, 6, decoded);
    ASSERT_NE(nullptr, decoded.data);
    EXPECT_EQ(kTexFormatDXT5, decoded.format);
    EXPECT_EQ(CalculateFullMipMapChainSize(8, 8, kTexFormatDXT5) * 6, decoded.size);
    EXPECT_EQ(0, memcmp(decoded.data, blocks.data(), blocks.size())); // DXT levels are whole blocks

    // A mip count of 0 unpacks nothing; counts beyond the chain are clamped.
    Decoded none;
    Decode(container, kTexFormatDXT5Crunched, 0, 8, 8, 6, none);
    ASSERT_NE(nullptr, none.data);
    EXPECT_EQ(decoded.size, none.size);
    Decoded clamped;
    Decode(container, kTexFormatDXT5Crunched, 12, 8, 8, 6, clamped);
    ASSERT_NE(nullptr, clamped.data);
    EXPECT_EQ(0, memcmp(clamped.data, blocks.data(), blocks.size()));

    const std::vector<uint8_t> etc = MakeContainer(crunch::kFormatETC1, 16, 16, 5, 1);
    Decoded etcDecoded;
    Decode(etc, kTexFormatETC_RGB4Crunched, 5, 16, 16, 1, etcDecoded);
    ASSERT_NE(nullptr, etcDecoded.data);
    EXPECT_EQ(kTexFormatETC_RGB4, etcDecoded.format);
}

TEST(DecompressCrunch, RefusalsAreLoggedAndLeaveTheFormat)
{
    LogCapture::Scope capture;
    struct Case
    {
        std::vector<uint8_t> container;
        int mips, width, height, images;
        const char* message;
    } cases[] = {
        {MakeContainer(crunch::kFormatDXT1, 8, 8, 1, 1, 0), 1, 8, 8, 1,
         "The texture could not be loaded because it has been encoded with an older version of Crunch. This can happen "
         "when loading AssetBundles containing Crunch-compressed textures built with Velmo version prior to 3042.7"},
        {MakeContainer(3, 8, 8, 1, 1), 1, 8, 8, 1, "Failed getting crunch texture info."},
        {MakeContainer(crunch::kFormatDXT1, 8, 8, 1, 1), 1, 16, 16, 1, "Failed getting crunch texture info."},
        {MakeContainer(crunch::kFormatDXT1, 8, 8, 1, 1), 1, 8, 8, 6, "Failed getting crunch texture info."},
        {MakeContainer(crunch::kFormatDXT1, 8, 8, 1, 1), 2, 8, 8, 1, "Failed getting crunch texture info."},
        {std::vector<uint8_t>(64, 0), 1, 8, 8, 1, "Failed getting crunch texture info."},
        // A 6x6 ETC level holds 18 stored bytes; its blocks need 32.
        {MakeContainer(crunch::kFormatETC1, 6, 6, 1, 1), 1, 6, 6, 1, "Failed unpacking crunch mip level."},
    };
    for (const Case& c : cases)
    {
        LogCapture::Clear();
        Decoded decoded;
        Decode(c.container, kTexFormatDXT1Crunched, c.mips, c.width, c.height, c.images, decoded);
        EXPECT_EQ(nullptr, decoded.data) << c.message;
        EXPECT_EQ(kTexFormatDXT1Crunched, decoded.format);
        EXPECT_EQ(1, LogCapture::CountExactly(c.message)) << c.message;
    }
}

TEST(DecompressCrunch, ConcurrentDecodes)
{
    const std::vector<uint8_t> container = MakeContainer(crunch::kFormatETC2A, 64, 64, 7, 1);
    std::vector<int> ok(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i)
            {
                Decoded decoded;
                Decode(container, kTexFormatETC2_RGBA8Crunched, 7, 64, 64, 1, decoded);
                ok[t] += decoded.data != nullptr && decoded.format == kTexFormatETC2_RGBA8 ? 1 : 0;
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (int v : ok)
        EXPECT_EQ(10, v);
}
