// A clip's values beyond its samples: its start, stop and reference values
// (positions, Euler rotations, floats and the root transform), the floats
// and root values alone, and transforms moved between a value set and a
// skeleton pose, whole or along one chain.

#include <gtest/gtest.h>

#include "Runtime/Animation/ClipSampling.h"
#include "Runtime/Animation/ValueSet.h"
#include "tests/Animator/AnimatorTestSupport.h"

using namespace kinetra;

namespace
{
// One value of each transform kind and two floats, with their masks.
class ClipValuesTest : public ::testing::Test
{
protected:
    // The value constant comes first, because the arrays and the mask made after it take their
    // sizes from its entries.
    void SetUp() override
    {
        // A constant listing the floats and the three transform values.
        m_All = CreateValueArrayConstant(kValueTypeFloat, 5, m_Allocator);
        // Created as five floats. Entries 2 to 4 are then retyped as position, quaternion and
        // scale, each at index 0 of its own typed array, which leaves two floats.
        ValueConstant* v = m_All->m_ValueArray.Begin();
        v[2] = ValueConstant{0, kValueTypePosition, 0};
        v[3] = ValueConstant{0, kValueTypeQuaternion, 0};
        v[4] = ValueConstant{0, kValueTypeScale, 0};
        for (ValueArray** a : {&m_Start, &m_Stop, &m_Reference, &m_Values})
            *a = CreateValueArray(m_All, m_Allocator);
        m_Mask = CreateValueMask(m_All, m_Allocator);
        // Everything starts selected, so a test narrows the mask by switching off single entries.
        ValueMaskFill(*m_Mask, true);
    }
    // Gives back what SetUp made through the same allocator, with the constant last because the
    // arrays and the mask were created from it.
    void TearDown() override
    {
        for (ValueArray* a : {m_Start, m_Stop, m_Reference, m_Values})
            DestroyValueArray(a, m_Allocator);
        DestroyValueMask(m_Mask, m_Allocator);
        DestroyValueArrayConstant(m_All, m_Allocator);
    }
    // Slots: 0-2 position, 3-5 Euler angles, 6 float 0; float 1 unbound.
    void Bind(ClipMuscleConstant& clip)
    {
        // Slot k starts at k and stops at 10 + k, so an expected number tells which slot was read:
        // a stop position z of 12 is slot 2.
        for (int k = 0; k < 7; ++k)
            m_Deltas[k] = ValueDelta{static_cast<float>(k), static_cast<float>(10 + k)};
        // The Euler slots are overwritten: the start is 90 degrees about x, which gives the
        // quaternion (0.7071, 0, 0, 0.7071), and the stop is no rotation, the identity.
        m_Deltas[3] = ValueDelta{90, 0};
        m_Deltas[4] = ValueDelta{0, 0};
        m_Deltas[5] = ValueDelta{0, 0};
        clip.m_ValueArrayDelta.data.Set(m_Deltas);
        clip.m_ValueArrayDelta.count = 7;
        // Discretes are not bound, and the maps have room for just the counts listed by m_All: one
        // of each transform kind and two floats.
        m_Map.positions = m_PositionMap;
        m_Map.rotations = m_RotationMap;
        m_Map.eulers = m_EulerMap;
        m_Map.rotationOrders = m_OrderMap;
        m_Map.scales = m_ScaleMap;
        m_Map.floats = m_FloatMap;
    }

    memory::OrvaneAllocator m_Allocator{kMemAnimation};
    ValueArrayConstant* m_All = nullptr;
    ValueArray *m_Start = nullptr, *m_Stop = nullptr, *m_Reference = nullptr, *m_Values = nullptr;
    ValueMask* m_Mask = nullptr;
    // One start and stop pair per curve slot, filled by Bind. The clip is handed this array, so
    // the fixture keeps it for as long as the clip is used.
    ValueDelta m_Deltas[7];
    // Each map is indexed by the value's index within its kind and gives its first curve slot, or
    // -1 when unbound. The rotation has no quaternion curve but has Euler curves from slot 3, so
    // it goes through the Euler conversion.
    int16_t m_PositionMap[1] = {0}, m_RotationMap[1] = {-1}, m_EulerMap[1] = {3}, m_OrderMap[1] = {0}, m_ScaleMap[1] = {-1};
    int16_t m_FloatMap[2] = {6, -1};
    ClipCurveMap m_Map;
};

// A binding set's storage: the header with its special indices at -1, no
// entries for no clips, zeroed entries otherwise; the free gives back every
// index array, the entries, the value constant and the header.
TEST(ClipBindingSet, MadeZeroedAndFreedWhole)
{
    CountingAllocator allocator;
    ClipSetConstant* empty = MakeClipBindingSet(0, allocator);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->clipCount, 0);
    EXPECT_EQ(empty->clips, nullptr);
    EXPECT_EQ(empty->values, nullptr);
    EXPECT_EQ(empty->gravityWeightIndex, -1);
    EXPECT_EQ(empty->further, -1);
    EXPECT_FALSE(empty->hasRootMotion);
    FreeClipBindingSet(empty, allocator);
    EXPECT_EQ(allocator.live, 0);

