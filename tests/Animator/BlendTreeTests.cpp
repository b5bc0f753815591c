// Blend-tree weights: the five kinds weigh their children from the
// parameters, the tree walk lists the weighted leaves with the blended
// duration, and the binding-name table finds the animator's channels.

#include <cstring>

#include "Runtime/Animation/AnimatorBindingNames.h"
#include "Runtime/Animation/BlendTree.h"
#include "Runtime/Animation/ValueSet.h"
#include "tests/Animator/AnimatorTestSupport.h"

using namespace kinetra;

namespace
{
// One row of the table: the parameter value and the weights expected for two children whose
// thresholds are 0 and 1.
struct Weights1DCase
{
    float x;
    float expected[2];
};

TEST(BlendTreeWeights, OneDimensionalBlendsBetweenNeighbouringThresholds)
{
    const float thresholds[2] = {0, 1};
    // 0.25 lies a quarter of the way up, so the lower child keeps 1 - 0.25 = 0.75. 2 and -1 lie
    // outside the thresholds and give everything to the nearer end, and 1 sits exactly on the
    // upper threshold.
    const Weights1DCase cases[] = {{0.25f, {0.75f, 0.25f}}, {2, {0, 1}}, {-1, {1, 0}}, {1, {0, 1}}};
    for (const Weights1DCase& c : cases)
    {
        // Left uninitialised, so Weights1D has to write both entries, the zero ones too.
        float w[2];
        Weights1D(thresholds, w, 2, c.x);
        EXPECT_NEAR(w[0], c.expected[0], 1e-6f) << c.x;
        EXPECT_NEAR(w[1], c.expected[1], 1e-6f) << c.x;
    }
    // Equal thresholds leave no span to interpolate over. Both children then get the full weight,
    // so the weights add up to 2 and a caller can't count on a sum of 1.
    const float equal[2] = {0.5f, 0.5f};
    float w[2];
    Weights1D(equal, w, 2, 0.5f);
    EXPECT_EQ(w[0], 1.0f);
    EXPECT_EQ(w[1], 1.0f);
}

TEST(BlendTreeWeights, SimpleDirectionalSharesBetweenTheTwoNeighbours)
{
    // Child 0 is the centre, the other four sit one unit along each axis.
    const Vector2f five[5] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1), Vector2f(-1, 0), Vector2f(0, -1)};
    float w[5];
    // Working space with one entry per child; the smaller calls below reuse the same buffers.
    int32_t scratch[5];
    // (0.5, 0.5) is half of (1, 0) plus half of (0, 1). Those shares already sum to 1, so nothing
    // remains for the centre.
    WeightsSimpleDirectional(five, w, scratch, 5, 0.5f, 0.5f);
    const float expected[5] = {0, 0.5f, 0.5f, 0, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(w[i], expected[i], 1e-6f) << i;
    WeightsSimpleDirectional(five, w, scratch, 5, 0, 0);
    EXPECT_EQ(w[0], 1.0f);
    // Without a centre the remainder is spread over every child.
    WeightsSimpleDirectional(five + 1, w, scratch, 4, 0.1f, 0);
    // Passing five + 1 drops the centre, so child 0 is now (1, 0) and child 2 is (-1, 0).
    float sum = 0;
    for (int i = 0; i < 4; ++i)
        sum += w[i];
    EXPECT_NEAR(sum, 1.0f, 1e-5f);
    // The sample uses 0.1 along (1, 0) and leaves 0.9, a quarter of which goes to each child.
    // Child 2 points away from the sample and shows that share alone: 0.225.
    EXPECT_NEAR(w[2], 0.9f / 4, 1e-5f);
    // Forward and back only, steered sideways: the neighbours are opposite
    // and span nothing, so the whole weight is shared out, never divided by 0.
    const Vector2f opposite[2] = {Vector2f(0, 1), Vector2f(0, -1)};
    WeightsSimpleDirectional(opposite, w, scratch, 2, 1, 0);
    EXPECT_FLOAT_EQ(w[0], 0.5f);
    EXPECT_FLOAT_EQ(w[1], 0.5f);
}

