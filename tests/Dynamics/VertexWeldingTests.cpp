/*
 * Checks that WeldVertices merges equal positions and rewrites the indices to match. Each test
 * builds its arrays from literal lists and passes them with a remap array; positions and indices
 * are changed in place, so the tests look at them as well as at the return value. True is expected
 * where something was merged, and false for distinct positions, empty input, an index out of range
 * and NaN coordinates.
 */
#include <limits>

#include <gtest/gtest.h>

#include "Runtime/Dynamics/VertexWelding.h"

namespace
{
dynamic_array<Vector3f> Positions(std::initializer_list<Vector3f> list)
{
    dynamic_array<Vector3f> out(kMemTempAlloc);
    for (const Vector3f& v : list)
        out.push_back(v);
    return out;
}
dynamic_array<uint32_t> Indices(std::initializer_list<uint32_t> list)
{
    dynamic_array<uint32_t> out(kMemTempAlloc);
    for (uint32_t v : list)
        out.push_back(v);
    return out;
}
}

TEST(VertexWelding, TwoTrianglesSharingAnEdgeKeepFourPositions)
{
    // Corner 3 repeats 1 and corner 5 repeats 2. The first of equal positions is kept, in order,
    // so old 0, 1, 2, 4 remain and old 4 becomes 3.
    dynamic_array<Vector3f> p = Positions({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 0), Vector3f(1, 0, 1),
                                           Vector3f(0, 0, 1)});
    dynamic_array<uint32_t> i = Indices({0, 1, 2, 3, 4, 5});
    dynamic_array<uint32_t> remap(kMemTempAlloc);
    EXPECT_TRUE(WeldVertices(p, i, remap));
    ASSERT_EQ(4u, p.size());
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 1, 3, 2}), std::vector<uint32_t>(i.begin(), i.end()));
    EXPECT_EQ(1.0f, p[3].x);
    EXPECT_EQ(1.0f, p[3].z);
}

TEST(VertexWelding, DistinctPositionsAndEmptyArraysAreLeftAlone)
{
    dynamic_array<Vector3f> p = Positions({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)});
    dynamic_array<uint32_t> i = Indices({2, 1, 0});
    dynamic_array<uint32_t> remap(kMemTempAlloc);
    EXPECT_FALSE(WeldVertices(p, i, remap));
    EXPECT_EQ(3u, p.size());
    EXPECT_EQ(2u, i[0]);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}), std::vector<uint32_t>(remap.begin(), remap.end()));

    dynamic_array<Vector3f> none(kMemTempAlloc);
    dynamic_array<uint32_t> noIndices(kMemTempAlloc);
    // The remap still holds three entries from the call above, so finding it empty shows that the
    // call resets it.
    EXPECT_FALSE(WeldVertices(none, noIndices, remap));
    EXPECT_TRUE(remap.empty());
}

TEST(VertexWelding, AnIndexPastTheVerticesFailsWithTheArraysUnchanged)
{
    // Positions 0 and 1 are equal and could merge, which would turn index 1 into 0. The bad index
    // 7 has to stop the call before either array is touched.
    dynamic_array<Vector3f> p = Positions({Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 1, 0)});
    dynamic_array<uint32_t> i = Indices({0, 1, 7});
    dynamic_array<uint32_t> remap(kMemTempAlloc);
    EXPECT_FALSE(WeldVertices(p, i, remap));
    EXPECT_EQ(3u, p.size());
    EXPECT_EQ(7u, i[2]);
    EXPECT_EQ(1u, i[1]);
}

TEST(VertexWelding, ANaNPositionIsNeverMerged)
{
    // NaN compares unequal even to itself, while these two positions have the same bits: a
    // bytewise comparison would merge them.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    dynamic_array<Vector3f> p = Positions({Vector3f(nan, 0, 0), Vector3f(nan, 0, 0)});
    dynamic_array<uint32_t> i = Indices({0, 1});
    dynamic_array<uint32_t> remap(kMemTempAlloc);
    EXPECT_FALSE(WeldVertices(p, i, remap));
    EXPECT_EQ(2u, p.size());
}