    ClipSetConstant* set = MakeClipBindingSet(2, allocator);
    ASSERT_NE(set, nullptr);
    ASSERT_NE(set->clips, nullptr);
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ(set->clips[c].clip, nullptr);
        EXPECT_EQ(set->clips[c].curveCount, 0);
        EXPECT_EQ(set->clips[c].positions, nullptr);
    }
    // Clip 0 keeps its null index arrays while clip 1 gets all eight, so a single free meets both
    // an empty and a filled entry.
    ClipCurveMap& map = set->clips[1];
    for (int16_t** a : {&map.positions, &map.rotations, &map.eulers, &map.rotationOrders, &map.scales, &map.floats, &map.discretes,
                        &map.discreteIsReference})
        *a = static_cast<int16_t*>(allocator.Allocate(sizeof(int16_t) * 4, 2));
    // Made with the same allocator, because the free of the set gives the value constant back to
    // it and the live count must return to 0.
    set->values = CreateValueArrayConstant(kValueTypeFloat, 3, allocator);
    FreeClipBindingSet(set, allocator);
    EXPECT_EQ(allocator.live, 0);
    FreeClipBindingSet(nullptr, allocator);
    // The index arrays ask for an alignment of 2, so the first three recorded requests, expected
    // to be 8, are the ones made by the two binding sets.
    for (size_t a : {allocator.alignments[0], allocator.alignments[1], allocator.alignments[2]})
        EXPECT_EQ(a, 8u);
}

TEST_F(ClipValuesTest, EndValuesTakeTheReferenceFromTheStartWithoutAReferencePose)
{
    ClipMuscleConstant clip;
    Bind(clip);
    // Float 1 is mapped to -1. The 42 planted here would be lost if the end values wrote unbound
    // entries.
    m_Stop->m_FloatValues.Begin()[1] = 42;
    ClipEndValues(clip, m_Map, *m_Mask, *m_Start, *m_Stop, *m_Reference);
    EXPECT_EQ(m_Start->m_PositionValues.Begin()[0].y, 1.0f);
    EXPECT_EQ(m_Stop->m_PositionValues.Begin()[0].z, 12.0f);
    // The clip has no reference pose yet, so x comes from the start of slot 0, which is 0, and not
    // from its stop, 10.
    EXPECT_EQ(m_Reference->m_PositionValues.Begin()[0].x, 0.0f) << "the start";
    EXPECT_NEAR(m_Start->m_QuaternionValues.Begin()[0].x, 0.7071f, 1e-3f) << "90 degrees about x";
    EXPECT_NEAR(m_Start->m_QuaternionValues.Begin()[0].w, 0.7071f, 1e-3f);
    EXPECT_NEAR(m_Stop->m_QuaternionValues.Begin()[0].w, 1.0f, 1e-4f);
    EXPECT_EQ(m_Start->m_FloatValues.Begin()[0], 6.0f);
    EXPECT_EQ(m_Stop->m_FloatValues.Begin()[1], 42.0f) << "an unbound value is left as it was";
    EXPECT_EQ(m_Stop->m_ScaleValues.Begin()[0].x, 1.0f);

    // With a reference pose the reference comes from it; a masked-out
    // value is left alone.
    float pose[7] = {-1, -2, -3, 0, 0, 0, -7};
    // The pose is indexed by the same slots as the deltas: -2 is position y, and the zeros in
    // slots 3 to 5 are angles that give the identity.
    clip.m_ValueArrayReferencePose.data.Set(pose);
    clip.m_ValueArrayReferencePose.count = 7;
    // With float 0 masked out, the reference must keep the 5 set below instead of taking the -7 in
    // slot 6 of the pose.
    m_Mask->m_FloatValues.Begin()[0] = false;
    m_Reference->m_FloatValues.Begin()[0] = 5;
    ClipEndValues(clip, m_Map, *m_Mask, *m_Start, *m_Stop, *m_Reference);
    EXPECT_EQ(m_Reference->m_PositionValues.Begin()[0].y, -2.0f);
    EXPECT_NEAR(m_Reference->m_QuaternionValues.Begin()[0].w, 1.0f, 1e-4f);
    EXPECT_EQ(m_Reference->m_FloatValues.Begin()[0], 5.0f);
}