// A controller whose one state plays a tree; the tree's parameters are set
// and the walk read back.
class BlendTreeTest : public AnimatorTest
{
protected:
    // What is kept of a BlendResult once it is freed. Weights are stored by leaf index, and leaves
    // not listed stay 0. The index isn't checked, so a test tree may have at most eight leaves.
    struct Walk
    {
        float weights[8] = {};
        float duration = 0;
    };
    // Builds a controller around the motion, sets the named parameters, walks the tree from the
    // built constant and copies the outcome out. unknownEventNode names a node, by its index in
    // the built tree, whose parameter hash is overwritten so that the controller has no match for
    // it.
    Walk Weigh(const AnimatorMotionDescription& motion, std::initializer_list<std::pair<const char*, float>> parameters, std::initializer_list<AnimationClip*> clips,
               uint32_t unknownEventNode = kNoneIndex)
    {
        AnimatorControllerDescription d;
        // The names are shared by all the tests; a tree may use any of these five, and parameters
        // passed to Weigh must be among them.
        d.parameters = {{"X", 1}, {"Y", 1}, {"A", 1}, {"B", 1}, {"C", 1}};
        d.layers.resize(1);
        d.stateMachines.resize(1);
        d.stateMachines[0].name = "Base";
        d.stateMachines[0].states.resize(1);
        d.stateMachines[0].states[0].name = "Tree";
        d.stateMachines[0].states[0].motionSets = {0};
        d.stateMachines[0].states[0].motions = {motion};
        AnimatorController* controller = NewController(d, clips);
        const ControllerConstant* c = controller->GetControllerConstant(true);
        // Both references point into the controller's constant and are not copies, so the
        // overwrite below changes the tree that is walked.
        const StateConstant& state = *BlobAt(BlobAt(c->m_StateMachineArray, 0)->m_StateConstantArray, 0);
        const BlendTreeConstant& tree = *BlobAt(state.m_BlendTreeConstantArray, 0);
        // The builder names only declared parameters: a stored tree may not.
        if (unknownEventNode != kNoneIndex)
            const_cast<BlendTreeNodeConstant*>(tree.m_NodeArray.Begin()[unknownEventNode].Get())->m_BlendEventID = 0xDEADBEEF;
        // The value array, result and scratch all come from this allocator and must be given back
        // to it.
        memory::OrvaneAllocator allocator(kMemTempAlloc);
        ValueArray* values = CreateValueArray(c->m_Values.Get(), allocator);
        for (const auto& p : parameters)
        {
            // The lookup takes two steps: the name's hash finds the entry in the value table, and
            // that entry's m_Index gives the slot among the floats. The found index is used
            // unchecked, hence the need for a declared name.
            const int32_t i = FindValueIndex(c->m_Values.Get(), ComputeNameHash(p.first));
            values->m_FloatValues.Begin()[c->m_Values->m_ValueArray.Begin()[i].m_Index] = p.second;
        }
        BlendArgs args{c->m_Values.Get(), values};
        // Sized by node count, which is enough because every leaf is itself a node.
        BlendResult* result = MakeBlendResult(tree.m_NodeArray.Size(), allocator);
        BlendScratch* scratch = MakeBlendScratch(tree.m_NodeArray.Size(), allocator);
        // Same order as the clips given to NewController, because the nodes name their clips by
        // number.
        dynamic_array<AnimationClip*> table(kMemTempAlloc);
        for (AnimationClip* clip : clips)
            table.push_back(clip);
        WeighBlendTree(tree, args, *result, *scratch, BlendClipTable{table.data(), static_cast<uint32_t>(table.size())});
        Walk walk;
        // Slots without a clip ID are unused. The weight is filed under leafIndex, since a slot's
        // position need not be the leaf's number.
        for (uint32_t i = 0; i < result->capacity; ++i)
            if (result->leaves[i].clipID != kNoneIndex)
                walk.weights[result->leaves[i].leafIndex] = result->leaves[i].weight;
        // Must be read before the result is freed below.
        walk.duration = result->duration;
        FreeBlendResult(result, allocator);
        FreeBlendScratch(scratch, allocator);
        DestroyValueArray(values, allocator);
        return walk;
    }

