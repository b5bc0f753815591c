// The animation playables' protocol: inputs found through playables of other
// kinds, the rebind flags and their propagation, the collect walks, the
// state-machine mixer's layouts, the pose playable's stored pose, and the
// pose nodes they evaluate into.

#include <cmath>

#include "Runtime/Animation/AnimationPlayables.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Animation/RootMotion.h"
#include "tests/Animator/AnimatorTestSupport.h"

using namespace kinetra;

namespace
{
// Writes one float value, and records the weights event gathering reaches
// it with.
class ValuePlayable : public AnimationPlayable
{
public:
    // The mask is cleared before float 0 is marked, so the mask says exactly what this playable
    // wrote. A second float in the layout stays unmarked.
    void Evaluate(const PlayableEvalRequest&, PoseNodeRef& out) override
    {
        ValueMaskClear(*out.node->mask);
        out.node->values->m_FloatValues.Begin()[0] = value;
        out.node->mask->m_FloatValues.Begin()[0] = true;
    }
    // One entry is added per visit, so the vector's size tells how often gathering came here and
    // its content with what weight.
    void GatherClipEventInfos(dynamic_array<AnimatorClipEventInfo>&, float weight) override { weights.push_back(weight); }
    float value = 0;
    std::vector<float> weights;
};

// Writes one rotation that is not unit, as a linear blend of keys can.
class RotationPlayable : public AnimationPlayable
{
public:
    // The rotation has length 0.5, since 0.09 + 0.16 = 0.25. Normalising it would give (0, 0, 0.6,
    // 0.8), so the result shows whether a mixer passed it through or made it unit.
    void Evaluate(const PlayableEvalRequest&, PoseNodeRef& out) override
    {
        ValueMaskClear(*out.node->mask);
        out.node->values->m_QuaternionValues.Begin()[0] = float4{0, 0, 0.3f, 0.4f};
        out.node->mask->m_QuaternionValues.Begin()[0] = true;
    }
};

// A script's playable: another kind of data, looked through.
class ScriptPlayable : public Playable
{
public:
    ScriptPlayable() : Playable(nullptr, 3) {}
};

class AnimationPlayableTest : public AnimatorTest
{
protected:
    // The base fixture comes up first, then the director is replaced, so no graph of an earlier
    // test is carried over. m_Setup borrows the arrays and the allocator, which therefore have to
    // outlive the playables bound with it.
    void SetUp() override
    {
        AnimatorTest::SetUp();
        DestroyDirectorManager();
        CreateDirectorManager();
        m_Graph = GetDirectorManager().CreateGraph();
        m_Constant = CreateValueArrayConstant(kValueTypeFloat, 2, m_Allocator);
        m_Defaults = CreateValueArray(m_Constant, m_Allocator);
        // A default of -1 can be told from a float left at 0, and it shows in a mix how much
        // weight the defaults filled in.
        m_Defaults->m_FloatValues.Begin()[0] = -1;
        m_Setup.values = m_Constant;
        m_Setup.defaults = m_Defaults;
        m_Setup.allocator = &m_Allocator;
    }
    // The graph goes first and the director's commands are processed, because its playables were
    // bound against the arrays and allocator released afterwards. The rest is undone in the
    // reverse order of SetUp.
    void TearDown() override
    {
        GetDirectorManager().DestroyGraph(m_Graph->GetHandle());
        GetDirectorManager().ProcessCommands();
        ReleasePoseNode(m_Out, m_Allocator);
        DestroyValueArray(m_Defaults, m_Allocator);
        DestroyValueArrayConstant(m_Constant, m_Allocator);
        DestroyDirectorManager();
        AnimatorTest::TearDown();
    }
    template<class T>
    T* Add()
    {
        // The graph takes the playable over, so tests keep plain pointers and never delete them;
        // they are valid until the graph is destroyed.
        T* p = VELMO_NEW(T, kMemDirector);
        m_Graph->AddPlayable(*p);
        return p;
    }
    // `parent` gets `count` inputs, each of weight 1.
    void Inputs(Playable& parent, std::initializer_list<Playable*> children)
    {
        parent.SetInputCount(static_cast<int32_t>(children.size()));
        int i = 0;
        for (Playable* c : children)
        {
            // A null child leaves its port empty, yet the port still gets weight 1. A test that
            // wants an empty port to carry no weight has to set it to 0 itself.
            Playable::Connect(c, &parent, 0, i);
            parent.SetInputWeight(i++, 1);
        }
    }
    float Evaluate(AnimationPlayable& root)
    {
        // Binding is repeated on each call, so a test may rewire inputs or change weights between
        // two evaluations.
        EXPECT_TRUE(BindAnimationPlayables(root, m_Setup, true));
        // The node is made on the first call and then reused with its old values and mask, so a
        // later evaluation has to clear what an earlier one left.
        if (!m_Out.values)
        {
            EXPECT_TRUE(InitPoseNode(m_Out, m_Constant, m_Setup.rootMotion, m_Setup.human, m_Setup.singleLayer, m_Allocator));
        }
        PoseNodeRef ref{&m_Out, 0};
        root.Evaluate(PlayableEvalRequest(), ref);
        return m_Out.values->m_FloatValues.Begin()[0];
    }

