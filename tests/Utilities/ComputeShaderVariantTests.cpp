/*
 * Tests the lookup that picks a shader variant for a renderer code and level, or appends an empty
 * one if none fits. Each table case builds a fresh list, since a lookup may lengthen it, and
 * checks either the index of the returned entry or the fields of the new last one.
 */
#include <gtest/gtest.h>

#include "Runtime/Utilities/ComputeShaderVariant.h"

#include <vector>

namespace
{
struct Variant
{
    int32_t renderer = 0;
    int32_t level = 0;
    std::vector<int> kernels;
    std::vector<int> constantBuffers;
    bool flag = false;
};

std::vector<Variant> List(std::initializer_list<std::pair<int, int> > keys)
{
    std::vector<Variant> v;
    for (auto k : keys)
    {
        Variant x;
        x.renderer = k.first;
        x.level = k.second;
        // Gives listed entries a kernel, so an appended one can be recognised by its empty list.
        x.kernels.push_back(1);
        v.push_back(x);
    }
    return v;
}
} // namespace

TEST(ComputeShaderVariant, LookupTable)
{
    // Code 24 takes renderer and level from the last two inputs when the current renderer is 11.
    // Device level 4 then has no exact entry and falls back to the first level 3, index 1, while
    // level 5 finds nothing and appends {11, 5}, because levels 2 and 3 belong to another range.
    struct Case
    {
        const char* what;
        int32_t rendererCode, level, currentRenderer, deviceLevel;
        int expectedIndex; // -1: appended
        int32_t addedRenderer, addedLevel;
    };
    // List: GLES3 at levels 2, 3, 3 (dup), desktop GL 6, Metal at 0, Vulkan 21 at 7.
    const Case cases[] = {
        {"exact device level", 24, 0, 11, 3, 1, 0, 0},
        {"lower level stands in", 24, 0, 11, 4, 1, 0, 0},
        {"nothing lower in range", 24, 0, 11, 1, -1, 11, 1},
        {"desktop range", 24, 0, 11, 9, 3, 0, 0},
        {"desktop range excludes ES levels", 24, 0, 11, 5, -1, 11, 5},
        {"explicit GLES exact only", 11, 4, 0, 0, -1, 11, 4},
        {"explicit GLES exact", 11, 2, 0, 0, 0, 0, 0},
        {"other renderer any level", 16, 99, 0, 0, 4, 0, 0},
        {"current non-GLES renderer keeps level", 24, 5, 21, 3, 5, 0, 0},
        {"unknown renderer appended", 2, 1, 0, 0, -1, 2, 1},
    };
    for (const Case& c : cases)
    {
        std::vector<Variant> list = List({{11, 2}, {11, 3}, {11, 3}, {11, 6}, {16, 0}, {21, 7}});
        Variant* v = FindOrAddVariant(list, c.rendererCode, c.level, c.currentRenderer, c.deviceLevel);
        ASSERT_NE(v, nullptr) << c.what;
        if (c.expectedIndex >= 0)
        {
            EXPECT_EQ(v - list.data(), c.expectedIndex) << c.what;
            EXPECT_EQ(list.size(), 6u) << c.what;
        }
        else
        {
            ASSERT_EQ(list.size(), 7u) << c.what;
            EXPECT_EQ(v, &list.back()) << c.what;
            EXPECT_EQ(v->renderer, c.addedRenderer) << c.what;
            EXPECT_EQ(v->level, c.addedLevel) << c.what;
            EXPECT_TRUE(v->kernels.empty());
            EXPECT_FALSE(v->flag);
        }
    }
}

TEST(ComputeShaderVariant, ExactMatchWinsWhereverItStands)
{
    std::vector<Variant> list = List({{8, 2}, {8, 4}, {8, 3}});
    // Level 2 at index 0 could stand in as a lower level, but the search goes on to the exact
    // level 3 at index 2.
    EXPECT_EQ(FindOrAddVariant(list, 24, 0, 8, 3) - list.data(), 2);
    std::vector<Variant> empty;
    Variant* v = FindOrAddVariant(empty, 24, 0, 17, 2);
    EXPECT_EQ(v->renderer, 17);
    EXPECT_EQ(v->level, 2);
}
