/*
 * Checks the mapping between built-in shader parameter names and their indices in both directions.
 * The Find functions turn a name or an alias into an index, and the Get functions turn an index
 * back into a name or an array size. The lookups need tables that InitializeBuiltinParamNames
 * fills, so the fixture sets them up and cleans them up around its tests. The last test stays
 * outside the fixture because it has to start without them.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"

namespace
{
class BuiltinParamNamesTest : public ::testing::Test
{
protected:
    void SetUp() override { InitializeBuiltinParamNames(); }
    void TearDown() override { CleanupBuiltinParamNames(); }
};
}

TEST_F(BuiltinParamNamesTest, LookupsByNameAndAlias)
{
    typedef bool (*Finder)(const char*, int&);
    // Indices count separately for each kind of parameter, so velmo_MatrixVP is 5 per draw but 3
    // among the matrices. A numbered alias points into an array: _World2Shadow2 is 6 + 2 = 8.
    struct Case
    {
        Finder find;
        const char* name;
        int index;
    } cases[] = {
        {&FindBuiltinVectorParam, "velmo_LightAtten", 24},
        {&FindBuiltinVectorParam, "velmo_LightColor0", 0},
        {&FindBuiltinVectorParam, "velmo_MotionVectorsParams", 116},
        {&FindBuiltinVectorParam, "_ProjectionParams", 38},
        {&FindBuiltinVectorParam, "glstate_light2_spotDirection", 18},
        {&FindBuiltinVectorParam, "velmo_CameraWorldClipPlanes", 88},
        {&FindBuiltinMatrixParam, "_World2Shadow2", 8},
        {&FindBuiltinMatrixParam, "velmo_WorldToShadow", 6},
        {&FindBuiltinMatrixParam, "_LightMatrix0", 15},
        {&FindBuiltinMatrixParam, "velmo_MatrixNonJitteredVP", 21},
        {&FindBuiltinPerDrawParam, "_Object2World", 0},
        {&FindBuiltinPerDrawParam, "velmo_MatrixVP", 5},
        {&FindBuiltinTextureParam, "grey", 4},
        {&FindBuiltinTextureParam, "velmo_ProbeVolumeSH", 22},
    };
    for (const Case& c : cases)
    {
        int index = -7;
        EXPECT_TRUE(c.find(c.name, index)) << c.name;
        EXPECT_EQ(c.index, index) << c.name;
    }
}

TEST_F(BuiltinParamNamesTest, UnknownNamesLeaveTheIndexAlone)
{
    const char* names[] = {"velmo_lightatten", "VELMO_MATRIXV", "", "velmo_LightColor8", "white "};
    for (const char* name : names)
    {
        // No valid index is negative, so -7 surviving proves that a failed lookup wrote nothing.
        int index = -7;
        EXPECT_FALSE(FindBuiltinVectorParam(name, index)) << name;
        EXPECT_FALSE(FindBuiltinMatrixParam(name, index)) << name;
        EXPECT_FALSE(FindBuiltinTextureParam(name, index)) << name;
        EXPECT_EQ(-7, index);
    }
}

TEST_F(BuiltinParamNamesTest, ArraySizesAndNames)
{
    // Only the first index of an array reports its length: 24 gives 8, while 25, inside that
    // array, gives 1. An index past the last matrix gives 0.
    EXPECT_EQ(8, GetBuiltinVectorArraySize(24));
    EXPECT_EQ(4, GetBuiltinVectorArraySize(48));
    EXPECT_EQ(6, GetBuiltinVectorArraySize(88));
    EXPECT_EQ(1, GetBuiltinVectorArraySize(25));
    EXPECT_EQ(4, GetBuiltinMatrixArraySize(6));
    EXPECT_EQ(1, GetBuiltinMatrixArraySize(7));
    EXPECT_EQ(0, GetBuiltinMatrixArraySize(22));

    EXPECT_STREQ("velmo_MatrixVP", GetBuiltinMatrixParamName(3));
    EXPECT_STREQ("<noninit>", GetBuiltinMatrixParamName(22));
    EXPECT_STREQ("velmo_MotionVectorsParams", GetBuiltinVectorParamName(116));
    EXPECT_STREQ("<noninit>", GetBuiltinVectorParamName(117));
    EXPECT_STREQ("velmo_ProbeVolumeSH", GetBuiltinTextureParamName(22));
    EXPECT_STREQ("<noninit>", GetBuiltinTextureParamName(23));
    EXPECT_STREQ("<noninit>", GetBuiltinTextureParamName(-1));
}

TEST(BuiltinParamNames, NothingIsFoundBeforeInitialisation)
{
    int index = -7;
    EXPECT_FALSE(FindBuiltinVectorParam("_Time", index));
    EXPECT_EQ(-7, index);
    InitializeBuiltinParamNames();
    // Repeating the set-up or the clean-up must be harmless.
    InitializeBuiltinParamNames();
    EXPECT_TRUE(FindBuiltinVectorParam("_Time", index));
    EXPECT_EQ(74, index);
    CleanupBuiltinParamNames();
    CleanupBuiltinParamNames();
}