    // Makes a two-dimensional tree steered by X and Y: node 0 is the root and position i belongs
    // to node i + 1. Every leaf plays clip 0, so only the weights tell them apart.
    static AnimatorMotionDescription Tree(int type, std::initializer_list<Vector2f> positions)
    {
        AnimatorMotionDescription m;
        m.nodes.resize(1 + positions.size());
        m.nodes[0].blendType = type;
        m.nodes[0].parameter = "X";
        m.nodes[0].parameterY = "Y";
        m.nodes[0].positions = positions;
        for (size_t i = 0; i < positions.size(); ++i)
        {
            m.nodes[0].children.push_back(static_cast<int>(i + 1));
            m.nodes[i + 1].clip = 0;
        }
        return m;
    }
};

TEST_F(BlendTreeTest, OneDimensionalTreeWeighsLeavesAndBlendsTheirDurations)
{
    AnimatorMotionDescription m;
    m.nodes.resize(3);
    // The blend type stays at its default, which this test relies on being one-dimensional.
    m.nodes[0].parameter = "X";
    m.nodes[0].children = {1, 2};
    m.nodes[0].thresholds = {0, 1};
    m.nodes[1].clip = 0;
    m.nodes[2].clip = 1;
    m.nodes[2].duration = 2; // plays at half speed, counts twice its length
    AnimationClip* a = NewClip("a", 1);
    AnimationClip* b = NewClip("b", 3);
    const Walk walk = Weigh(m, {{"X", 0.25f}}, {a, b});
    EXPECT_NEAR(walk.weights[0], 0.75f, 1e-6f);
    EXPECT_NEAR(walk.weights[1], 0.25f, 1e-6f);
    // The second clip is 3 long and counts as 6, so the blend is 0.75 + 1.5 = 2.25.
    EXPECT_NEAR(walk.duration, 0.75f * 1 + 0.25f * 6, 1e-5f);
}

TEST_F(BlendTreeTest, DirectTreeNormalisesOnlyAboveOne)
{
    AnimatorMotionDescription m;
    m.nodes.resize(4);
    m.nodes[0].blendType = kBlendDirect;
    m.nodes[0].children = {1, 2, 3};
    m.nodes[0].directParameters = {"A", "B", "C"};
    m.nodes[0].normalizedBlendValues = true;
    for (int i = 1; i < 4; ++i)
        m.nodes[i].clip = 0;
    AnimationClip* a = NewClip("a", 1);
    // The negative C weighs 0 in the result, yet the expected values fit a sum that includes it:
    // 0.8 + 0.6 - 0.5 = 0.9. That is not above one, so A and B stay undivided although they alone
    // make 1.4.
    Walk walk = Weigh(m, {{"A", 0.8f}, {"B", 0.6f}, {"C", -0.5f}}, {a});
    EXPECT_NEAR(walk.weights[0], 0.8f, 1e-6f);
    EXPECT_NEAR(walk.weights[1], 0.6f, 1e-6f);
    EXPECT_EQ(walk.weights[2], 0.0f);
    // 1.5 + 0.5 = 2 is above one, so both are divided by 2.
    walk = Weigh(m, {{"A", 1.5f}, {"B", 0.5f}}, {a});
    EXPECT_NEAR(walk.weights[0], 0.75f, 1e-6f);
    EXPECT_NEAR(walk.weights[1], 0.25f, 1e-6f);
    // Every leaf at zero: the state lasts one second.
    walk = Weigh(m, {}, {a});
    EXPECT_EQ(walk.duration, 1.0f);
}

