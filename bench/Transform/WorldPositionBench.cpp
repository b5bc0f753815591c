// Local positions set on 10,000 leaf transforms of a deep hierarchy and their
// world positions read back, against a flat array of local matrices with
// parent indices multiplied the same way (each leaf's point carried up
// through its ancestors' matrices).
//
// The tree: a root, 100 chains of 8 transforms under it, 100 leaves at the
// end of each chain: every leaf is 9 levels below the root. Every node has a
// rotation and a non-uniform scale.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <vector>

#include "BenchTransform.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
enum { kChains = 100, kChainLength = 8, kLeavesPerChain = 100, kLeaves = kChains * kLeavesPerChain };

Quaternionf NodeRotation(int i)
{
    return NormalizeTransformRotation(Quaternionf(0.01f * (i % 7), 0.02f * (i % 5), 0.03f * (i % 3), 1.0f));
}

Vector3f NodeScale(int i)
{
    return Vector3f(1.0f + 0.001f * (i % 11), 1.0f, 1.0f - 0.001f * (i % 13));
}

struct Tree
{
    Transform* root = nullptr;
    std::vector<Transform*> leaves;
};

Tree& GetTree()
{
    static Tree s_Tree;
    if (s_Tree.root)
        return s_Tree;
    StartTransformsForBench();
    s_Tree.root = NewBenchTransform(nullptr);
    int i = 0;
    for (int c = 0; c < kChains; ++c)
    {
        Transform* t = s_Tree.root;
        for (int d = 0; d < kChainLength; ++d)
        {
            t = NewBenchTransform(t);
            ++i;
            t->SetLocalTRS(Vector3f(0.1f, 1.0f, 0.2f), NodeRotation(i), NodeScale(i));
        }
        for (int l = 0; l < kLeavesPerChain; ++l)
        {
            Transform* leaf = NewBenchTransform(t);
            leaf->SetLocalRotation(NodeRotation(++i));
            s_Tree.leaves.push_back(leaf);
        }
    }
    return s_Tree;
}

void BM_HierarchySetLocalReadWorld(benchmark::State& state)
{
    Tree& tree = GetTree();
    float offset = 0.0f;
    float sum = 0.0f;
    for (auto _ : state)
    {
        offset += 1.0f;
        for (size_t i = 0; i < tree.leaves.size(); ++i)
            tree.leaves[i]->SetLocalPosition(Vector3f(offset, static_cast<float>(i), 1.0f));
        for (size_t i = 0; i < tree.leaves.size(); ++i)
        {
            const Vector3f p = tree.leaves[i]->GetPosition();
            sum += p.x + p.y + p.z;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLeaves);
}

// The same tree as local matrices in a flat array with parent indices.
struct FlatTree
{
    std::vector<Matrix4x4f> local;
    std::vector<int> parent;
    std::vector<int> leaves;
};

FlatTree& GetFlatTree()
{
    static FlatTree s_Flat;
    if (!s_Flat.local.empty())
        return s_Flat;
    StartTransformsForBench();
    auto add = [](int parent, const Vector3f& p, const Quaternionf& r, const Vector3f& s) {
        Matrix4x4f m;
        m.SetTRS(p, r, s);
        s_Flat.local.push_back(m);
        s_Flat.parent.push_back(parent);
        return static_cast<int>(s_Flat.local.size()) - 1;
    };
    const int root = add(-1, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    int i = 0;
    for (int c = 0; c < kChains; ++c)
    {
        int t = root;
        for (int d = 0; d < kChainLength; ++d)
        {
            ++i;
            t = add(t, Vector3f(0.1f, 1.0f, 0.2f), NodeRotation(i), NodeScale(i));
        }
        for (int l = 0; l < kLeavesPerChain; ++l)
            s_Flat.leaves.push_back(add(t, Vector3f(0, 0, 0), NodeRotation(++i), Vector3f(1, 1, 1)));
    }
    return s_Flat;
}

void BM_FlatMatricesSetLocalReadWorld(benchmark::State& state)
{
    FlatTree& flat = GetFlatTree();
    float offset = 0.0f;
    float sum = 0.0f;
    for (auto _ : state)
    {
        offset += 1.0f;
        for (size_t i = 0; i < flat.leaves.size(); ++i)
            flat.local[flat.leaves[i]].SetPosition(Vector3f(offset, static_cast<float>(i), 1.0f));
        for (size_t i = 0; i < flat.leaves.size(); ++i)
        {
            const int leaf = flat.leaves[i];
            Vector3f p = flat.local[leaf].GetPosition();
            for (int a = flat.parent[leaf]; a != -1; a = flat.parent[a])
                p = flat.local[a].MultiplyPoint3(p);
            sum += p.x + p.y + p.z;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLeaves);
}

BENCHMARK(BM_HierarchySetLocalReadWorld)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlatMatricesSetLocalReadWorld)->Unit(benchmark::kMicrosecond);
}

VELMO_BENCH_MAIN();
