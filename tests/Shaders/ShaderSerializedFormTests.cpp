/*
 * Checks how parsed shader records are stored as binary and read back: exact byte counts, name and
 * keyword tables shared within a pass, damaged counts, older layouts and the type names in the
 * type tree. Most tests fill a record in memory, send it through a write helper and compare either
 * the raw bytes or a second object read from them. Writing also updates the source record, so some
 * checks look at the original after the write. The last test stores nothing and covers channel
 * bindings and the ordering of shader errors.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "tests/Shaders/ShaderAssetTestSupport.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/StoredForm.h"

namespace
{
// The value is taken by non-const reference because a transfer may change it: writing a pass fills
// its name table. InitWrite must attach the cacher before the transfer, and CompleteWriting must
// run before data is returned, since the bytes go through a cached writer.
template<class T>
dynamic_array<UInt8> Write(T& value)
{
    dynamic_array<UInt8> data;
    MemoryCacheWriter cacher(data);
    BinaryStreamWriter writer(kNoTransferInstructionFlags);
    writer.GetCachedWriter().InitWrite(cacher);
    writer.TransferRoot(value, T::GetTypeString());
    writer.GetCachedWriter().CompleteWriting();
    return data;
}

// Returns the position where reading stopped. A caller that compares it with data.size() learns
// that the read consumed exactly what the write produced, with nothing left over.
template<class T>
UInt64 Read(const dynamic_array<UInt8>& data, T& value)
{
    MemoryCacheReader cacher(data);
    BinaryStreamReader reader(kNoTransferInstructionFlags);
    reader.GetCachedReader().InitRead(cacher, 0, data.size());
    reader.TransferRoot(value, T::GetTypeString());
    return reader.GetCachedReader().End();
}

class SerializedShaderTest : public ShaderAssetTest
{
};

TEST_F(SerializedShaderTest, StoredSizesFollowTheAlignmentRules)
{
    SerializedSubProgram empty;
    EXPECT_EQ(56u, Write(empty).size());

    SerializedSubProgram bound;
    // Each accepted binding adds a two-byte source and target pair. The array's count is already
    // part of the 56 bytes of the empty record, so three pairs add 6 bytes, rounded up to 8.
    bound.m_Channels.Bind(0, 0, true, nullptr);
    bound.m_Channels.Bind(3, 3, true, nullptr);
    bound.m_Channels.Bind(4, 12, true, nullptr);
    EXPECT_EQ(56u + 8u, Write(bound).size()); // 6 bytes of pairs, 2 of padding

    VectorParameter vector;
    EXPECT_EQ(16u, Write(vector).size());

    SerializedShaderFloatValue constant(2.0f);
    // 4 bytes of value, then "<noninit>": 4 + 9 + 3 padding.
    EXPECT_EQ(20u, Write(constant).size());
}

TEST_F(SerializedShaderTest, PassRoundTripSharesNamesAndRestoresKeywords)
{
    SerializedShader shader = MakeTestParsedForm("Test/RoundTrip");
    SerializedPass& pass = shader.m_SubShaders[0].m_Passes[0];
    pass.m_State.zTest.name = PropertyNameToID("_ZTest");
    pass.m_State.rtBlend[0].srcBlend.val = 5.0f;
    // The two variants go into arrays of different stages, so adding b cannot move a. Two entries
    // in one array would not give that guarantee, because growing the array may move its elements
    // and leave the first reference dangling.
    SerializedSubProgram& a = pass.m_Programs[kProgramStageVertex].m_SubPrograms.emplace_back();
    SerializedSubProgram& b = pass.m_Programs[kProgramStageFragment].m_SubPrograms.emplace_back();
    for (SerializedSubProgram* sub : {&a, &b})
    {
        TextureParameter& t = sub->m_TextureParams.emplace_back();
        t.m_Name = "_MainTex";
        t.m_Dim = 2;
        sub->m_KeywordSet.Enable(ShaderKeywords::Create("FOG_EXP"));
    }
    ConstantBuffer& cb = b.m_ConstantBuffers.emplace_back();
    cb.m_Name = "VelmoPerDraw";
    cb.m_Size = 20;
    MatrixParameter& m = cb.m_MatrixParams.emplace_back();
    m.m_Name = "velmo_ObjectToWorld";
    m.m_RowCount = 4;
    // One bit per stage, matching the two program arrays filled above.
    pass.m_ProgramMask = (1u << kProgramStageVertex) | (1u << kProgramStageFragment);
    shader.m_SubShaders[0].m_Tags.tags[RegisterShaderTag("RenderType")] = RegisterShaderTag("Opaque");

    dynamic_array<UInt8> bytes = Write(shader);
    // "_MainTex" and "FOG_EXP" are stored once for both variants.
    EXPECT_EQ(1u, pass.m_NameIndices.count(core::string("_MainTex")));
    // The indices were assigned during the write, so they are read from the source variants. Equal
    // indices mean both parameters point at the same entry of the pass's name table.
    EXPECT_EQ(a.m_TextureParams[0].m_NameIndex, b.m_TextureParams[0].m_NameIndex);

    SerializedShader back;
    EXPECT_EQ(bytes.size(), Read(bytes, back));
    ASSERT_EQ(1u, back.m_SubShaders.size());
    const SerializedPass& read = back.m_SubShaders[0].m_Passes[0];
    EXPECT_STREQ("Test/RoundTrip", back.m_Name.c_str());
    EXPECT_EQ(PropertyNameToID("_ZTest"), read.m_State.zTest.name);
    // A name of -1 means the value is a plain constant with no property behind it. Such a value is
    // stored with the text "<noninit>", which has to come back as -1 and not as a newly registered
    // property.
    EXPECT_EQ(-1, read.m_State.zWrite.name);
    EXPECT_EQ(5.0f, read.m_State.rtBlend[0].srcBlend.val);
    const SerializedSubProgram& readB = read.m_Programs[kProgramStageFragment].m_SubPrograms[0];
    EXPECT_STREQ("_MainTex", readB.m_TextureParams[0].m_Name.c_str());
    EXPECT_STREQ("velmo_ObjectToWorld", readB.m_ConstantBuffers[0].m_MatrixParams[0].m_Name.c_str());
    // The keyword is stored in the variant as an index into the pass's names, so the set has to be
    // rebuilt after reading. The count of 1 shows that nothing else was switched on.
    EXPECT_TRUE(readB.m_KeywordSet.IsEnabled(ShaderKeywords::Create("FOG_EXP")));
    EXPECT_EQ(1, readB.m_KeywordSet.Count());
    // Tag lookup ignores case: "rendertype" finds the entry added as "RenderType". The lookup uses
    // operator[], which would insert a missing key, and that extra entry would then also show up
    // in the second write below.
    EXPECT_EQ(RegisterShaderTag("Opaque"), back.m_SubShaders[0].m_Tags.tags[RegisterShaderTag("rendertype")]);
    // A second write gives the same bytes.
    EXPECT_EQ(bytes.size(), Write(back).size());
    // The temporary array from Write lives until the end of the full expression, so its data
    // pointer stays valid during memcmp.
    EXPECT_EQ(0, std::memcmp(bytes.data(), Write(back).data(), bytes.size()));
}

TEST_F(SerializedShaderTest, UnknownNameIndexKeepsTheStoredName)
{
    SerializedPass pass;
    pass.m_ProgramMask = 1u << kProgramStageVertex;
    SerializedSubProgram& sub = pass.m_Programs[kProgramStageVertex].m_SubPrograms.emplace_back();
    sub.m_VectorParams.resize_initialized(2);
    sub.m_VectorParams[0].m_Name = "_Kept";
    sub.m_VectorParams[1].m_Name = "_Other";
    // The pass's name table is empty here, so index 7 and keyword index 9 below match nothing. A
    // parameter then keeps the name it already has, while an unmatched keyword index is skipped
    // and the set stays empty.
    sub.m_VectorParams[1].m_NameIndex = 7;
    sub.m_KeywordIndices.push_back(9);
    pass.RestoreNamesFromIndices();
    EXPECT_STREQ("_Kept", sub.m_VectorParams[0].m_Name.c_str());
    EXPECT_STREQ("_Other", sub.m_VectorParams[1].m_Name.c_str());
    EXPECT_TRUE(sub.m_KeywordSet.IsEmpty());
}

// A damaged element count that the bytes left could never hold is refused
// before the records are made, not grown into a vast array of defaults.
TEST_F(SerializedShaderTest, CountsTheDataCannotHoldAreRefused)
{
    // Overwrites four bytes in place, so the stream keeps its length and only the count disagrees
    // with the data that follows.
    auto patchCount = [](dynamic_array<UInt8>& bytes, size_t at, UInt32 count) { std::memcpy(bytes.data() + at, &count, 4); };
    // Opened before the first read, because the count at the end covers the messages of both
    // damaged streams.
    LogCapture::Scope capture;

    SerializedSubShader sub;
    sub.m_Passes.emplace_back();
    dynamic_array<UInt8> subBytes = Write(sub);
    // The count is wrong yet modest. A 400-byte stream would claim 50 passes with 396 bytes left,
    // so merely comparing the count with the remaining bytes would accept it; the check has to
    // weigh the size of a record. The pass count is the first thing stored, hence offset 0.
    const UInt32 passes = static_cast<UInt32>(subBytes.size() / 8);
    patchCount(subBytes, 0, passes);
    SerializedSubShader subBack;
    Read(subBytes, subBack);
    EXPECT_TRUE(subBack.m_Passes.empty());

    SerializedShader parsed = MakeTestParsedForm("Test/Counted");
    dynamic_array<UInt8> shaderBytes = Write(parsed);
    // In a whole shader the first stored count is that of the properties, so the same patch at
    // offset 0 hits m_Props.
    patchCount(shaderBytes, 0, static_cast<UInt32>(shaderBytes.size() / 8));
    SerializedShader shaderBack;
    Read(shaderBytes, shaderBack);
    EXPECT_TRUE(shaderBack.m_PropInfo.m_Props.empty());

    // One message for each refused read.
    EXPECT_EQ(2, LogCapture::Count("is corrupted!"));
}

TEST_F(SerializedShaderTest, TagMapsWriteInNameOrder)
{
    SerializedTagMap map;
    // Added in the opposite of name order, so a map written in insertion order would fail the
    // check below.
    map.tags[RegisterShaderTag("Queue")] = RegisterShaderTag("Transparent");
    map.tags[RegisterShaderTag("IgnoreProjector")] = RegisterShaderTag("True");
    dynamic_array<UInt8> bytes = Write(map);
    // The length is passed explicitly because the stream contains zero bytes, and building from a
    // plain pointer would stop at the first one.
    std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The registered spellings, "IGNOREPROJECTOR" before "QUEUE".
    EXPECT_LT(text.find("IGNOREPROJECTOR"), text.find("QUEUE"));
    SerializedTagMap back;
    Read(bytes, back);
    EXPECT_EQ(map.tags, back.tags);
}

TEST_F(SerializedShaderTest, WrittenShaderCarriesNoProgramsAndReadsBackBaked)
{
    Shader* shader = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), TypeOf<Shader>(), 0, kMemBaseObject, kCreateObjectDefault));
    *shader->GetParsedForm() = MakeTestParsedForm("Test/Written");
    // With the flag cleared on the source, the 1 found near the end of the bytes must come from
    // the write itself and not from the object's own state.
    shader->SetShaderIsBaked(false);
    const UInt8 filler = 7;
    // Gives the shader 16 bytes of program data that the written stream must leave out, so the
    // empty arrays checked below are not just the result of an empty source.
    shader->GetBinaryShaderDataForWrite().resize_initialized(16, filler);
    dynamic_array<UInt8> bytes;
    {
        MemoryCacheWriter cacher(bytes);
        BinaryStreamWriter writer(kNoTransferInstructionFlags);
        writer.GetCachedWriter().InitWrite(cacher);
        // Goes through the object's virtual entry point instead of TransferRoot, which is why the
        // Write helper is not used here.
        shader->VirtualRedirectTransfer(writer);
        writer.GetCachedWriter().CompleteWriting();
    }
    // The last 28 bytes: five empty platform arrays, no dependencies, and
    // the baked byte padded to 4.
    ASSERT_GE(bytes.size(), 28u);
    // Five 4-byte zero counts make 20 bytes, the dependency count brings it to 24, and the baked
    // byte sits at index 24 followed by three bytes of padding.
    const UInt8 tail[28] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(tail, bytes.data() + bytes.size() - 28, 28));

    Shader* back = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), TypeOf<Shader>(), 0, kMemBaseObject, kCreateObjectDefault));
    MemoryCacheReader cacher(bytes);
    BinaryStreamReader reader(kNoTransferInstructionFlags);
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    back->VirtualRedirectTransfer(reader);
    EXPECT_EQ(bytes.size(), reader.GetCachedReader().End());
    EXPECT_TRUE(back->IsBaked());
    EXPECT_TRUE(back->GetBinaryShaderData().empty());
    ASSERT_TRUE(back->HasParsedForm());
    EXPECT_EQ("Test/Written", std::string(back->GetParsedForm()->m_Name.c_str()));
}

// The state record as its first version stored it: one blend state directly
// under the record.
struct StateV1
{
    // Has to be the name of the current record, since this struct stands for an older layout of
    // that same type.
    static const char* GetTypeString() { return "SerializedShaderState"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The stored version is what tells a reader to expect this layout; the current record
        // writes version 2.
        transfer.SetVersion(1);
        TRANSFER(m_Name);
        transfer.Transfer(srcBlend, "srcBlend");
        transfer.Transfer(destBlend, "destBlend");
    }
    core::string m_Name;
    // Neither 5 nor 10 is the value expected in an untouched target, so finding them in target 0
    // proves they were carried over.
    SerializedShaderFloatValue srcBlend{5.0f};
    SerializedShaderFloatValue destBlend{10.0f};
};

TEST_F(SerializedShaderTest, VersionOneStateReadsIntoTheFirstTarget)
{
    StateV1 old;
    old.m_Name = "Old";
    TypeTree tree;
    dynamic_array<UInt8> bytes;
    WriteWithTypeTree(old, "SerializedShaderState", tree, bytes);
    SerializedShaderState state;
    // Set beforehand so that the false expected below has to come from reading the old record, not
    // from a default.
    state.rtSeparateBlend = true;
    ASSERT_TRUE(ReadValueThroughTypeTree(tree, bytes, state, "SerializedShaderState"));
    EXPECT_STREQ("Old", state.m_Name.c_str());
    EXPECT_EQ(5.0f, state.rtBlend[0].srcBlend.val);
    EXPECT_EQ(10.0f, state.rtBlend[0].destBlend.val);
    EXPECT_FALSE(state.rtSeparateBlend);
    // The old record has a single blend state, so the second target keeps its defaults of 1 and 15
    // instead of receiving a copy of the first.
    EXPECT_EQ(1.0f, state.rtBlend[1].srcBlend.val);
    EXPECT_EQ(15.0f, state.rtBlend[1].colMask.val);
}

// The child of node named name, or a null iterator.
TypeTreeIterator Child(TypeTreeIterator node, const char* name)
{
    // Looks at direct children only and takes the first match, so a field nested inside another
    // record is not found.
    for (TypeTreeIterator c = node.Children(); !c.IsNull(); c = c.Next())
        if (std::strcmp(c.Name(), name) == 0)
            return c;
    return TypeTreeIterator();
}

template<class T>
void ExpectFieldTypes(T& value, const char* typeName, int version,
                      std::initializer_list<std::pair<const char*, const char*> > fields)
{
    TypeTree tree;
    dynamic_array<UInt8> bytes;
    WriteWithTypeTree(value, typeName, tree, bytes);
    EXPECT_EQ(version, tree.Root().Version()) << typeName;
    for (const auto& field : fields)
    {
        TypeTreeIterator node = Child(tree.Root(), field.first);
        // A failed ASSERT leaves only this helper, so the calling test still goes on to its next
        // type. Stopping here also keeps the line below from using a null node.
        ASSERT_FALSE(node.IsNull()) << typeName << "." << field.first;
        EXPECT_STREQ(field.second, node.Type()) << typeName << "." << field.first;
    }
}

TEST(SerializedShaderTypeTree, FieldsCarryTheStoredTypeNames)
{
    ParserBindChannels channels;
    ExpectFieldTypes(channels, "ParserBindChannels", 1, {{"m_Channels", "vector"}, {"m_SourceMap", "int"}});
    SerializedSubProgram sub;
    ExpectFieldTypes(sub, "SerializedSubProgram", 2,
                     {{"m_BlobIndex", "unsigned int"}, {"m_KeywordIndices", "vector"}, {"m_ShaderHardwareTier", "SInt8"},
                      {"m_GpuProgramType", "SInt8"}, {"m_ShaderRequirements", "int"}});
    SerializedProperty prop;
    // The default values are separate float nodes whose names include the brackets, not one array
    // node, so they are looked up as "m_DefValue[0]" and so on.
    ExpectFieldTypes(prop, "SerializedProperty", 1,
                     {{"m_Type", "int"}, {"m_Flags", "unsigned int"}, {"m_DefValue[0]", "float"}, {"m_DefValue[3]", "float"},
                      {"m_DefTexture", "SerializedTextureProperty"}});
    SerializedPass pass;
    ExpectFieldTypes(pass, "SerializedPass", 1,
                     {{"m_NameIndices", "map"}, {"m_State", "SerializedShaderState"}, {"progDomain", "SerializedProgram"},
                      {"m_Tags", "SerializedTagMap"}});
    SerializedShaderState state;
    // The render target array is likewise stored as separately named fields, with the index as a
    // suffix: element 7 is "rtBlend7".
    ExpectFieldTypes(state, "SerializedShaderState", 2, {{"rtBlend7", "SerializedShaderRTBlendState"}, {"fogMode", "int"}});
}

TEST(ChannelBindings, ValidityAndStoring)
{
    struct Case
    {
        int source, target;
        bool valid;
    } cases[] = {{0, 0, true}, {5, -1, true}, {3, 12, true}, {9, 27, true}, {1, 2, true}, {2, 1, true},
                 {7, 11, true}, {8, 5, false}, {0, 1, false}, {3, 28, false}};
    for (const Case& c : cases)
    {
        // A fresh set for each case, so the count of 1 belongs to that binding alone.
        ShaderErrors errors;
        EXPECT_EQ(c.valid, IsValidChannelBinding(c.source, c.target, &errors)) << c.source << " to " << c.target;
        if (!c.valid)
        {
            ASSERT_EQ(1u, errors.GetCount());
            EXPECT_EQ(std::string("Invalid channel binding (") + std::to_string(c.source) + " to " + std::to_string(c.target) + ")",
                      errors.GetErrors().begin()->message.c_str());
        }
    }
    // The same error twice is one record; the set is ordered by warning
    // flag, then code, then message.
    ShaderErrors errors;
    IsValidChannelBinding(8, 5, &errors);
    IsValidChannelBinding(8, 5, &errors);
    IsValidChannelBinding(0, 1, &errors);
    // Z with code 0 comes before A with code 2 although A is first by text, and B comes last
    // because its warning flag outranks its lower code. Six additions leave five records.
    errors.AddError("B", 1, true);
    errors.AddError("A", 2, false);
    errors.AddError("Z", 0, false);
    ASSERT_EQ(5u, errors.GetCount());
    std::vector<std::string> order;
    for (const ShaderErrorRecord& record : errors.GetErrors())
        order.push_back(record.message.c_str());
    EXPECT_EQ((std::vector<std::string>{"Invalid channel binding (0 to 1)", "Invalid channel binding (8 to 5)", "Z", "A", "B"}), order);
    EXPECT_EQ(-1, errors.GetErrors().begin()->line);

    ParserBindChannels channels;
    // A later binding to the same target replaces the earlier one, so only 5 to 20 remains as a
    // pair. The source map still keeps bit 4, and it gains bit 6 for a target of -1, which stores
    // no pair: 16 + 32 + 64 = 112. The refused binding changes neither.
    channels.Bind(4, 20, true, nullptr);
    channels.Bind(5, 20, true, nullptr);
    channels.Bind(6, -1, true, nullptr);
    channels.Bind(8, 5, true, nullptr); // refused
    ASSERT_EQ(1u, channels.m_Channels.size());
    EXPECT_EQ(5, channels.m_Channels[0].source);
    EXPECT_EQ(20, channels.m_Channels[0].target);
    EXPECT_EQ((1u << 4) | (1u << 5) | (1u << 6), channels.m_SourceMap);
}
} // namespace