// A node whose parameter the controller lacks gives its children nothing,
// never the weights an earlier node left in the scratch.
TEST_F(BlendTreeTest, ANodeWithoutItsParameterGivesItsChildrenNoWeight)
{
    AnimatorMotionDescription m;
    m.nodes.resize(5);
    m.nodes[0].blendType = kBlendDirect;
    m.nodes[0].children = {1, 2};
    m.nodes[0].directParameters = {"A", "B"};
    // With X found, nodes 3 and 4 would each get 0.5 * 0.5 = 0.25.
    m.nodes[1].parameter = "X";
    m.nodes[1].children = {3, 4};
    m.nodes[1].thresholds = {0, 1};
    m.nodes[2].clip = 0;
    m.nodes[3].clip = 0;
    m.nodes[4].clip = 0;
    AnimationClip* a = NewClip("a", 1);
    // The last argument breaks node 1. Leaves are numbered in node order, skipping inner nodes, so
    // node 2 is leaf 0 and nodes 3 and 4 are leaves 1 and 2.
    const Walk walk = Weigh(m, {{"A", 0.5f}, {"B", 0.7f}, {"X", 0.5f}}, {a}, 1);
    EXPECT_NEAR(walk.weights[0], 0.7f, 1e-6f);
    EXPECT_EQ(walk.weights[1], 0.0f);
    EXPECT_EQ(walk.weights[2], 0.0f);
}

TEST_F(BlendTreeTest, FreeformTreesReachEachChildAtItsPositionAndSumToOne)
{
    AnimationClip* a = NewClip("a", 1);
    for (int type : {kBlendFreeformDirectional2D, kBlendFreeformCartesian2D})
    {
        const AnimatorMotionDescription m = Tree(type, {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1), Vector2f(-1, 0)});
        // The sample sits exactly on child 1, which must take all the weight.
        Walk walk = Weigh(m, {{"X", 1}, {"Y", 0}}, {a});
        EXPECT_NEAR(walk.weights[1], 1.0f, 1e-5f) << type;
        walk = Weigh(m, {{"X", 0.3f}, {"Y", 0.4f}}, {a});
        float sum = 0;
        // Runs over all eight slots; the four without a leaf are 0 and don't change the sum.
        for (float w : walk.weights)
        {
            EXPECT_GE(w, 0.0f);
            sum += w;
        }
        EXPECT_NEAR(sum, 1.0f, 1e-5f) << type;
    }
}

TEST_F(BlendTreeTest, CartesianWeightsNeverDivideByAZeroSum)
{
    // Two children on one spot leave no positive band: each gets half.
    AnimatorMotionDescription m = Tree(kBlendFreeformCartesian2D, {Vector2f(1, 1), Vector2f(1, 1)});
    AnimationClip* a = NewClip("a", 1);
    const Walk walk = Weigh(m, {{"X", 5}, {"Y", -3}}, {a});
    EXPECT_NEAR(walk.weights[0] + walk.weights[1], 1.0f, 1e-6f);
    EXPECT_FALSE(std::isnan(walk.weights[0]));
}