TEST_F(ClipValuesTest, RootEndValuesAreTheIdentityForPartsNotBoundOrNotAsked)
{
    ClipMuscleConstant clip;
    Bind(clip);
    xform start, stop, reference;
    start.t = float3{9, 9, 9};
    const TransformValueIndices root{0, 0, 0};
    ClipRootEndValues(root, clip, m_Map, *m_Mask, start, stop, reference);
    EXPECT_EQ(stop.t.x, 10.0f);
    EXPECT_NEAR(start.q.x, 0.7071f, 1e-3f);
    EXPECT_EQ(stop.s.y, 1.0f) << "the scale is not bound";
    // The call before left stop.t.x at 10. The 0 expected after the next one shows that a
    // masked-out part is reset to the identity, unlike in ClipEndValues, which leaves the old
    // value.
    m_Mask->m_PositionValues.Begin()[0] = false;
    ClipRootEndValues(root, clip, m_Map, *m_Mask, start, stop, reference);
    EXPECT_EQ(start.t.x, 0.0f);
    EXPECT_EQ(stop.t.x, 0.0f);
    // Index -1 for each part asks for none of them, so the 90 degree start rotation of the earlier
    // calls must be replaced by the identity.
    ClipRootEndValues(TransformValueIndices{-1, -1, -1}, clip, m_Map, *m_Mask, start, stop, reference);
    EXPECT_EQ(start.q.x, 0.0f);
    EXPECT_EQ(start.q.w, 1.0f);
}

TEST_F(ClipValuesTest, RootValuesAndFloatsSampleOnlyTheirOwnValues)
{
    float slots[7] = {1, 2, 3, 0, 0, 0, 8};
    ClipCurveOutput curves{slots, 7};
    ClipMuscleConstant clip;
    Bind(clip);
    ValueArray* defaults = CreateValueArray(m_All, m_Allocator);
    defaults->m_FloatValues.Begin()[1] = 3;
    // Starts from an empty mask, so an entry found set afterwards was set by the sampling call.
    ValueMaskClear(*m_Mask);
    // The last argument is what the mask receives for an asked but unbound value. The scale is
    // asked and unbound, so its mask entry becomes true here; float 1 gets false in the call
    // below.
    SampleRootValues(TransformValueIndices{0, -1, 0}, *defaults, curves, m_Map, *m_Values, *m_Mask, true);
    EXPECT_EQ(m_Values->m_PositionValues.Begin()[0].z, 3.0f);
    EXPECT_TRUE(m_Mask->m_PositionValues.Begin()[0]);
    EXPECT_FALSE(m_Mask->m_QuaternionValues.Begin()[0]) << "index -1 is skipped";
    EXPECT_TRUE(m_Mask->m_ScaleValues.Begin()[0]) << "unbound: the unbound flag";
    EXPECT_FALSE(m_Mask->m_FloatValues.Begin()[0]);
    // Float 0 reads slot 6, which holds 8. Float 1 is unbound, so its value comes from the
    // defaults, 3.
    SampleClipFloats(*defaults, curves, m_Map, *m_Values, *m_Mask, false, nullptr);
    EXPECT_EQ(m_Values->m_FloatValues.Begin()[0], 8.0f);
    EXPECT_EQ(m_Values->m_FloatValues.Begin()[1], 3.0f);
    EXPECT_FALSE(m_Mask->m_FloatValues.Begin()[1]);
    DestroyValueArray(defaults, m_Allocator);
}

