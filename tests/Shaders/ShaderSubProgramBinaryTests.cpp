/*
 * Turns shader subprogram records into their binary form, parses them back and compares the
 * fields, then feeds the parser old, cut and hand-made entries that it must refuse with a null
 * result. MakeRecord supplies the sample record, WriteBinarySubProgram turns it into bytes, and
 * Parse hands those bytes to ParseBinarySubProgram; entries built by hand are put together with
 * AppendWord. The last tests cover the steps around an entry: choosing a platform's blob,
 * decompressing it and finding one program through its table.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderBinaryData.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/VirtualFileSystem/Decompressor.h"
#include "tests/Shaders/ShaderAssetTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
class ShaderBinaryDataTest : public ShaderAssetTest
{
};

// The old size is read before the resize because it is the offset of the new word, and the address
// is taken after it because growing may move the storage. The word is stored in the host's byte
// order.
void AppendWord(dynamic_array<UInt8>& out, UInt32 v)
{
    size_t at = out.size();
    out.resize_uninitialized(at + 4);
    std::memcpy(out.data() + at, &v, 4);
}

// The unique_ptr takes ownership of the raw pointer, so a refused entry shows up as an empty
// pointer that EXPECT_FALSE can test. The null last argument asks for no code offset;
// EntryRoundTrip passes a real one.
std::unique_ptr<SerializedSubProgram> Parse(const dynamic_array<UInt8>& entry)
{
    return std::unique_ptr<SerializedSubProgram>(ParseBinarySubProgram(entry.data(), entry.data() + entry.size(), nullptr));
}

// EntryRoundTrip and OldestVersionHasNoStructsNorMultisampleWord compare against these literal
// values, so a change here needs the same change there.
SerializedSubProgram MakeRecord()
{
    SerializedSubProgram record;
    record.m_GpuProgramType = 4;
    const char code[] = "#ifdef VERTEX\nvoid main(){}\n#endif\n";
    // The minus one leaves out the literal's terminating zero, so the program data holds the
    // source text alone.
    record.m_ProgramData.assign(reinterpret_cast<const UInt8*>(code), reinterpret_cast<const UInt8*>(code) + sizeof(code) - 1);
    record.m_KeywordSet.Enable(ShaderKeywords::Create("FOG_LINEAR"));
    record.m_KeywordSet.Enable(ShaderKeywords::Create("MY_TEST_KEYWORD"));
    // The first argument is the source and the second the target. Sources 0 and 3 set bits 0 and 3
    // of the source map, which is 1 + 8 = 9 after the round trip.
    record.m_Channels.Bind(0, 0, false, nullptr);
    record.m_Channels.Bind(3, 12, false, nullptr);
    VectorParameter& color = record.m_VectorParams.emplace_back();
    color.m_Name = "_Color";
    color.m_Dim = 4;
    color.m_Index = 3;
    ConstantBuffer& cb = record.m_ConstantBuffers.emplace_back();
    cb.m_Name = "VelmoLights";
    cb.m_Size = 80;
    MatrixParameter& m = cb.m_MatrixParams.emplace_back();
    m.m_Name = "_Mat";
    m.m_RowCount = 4;
    m.m_Index = 16;
    StructParameter& s = cb.m_StructParams.emplace_back();
    s.m_Name = "light";
    s.m_ArraySize = 2;
    s.m_StructSize = 32;
    VectorParameter& member = s.m_VectorMembers.emplace_back();
    member.m_Name = "color";
    member.m_Dim = 4;
    TextureParameter& tex = record.m_TextureParams.emplace_back();
    tex.m_Name = "_MainTex";
    tex.m_Index = 1;
    tex.m_SamplerIndex = -1;
    tex.m_Dim = 5;
    tex.m_MultiSampled = true;
    // The buffer's contents and its bind point are separate records that share a name: 80 bytes
    // above, index 2 here.
    BufferBinding& binding = record.m_ConstantBufferBindings.emplace_back();
    binding.m_Name = "VelmoLights";
    binding.m_Index = 2;
    UAVParameter& uav = record.m_UAVParams.emplace_back();
    uav.m_Name = "_Out";
    uav.m_Index = 1;
    uav.m_OriginalIndex = 4;
    SamplerParameter& sampler = record.m_Samplers.emplace_back();
    sampler.sampler = 7;
    sampler.bindPoint = 1;
    return record;
}

TEST_F(ShaderBinaryDataTest, EntryRoundTrip)
{
    SerializedSubProgram record = MakeRecord();
    dynamic_array<UInt8> entry;
    WriteBinarySubProgram(record, kBinarySubProgramCurrentVersion, entry);
    // The type comes from the start of the entry, without building a record.
    EXPECT_EQ(4u, GetBinarySubProgramType(entry.data(), entry.data() + entry.size()));
    size_t codeOffset = 0;
    std::unique_ptr<SerializedSubProgram> parsed(ParseBinarySubProgram(entry.data(), entry.data() + entry.size(), &codeOffset));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(4, parsed->m_GpuProgramType);
    EXPECT_EQ(record.m_KeywordSet, parsed->m_KeywordSet);
    // The sizes must agree before the memcmp below, which reads this many bytes from the entry.
    ASSERT_EQ(record.m_ProgramData.size(), parsed->m_ProgramData.size());
    // The offset counts from the start of the entry, so the code is found in the entry's own bytes
    // and not just in the parsed copy.
    EXPECT_EQ(0, std::memcmp(entry.data() + codeOffset, record.m_ProgramData.data(), record.m_ProgramData.size()));
    EXPECT_EQ(2u, parsed->m_Channels.m_Channels.size());
    EXPECT_EQ((1u << 0) | (1u << 3), parsed->m_Channels.m_SourceMap);
    ASSERT_EQ(1u, parsed->m_VectorParams.size());
    EXPECT_STREQ("_Color", parsed->m_VectorParams[0].m_Name.c_str());
    // Parsing fills in the text of a name and leaves its index at -1.
    EXPECT_EQ(-1, parsed->m_VectorParams[0].m_NameIndex);
    ASSERT_EQ(1u, parsed->m_ConstantBuffers.size());
    const ConstantBuffer& cb = parsed->m_ConstantBuffers[0];
    EXPECT_EQ(80, cb.m_Size);
    EXPECT_EQ(16, cb.m_MatrixParams[0].m_Index);
    ASSERT_EQ(1u, cb.m_StructParams.size());
    ASSERT_EQ(1u, cb.m_StructParams[0].m_VectorMembers.size());
    // Members are named as the structure's own fields.
    EXPECT_STREQ("color", cb.m_StructParams[0].m_VectorMembers[0].m_Name.c_str());
    ASSERT_EQ(1u, parsed->m_TextureParams.size());
    EXPECT_EQ(-1, parsed->m_TextureParams[0].m_SamplerIndex);
    EXPECT_EQ(5, parsed->m_TextureParams[0].m_Dim);
    EXPECT_TRUE(parsed->m_TextureParams[0].m_MultiSampled);
    EXPECT_EQ(2, parsed->m_ConstantBufferBindings[0].m_Index);
    EXPECT_EQ(4, parsed->m_UAVParams[0].m_OriginalIndex);
    EXPECT_EQ(7u, parsed->m_Samplers[0].sampler);
    EXPECT_EQ(1, parsed->m_Samplers[0].bindPoint);
}

// Values named "struct.member" join that structure of the last constant
// buffer under the member name; without such a structure they stay whole.
TEST_F(ShaderBinaryDataTest, BuilderRoutesValuesToTheirStructOrBuffer)
{
    // The order of these calls is the test: "light.color" is added once before any buffer exists
    // and once after both the buffer and the structure do, and lands in a different place each
    // time.
    SerializedSubProgram record;
    SubProgramBuilder::AddVectorParam(record, "light.color", 0, 0, 0, 4); // no buffer yet
    SubProgramBuilder::AddStructParam(record, "light", 0, 2, 32);          // no buffer: ignored
    SubProgramBuilder::AddConstantBuffer(record, "Lights", 64);
    SubProgramBuilder::AddStructParam(record, "light", 0, 2, 32);
    SubProgramBuilder::AddVectorParam(record, "light.color", 0, 0, 0, 4);
    SubProgramBuilder::AddMatrixParam(record, "light.toWorld", 16, 0, 0, 4);
    // The name has a dot, but the buffer has no structure "shadow", so the value goes to the
    // buffer under its full name.
    SubProgramBuilder::AddVectorParam(record, "shadow.color", 48, 0, 0, 4);
    // Starting with a structure's name is not enough; without the dot this is a plain value of the
    // buffer.
    SubProgramBuilder::AddVectorParam(record, "lightcolor", 52, 0, 0, 4);

    ASSERT_EQ(1u, record.m_VectorParams.size());
    EXPECT_STREQ("light.color", record.m_VectorParams[0].m_Name.c_str());
    ASSERT_EQ(1u, record.m_ConstantBuffers.size());
    const ConstantBuffer& cb = record.m_ConstantBuffers[0];
    ASSERT_EQ(1u, cb.m_StructParams.size());
    const StructParameter& light = cb.m_StructParams[0];
    ASSERT_EQ(1u, light.m_VectorMembers.size());
    EXPECT_STREQ("color", light.m_VectorMembers[0].m_Name.c_str());
    ASSERT_EQ(1u, light.m_MatrixMembers.size());
    EXPECT_STREQ("toWorld", light.m_MatrixMembers[0].m_Name.c_str());
    EXPECT_EQ(4, light.m_MatrixMembers[0].m_RowCount);
    ASSERT_EQ(2u, cb.m_VectorParams.size());
    EXPECT_STREQ("shadow.color", cb.m_VectorParams[0].m_Name.c_str());
    EXPECT_STREQ("lightcolor", cb.m_VectorParams[1].m_Name.c_str());
    EXPECT_EQ(-1, cb.m_VectorParams[1].m_NameIndex);
}

TEST_F(ShaderBinaryDataTest, OldestVersionHasNoStructsNorMultisampleWord)
{
    SerializedSubProgram record = MakeRecord();
    dynamic_array<UInt8> entry;
    // The same record is written in the oldest accepted layout, which drops the structures and the
    // multisample flag. The texture dimension checked below still comes through as 5.
    WriteBinarySubProgram(record, kBinarySubProgramMinVersion, entry);
    std::unique_ptr<SerializedSubProgram> parsed = Parse(entry);
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->m_ConstantBuffers[0].m_StructParams.empty());
    EXPECT_FALSE(parsed->m_TextureParams[0].m_MultiSampled);
    EXPECT_EQ(5, parsed->m_TextureParams[0].m_Dim);

    dynamic_array<UInt8> tooOld;
    // One version below the minimum, followed by a type that would otherwise be valid: the type
    // query answers 0 and the parse gives null.
    AppendWord(tooOld, kBinarySubProgramMinVersion - 1);
    AppendWord(tooOld, 4);
    EXPECT_EQ(0u, GetBinarySubProgramType(tooOld.data(), tooOld.data() + tooOld.size()));
    EXPECT_FALSE(Parse(tooOld));
}

TEST_F(ShaderBinaryDataTest, DamagedEntriesFailTheParseWithoutReadingPastTheEnd)
{
    SerializedSubProgram record = MakeRecord();
    dynamic_array<UInt8> entry;
    WriteBinarySubProgram(record, kBinarySubProgramCurrentVersion, entry);
    // Every truncation fails; under the sanitizer none reads past the copy.
    for (size_t n = 0; n < entry.size(); ++n)
    {
        // A new array for each length holds just n bytes, so a read beyond the cut leaves the
        // array's contents instead of landing in the rest of the entry.
        dynamic_array<UInt8> cut;
        cut.assign(entry.data(), entry.data() + n);
        EXPECT_FALSE(Parse(cut)) << n;
    }
    // 8 bytes: the type is read, the parse fails.
    dynamic_array<UInt8> eight;
    // The two words are the version and the type, which is all the type query needs.
    eight.assign(entry.data(), entry.data() + 8);
    EXPECT_EQ(4u, GetBinarySubProgramType(eight.data(), eight.data() + eight.size()));

    // A keyword whose length runs past the end by less than its padding.
    dynamic_array<UInt8> keyword;
    AppendWord(keyword, kBinarySubProgramCurrentVersion);
    AppendWord(keyword, 4);
    // With the version and type these four zero words make a 24-byte header; the keyword count
    // comes next.
    for (int i = 0; i < 4; ++i)
        AppendWord(keyword, 0);
    AppendWord(keyword, 1);
    // The entry ends after 24 + 4 + 4 + 3 = 35 bytes. The three characters are all there, but
    // padded to a multiple of four they would end at 36, so the parse must check the padded
    // length.
    AppendWord(keyword, 3);
    keyword.push_back('A');
    keyword.push_back('B');
    keyword.push_back('C');
    EXPECT_FALSE(Parse(keyword));

    // Huge counts are refused by the bytes left, not allocated.
    dynamic_array<UInt8> counts;
    // Keeps the 24-byte header of a good entry and puts the count directly after it, with no bytes
    // left for even one keyword.
    counts.assign(entry.data(), entry.data() + 24);
    AppendWord(counts, 0x7FFFFFFF);
    EXPECT_FALSE(Parse(counts));
}

TEST_F(ShaderBinaryDataTest, BindingsToOneTargetKeepTheLastSourceAndBothBits)
{
    SerializedSubProgram record;
    // The entries are added to the list directly instead of through Bind, so the record really
    // holds two sources for target 20.
    record.m_Channels.m_Channels.emplace_back() = ShaderBindChannel{4, 20};
    record.m_Channels.m_Channels.emplace_back() = ShaderBindChannel{5, 20};
    dynamic_array<UInt8> entry;
    WriteBinarySubProgram(record, kBinarySubProgramCurrentVersion, entry);
    std::unique_ptr<SerializedSubProgram> parsed = Parse(entry);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(1u, parsed->m_Channels.m_Channels.size());
    EXPECT_EQ(5, parsed->m_Channels.m_Channels[0].source);
    // Source 4 lost its channel but keeps its bit: 16 + 32 = 48.
    EXPECT_EQ((1u << 4) | (1u << 5), parsed->m_Channels.m_SourceMap);
}

TEST(ShaderPlatforms, RendererTableAndShareSelection)
{
    EXPECT_EQ(5u, GetShaderCompilerPlatform(8));
    EXPECT_EQ(9u, GetShaderCompilerPlatform(11));
    EXPECT_EQ(15u, GetShaderCompilerPlatform(17));
    EXPECT_EQ(14u, GetShaderCompilerPlatform(16));
    EXPECT_EQ(21u, GetShaderCompilerPlatform(99));

    dynamic_array<UInt32> platforms;
    platforms.push_back(5);
    platforms.push_back(9);
    LogCapture::Scope capture;
    // Renderer 11 maps to platform 9, which is at index 1 of {5, 9}; renderer 8 maps to 5, at
    // index 0.
    EXPECT_EQ(1u, SelectShaderPlatformBlob(platforms, 11));
    EXPECT_EQ(0u, SelectShaderPlatformBlob(platforms, 8));
    // Renderer 4 gets index 0 without a message, as the count below shows.
    EXPECT_EQ(0u, SelectShaderPlatformBlob(platforms, 4));
    EXPECT_EQ(0, LogCapture::Count("not available"));
    // Renderer 16 maps to 14, which is not in the list. The answer is again index 0, so only the
    // logged message tells this fallback from a match.
    EXPECT_EQ(0u, SelectShaderPlatformBlob(platforms, 16));
    EXPECT_EQ(1, LogCapture::CountExactly("Desired shader compiler platform 14 is not available in shader blob"));
}

TEST(ShaderPlatforms, DecompressionChecksRangeAndResult)
{
    dynamic_array<UInt8> share;
    for (int i = 0; i < 300; ++i)
        share.push_back(static_cast<UInt8>(i * 7));
    Lz4Compressor compressor;
    dynamic_array<UInt8> blob;
    blob.resize_uninitialized(compressor.GetMaxCompressedSize(static_cast<int32_t>(share.size())));
    // Goes in as the room available and comes back as the bytes written, to which the blob is then
    // cut.
    UInt64 compressedSize = blob.size();
    ASSERT_TRUE(compressor.Compress(share.data(), share.size(), blob.data(), compressedSize));
    blob.resize_uninitialized(compressedSize);
    Lz4Decompressor decompressor;
    const UInt32 c = static_cast<UInt32>(compressedSize);

    dynamic_array<UInt8> out;
    EXPECT_TRUE(DecompressShaderPlatformBlob(decompressor, blob, out, 300, c, 0));
    ASSERT_EQ(300u, out.size());
    EXPECT_EQ(0, std::memcmp(out.data(), share.data(), 300));

    LogCapture::Scope capture;
    // Silent skips.
    EXPECT_FALSE(DecompressShaderPlatformBlob(decompressor, blob, out, 0, c, 0));
    // An offset equal to the blob's size leaves nothing to read. Like a decompressed size of 0 it
    // returns false without a message and leaves the 300 bytes of the earlier call in the output.
    EXPECT_FALSE(DecompressShaderPlatformBlob(decompressor, blob, out, 300, c, c));
    EXPECT_EQ(0u, LogCapture::Entries().size());
    EXPECT_EQ(300u, out.size());
    // A range past the blob, a short result, a damaged stream: logged, empty.
    struct Case
    {
        // With c the size of the whole blob, offset 1 ends one byte past it, 400 asks for more
        // than the 300 bytes in the stream, c - 3 cuts the stream short, and the last case claims
        // a size close to the 32-bit limit.
        UInt32 decompressed, compressed, offset;
    } cases[] = {{300, c, 1}, {400, c, 0}, {300, c - 3, 0}, {0xFFFFFFF0u, c, 0}};
    for (const Case& k : cases)
    {
        // Starts each case with a filled output, so that finding it empty proves the failed call
        // cleared it.
        out.resize_initialized(10);
        LogCapture::Clear();
        EXPECT_FALSE(DecompressShaderPlatformBlob(decompressor, blob, out, k.decompressed, k.compressed, k.offset));
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(1u, LogCapture::Entries().size());
    }
}

TEST(ShaderPlatforms, TableOfContentsIsBoundsChecked)
{
    dynamic_array<dynamic_array<UInt8> > blobs;
    blobs.emplace_back().push_back(1);
    blobs.emplace_back().push_back(2);
    blobs.back().push_back(3);
    dynamic_array<UInt8> data;
    BuildBinaryShaderData(blobs, data);
    const UInt8* blob;
    UInt32 size;
    ASSERT_TRUE(GetBinaryProgramFromData(data, 1, blob, size));
    EXPECT_EQ(2u, size);
    EXPECT_EQ(2, blob[0]);
    // Two blobs make 2 the first invalid index. The failure also sets the pointer to null, so the
    // result of the previous call does not linger.
    EXPECT_FALSE(GetBinaryProgramFromData(data, 2, blob, size));
    EXPECT_EQ(nullptr, blob);
    // An offset table pointing outside the data.
    UInt32 bad = 1000;
    // Overwrites the word at byte 12, which the lookup of blob 1 depends on; the same index
    // succeeded above.
    std::memcpy(data.data() + 12, &bad, 4);
    EXPECT_FALSE(GetBinaryProgramFromData(data, 1, blob, size));
    dynamic_array<UInt8> empty;
    EXPECT_FALSE(GetBinaryProgramFromData(empty, 0, blob, size));
}
} // namespace