TEST_F(BlendTreeTest, BindingNamesAreFoundByTheirHash)
{
    // Most rows sit at the edge of a channel group, such as 13 for the last root channel and 14
    // for the first foot channel. The last two must not be found: one is no animator channel, the
    // other differs only in the case of its first letter.
    const std::pair<const char*, int> cases[] = {{"MotionT.x", 0},
                                                 {"RootQ.w", 13},
                                                 {"LeftFootT.x", 14},
                                                 {"Spine Front-Back", 42},
                                                 {"LeftHand.Thumb.1 Stretched", 97},
                                                 {"RightHand.Little.3 Stretched", 136},
                                                 {"SpineTDOF.x", 137},
                                                 {"RightHandTDOF.z", 199},
                                                 {"m_Enabled", -1},
                                                 {"motionT.x", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(FindAnimatorBindingIndex(ComputeNameHash(c.first)), c.second) << c.first;
    // If two names shared a hash, at least one of them would come back with the other's index.
    for (int i = 0; i < kAnimatorBindingCount; ++i)
        EXPECT_EQ(FindAnimatorBindingIndex(ComputeNameHash(GetAnimatorBindingName(i).c_str())), i) << "every hash is distinct";
    // The lookups above would pass with any consistent hash; this pins the hash function itself,
    // read as a signed number.
    EXPECT_EQ(static_cast<int32_t>(ComputeNameHash("RootQ.w")), -2019302388);

    AnimationClip* clip = NewClip("root", 1);
    ClipMuscleConstant* muscle = clip->GetMuscleClip();
    // -1 marks a channel the clip doesn't have, so only those set below count as present.
    for (int& index : muscle->m_IndexArray)
        index = -1;
    // Channel 9 is one of the seven root channels, 7 to 13.
    muscle->m_IndexArray[9] = 0;
    EXPECT_TRUE(HasRootCurves(*muscle));
    EXPECT_FALSE(HasMotionCurves(*muscle));
    EXPECT_FALSE(HasHumanCurves(*muscle));
    // Channel 97 is a finger muscle, which is enough to make the clip human.
    muscle->m_IndexArray[97] = 1;
    EXPECT_TRUE(HasHumanCurves(*muscle));
}
} // namespace

namespace
{
// Gives the array fresh zeroed storage from the allocator. Whatever it held before is not
// released, so use it only on an empty array.
template<class T>
void Give(BlobArray<T>& array, uint32_t count, CountingAllocator& allocator)
{
    array.count = count;
    array.data.Set(memory::AllocateZeroed<T>(allocator, count, 8));
}

// Constructs one object in storage from the allocator; the caller passes it on to one of the
// release functions.
template<class T>
T* NewPiece(CountingAllocator& allocator)
{
    return new (allocator.Allocate(sizeof(T), 8)) T();
}
} // namespace

// A tree built piece by piece at run time goes back to its allocator whole:
// every node with its arrays and blend data, the node list and the tree;
// the controller shell gives back only its two arrays and itself.
TEST(BlendTreeRelease, ARunTimeTreeGoesBackWhole)
{
    CountingAllocator allocator;
    BlendTreeConstant* tree = NewPiece<BlendTreeConstant>(allocator);
    Give(tree->m_NodeArray, 3, allocator);
    BlendTreeNodeConstant* nodes[3];
    for (BlendTreeNodeConstant*& node : nodes)
        node = NewPiece<BlendTreeNodeConstant>(allocator);
    // Only node 0 gets child indices, and each node gets one kind of blend data, so the release
    // must also cope with empty arrays and unset pointers.
    Give(nodes[0]->m_ChildIndices, 2, allocator);
    Blend2dDataConstant* plane = NewPiece<Blend2dDataConstant>(allocator);
    nodes[0]->m_Blend2dData.Set(plane);
    Give(plane->m_ChildPositionArray, 2, allocator);
    Give(plane->m_ChildMagnitudeArray, 2, allocator);
    // The pair arrays hold one entry for each ordered pair of children: 2 * 2 = 4.
    Give(plane->m_ChildPairVectorArray, 4, allocator);
    Give(plane->m_ChildPairAvgMagInvArray, 4, allocator);
    Give(plane->m_ChildNeighborListArray, 2, allocator);
    // A list inside a list, filled for the first child only: the release has to go one level
    // deeper and accept the second child's empty one.
    Give(plane->m_ChildNeighborListArray.Begin()[0].m_NeighborArray, 1, allocator);
    Blend1dDataConstant* line = NewPiece<Blend1dDataConstant>(allocator);
    nodes[1]->m_Blend1dData.Set(line);
    Give(line->m_ChildThresholdArray, 2, allocator);
    BlendDirectDataConstant* direct = NewPiece<BlendDirectDataConstant>(allocator);
    nodes[2]->m_BlendDirectData.Set(direct);
    Give(direct->m_ChildBlendEventIDArray, 2, allocator);
    // The release gets only the tree, so it can reach the nodes through these links alone.
    for (uint32_t i = 0; i < 3; ++i)
        tree->m_NodeArray.Begin()[i].Set(nodes[i]);
    // Shows that the counter does count; otherwise the zero below would prove nothing.
    ASSERT_GT(allocator.live, 0);
    FreeBlendTreeConstantArray(tree, allocator);
    EXPECT_EQ(allocator.live, 0);
    // Null is accepted by each of the release functions and does nothing.
    FreeBlendTreeConstantArray(nullptr, allocator);
    FreeBlendTreeNodeConstant(nullptr, allocator);

    ControllerConstant* controller = NewPiece<ControllerConstant>(allocator);
    Give(controller->m_LayerArray, 2, allocator);
    Give(controller->m_StateMachineArray, 1, allocator);
    FreeControllerConstantShell(controller, allocator);
    EXPECT_EQ(allocator.live, 0);
    FreeControllerConstantShell(nullptr, allocator);
}
