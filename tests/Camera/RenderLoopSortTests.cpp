/*
 * Checks how the camera code orders and selects what it draws, working upward from the sort itself
 * to the lists handed to the render loop. Sorts and comparers run on hand-made records, so each
 * expected order follows from the values in the test. The list tests fill a RenderNodeQueue, set
 * its counts, point a RenderLoopContext at it and read the entries that BuildRenderObjectLists
 * leaves there. Node slots must exist before GetNode is used, and nodes that borrow a test's local
 * materials are detached before that test ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "Runtime/Camera/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/LightKeywords.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Shaders/SharedMaterialData.h"

TEST(RenderObjectSort, MatchesAStandardSortForEveryShapeOfInput)
{
    // The fixed seed gives the same keys on every run, so a failure can be repeated.
    std::mt19937 random(7);
    struct Record
    {
        int key;
        int index;
    };
    // Ties on key fall back to the unique index, which makes the order total. There is then one
    // right answer, and a sort that is not stable can still be compared with std::sort element by
    // element.
    const auto less = [](const Record& a, const Record& b) { return a.key != b.key ? a.key < b.key : a.index < b.index; };
    // The counts go just below, at and just above 32 and 64, and include 0, where records.data()
    // may be null.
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
            // Comparing the index is enough, because it is unique within records and so identifies
            // the whole record.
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
    // 7919 shares no factor with 3000, so the values are each of 0 to 2999 once, in scattered
    // order: i = 1 gives 1919 and i = 2 gives 838. The largest product is about 23.7 million,
    // which fits an int.
    for (int i = 0; i < 3000; ++i)
        values[static_cast<size_t>(i)] = (i * 7919) % 3000;
    auto less = [](int a, int b) { return a < b; };
    // Passes a budget of 1 for 3000 values, so it runs out through the argument while the
    // comparison stays a plain less-than.
    RenderObjectSortDetail::Sort(values.data(), 3000, 1, less);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
}

TEST(ReflectionProbeCandidates, ImportanceThenWeightThenDistance)
{
    const Vector3f centers[3] = {Vector3f(10, 0, 0), Vector3f(1, 0, 0), Vector3f(5, 0, 0)};
    // The order looks centres up by probeIndex, not by place in the candidate array. Seen from the
    // origin, probes 0, 1 and 2 are 10, 1 and 5 away.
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
    // Probe 0 is ten times farther away than probe 1 but has weight 0.8 against 0.2. It is listed
    // second, so the sort has to move it.
    SortReflectionProbeCandidates(candidates.data(), 2, order);
    EXPECT_EQ(0, candidates[0].probeIndex);
}

TEST(ForwardPasses, WhichPassTypesAnObjectDraws)
{
    // For a vertex-lit object the lightmap chooses between kPassVertex and kPassVertexLM, and
    // forward passes are left out. Otherwise kPassForwardBase is drawn, and kPassForwardAdd only
    // when additive is set. kPassAlways is used in both situations.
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
    // An empty view keeps material data out of the decision, so the answers depend on the pass
    // flags, its type and the booleans.
    const SharedMaterialDataView none{nullptr, 0};
    for (const Case& c : cases)
        EXPECT_EQ(c.used, ForwardShaderRenderLoop::PassIsUsed(true, 0, c.type, c.lightmapped, c.vertexLit, c.additive, none))
            << c.type << " " << c.lightmapped << c.vertexLit << c.additive;
    // Soft-vegetation passes need the quality setting.
    EXPECT_FALSE(ForwardShaderRenderLoop::PassIsUsed(false, kPassFlagSoftVegetation, kPassAlways, false, false, false, none));
    EXPECT_TRUE(ForwardShaderRenderLoop::PassIsUsed(true, kPassFlagSoftVegetation, kPassAlways, false, false, false, none));
}

// Each case makes the first of two otherwise equal entries go first by one
// field of its object, its render node or the entry itself, against the
// object-index order of the last resort; the orders read those fields once
// per entry, so a field taken from the wrong place shows.
// Distance shadow-mask: an object's probe occlusion is raised to 1 near the
// camera and left to the baked value over the last fifth of the shadow
// distance (50 here: the fade runs from 40 to 50).
TEST(ForwardShadowMask, TheProbeOcclusionBiasFadesOverTheShadowDistance)
{
    const Vector4f fade = ComputeShadowFadeValues(100.0f, 1.0f, 50.0f, 50.0f);
    // At 45 the bias is (50 - 45) / 10 = 0.5, and at 60 it has reached 0. A proxy volume index of
    // -1 means none. With volume 0 the bias stays 1 even at 60, and without distanceFade it is 0
    // even close by.
    const struct
    {
        bool distanceFade;
        float z;
        int16_t proxyVolume;
        float bias;
    } cases[] = {{false, 10, -1, 0.0f}, {true, 10, -1, 1.0f}, {true, 45, -1, 0.5f}, {true, 60, -1, 0.0f}, {true, 60, 0, 1.0f}};
    for (const auto& c : cases)
    {
        RenderNode node = {};
        // The centre matches the camera in x and y, and the added 2 cancels the camera's own z, so
        // the distance between them is exactly c.z.
        node.worldBounds = AABB(Vector3f(3, 4, c.z + 2), Vector3f(1, 1, 1));
        node.probes.lightProbeProxyVolumeIndex = c.proxyVolume;
        const Vector3f camera(3, 4, 2);
        EXPECT_NEAR(c.bias, ForwardShaderRenderLoop::ShadowMaskOcclusionBias(c.distanceFade, fade, node, camera), 1e-4f)
            << c.distanceFade << " " << c.z << " " << c.proxyVolume;
    }
}

TEST(ForwardOrders, EachFieldDecidesFromWhereItIsKept)
{
    struct Setup
    {
        RenderObjectData objects[2];
        RenderNode nodes[2];
        ForwardDrawEntry entries[2];
    };
    // Sort distances grow toward the camera, as the negative values in the list tests show, so the
    // larger one is nearer. In the opaque order 1.0f and 1.5f share sign and exponent, so they tie
    // on the top bits and the later, finer step puts 1.5f first. 1000.0f has another exponent and
    // is already decided by the top bits. The transparent order puts the smaller value first, and
    // also reverses the canvas order.
    struct Case
    {
        const char* name;
        bool opaque;
        void (*apply)(Setup&);
    } cases[] = {
        {"sorting key", true, [](Setup& s) { s.objects[1].sortingKey = 1; }},
        {"queue", true, [](Setup& s) { s.objects[0].renderQueue = 1999; }},
        {"first pass", true, [](Setup& s) { s.entries[0].flags |= ForwardDrawEntry::kFirstPass; }},
        {"static batched", true, [](Setup& s) { s.nodes[0].staticBatchSubMeshCount = 1; }},
        {"static kind", true,
         [](Setup& s) {
             // Both nodes are made static batched so that this earlier step ties and kindValue, 0
             // against 5, decides.
             s.nodes[0].staticBatchSubMeshCount = s.nodes[1].staticBatchSubMeshCount = 1;
             s.nodes[1].kindValue = 5;
         }},
        {"static first sub-mesh", true,
         [](Setup& s) {
             s.nodes[0].staticBatchSubMeshCount = s.nodes[1].staticBatchSubMeshCount = 1;
             s.nodes[1].staticBatchFirstSubMesh = 2;
         }},
        {"distance's top bits", true, [](Setup& s) { s.objects[1].sortDistance = 1000.0f; }},
        {"lightmap", true, [](Setup& s) { s.nodes[1].lightmapIndex = 1; }},
        {"realtime lightmap", true, [](Setup& s) { s.nodes[1].realtimeLightmapIndex = 1; }},
        {"batch key", true, [](Setup& s) { s.objects[1].batchKey = 9; }},
        {"pass index", true, [](Setup& s) { s.entries[1].flags |= 3; }},
        {"mesh, larger first", true, [](Setup& s) { s.objects[0].meshAndSubMesh = 4; }},
        {"distance, nearer first", true, [](Setup& s) { s.objects[0].sortDistance = 1.5f; }},
        {"canvas order, larger first", true, [](Setup& s) { s.nodes[0].canvasOrder = 2; }},
        {"transparent: farther first", false, [](Setup& s) { s.objects[1].sortDistance = 2.0f; }},
        {"transparent: sorting group", false, [](Setup& s) { s.objects[1].sortingGroup = 3; }},
        {"transparent: canvas order", false, [](Setup& s) { s.nodes[1].canvasOrder = 2; }},
        {"transparent: one node's materials", false,
         [](Setup& s) {
             // Puts both objects on node 0, which this case needs. Object 1 then has the higher
             // batch key and material index, so object 0 goes first.
             s.objects[1].nodeIndex = 0;
             s.objects[1].batchKey = 1;
             s.objects[1].materialIndex = 1;
         }},
        {"transparent: static batched", false, [](Setup& s) { s.nodes[0].staticBatchSubMeshCount = 1; }},
        {"transparent: lightmap", false, [](Setup& s) { s.nodes[1].lightmapIndex = 2; }},
    };
    for (const Case& c : cases)
    {
        Setup s = {};
        for (int i = 0; i < 2; ++i)
        {
            s.objects[i].nodeIndex = static_cast<uint32_t>(i);
            s.objects[i].renderQueue = 2000;
            s.objects[i].sortDistance = 1.0f;
            // Entry 0 gets object index 1 and entry 1 gets 0. With nothing else different, entry 1
            // would win the last resort, so a case passes only if its own field is really
            // compared.
            s.entries[i].objectIndex = 1 - i;
        }
        // Runs after the defaults, which would overwrite the case's change, and before the nodes
        // and objects are copied into the containers the comparers read.
        c.apply(s);
        RenderNodeQueue queue(kMemTempAlloc);
        queue.GetNodeArray().resize_initialized(2);
        queue.GetNode(0) = s.nodes[0];
        queue.GetNode(1) = s.nodes[1];
        queue.SetCounts(2, 0);
        dynamic_array<RenderObjectData> objects(kMemTempAlloc);
        // Pushed in reverse to match the crossed indices: entry 0 looks up objects[1], which is
        // s.objects[0], and through its nodeIndex reaches node 0.
        objects.push_back(s.objects[1]);
        objects.push_back(s.objects[0]);
        // Holds pointers to the list and the queue, so later changes to objects are seen by less
        // without building a new context.
        const ForwardShaderRenderLoop::SortContext context{&objects, &queue, true};
        auto less = [&](const ForwardDrawEntry& a, const ForwardDrawEntry& b) {
            return c.opaque ? ForwardShaderRenderLoop::OpaqueLess(context, a, b) : ForwardShaderRenderLoop::TransparentLess(context, a, b);
        };
        EXPECT_TRUE(less(s.entries[0], s.entries[1])) << c.name;
        // The swapped call must be false, since a sort needs a strict order and a comparer that is
        // true both ways would break it.
        EXPECT_FALSE(less(s.entries[1], s.entries[0])) << c.name;
        // The address test works because c is a reference into cases. The first case differs only
        // in the sorting key, so levelling that key leaves the object index to decide.
        if (&c == &cases[0])
        {
            // Otherwise equal, the lower object index goes first.
            objects[0].sortingKey = objects[1].sortingKey;
            EXPECT_TRUE(less(s.entries[1], s.entries[0]));
        }
    }
}

// The lists' batch key: material id above the node's 20-bit key, which an
// instanced material leaves out; custom queue 2500 is still opaque.
TEST(RenderObjectLists, BatchKeyAndListOfEachMaterial)
{
    SharedMaterialData plain(kMemTempAlloc), instanced(kMemTempAlloc);
    plain.ownerID = 3;
    instanced.ownerID = 4;
    instanced.SetFlag(kSharedMaterialInstancing, true);
    RenderNodeMaterial materials[2] = {{&plain, 2500}, {&instanced, 2501}};
    RenderNodeQueue queue(kMemTempAlloc);
    queue.GetNodeArray().resize_initialized(1);
    RenderNode& node = queue.GetNode(0);
    // Fits in 20 bits, so it does not run into the material id above it.
    node.batchWord = 0x12345;
    node.materialCount = 2;
    node.materials = materials;
    queue.SetCounts(1, 0);
    RenderLoopContext context;
    context.nodeQueue = &queue;
    BuildRenderObjectLists(context);
    ASSERT_EQ(1u, context.opaque.size());
    ASSERT_EQ(1u, context.transparent.size());
    // 3 << 20 | 0x12345 is 0x312345. The instanced material's key is 0x400000, with the low 20
    // bits clear although both materials sit on the same node.
    EXPECT_EQ(3u << 20 | 0x12345u, context.opaque[0].batchKey);
    EXPECT_EQ(4u << 20, context.transparent[0].batchKey);
    // The node does not own these materials.
    node.materialCount = 0;
    node.materials = nullptr;
}

// A node in a sorting group takes the group's key and sorts by the group's
// position; an index the culling results do not hold, or none, keeps the
// node's own.
TEST(RenderObjectLists, ASortingGroupGivesItsKeyAndPosition)
{
    SharedMaterialData material(kMemTempAlloc);
    material.ownerID = 3;
    RenderNodeMaterial materials[1] = {{&material, 2000}};
    RenderNodeQueue queue(kMemTempAlloc);
    queue.GetNodeArray().resize_initialized(3);
    // The bits from 12 up are the group index. Word 0 names group 1 and has 5 in its low bits,
    // word 1 has all index bits set, meaning no group, and word 2 names group 7 when there are
    // only two.
    const uint32_t words[3] = {1u << 12 | 5u, 0xFFFFF000u, 7u << 12};
    for (int n = 0; n < 3; ++n)
    {
        RenderNode& node = queue.GetNode(n);
        node.worldBounds = AABB(Vector3f(0, 0, 5), Vector3f(1, 1, 1));
        node.sortingKey = 0x80008000u;
        node.sortingGroup = words[n];
        node.materialCount = 1;
        node.materials = materials;
    }
    queue.SetCounts(3, 0);
    CullingResults results;
    results.sortingGroups.push_back(SortingGroupSortData{Vector3f(0, 0, 1), 11});
    results.sortingGroups.push_back(SortingGroupSortData{Vector3f(0, 0, 20), 7});
    RenderLoopContext context;
    context.nodeQueue = &queue;
    context.cullingResults = &results;
    // Mode 1 sorts by the negated squared distance: the group at z = 20 gives -400, and a node's
    // own centre at z = 5 gives -25.
    context.transparencySortMode = 1;
    context.viewMatrix = Matrix4x4f(Matrix4x4f::kIdentity);
    BuildRenderObjectLists(context);
    ASSERT_EQ(3u, context.opaque.size());
    EXPECT_EQ(7u, context.opaque[0].sortingKey);
    EXPECT_FLOAT_EQ(-400.0f, context.opaque[0].sortDistance);
    // Entries are read by node number, which relies on the list being in node order with one entry
    // for each node's single material.
    for (int n = 1; n < 3; ++n)
    {
        EXPECT_EQ(0x80008000u, context.opaque[n].sortingKey) << n;
        EXPECT_FLOAT_EQ(-25.0f, context.opaque[n].sortDistance) << n;
    }
    for (int n = 0; n < 3; ++n)
    {
        queue.GetNode(n).materialCount = 0;
        queue.GetNode(n).materials = nullptr;
    }
}

// The sort distance of each transparency sort mode with the node's sorting
// fudge, five in front of the camera; a node whose flags hide it from the
// render loops (bits 6 and 7) makes no entry.
TEST(RenderObjectLists, SortDistanceByModeAndFudge)
{
    SharedMaterialData material(kMemTempAlloc);
    RenderNodeMaterial materials[1] = {{&material, 2000}};
    RenderNodeQueue queue(kMemTempAlloc);
    queue.GetNodeArray().resize_initialized(2);
    for (int n = 0; n < 2; ++n)
    {
        RenderNode& node = queue.GetNode(n);
        node.worldBounds = AABB(Vector3f(0, 0, 5), Vector3f(1, 1, 1));
        node.materialCount = 1;
        node.materials = materials;
    }
    // Node 1 otherwise matches node 0, so if it were not skipped the list would hold two entries.
    queue.GetNode(1).rendererFlags = 0xC0;
    queue.SetCounts(2, 0);
    // The distance is d = 5 throughout. Mode 1 gives -(5 + 2) squared = -49, and with a fudge of
    // -10 the sum is -5, giving +25. Mode 2 gives 5 - 2 = 3, and mode 3 gives -(5 + 2) = -7.
    const struct
    {
        int mode;
        float fudge;
        float expected;
    } cases[] = {
        {1, 0.0f, -25.0f}, {1, 2.0f, -49.0f},
        {1, -10.0f, 25.0f}, // d + f below 0 turns the sign
        {2, 2.0f, 3.0f},    {3, 2.0f, -7.0f},
    };
    for (const auto& c : cases)
    {
        queue.GetNode(0).sortingFudge = c.fudge;
        // A new context for each case starts with empty lists, so the size check counts this
        // case's entries alone.
        RenderLoopContext context;
        context.nodeQueue = &queue;
        context.transparencySortMode = c.mode;
        // With this axis and an identity view, the node's centre measures 5 by length, by depth
        // and along the axis, so only the mode's formula and the fudge change the result.
        context.sortAxis = Vector3f(0, 0, 1);
        context.viewMatrix = Matrix4x4f(Matrix4x4f::kIdentity);
        BuildRenderObjectLists(context);
        ASSERT_EQ(1u, context.opaque.size()) << "mode " << c.mode;
        EXPECT_FLOAT_EQ(c.expected, context.opaque[0].sortDistance) << "mode " << c.mode << " fudge " << c.fudge;
        // The view depth stays at -5 in every case, because neither the mode nor the fudge may
        // affect it.
        EXPECT_FLOAT_EQ(-5.0f, context.opaque[0].viewDepth);
    }
    // The queue and its nodes are reused by all the cases, so the borrowed materials are detached
    // only after the last one.
    for (int n = 0; n < 2; ++n)
    {
        queue.GetNode(n).materialCount = 0;
        queue.GetNode(n).materials = nullptr;
    }
}
