/*
 * Checks the two writers that turn a program's parameters into a flat block of 32-bit words,
 * reading each block back word by word. Values come from fake sheets, reached through lookup
 * functions that the fixture installs globally for each test. PrepareValues searches a first and a
 * second sheet, fills gaps with defaults and can note patch records; PrepareValuesFromSheet writes
 * what one sheet holds. A block has the loose values, a section per constant buffer, then
 * textures, buffers and samplers. Finalize must be called on a parameter set before either writer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "Runtime/Shaders/GpuProgramParameters.h"
#include "tests/Support/LogCapture.h"

namespace
{
// A stand-in for a property sheet: values by name id, read through the
// writers' lookups.
struct FakeSheet
{
    // Elements lie flat one after another: 1 float each here, 4 in vectors and 16 in matrices. An
    // array of two vectors is thus 8 floats.
    std::map<int32_t, std::vector<float>> floats;
    std::map<int32_t, std::vector<float>> vectors;
    std::map<int32_t, std::vector<float>> matrices;
    std::map<int32_t, PropertyTextureResult> textures;
    std::map<int32_t, uint32_t> buffers;
};

// The writers get a fake sheet under the real type's name and only pass the pointer on to the
// lookups below, which cast it back. A lookup left uninstalled must not be given such a pointer.
const FakeSheet* AsFake(const ShaderPropertySheet* sheet) { return reinterpret_cast<const FakeSheet*>(sheet); }
const ShaderPropertySheet* AsSheet(const FakeSheet& sheet) { return reinterpret_cast<const ShaderPropertySheet*>(&sheet); }

bool FindNumeric(const ShaderPropertySheet* sheet, int32_t name, int valueClass, PropertyLookupResult& out)
{
    // Any class other than float and vector reads the matrix table. The result points into the
    // sheet's own vector, so the sheet must stay unchanged while a writer uses it.
    const FakeSheet* fake = AsFake(sheet);
    const auto& table = valueClass == kPropertyClassFloat ? fake->floats
                        : valueClass == kPropertyClassVector ? fake->vectors
                                                             : fake->matrices;
    const auto found = table.find(name);
    if (found == table.end())
        return false;
    const int width = valueClass == kPropertyClassFloat ? 1 : (valueClass == kPropertyClassVector ? 4 : 16);
    out.data = found->second.data();
    out.count = static_cast<int32_t>(found->second.size()) / width;
    // Derived from the name so that a test can tell which value a patch record came from: name 8
    // gives 80.
    out.lookupIndex = name * 10;
    return true;
}

bool FindTexture(const ShaderPropertySheet* sheet, int32_t name, PropertyTextureResult& out)
{
    const auto found = AsFake(sheet)->textures.find(name);
    if (found == AsFake(sheet)->textures.end())
        return false;
    out = found->second;
    return true;
}

// Both sheets in turn, as the engine's sampler lookup searches them.
bool FindSamplerTexture(const ShaderPropertySheet* first, const ShaderPropertySheet* second, int32_t name, int32_t,
                        PropertyTextureResult& out)
{
    if (first != nullptr && FindTexture(first, name, out))
        out.source = kPropertySourceFirstSheet;
    else if (second != nullptr && FindTexture(second, name, out))
        out.source = kPropertySourceSecondSheet;
    else
        return false;
    return true;
}

bool FindBuffer(const ShaderPropertySheet* sheet, int32_t name, uint32_t& handle, int32_t& lookupIndex)
{
    const auto found = AsFake(sheet)->buffers.find(name);
    if (found == AsFake(sheet)->buffers.end())
        return false;
    // A stored handle of 0 still counts as found; replacing it with the default buffer is left to
    // the writer.
    handle = found->second;
    lookupIndex = 0;
    return true;
}

// A 2D texture as the sheet lookups find it.
PropertyTextureResult Texture2DFound(int32_t id, int32_t multisampled = 0)
{
    PropertyTextureResult texture;
    texture.textureID = id;
    texture.flags = 2;
    texture.dimension = 2;
    texture.multisampled = multisampled;
    return texture;
}

// The dimension shows in the id: 902 is the 2D default and 904 the one for dimension 4. Neither
// can be mistaken for the ids 55 and 56 that the tests store.
int32_t DefaultTexture(int32_t dimension) { return 900 + dimension; }
uint32_t DefaultBuffer() { return 77; }

// Reads a block back word by word.
struct BlockReader
{
    // Keeps a pointer into the block, so the block must outlive the reader and must not grow
    // meanwhile.
    explicit BlockReader(const dynamic_array<uint8_t>& block) : data(block.data()), size(block.size()) {}
    uint32_t Word()
    {
        EXPECT_LE(at + 4, size);
        uint32_t value = 0;
        std::memcpy(&value, data + at, 4);
        at += 4;
        return value;
    }
    float Float()
    {
        const uint32_t word = Word();
        float value;
        std::memcpy(&value, &word, 4);
        return value;
    }
    const uint8_t* data;
    size_t size;
    // Counted in bytes, not words; tests add to it directly to pass over words they do not check.
    size_t at = 0;
};

class ProgramValueBlocks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ProgramValueLookups lookups;
        lookups.findNumeric = &FindNumeric;
        lookups.findTexture = &FindTexture;
        lookups.findSamplerTexture = &FindSamplerTexture;
        lookups.findBuffer = &FindBuffer;
        lookups.defaultTexture = &DefaultTexture;
        lookups.defaultBuffer = &DefaultBuffer;
        SetProgramValueLookups(lookups);
    }
    // Puts empty lookups back, so that no later test reaches the fake ones with a sheet of another
    // type.
    void TearDown() override { SetProgramValueLookups(ProgramValueLookups()); }

    // Parameters are set up by id directly (no names needed).
    static NumericParam Value(int32_t name, int32_t arraySize, uint8_t rows, uint8_t columns, uint8_t flags = 0)
    {
        // An array size of 0 means a single value, not an empty one: it is written with an element
        // count of 1.
        return NumericParam{name, 0, arraySize, kProgramParamFloat, rows, columns, flags};
    }
};
} // namespace

TEST_F(ProgramValueBlocks, ShortArrayIsPaddedByTheFullWriterOnly)
{
    ProgramParameterSet set;
    set.values.push_back(Value(5, 4, 1, 1));
    set.Finalize();
    FakeSheet sheet;
    sheet.floats[5] = {1.5f, 2.5f};

    dynamic_array<uint8_t> full;
    set.PrepareValues(AsSheet(sheet), nullptr, full, 0, nullptr, nullptr);
    BlockReader r(full);
    // A value's header has the element count in the high 16 bits and the value's place in its
    // section in the low 16. The word 0xFFFF ends a section.
    EXPECT_EQ((4u << 16) | 0u, r.Word());
    EXPECT_EQ(1.5f, r.Float());
    EXPECT_EQ(2.5f, r.Float());
    // The sheet has 2 of the 4 declared floats. The full writer still announces 4 and fills the
    // rest with zeros, while the sheet-only writer below announces and writes just 2.
    EXPECT_EQ(0u, r.Word());
    EXPECT_EQ(0u, r.Word());
    EXPECT_EQ(0xFFFFu, r.Word());
    EXPECT_EQ(0u, r.Word());          // no textures
    EXPECT_EQ(0xFFFFFFFFu, r.Word()); // no buffers
    EXPECT_EQ(0u, r.Word());          // no samplers
    EXPECT_EQ(full.size(), r.at);
    EXPECT_LE(full.size(), static_cast<size_t>(set.valueBlockSize));

    dynamic_array<uint8_t> sheetOnly;
    set.PrepareValuesFromSheet(AsSheet(sheet), sheetOnly);
    BlockReader s(sheetOnly);
    EXPECT_EQ((2u << 16) | 0u, s.Word());
    EXPECT_EQ(1.5f, s.Float());
    EXPECT_EQ(2.5f, s.Float());
    EXPECT_EQ(0xFFFFu, s.Word());
}

TEST_F(ProgramValueBlocks, MissingValuesGetDefaultsAndPatchRecords)
{
    ProgramParameterSet set;
    set.values.push_back(Value(7, 3, 4, 4, kProgramParamMatrix));
    set.values.push_back(Value(8, 0, 1, 4));
    set.Finalize();
    FakeSheet global;
    global.vectors[8] = {1, 2, 3, 4};

    dynamic_array<uint8_t> block;
    ProgramValuePatchList patches;
    // The vector is in the second sheet only and the matrix in neither. The 1000 is where this
    // block is taken to begin, and it is added to the recorded positions.
    set.PrepareValues(nullptr, AsSheet(global), block, 1000, &patches, nullptr);
    BlockReader r(block);
    EXPECT_EQ((1u << 16) | 0u, r.Word()); // the vector sorts first
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(float(i + 1), r.Float());
    EXPECT_EQ((3u << 16) | 1u, r.Word());
    // Of the three missing matrices the first becomes the identity, with ones at 0, 5, 10 and 15;
    // the other two are the 32 zeros after it.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(i % 5 == 0 ? 1.0f : 0.0f, r.Float()) << i; // identity
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(0.0f, r.Float());
    EXPECT_EQ(0xFFFFu, r.Word());

    ASSERT_EQ(1u, patches.records[kPatchVectors].size());
    // The position is that of the data and not of the header: 1000 plus the 4 bytes of the header
    // word.
    EXPECT_EQ(1000u + 4u, patches.records[kPatchVectors][0].position);
    EXPECT_EQ(80, patches.records[kPatchVectors][0].lookupIndex);
    ASSERT_EQ(1u, patches.records[kPatchMatrices].size());
    // The default identity counts as the one found, while room for all three is reserved. The
    // total adds up the reserved count, so it is 3.
    EXPECT_EQ(1u, patches.records[kPatchMatrices][0].foundCount);
    EXPECT_EQ(3u, patches.records[kPatchMatrices][0].reservedCount);
    EXPECT_EQ(3u, patches.totals[kPatchMatrices]);
}

TEST_F(ProgramValueBlocks, SpecialBuffersAreSkippedByKind)
{
    ProgramParameterSet set;
    for (int kind : {kConstantBufferInstancing, kConstantBufferStereo})
    {
        ConstantBufferParam buffer;
        buffer.name = 40 + kind;
        buffer.size = 16;
        buffer.kind = kind;
        // The sheet does hold value 9, and both buffers are alike but for name and kind, so only
        // the kind can explain a skipped section.
        buffer.values.push_back(Value(9, 0, 1, 4));
        set.constantBuffers.push_back(buffer);
    }
    set.Finalize();
    FakeSheet sheet;
    sheet.vectors[9] = {5, 6, 7, 8};

    dynamic_array<uint8_t> full;
    set.PrepareValues(AsSheet(sheet), nullptr, full, 0, nullptr, nullptr);
    BlockReader r(full);
    EXPECT_EQ(0xFFFFu, r.Word()); // loose
    EXPECT_EQ(0xFFFFu, r.Word()); // instancing
    EXPECT_EQ(0xFFFFu, r.Word()); // stereo

    dynamic_array<uint8_t> sheetOnly;
    set.PrepareValuesFromSheet(AsSheet(sheet), sheetOnly);
    BlockReader s(sheetOnly);
    // A skipped buffer still leaves its end word, which keeps the sections in step with the
    // buffers. This writer fills the instancing section that the full writer left empty.
    EXPECT_EQ(0xFFFFu, s.Word());
    EXPECT_EQ((1u << 16) | 0u, s.Word()); // the instancing buffer's section
    EXPECT_EQ(5.0f, s.Float());
    // Passes over the vector's other three floats.
    s.at += 12;
    EXPECT_EQ(0xFFFFu, s.Word());
    EXPECT_EQ(0xFFFFu, s.Word()); // stereo
}

TEST_F(ProgramValueBlocks, TexturesBuffersAndSamplers)
{
    ProgramParameterSet set;
    set.textures.push_back(TextureParam{20, 3, 1, false, 2});
    set.textures.push_back(TextureParam{21, 4, -1, false, 4});
    set.buffers.push_back(BufferParam{30, 0, -1, -1});
    set.buffers.push_back(BufferParam{31, 1, -1, -1});
    // The low half, 3, and the high half, 0xAB, come out as two separate words, the low one first.
    set.samplers.push_back((uint64_t(0xAB) << 32) | 3);
    set.Finalize();
    FakeSheet sheet;
    sheet.textures[20] = Texture2DFound(55);
    sheet.buffers[30] = 12;
    sheet.buffers[31] = 0; // a zero handle falls back to the default

    dynamic_array<uint8_t> block;
    bool usedDefault = false;
    ProgramValuePatchList patches;
    set.PrepareValues(AsSheet(sheet), nullptr, block, 0, &patches, &usedDefault);
    BlockReader r(block);
    EXPECT_EQ(0xFFFFu, r.Word());
    // Textures start with their count, then take four words each: slot, sampler, dimension and
    // texture id. A sampler of -1 reads back as 0xFFFFFFFF.
    EXPECT_EQ(2u, r.Word());
    EXPECT_EQ(3u, r.Word());
    EXPECT_EQ(1u, r.Word());
    EXPECT_EQ(2u, r.Word());
    EXPECT_EQ(55u, r.Word());
    EXPECT_EQ(4u, r.Word());
    EXPECT_EQ(0xFFFFFFFFu, r.Word());
    r.Word();
    EXPECT_EQ(904u, r.Word()); // the default cube texture
    EXPECT_TRUE(usedDefault);
    // Texture 20 came from the first sheet and 21 from neither, and neither case leaves a texture
    // record.
    EXPECT_TRUE(patches.records[kPatchTextures].empty());
    // Buffers have no count: pairs of slot and handle run until 0xFFFFFFFF. Samplers follow, with
    // a count again.
    EXPECT_EQ(0u, r.Word());
    EXPECT_EQ(12u, r.Word());
    EXPECT_EQ(1u, r.Word());
    EXPECT_EQ(77u, r.Word());
    EXPECT_EQ(0xFFFFFFFFu, r.Word());
    EXPECT_EQ(1u, r.Word());
    EXPECT_EQ(3u, r.Word());
    EXPECT_EQ(0xABu, r.Word());
    EXPECT_EQ(block.size(), r.at);
    EXPECT_EQ(1u, patches.records[kPatchBuffers].size());

    // The sheet-only writer takes textures the sheet holds with a matching
    // dimension, and the buffers it defines.
    dynamic_array<uint8_t> sheetOnly;
    set.PrepareValuesFromSheet(AsSheet(sheet), sheetOnly);
    BlockReader s(sheetOnly);
    EXPECT_EQ(0xFFFFu, s.Word());
    // Texture 21 is not in the sheet, so it is left out instead of getting a default, and the
    // count is 1. The 16 bytes passed over are that one texture's four words.
    EXPECT_EQ(1u, s.Word());
    s.at += 16;
    EXPECT_EQ(0u, s.Word());
    EXPECT_EQ(12u, s.Word());
    EXPECT_EQ(1u, s.Word());
    // Buffer 31 keeps its handle of 0 here, where the full writer put 77. The last word shows that
    // this writer lists no samplers.
    EXPECT_EQ(0u, s.Word());
    EXPECT_EQ(0xFFFFFFFFu, s.Word());
    EXPECT_EQ(0u, s.Word());
}

// A texture and a sampler that disagree on multisampling bind the default
// texture of the texture's dimension, with the error that says which way.
TEST_F(ProgramValueBlocks, MultisamplingMismatchBindsTheDefaultTexture)
{
    ProgramParameterSet set;
    set.textures.push_back(TextureParam{20, 3, 1, false, 2}); // plain sampler
    set.textures.push_back(TextureParam{21, 4, -1, true, 2}); // multisampled sampler
    set.textures.push_back(TextureParam{22, 5, -1, true, 2});
    set.Finalize();
    FakeSheet sheet;
    sheet.textures[20] = Texture2DFound(55, 1); // multisampled into a plain sampler
    sheet.textures[21] = Texture2DFound(56);    // plain into a multisampled sampler
    sheet.textures[22] = Texture2DFound(55, 1); // multisampled into a multisampled sampler

    const char* kMultisampledToPlain = "A multisampled texture being bound to a non-multisampled sampler. Disabling in order to avoid "
                                       "undefined behavior. Please use Texture2DMS in the shader.";
    const char* kPlainToMultisampled = "A non-multisampled texture being bound to a multisampled sampler. Disabling in order to "
                                       "avoid undefined behavior. Please enable the bindMS flag on the texture.";
    LogCapture::Scope capture;
    // Both writers must give the same words. Even the sheet-only one, which leaves out a missing
    // texture, binds the default for a mismatched one.
    for (int writer = 0; writer < 2; ++writer)
    {
        SCOPED_TRACE(writer == 0 ? "full writer" : "sheet-only writer");
        // Cleared on each pass, so that each writer has to log each message exactly once.
        LogCapture::Clear();
        dynamic_array<uint8_t> block;
        if (writer == 0)
            set.PrepareValues(AsSheet(sheet), nullptr, block, 0, nullptr, nullptr);
        else
            set.PrepareValuesFromSheet(AsSheet(sheet), block);
        BlockReader r(block);
        EXPECT_EQ(0xFFFFu, r.Word());
        EXPECT_EQ(3u, r.Word());
        // Each row is slot, sampler, dimension and texture id. The first two textures disagree
        // with their samplers and become 902; the third agrees and keeps 55.
        const uint32_t expected[3][4] = {{3, 1, 2, 902}, {4, 0xFFFFFFFFu, 2, 902}, {5, 0xFFFFFFFFu, 2, 55}};
        for (const auto& binding : expected)
            for (uint32_t word : binding)
                EXPECT_EQ(word, r.Word());
        EXPECT_EQ(1, LogCapture::CountExactly(kMultisampledToPlain));
        EXPECT_EQ(1, LogCapture::CountExactly(kPlainToMultisampled));
    }
    // Patches of the global sheet's textures carry the sampler's kind, so
    // that a replay makes the same check.
    dynamic_array<uint8_t> block;
    ProgramValuePatchList patches;
    // The sheet is now the second one, the case that leaves texture records. All three get one,
    // mismatched or not, with 0 in "extra" for the plain sampler and 1 for the two multisampled
    // ones.
    set.PrepareValues(nullptr, AsSheet(sheet), block, 0, &patches, nullptr);
    ASSERT_EQ(3u, patches.records[kPatchTextures].size());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(i == 0 ? 0 : 1, patches.records[kPatchTextures][i].extra) << i;
}
