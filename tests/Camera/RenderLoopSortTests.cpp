#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "Runtime/Camera/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Shaders/ShaderRuntime.h"

TEST(RenderObjectSort, MatchesAStandardSortForEveryShapeOfInput)
{
    std::mt19937 random(7);
    struct Record
    {
        int key;
        int index;
    };
    const auto less = [](const Record& a, const Record& b) { return a.key != b.key ? a.key < b.key : a.index < b.index; };
    for (int count : {0, 1, 2, 31, 32, 33, 64, 65, 66, 200, 1000, 5000})
    {
        for (int shape = 0; shape < 4; ++shape)
        {
            std::vector<Record> records;
            for (int i = 0; i < count; ++i)
            {
                int key = static_cast<int>(random() % 1000);
                if (shape == 1)
                    key = i; // already sorted
                else if (shape == 2)
                    key = count - i; // reversed
                else if (shape == 3)
                    key = static_cast<int>(random() % 3); // many equal keys
                records.push_back(Record{key, i});
            }
            std::vector<Record> expected = records;
            std::sort(expected.begin(), expected.end(), less);
            RenderObjectSort(records.data(), count, less);
            for (int i = 0; i < count; ++i)
                ASSERT_EQ(expected[static_cast<size_t>(i)].index, records[static_cast<size_t>(i)].index) << count << " " << shape;
        }
    }
}

TEST(RenderObjectSort, AnExhaustedBudgetFinishesByHeapSort)
{
    // A comparison that sends every partition to one side spends the budget;
    // the result must still be ordered.
    std::vector<int> values(3000);
    for (int i = 0; i < 3000; ++i)
        values[static_cast<size_t>(i)] = (i * 7919) % 3000;
    auto less = [](int a, int b) { return a < b; };
    RenderObjectSortDetail::Sort(values.data(), 3000, 1, less);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
}

TEST(ReflectionProbeCandidates, ImportanceThenWeightThenDistance)
{
    const Vector3f centers[3] = {Vector3f(10, 0, 0), Vector3f(1, 0, 0), Vector3f(5, 0, 0)};
    ReflectionProbeCandidateOrder order{centers, Vector3f(0, 0, 0)};
    std::vector<ReflectionProbeCandidate> candidates = {{0, 0.5f, 1}, {1, 0.502f, 1}, {2, 0.9f, 2}};
    SortReflectionProbeCandidates(candidates.data(), 3, order);
    // Probe 2 is more important; 0 and 1 differ in weight by less than the
    // tolerance, so the nearer (1) goes first.
    EXPECT_EQ(2, candidates[0].probeIndex);
    EXPECT_EQ(1, candidates[1].probeIndex);
    EXPECT_EQ(0, candidates[2].probeIndex);
    // A clear weight difference decides before distance.
    candidates = {{1, 0.2f, 1}, {0, 0.8f, 1}};
    SortReflectionProbeCandidates(candidates.data(), 2, order);
    EXPECT_EQ(0, candidates[0].probeIndex);
}

TEST(ForwardPasses, WhichPassTypesAnObjectDraws)
{
    struct Case
    {
        int type;
        bool lightmapped, vertexLit, additive, used;
    } cases[] = {
        {kPassAlways, false, true, false, true},       {kPassVertex, false, true, false, true},
        {kPassVertex, true, true, false, false},       {kPassVertexLM, true, true, false, true},
        {kPassVertexLM, false, true, false, false},    {kPassForwardBase, false, true, false, false},
        {kPassAlways, false, false, false, true},      {kPassForwardBase, true, false, false, true},
        {kPassForwardAdd, false, false, false, false}, {kPassForwardAdd, false, false, true, true},
        {kPassVertex, false, false, false, false},
    };
    const SharedMaterialDataView none{nullptr, 0};
    for (const Case& c : cases)
        EXPECT_EQ(c.used, ForwardShaderRenderLoop::PassIsUsed(true, 0, c.type, c.lightmapped, c.vertexLit, c.additive, none))
            << c.type << " " << c.lightmapped << c.vertexLit << c.additive;
    // Soft-vegetation passes need the quality setting.
    EXPECT_FALSE(ForwardShaderRenderLoop::PassIsUsed(false, kPassFlagSoftVegetation, kPassAlways, false, false, false, none));
    EXPECT_TRUE(ForwardShaderRenderLoop::PassIsUsed(true, kPassFlagSoftVegetation, kPassAlways, false, false, false, none));
}
