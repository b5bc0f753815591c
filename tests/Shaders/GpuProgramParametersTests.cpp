/*
 * Checks how shader parameters are gathered into a set and how stage source and parameter names
 * are parsed. Several tests add values to a ProgramParameterSet, call Finalize and then look at
 * the sort order, the group counts and the byte bound of the value block. The fixture installs a
 * name resolver backed by a test map, so expected names are written as TestNameID calls. The
 * source and name tests at the end call free functions and need no fixture.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

namespace
{
// Names get ids in the order they are first met.
std::map<std::string, int32_t>& TestNames()
{
    // The map lives as long as the process and the tests share it, so an id depends on which names
    // were met earlier. Compare with TestNameID, not with a literal.
    static std::map<std::string, int32_t> names;
    return names;
}

int32_t TestNameID(const char* name)
{
    auto& names = TestNames();
    auto found = names.find(name);
    if (found != names.end())
        return found->second;
    // Taken from the size before the insertion, plus one: the first name gets 1, the second 2, and
    // 0 is not handed out.
    const int32_t id = static_cast<int32_t>(names.size()) + 1;
    names[name] = id;
    return id;
}

class ProgramParameters : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeBuiltinParamNames();
        // Names given as text to the Add calls are resolved through this function, so they get the
        // same ids as the expectations.
        SetProgramParameterNameResolver(&TestNameID);
    }
    // The resolver is state outside the fixture; left in place it would go on serving tests that
    // did not ask for it.
    void TearDown() override { SetProgramParameterNameResolver(nullptr); }
};

// Leaves the kind at its default, so a test that wants an instancing buffer sets it afterwards.
ConstantBufferParam MakeBuffer(const char* name, int size)
{
    ConstantBufferParam buffer;
    buffer.name = TestNameID(name);
    buffer.size = size;
    return buffer;
}
} // namespace

TEST_F(ProgramParameters, FinalizeSortsValuesAndCountsTheirGroups)
{
    ProgramParameterSet set;
    // The two -1 arguments say no constant buffer and no struct, so the value lands in set.values.
    set.AddVectorParam("_A", 0, 0, kProgramParamFloat, 4, -1, -1, nullptr);
    set.AddVectorParam("_B", 1, 0, kProgramParamFloat, 1, -1, -1, nullptr);
    set.AddMatrixParam("_C", 2, 0, kProgramParamFloat, 4, 4, -1, -1, nullptr);
    // Three elements of two columns still count 16 bytes each in the block: 4 + 3 * 16 = 52.
    set.AddVectorParam("_D", 3, 3, kProgramParamFloat, 2, -1, -1, nullptr);
    set.Finalize();

    ASSERT_EQ(4u, set.values.size());
    // The order is scalars, vectors, matrices, whatever the order of the Add calls. Inside the
    // vector group the two-column array _D comes before the four-column _A, although it was added
    // later.
    EXPECT_EQ(TestNameID("_B"), set.values[0].name);
    EXPECT_EQ(TestNameID("_D"), set.values[1].name);
    EXPECT_EQ(TestNameID("_A"), set.values[2].name);
    EXPECT_EQ(TestNameID("_C"), set.values[3].name);
    EXPECT_EQ(1u, set.scalarCount);
    EXPECT_EQ(2u, set.vectorCount);
    EXPECT_EQ(1u, set.matrixCount);
    // 12 + section (4 + (4+4) + (4+16*3) + (4+16) + (4+64)).
    EXPECT_EQ(12 + 4 + 8 + 52 + 20 + 68, set.valueBlockSize);
}

TEST_F(ProgramParameters, FinalizeCountsAOneByOneMatrixAmongTheScalars)
{
    ProgramParameterSet set;
    set.AddVectorParam("_V", 0, 0, kProgramParamFloat, 4, -1, -1, nullptr);
    // Carries the matrix flag but has one row and one column. The shape decides the group, so it
    // is expected among the scalars and costs 4 + 4 bytes.
    set.AddValueParam("_M1", 1, 0, kProgramParamFloat, 1, 1, -1, -1, kProgramParamMatrix, nullptr);
    set.AddVectorParam("_S", 2, 0, kProgramParamFloat, 1, -1, -1, nullptr);
    set.AddVectorParam("_W", 3, 0, kProgramParamFloat, 2, -1, -1, nullptr);
    set.AddMatrixParam("_M4", 4, 0, kProgramParamFloat, 4, 4, -1, -1, nullptr);
    set.Finalize();

    ASSERT_EQ(5u, set.values.size());
    EXPECT_EQ(TestNameID("_S"), set.values[0].name);
    EXPECT_EQ(TestNameID("_M1"), set.values[1].name);
    EXPECT_EQ(2u, set.scalarCount);
    EXPECT_EQ(2u, set.vectorCount);
    EXPECT_EQ(1u, set.matrixCount);
    // 12 + section (4 + 2 * (4+4) + 2 * (4+16) + (4+64)).
    EXPECT_EQ(12 + 4 + 16 + 40 + 68, set.valueBlockSize);
}

TEST_F(ProgramParameters, BlockBoundCountsBuffersTexturesAndSamplers)
{
    ProgramParameterSet set;
    set.constantBuffers.push_back(MakeBuffer("CB", 32));
    ConstantBufferParam instancing = MakeBuffer("VelmoInstancing_X", 64);
    instancing.kind = kConstantBufferInstancing;
    // The Add calls below name a buffer by its position in this list: 0 is CB, 1 is the instancing
    // buffer.
    set.constantBuffers.push_back(instancing);
    set.AddVectorParam("_InBuffer", 16, 0, kProgramParamFloat, 4, 0, -1, nullptr);
    // Adds nothing to the bound. The instancing buffer counts 4 bytes with or without this vector,
    // while _InBuffer adds 4 + 16 to its own buffer.
    set.AddVectorParam("_InInstancing", 0, 0, kProgramParamFloat, 4, 1, -1, nullptr);
    set.AddTextureParam("_MainTex", 0, -1, false, 2, nullptr);
    set.AddBufferParam("_Buf", 1, nullptr);
    set.samplers.push_back(7);
    set.Finalize();
    // 12 + loose 4 + buffer (4 + 20) + instancing 4 + 16 + 20 + 8.
    EXPECT_EQ(12 + 4 + 24 + 4 + 16 + 20 + 8, set.valueBlockSize);
    EXPECT_EQ(1u, set.constantBuffers[0].vectorCount);
    // A key holds the size in its upper 32 bits and the name id in its lower 32. The cast to
    // uint32_t keeps a negative id from spreading its sign into the size.
    EXPECT_EQ((uint64_t(32) << 32) | uint32_t(TestNameID("CB")), set.constantBuffers[0].GetKey());
}

TEST_F(ProgramParameters, BuiltinMatricesFillTheirSlots)
{
    ProgramParameterSet set;
    set.constantBuffers.push_back(MakeBuffer("VGlobals", 128));
    PropertyNameList names;
    set.AddValueParam("velmo_WorldToObject", 64, 0, kProgramParamFloat, 4, 4, 0, -1, kProgramParamMatrix, &names);
    // Unlike the matrix above, this one both fills a slot and stays an ordinary value, so its name
    // also reaches the list.
    set.AddValueParam("velmo_MatrixVP", 0, 0, kProgramParamFloat, 4, 4, 0, -1, kProgramParamMatrix | kProgramParamVectorised,
                      &names);
    set.Finalize();

    EXPECT_EQ(64, set.builtins[kBuiltinSlotWorldToObject].index);
    EXPECT_EQ(set.constantBuffers[0].GetKey(), set.builtins[kBuiltinSlotWorldToObject].bufferKey);
    EXPECT_FALSE(set.builtins[kBuiltinSlotWorldToObject].vectorised);
    EXPECT_EQ(0, set.builtins[kBuiltinSlotMatrixVP].index);
    EXPECT_TRUE(set.builtins[kBuiltinSlotMatrixVP].vectorised);
    // A slot that no parameter filled keeps index -1, which cannot be confused with the valid
    // offset 0 of the VP matrix.
    EXPECT_EQ(-1, set.builtins[kBuiltinSlotObjectToWorld].index);
    // The world-to-object matrix is no ordinary value; the VP matrix is.
    ASSERT_EQ(1u, set.constantBuffers[0].values.size());
    EXPECT_EQ(TestNameID("velmo_MatrixVP"), set.constantBuffers[0].values[0].name);
    EXPECT_EQ(std::vector<int32_t>{TestNameID("velmo_MatrixVP")}, std::vector<int32_t>(names.begin(), names.end()));
}

TEST_F(ProgramParameters, NamesListIsSortedDistinctAndSkipsBuiltinIds)
{
    PropertyNameList names;
    InsertPropertyName(&names, 30);
    InsertPropertyName(&names, 10);
    InsertPropertyName(&names, 30);
    // Ids with only bit 30 or only bit 31 marking them, as here and in the next call, are left out
    // of the list.
    InsertPropertyName(&names, 0x40000000 | 74);
    InsertPropertyName(&names, static_cast<int32_t>(0x80000000u));
    // Has both of those bits set and is kept all the same, so a test of a single bit would be
    // wrong. The order is signed, which puts -1 first.
    InsertPropertyName(&names, -1);
    InsertPropertyName(&names, 20);
    EXPECT_EQ((std::vector<int32_t>{-1, 10, 20, 30}), std::vector<int32_t>(names.begin(), names.end()));
}

TEST_F(ProgramParameters, StructMembersGoToTheirStruct)
{
    ProgramParameterSet set;
    set.constantBuffers.push_back(MakeBuffer("CB", 160));
    // The struct has to exist before the Add calls, whose last two indices pick buffer 0 and
    // struct 0 in it.
    set.constantBuffers[0].structs.push_back(StructParam());
    set.AddVectorParam("s.a", 0, 5, kProgramParamFloat, 4, 0, 0, nullptr);
    set.AddMatrixParam("s.m", 16, 0, kProgramParamFloat, 4, 4, 0, 0, nullptr);
    ASSERT_EQ(2u, set.constantBuffers[0].structs[0].members.size());
    EXPECT_EQ(4, set.constantBuffers[0].structs[0].members[0].columns);
    EXPECT_EQ(16, set.constantBuffers[0].structs[0].members[1].index);
    // Finalize is not called here: the members are in their struct, and absent from the buffer's
    // own values, as soon as the Add calls return.
    EXPECT_TRUE(set.constantBuffers[0].values.empty());
}

TEST(ProgramStageSource, ExtractsBlocksAndRemainder)
{
    struct Case
    {
        const char* source;
        const char* stage;
        const char* result;
        const char* remainder;
    };
    // The newline after the stage key belongs to the block, so a non-empty result starts with one.
    const Case cases[] = {
        // Shared text goes to the remainder; the character after "#endif" is dropped.
        {"common\n#ifdef VERTEX\nv\n#endif\nrest\n", "VERTEX", "\nv\n", "common\nrest\n"},
        // No block: empty result, remainder is the whole source.
        {"just text", "VERTEX", "", "just text"},
        // A longer name is no key; an underscore neither.
        {"#ifdef VERTEXES\nx\n#endif\n", "VERTEX", "", "#ifdef VERTEXES\nx\n#endif\n"},
        {"#ifdef VERTEX_\nx\n#endif\n", "VERTEX", "", "#ifdef VERTEX_\nx\n#endif\n"},
        // Nested conditionals stay inside.
        {"#ifdef VERTEX\na\n#ifdef X\nb\n#endif\nc\n#endif\nd", "VERTEX", "\na\n#ifdef X\nb\n#endif\nc\n", "d"},
        // Two blocks are concatenated; the text between goes to the remainder.
        {"#ifdef FRAGMENT\nf1\n#endif\nmid\n#ifdef FRAGMENT\nf2\n#endif\n", "FRAGMENT", "\nf1\n\nf2\n", "mid\n"},
        // An unterminated block stays in the remainder.
        {"#ifdef VERTEX\nv\n#endif\nx\n#ifdef VERTEX\nopen", "VERTEX", "\nv\n", "x\n#ifdef VERTEX\nopen"},
    };
    for (const Case& c : cases)
    {
        // Starts with old text to show that the remainder is replaced and not appended to.
        core::string remainder("stale");
        const core::string result = ExtractStageSource(c.stage, core::string(c.source), &remainder);
        EXPECT_STREQ(c.result, result.c_str()) << c.source;
        EXPECT_STREQ(c.remainder, remainder.c_str()) << c.source;
    }
    // The remainder may be null, and an "#endif" with no character after it still closes the
    // block.
    EXPECT_STREQ("\nv\n", ExtractStageSource("VERTEX", core::string("#ifdef VERTEX\nv\n#endif"), nullptr).c_str());
}

TEST(ProgramParameterNames, ArrayNames)
{
    bool zero = false;
    // The second argument is the length of the name. Here both the "[0]" ending and the third
    // argument, 4, speak for an array.
    EXPECT_TRUE(IsArrayParamName("m[0]", 4, 4, &zero));
    EXPECT_TRUE(zero);
    // Without the ending, the 4 is enough. The flag was true from the call before, so it must be
    // written back to false.
    EXPECT_TRUE(IsArrayParamName("m", 1, 4, &zero));
    EXPECT_FALSE(zero);
    EXPECT_TRUE(IsArrayParamName("m[0]", 4, 1, &zero));
    // The ending alone, with no name in front of it, does not make an array.
    EXPECT_FALSE(IsArrayParamName("[0]", 3, 1, &zero));
    EXPECT_FALSE(zero);
    EXPECT_FALSE(IsArrayParamName("value", 5, 1, nullptr));
}

TEST(ProgramParameterNames, StructMemberNames)
{
    core::string structName, member, error;
    int32_t index = -1;
    EXPECT_FALSE(ParseStructMemberName("plain", structName, member, index, error));
    // True means that the name has the form of a struct member, not that it parsed well; the error
    // text tells the two apart.
    ASSERT_TRUE(ParseStructMemberName("a[0].b", structName, member, index, error));
    EXPECT_TRUE(error.empty());
    EXPECT_STREQ("a", structName.c_str());
    EXPECT_STREQ("b", member.c_str());
    EXPECT_EQ(0, index);
    ASSERT_TRUE(ParseStructMemberName("lights[12].color", structName, member, index, error));
    EXPECT_EQ(12, index);
    EXPECT_STREQ("color", member.c_str());

    // An index that is no number, two that overflow in either direction, and 2147483647, which
    // fits an int32_t but is refused too.
    for (const char* name : {"a[x].b", "a[99999999999].b", "a[2147483647].b", "a[-99999999999].b"})
    {
        error.clear();
        ASSERT_TRUE(ParseStructMemberName(name, structName, member, index, error));
        EXPECT_EQ(std::string("array index of struct parameter '") + name + "' cannot be recognized", error.c_str()) << name;
    }
    error.clear();
    // Nested arrays also return true and are told apart by their own error text.
    ASSERT_TRUE(ParseStructMemberName("a[1].b[0].c", structName, member, index, error));
    EXPECT_STREQ("struct parameter 'a[1].b[0].c' has nested arrays", error.c_str());
}