    PlayableGraph* m_Graph = nullptr;
    memory::OrvaneAllocator m_Allocator{kMemAnimation};
    ValueArrayConstant* m_Constant = nullptr;
    ValueArray* m_Defaults = nullptr;
    PlayableEvalSetup m_Setup;
    PoseNode m_Out;
};

TEST_F(AnimationPlayableTest, APlayableOfAnotherKindIsLookedThroughAtTheSamePort)
{
    AnimationMixerPlayable* top = Add<AnimationMixerPlayable>();
    AnimationMixerPlayable* mixer = Add<AnimationMixerPlayable>();
    ScriptPlayable* script = Add<ScriptPlayable>();
    ValuePlayable* other = Add<ValuePlayable>();
    ValuePlayable* value = Add<ValuePlayable>();
    value->value = 7;
    other->value = 100;
    // The mixer's input 1 is the script playable; its own input 1 the value.
    Inputs(*top, {mixer});
    // Port 0 is a decoy holding 100. The script playable sits at the mixer's port 1, so the search
    // must go on through the script's port 1 and find 7.
    Inputs(*script, {other, value});
    Inputs(*mixer, {nullptr, script});
    // With the empty port at weight 0, input 1 is the one active input at full weight and its 7
    // passes without any share of the defaults.
    mixer->SetInputWeight(0, 0);
    EXPECT_EQ(FindAnimationInput(mixer, 1), value);
    EXPECT_EQ(FindAnimationInput(mixer, 0), nullptr);
    EXPECT_FLOAT_EQ(Evaluate(*top), 7.0f);

    // Event gathering multiplies the weights down through the same inputs.
    top->SetInputWeight(0, 0.5f);
    mixer->SetInputWeight(1, 0.4f);
    dynamic_array<AnimatorClipEventInfo> events(kMemTempAlloc);
    top->GatherClipEventInfos(events, 2.0f);
    ASSERT_EQ(value->weights.size(), 1u);
    // The starting weight 2 is multiplied by 0.5 at the top and 0.4 at the mixer, giving 0.4.
    EXPECT_FLOAT_EQ(value->weights[0], 0.2f * 2.0f);
    EXPECT_TRUE(other->weights.empty());
}

// The base playable mixes nothing: it hands the caller's node to each input
// in turn, whatever the weights (the last writer wins); a mixer weights its
// inputs and completes with the defaults.
TEST_F(AnimationPlayableTest, TheBaseRecursesWhereAMixerMixes)
{
    AnimationPlayable* base = Add<AnimationPlayable>();
    AnimationMixerPlayable* mixer = Add<AnimationMixerPlayable>();
    ValuePlayable* values[4];
    for (ValuePlayable*& v : values)
        v = Add<ValuePlayable>();
    // Both parents get the same pair, 8 then 3, from separate playables, so their results differ
    // only by how they combine inputs.
    values[0]->value = values[2]->value = 8;
    values[1]->value = values[3]->value = 3;
    Inputs(*base, {values[0], values[1]});
    Inputs(*mixer, {values[2], values[3]});
    EXPECT_FLOAT_EQ(Evaluate(*base), 3.0f);
    // Weights are not normalised when they sum above 1: 1 * 8 + 1 * 3 = 11, and no default is
    // mixed in.
    EXPECT_FLOAT_EQ(Evaluate(*mixer), 11.0f);
    // Input 1 now weighs nothing, yet the base playable still runs it last, so 3 stays the answer.
    base->SetInputWeight(1, 0);
    mixer->SetInputWeight(1, 0);
    base->SetInputWeight(0, 0.5f);
    mixer->SetInputWeight(0, 0.5f);
    EXPECT_FLOAT_EQ(Evaluate(*base), 3.0f) << "weights do not count";
    // Half the weight is missing and is filled with the default: 4 - 0.5 = 3.5.
    EXPECT_FLOAT_EQ(Evaluate(*mixer), 0.5f * 8 + 0.5f * -1);
}

// One active input at full weight is the mix itself: its values pass as
// they are, a rotation that is not unit too. At any other weight the mix
// completes with the defaults and makes its rotations unit.
TEST_F(AnimationPlayableTest, AMixersOnlyInputAtFullWeightIsTheMix)
{
    // This test needs a layout with a rotation, so it points m_Setup at arrays of its own in place
    // of the fixture's float arrays.
    ValueArrayConstant* constant = CreateValueArrayConstant(kValueTypeQuaternion, 1, m_Allocator);
    ValueArray* defaults = CreateValueArray(constant, m_Allocator);
    defaults->m_QuaternionValues.Begin()[0] = float4{0, 0, 0, 1};
    m_Setup.values = constant;
    m_Setup.defaults = defaults;
    AnimationMixerPlayable* mixer = Add<AnimationMixerPlayable>();
    RotationPlayable* rotation = Add<RotationPlayable>();
    Inputs(*mixer, {rotation});
    PoseNode out;
    ASSERT_TRUE(InitPoseNode(out, constant, false, false, false, m_Allocator));
    // The two weights lie on either side of the pass-through rule. At 1 the result stays (0.3,
    // 0.4) in z and w. At 0.999 it is (0.2997, 0.3996 + 0.001), which divided by its length of
    // about 0.5003 gives roughly (0.599, 0.801).
    for (float w : {1.0f, 0.999f})
    {
        mixer->SetInputWeight(0, w);
        ASSERT_TRUE(BindAnimationPlayables(*mixer, m_Setup, true));
        PoseNodeRef ref{&out, 0};
        mixer->Evaluate(PlayableEvalRequest(), ref);
        float z = 0.3f * w, qw = 0.4f * w;
        if (w != 1)
        {
            qw += 1 - w;
            const float length = std::sqrt(z * z + qw * qw);
            z /= length;
            qw /= length;
        }
        const float4 q = out.values->m_QuaternionValues.Begin()[0];
        EXPECT_NEAR(q.z, z, 1e-5f) << w;
        EXPECT_NEAR(q.w, qw, 1e-5f) << w;
        EXPECT_TRUE(out.mask->m_QuaternionValues.Begin()[0]) << w;
    }
    // The playables live until TearDown but the local arrays do not, so their bindings must go
    // before the arrays they were made from.
    mixer->DeallocateBindings();
    rotation->DeallocateBindings();
    ReleasePoseNode(out, m_Allocator);
    DestroyValueArray(defaults, m_Allocator);
    DestroyValueArrayConstant(constant, m_Allocator);
}

// A layer mixer of one layer that is not additive plays it straight into the
// caller's node without waiting for its director delay; among more layers a
// delayed one takes no part.
TEST_F(AnimationPlayableTest, ALayerMixerOfOneLayerPlaysItWithoutWaiting)
{
    AnimationLayerMixerPlayable* layers = Add<AnimationLayerMixerPlayable>();
    ValuePlayable* value = Add<ValuePlayable>();
    value->value = 7;
    // No frame advances the graph here, so the delay of 1 never runs out and both evaluations see
    // a waiting layer.
    value->SetDelay(1);
    Inputs(*layers, {value});
    EXPECT_FLOAT_EQ(Evaluate(*layers), 7.0f);
    // With a second layer present the delayed first one is skipped, and the new one weighs 0, so
    // nothing is left to write.
    layers->SetInputCount(2);
    Playable::Connect(Add<ValuePlayable>(), layers, 0, 1);
    layers->SetInputWeight(1, 0);
    Evaluate(*layers);
    // The first evaluation left this mask entry true in the same node. False means that the mixer
    // cleared it and no layer set it again.
    EXPECT_FALSE(m_Out.mask->m_FloatValues.Begin()[0]);
}

TEST_F(AnimationPlayableTest, ConnectingSetsInputsChangedEvenWhenItFails)
{
    AnimationMixerPlayable* root = Add<AnimationMixerPlayable>();
    AnimationMixerPlayable* mixer = Add<AnimationMixerPlayable>();
    ValuePlayable* value = Add<ValuePlayable>();
    ASSERT_TRUE(ConnectAnimationPlayable(mixer, root, 0, -1));
    EXPECT_FALSE(root->GetInputsChanged()) << "the quiet connect clears it";
    EXPECT_FALSE(root->NeedsRebind());
    // Nothing gets connected, but the attempt alone flags the mixer, and root finds that flag when
    // it looks through its inputs.
    EXPECT_FALSE(Playable::Connect(value, mixer, 0, 4)) << "the mixer has no port 4";
    EXPECT_TRUE(mixer->GetInputsChanged());
    EXPECT_TRUE(root->NeedsRebind()) << "a change below asks the root for a rebind";
    // Capturing clears the changed flag, even with a null node. No bind runs in this test, so it
    // is this call that withdraws the request root saw.
    mixer->CapturePose(nullptr);
    EXPECT_FALSE(root->NeedsRebind());
}

TEST_F(AnimationPlayableTest, RebindRequestsReachTheTopOfASingleOutputChain)
{
    AnimationMixerPlayable* root = Add<AnimationMixerPlayable>();
    AnimationMixerPlayable* mixer = Add<AnimationMixerPlayable>();
    ValuePlayable* value = Add<ValuePlayable>();
    Inputs(*root, {mixer});
    Inputs(*mixer, {value});
    // The walk goes up through outputs, value to mixer to root, and ends at root because nothing
    // is connected above it.
    EXPECT_EQ(FindTopAnimationPlayable(value, kAnimationPlayableKind), root);
    // The request marks two places: the playable itself and the top of its chain. The mixer
    // between them stays unmarked, so code that wants to know about a pending rebind has to ask
    // the top.
    RequestRebind(value);
    EXPECT_TRUE(value->GetNeedsRebindFlag());
    EXPECT_TRUE(root->GetGraphNeedsRebind());
    EXPECT_FALSE(mixer->GetGraphNeedsRebind());
    // One bind from the top answers both marks and gives value the bindings it did not have
    // before.
    BindAnimationPlayables(*root, m_Setup, false);
    EXPECT_FALSE(value->GetNeedsRebindFlag());
    EXPECT_FALSE(root->GetGraphNeedsRebind());
    EXPECT_TRUE(value->HasBindings());

    // A playable feeding two parents is no chain: requests below it stay.
    AnimationMixerPlayable* second = Add<AnimationMixerPlayable>();
    // The mixer now feeds root through output 0 and second through output 1, so there is no single
    // top to find, neither from the mixer nor from value below it.
    mixer->SetOutputCount(2);
    second->SetInputCount(1);
    ASSERT_TRUE(Playable::Connect(mixer, second, 1, 0));
    EXPECT_EQ(FindTopAnimationPlayable(mixer, kAnimationPlayableKind), nullptr);
    EXPECT_EQ(FindTopAnimationPlayable(value, kAnimationPlayableKind), nullptr);
    // With no top to tell, the request reaches neither parent's graph flag.
    RequestRebind(value);
    EXPECT_FALSE(root->GetGraphNeedsRebind());
    EXPECT_FALSE(second->GetGraphNeedsRebind());
}

TEST_F(AnimationPlayableTest, CollectWalksFindTheClipsAndTheirPlayables)
{
    AnimationClip* idle = NewClip("Idle", 1);
    AnimationMixerPlayable* mixer = Add<AnimationMixerPlayable>();
    ScriptPlayable* script = Add<ScriptPlayable>();
    AnimationClipPlayable* a = Add<AnimationClipPlayable>();
    AnimationClipPlayable* b = Add<AnimationClipPlayable>();
    a->SetClip(idle);
    // The script playable will sit at the mixer's port 1, so b has to be at the script's port 1 to
    // be found; its port 0 stays empty.
    Inputs(*script, {nullptr, b});
    Inputs(*mixer, {a, script});
    dynamic_array<AnimationClipPlayable*> playables(kMemTempAlloc);
    mixer->CollectClipPlayables(playables);
    // Playables come in port order, and b counts although it has no clip.
    ASSERT_EQ(playables.size(), 2u);
    EXPECT_EQ(playables[0], a);
    EXPECT_EQ(playables[1], b);
    dynamic_array<AnimationClip*> clips(kMemTempAlloc);
    mixer->CollectAnimationClips(clips);
    ASSERT_EQ(clips.size(), 1u) << "a clip playable without a clip gives none";
    EXPECT_EQ(clips[0], idle);
}

// Per state mixer: one clip playable, then the default pose.
struct StateMachineMixer
{
    // The mixers and the pose are inputs 0, 1 and 2 of sm, in the order of these fields. All four
    // pointers are borrowed from the graph.
    AnimationStateMachineMixerPlayable* sm;
    AnimationMixerPlayable* first;
    AnimationMixerPlayable* second;
    AnimationPosePlayable* pose;
};

class StateMachineMixerTest : public AnimationPlayableTest
{
protected:
    // The tree is wired but never bound or evaluated, because the tests look at ports, weights and
    // clips alone.
    StateMachineMixer Build()
    {
        StateMachineMixer m{Add<AnimationStateMachineMixerPlayable>(), Add<AnimationMixerPlayable>(), Add<AnimationMixerPlayable>(),
                            Add<AnimationPosePlayable>()};
        for (AnimationMixerPlayable* side : {m.first, m.second})
        {
            AnimationClipPlayable* clip = Add<AnimationClipPlayable>();
            clip->SetClip(NewClip(side == m.first ? "A" : "B", 1));
            // The clip is at port 0 and a pose playable at port 1. That pose belongs to the side
            // and is not m.pose, which sits directly under the state machine mixer.
            Inputs(*side, {clip, Add<AnimationPosePlayable>()});
        }
        Inputs(*m.sm, {m.first, m.second, m.pose});
        // Weights other than 0 on inputs 1 and 2 make it visible when completing a transition
        // resets them.
        m.sm->SetInputWeight(1, 0.3f);
        m.sm->SetInputWeight(2, 0.2f);
        return m;
    }
    // The cast is unchecked: port 0 of the side must hold a clip playable, as Build arranges.
    AnimationClip* ClipOf(AnimationMixerPlayable* side) { return static_cast<AnimationClipPlayable*>(side->GetInput(0).playable)->GetClip(); }
};

TEST_F(StateMachineMixerTest, TwoCompletedTransitionsBringTheStateMixersBack)
{
    StateMachineMixer m = Build();
    // A weight of 0.7 on the leaving clip lets the test see it drop to 0, while the pose beside it
    // stays at 1.
    m.first->SetInputWeight(0, 0.7f);
    // Completing swaps inputs 0 and 1: the target state's mixer becomes the current one, and the
    // old one is emptied to receive the next state. The interruption pose keeps its port.
    m.sm->CompleteTransition();
    EXPECT_EQ(m.sm->GetStateMixer(0), m.second);
    EXPECT_EQ(m.sm->GetStateMixer(1), m.first);
    EXPECT_EQ(m.sm->GetPose(), m.pose);
    EXPECT_EQ(ClipOf(m.first), nullptr) << "the mixer leaving input 0 loses its clips";
    EXPECT_EQ(m.first->GetInputWeight(0), 0.0f);
    EXPECT_EQ(m.first->GetInputWeight(1), 1.0f) << "its default pose keeps its weight";
    EXPECT_NE(ClipOf(m.second), nullptr);
    EXPECT_EQ(m.sm->GetInputWeight(1), 0.0f);
    EXPECT_EQ(m.sm->GetInputWeight(2), 0.0f);
    EXPECT_FALSE(m.sm->GetInputsChanged()) << "the layout changes ask for no rebind";

    // The second swap restores the order of the ports but not the clips: second is emptied now,
    // and first was emptied by the first swap.
    m.sm->CompleteTransition();
    EXPECT_EQ(m.sm->GetStateMixer(0), m.first);
    EXPECT_EQ(m.sm->GetStateMixer(1), m.second);
    EXPECT_EQ(ClipOf(m.second), nullptr);
}

TEST_F(StateMachineMixerTest, InterruptionSlotsFollowTheStateMachine)
{
    StateMachineMixer m = Build();
    // Entering an interruption puts the pose at input 0, so the fade starts from it, and parks the
    // first mixer at input 2 with weight 0. The second argument becomes the pose's foot IK.
    m.sm->SetStateSlots(true, 1);
    EXPECT_EQ(m.sm->GetSwapIndex(), 0);
    EXPECT_EQ(m.sm->GetInput(0).playable, m.pose);
    EXPECT_EQ(m.sm->GetStateMixer(2), m.first);
    EXPECT_EQ(m.sm->GetInputWeight(2), 0.0f);
    EXPECT_EQ(m.pose->GetFootIK(), 1);
    // The slots are already in this layout, so the call is ignored as a whole; even its different
    // foot IK value is not taken.
    m.sm->SetStateSlots(true, 0);
    EXPECT_EQ(m.sm->GetInput(0).playable, m.pose) << "a second call changes nothing";
    EXPECT_EQ(m.sm->GetStateMixer(2), m.first);
    EXPECT_EQ(m.pose->GetFootIK(), 1);

    // The interrupting transition completes: its target becomes current.
    m.sm->SetStateSlots(false, 0);
    // Leaving brings the pose back to input 2 and puts second at input 0 and first at input 1, the
    // same order a completed transition gives.
    EXPECT_EQ(m.sm->GetSwapIndex(), 2);
    EXPECT_EQ(m.sm->GetStateMixer(0), m.second);
    EXPECT_EQ(m.sm->GetStateMixer(1), m.first);
    EXPECT_EQ(m.sm->GetPose(), m.pose);
    EXPECT_EQ(m.pose->GetFootIK(), 0);
    // Swapping again here would bring first back to input 0, so an unchanged order shows that the
    // repeated call does nothing.
    m.sm->SetStateSlots(false, 0);
    EXPECT_EQ(m.sm->GetStateMixer(0), m.second);
}

TEST_F(AnimationPlayableTest, APosePlayablePlaysBackTheNodeItCaptured)
{
    // Both flags are set before binding so that the stored node has a motion record and a human
    // pose to copy into.
    m_Setup.rootMotion = true;
    m_Setup.human = true;
    AnimationPosePlayable* pose = Add<AnimationPosePlayable>();
    ASSERT_TRUE(BindAnimationPlayables(*pose, m_Setup, true));
    // Made from the same layout and flags as the binding above, so the captured node and the
    // stored one have matching parts.
    PoseNode* captured = MakePoseNode(m_Constant, true, true, false, m_Allocator);
    ASSERT_NE(captured, nullptr);
    captured->values->m_FloatValues.Begin()[0] = 4;
    captured->mask->m_FloatValues.Begin()[0] = true;
    captured->motion->velocity = float4{1, 0, 0, 0};
    captured->human->m_DoFArray[3] = 0.6f;
    pose->CapturePose(captured);
    EXPECT_EQ(pose->GetStoredNode()->values->m_FloatValues.Begin()[0], 0.0f) << "nothing stored without a request";
    // A request is good for one capture: the next CapturePose takes the node and clears it.
    pose->RequestCapture();
    pose->SetFootIK(1);
    pose->CapturePose(captured);
    EXPECT_FALSE(pose->CaptureRequested());
    // The source is freed before playback, so what comes out below must be the playable's own
    // copy.
    FreePoseNode(captured, m_Allocator);

    ASSERT_TRUE(InitPoseNode(m_Out, m_Constant, true, true, false, m_Allocator));
    PoseNodeRef ref{&m_Out, 0};
    // Playback takes two passes. This one delivers the motion record and marks it valid; the
    // values, mask and human pose come with Evaluate.
    pose->EvaluateRootMotion(PlayableEvalRequest(), ref);
    EXPECT_EQ(m_Out.motion->velocity.x, 1.0f);
    EXPECT_EQ(m_Out.motionValid, 1);
    pose->Evaluate(PlayableEvalRequest(), ref);
    EXPECT_EQ(m_Out.values->m_FloatValues.Begin()[0], 4.0f);
    EXPECT_TRUE(m_Out.mask->m_FloatValues.Begin()[0]);
    // The mask is played back along with the values, so a float that was not marked at capture
    // stays unmarked here.
    EXPECT_FALSE(m_Out.mask->m_FloatValues.Begin()[1]);
    EXPECT_FLOAT_EQ(m_Out.human->m_DoFArray[3], 0.6f);
    EXPECT_EQ(m_Out.humanValid, 1);
    // Foot IK goes back to the caller through the reference, which started at 0, and not through
    // the node.
    EXPECT_EQ(ref.footIK, 1);
}

struct PoseNodeCase
{
    // The flags passed when making a node; the next line holds which optional parts the node must
    // then have.
    bool rootMotion, human, singleLayer;
    bool motion, humanPose, basePose;
};

TEST_F(AnimationPlayableTest, PoseNodesCarryWhatTheirFlagsCallFor)
{
    // Values and mask are present in all four rows. A motion record comes with root motion or with
    // a human, a human pose with a human, and a base pose with a human unless there is a single
    // layer, as rows three and four show.
    const PoseNodeCase cases[] = {
        {false, false, false, false, false, false},
        {true, false, false, true, false, false},
        {false, true, false, true, true, true},
        {false, true, true, true, true, false},
    };
    for (const PoseNodeCase& c : cases)
    {
        PoseNode* node = MakePoseNode(m_Constant, c.rootMotion, c.human, c.singleLayer, m_Allocator);
        ASSERT_NE(node, nullptr);
        EXPECT_NE(node->values, nullptr);
        EXPECT_NE(node->mask, nullptr);
        EXPECT_EQ(node->motion != nullptr, c.motion);
        EXPECT_EQ(node->human != nullptr, c.humanPose);
        EXPECT_EQ(node->baseHuman != nullptr, c.basePose);
        // A new node has room for motion and human data but claims neither as valid yet.
        EXPECT_EQ(node->motionValid, 0);
        EXPECT_EQ(node->humanValid, 0);
        FreePoseNode(node, m_Allocator);
    }
    FreePoseNode(nullptr, m_Allocator);

    // A destination without a base pose takes the human pose only.
    PoseNode* src = MakePoseNode(m_Constant, false, true, false, m_Allocator);
    // Made for a single layer, so it has no base pose and the 0.75 stored in the source has
    // nowhere to go.
    PoseNode* dst = MakePoseNode(m_Constant, false, true, true, m_Allocator);
    src->human->m_DoFArray[0] = 0.25f;
    src->baseHuman->m_DoFArray[0] = 0.75f;
    src->motion->gravityWeight = 0.5f;
    src->motionValid = 1;
    CopyPoseNode(*src, *dst, false, true, FullHumanPoseMask());
    EXPECT_FLOAT_EQ(dst->human->m_DoFArray[0], 0.25f);
    EXPECT_FLOAT_EQ(dst->motion->gravityWeight, 0.5f);
    // The reset returns the node's own record, zeroed in place and no longer marked valid, so the
    // pointer can be filled at once.
    EXPECT_EQ(ResetMotionRecord(*src), src->motion);
    EXPECT_EQ(src->motion->gravityWeight, 0.0f);
    EXPECT_EQ(src->motionValid, 0);
    // Set by hand so that the reset has something to clear; it zeroes the human pose and the base
    // pose together.
    src->humanValid = 1;
    ResetHumanPoses(*src);
    EXPECT_EQ(src->human->m_DoFArray[0], 0.0f);
    EXPECT_EQ(src->baseHuman->m_DoFArray[0], 0.0f);
    EXPECT_EQ(src->humanValid, 0);
    FreePoseNode(src, m_Allocator);
    FreePoseNode(dst, m_Allocator);
}
} // namespace
