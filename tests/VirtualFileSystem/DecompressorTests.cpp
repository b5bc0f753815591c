#include <gtest/gtest.h>

#include "Runtime/VirtualFileSystem/Decompressor.h"
#include "tests/AssetBundles/ArchiveTestSupport.h"
#include "tests/Support/LogCapture.h"

using namespace testsupport;

namespace
{
TEST(Decompressor, FactoryMakesOneDecompressorPerKnownType)
{
    struct
    {
        int type;
        int made; // compression type of the result, -1 for none
        bool logs;
    } cases[] = {{0, -1, false}, {1, 1, false}, {2, 2, false}, {3, 2, false}, {4, -1, true}, {63, -1, true}};
    for (const auto& c : cases)
    {
        LogCapture::Scope log;
        IDecompressor* d = CreateDecompressor(c.type, kMemFile);
        EXPECT_EQ(d ? d->GetCompressionType() : -1, c.made) << c.type;
        EXPECT_EQ(LogCapture::Contains((std::string("Decompressing this format (") + std::to_string(c.type) + ") is not supported on this platform.").c_str()), c.logs) << c.type;
        VELMO_DELETE(d, kMemFile);
    }
}

TEST(Decompressor, Lz4DecodesBlocksOfBothTypeNumbers)
{
    Bytes input = MakePayload(50000);
    Lz4Compressor compressor;
    uint64_t bound = compressor.GetMaxCompressedSize(int32_t(input.size()));
    EXPECT_EQ(compressor.GetMaxCompressedSize(2113929217), 0u);
    Bytes packed(bound);
    uint64_t packedSize = bound;
    ASSERT_TRUE(compressor.Compress(input.data(), input.size(), packed.data(), packedSize));
    for (int type : {2, 3})
    {
        IDecompressor* d = CreateDecompressor(type, kMemFile);
        Bytes out(input.size());
        uint64_t src = packedSize, dst = out.size();
        ASSERT_TRUE(d->Decompress(packed.data(), src, out.data(), dst));
        EXPECT_EQ(dst, input.size());
        EXPECT_EQ(out, input);
        // Too small a destination never decodes (and never writes past it).
        Bytes small(input.size() - 1);
        dst = small.size();
        EXPECT_FALSE(d->Decompress(packed.data(), src, small.data(), dst));
        void* state = nullptr;
        EXPECT_FALSE(d->CreateStreamState(state));
        VELMO_DELETE(d, kMemFile);
    }
}

TEST(Decompressor, LzmaOneShotDecodesAndRefusesSourcesShorterThanItsHeader)
{
    Bytes input = MakePayload(40000);
    Bytes packed = CompressLzma(input.data(), input.size());
    LzmaDecompressor d;
    Bytes out(input.size());
    uint64_t src = packed.size(), dst = out.size();
    ASSERT_TRUE(d.Decompress(packed.data(), src, out.data(), dst));
    EXPECT_EQ(dst, input.size());
    EXPECT_EQ(out, input);
    EXPECT_LE(src, packed.size());

    // A header asking for a 4 GiB dictionary still decodes a small block
    // (the dictionary is bounded by the output).
    Bytes greedy = packed;
    greedy[1] = greedy[2] = greedy[3] = greedy[4] = 0xFF;
    src = greedy.size();
    dst = out.size();
    ASSERT_TRUE(d.Decompress(greedy.data(), src, out.data(), dst));
    EXPECT_EQ(out, input);

    for (uint64_t n = 0; n < 5; ++n)
    {
        // Exactly n bytes: a read past them fails the sanitizer.
        Bytes tiny(packed.begin(), packed.begin() + n);
        uint64_t s = n, o = out.size();
        EXPECT_FALSE(d.Decompress(tiny.data(), s, out.data(), o)) << n;
        EXPECT_EQ(s, n);
        EXPECT_EQ(o, out.size());
    }
    // A cut stream does not fill its output: failure, sizes untouched.
    uint64_t cut = packed.size() / 2, o = out.size();
    EXPECT_FALSE(d.Decompress(packed.data(), cut, out.data(), o));
    EXPECT_EQ(cut, packed.size() / 2);
}

TEST(Decompressor, LzmaStreamMatchesOneShotAndStopsWhenTheOutputIsFull)
{
    Bytes input = MakePayload(20000);
    Bytes packed = CompressLzma(input.data(), input.size());
    LzmaDecompressor d;
    void* state = nullptr;
    ASSERT_TRUE(d.CreateStreamState(state));

    // A first chunk shorter than the header is refused and leaves the state
    // waiting for it.
    uint64_t src = 3, dst = input.size();
    Bytes out(input.size());
    EXPECT_FALSE(d.DecompressStream(state, packed.data(), src, out.data(), dst, false));

    // The header, then the stream one byte at a time.
    uint64_t in = 5, produced = 0, room = out.size();
    ASSERT_TRUE(d.DecompressStream(state, packed.data(), in, out.data(), room, false));
    EXPECT_EQ(in, 5u);
    for (size_t at = 5; at < packed.size() && produced < out.size(); ++at)
    {
        uint64_t one = 1, space = out.size() - produced;
        ASSERT_TRUE(d.DecompressStream(state, packed.data() + at, one, out.data() + produced, space, at + 1 == packed.size()));
        produced += space;
    }
    EXPECT_EQ(produced, input.size());
    EXPECT_EQ(out, input);

    // Reset: the next call reads a new header. A small room stops early and
    // reports the input it left.
    ASSERT_TRUE(d.CreateStreamState(state));
    uint64_t all = packed.size(), part = 1000;
    ASSERT_TRUE(d.DecompressStream(state, packed.data(), all, out.data(), part, false));
    EXPECT_EQ(part, 1000u);
    EXPECT_LT(all, packed.size());
    EXPECT_EQ(memcmp(out.data(), input.data(), 1000), 0);
    d.DestroyStreamState(state);
    d.DestroyStreamState(nullptr);
    EXPECT_FALSE(d.DecompressStream(nullptr, packed.data(), all, out.data(), part, true));
}
} // namespace