// Three nodes: root, spine (child of root), head (child of spine).
struct Chain
{
    // The first number of a node is its parent's index, -1 for the root. Parents stand before
    // their children.
    SkeletonNode nodes[3] = {{-1, -1}, {0, -1}, {1, -1}};
    Skeleton skeleton;
    xform defaults[3], out[3];
    SkeletonPose defaultPose, pose;
    Chain()
    {
        skeleton.m_Node.data.Set(nodes);
        skeleton.m_Node.count = 3;
        // Defaults of 100, 101 and 102 make it plain which default a part was given.
        for (int i = 0; i < 3; ++i)
            defaults[i].t = float3{100.0f + i, 0, 0};
        defaultPose.m_X.data.Set(defaults);
        defaultPose.m_X.count = 3;
        pose.m_X.data.Set(out);
        pose.m_X.count = 3;
    }
};

TEST_F(ClipValuesTest, ValuesMoveToASkeletonPoseAndBack)
{
    Chain c;
    m_Values->m_PositionValues.Begin()[0] = float3{1, 2, 3};
    m_Values->m_QuaternionValues.Begin()[0] = float4{0, 1, 0, 0};
    // Every node's position is value 0; only the head has a rotation value.
    const TransformValueIndices map[3] = {{0, -1, -1}, {0, -1, -1}, {0, 0, -1}};
    // The last argument is the first node to write, and a null skip list skips nothing.
    ValuesToSkeletonPose(c.skeleton, c.defaultPose, *m_Values, map, c.pose, nullptr, 1);
    EXPECT_EQ(c.out[0].t.x, 0.0f) << "node 0 is not written from node 1 on";
    EXPECT_EQ(c.out[1].t.y, 2.0f);
    EXPECT_EQ(c.out[1].q.w, 1.0f) << "an undriven part takes the default pose's";
    EXPECT_EQ(c.out[2].q.y, 1.0f);
    // An entry of -1 lets the node be written; the 0 for node 1 makes it skipped.
    const int32_t skip[3] = {-1, 0, -1};
    // Puts node 1 back to an x of 0. If the skip list were ignored, the next call would write 1
    // there.
    c.out[1] = xform();
    ValuesToSkeletonPose(c.skeleton, c.defaultPose, *m_Values, map, c.pose, skip, 0);
    EXPECT_EQ(c.out[0].t.z, 3.0f);
    EXPECT_EQ(c.out[1].t.x, 0.0f) << "the skip list leaves the node alone";

    c.out[2].t = float3{7, 7, 7};
    // All three nodes map to position value 0 and are written in index order, so the head's 7
    // replaces what the root and the spine wrote.
    SkeletonPoseToValues(3, c.pose, map, *m_Values);
    EXPECT_EQ(m_Values->m_PositionValues.Begin()[0].x, 7.0f) << "the last node written wins";
    EXPECT_EQ(m_Values->m_ScaleValues.Begin()[0].x, 1.0f) << "no node drives the scale";
}

TEST_F(ClipValuesTest, AChainIsWalkedFromTheRootMostNodeDown)
{
    Chain c;
    const TransformValueIndices map[2] = {{0, -1, -1}, {-1, -1, -1}};
    // Node a uses map entry nodeMap[a]; the head has no driven part.
    const int32_t nodeMap[3] = {0, 0, 1};
    m_Values->m_PositionValues.Begin()[0] = float3{5, 0, 0};
    // Walks from node 2 up to, but not including, node 0. Default parts are looked up by map entry
    // and not by node: the head uses entry 1, so it gets 101 and not its own 102.
    ValuesToPoseChain(c.skeleton, c.defaultPose, *m_Values, map, nodeMap, c.pose, 2, 0);
    EXPECT_EQ(c.out[0].t.x, 0.0f) << "the stop node is not part of the chain";
    EXPECT_EQ(c.out[1].t.x, 5.0f);
    EXPECT_EQ(c.out[2].t.x, 101.0f) << "entry 1's default";

    c.out[0].t = float3{1, 0, 0};
    c.out[1].t = float3{2, 0, 0};
    // A stop of -1 lets the chain include the root. Root and spine share value 0, written as 1 and
    // then 2; the other order would leave 1.
    PoseChainToValues(c.skeleton, c.pose, map, nodeMap, *m_Values, 1, -1);
    EXPECT_EQ(m_Values->m_PositionValues.Begin()[0].x, 2.0f) << "root first, so the spine is written last";
}
} // namespace
