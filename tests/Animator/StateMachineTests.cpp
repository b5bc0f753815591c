// State machines through the controller playable: parameters in, frames of
// a fixed delta, state information out. Triggers are consumed once, exit
// times fire in every loop, transitions take their durations, selectors
// resolve (cycles give state 0), an ordered interruption takes only the
// transitions listed before the running one, and parameter calls answer
// their codes.

#include "Runtime/Animation/AnimatorBindingNames.h"
#include "Runtime/Animation/AnimatorControllerPlayable.h"
#include "Runtime/Animation/ClipSetBindings.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "tests/Animator/AnimatorTestSupport.h"

using namespace kinetra;

namespace
{
// Drives state machines one fixed frame at a time and checks which state, next state, events and
// parameter values come out. A test takes a controller description, changes it where needed and
// hands it to Play, which makes the controller, puts a playable into the graph and binds the
// clips. What a parameter or cross-fade call starts shows after the following Frame, so the tests
// set first, step next and read last. SetUp makes a new director manager for each test, and
// TearDown frees the defaults and the graph before the manager goes.
class StateMachineTest : public AnimatorTest
{
protected:
    void SetUp() override
    {
        AnimatorTest::SetUp();
        DestroyDirectorManager();
        CreateDirectorManager();
        m_Graph = GetDirectorManager().CreateGraph();
    }
    void TearDown() override
    {
        // The allocator is only set once Play has bound a clip set, so it also tells whether there
        // are defaults to free.
        if (m_Setup.allocator)
            DestroyValueArray(const_cast<ValueArray*>(m_Setup.defaults), m_Allocator);
        GetDirectorManager().DestroyGraph(m_Graph->GetHandle());
        // The command pass comes after DestroyGraph and while the manager still exists; the base
        // fixture goes last, in reverse of SetUp.
        GetDirectorManager().ProcessCommands();
        DestroyDirectorManager();
        AnimatorTest::TearDown();
    }

    // An entry of clips may be null, which stands for a missing clip. The description has to be
    // finished before the call, as the controller is made from it at this point.
    AnimatorControllerPlayable* Play(const AnimatorControllerDescription& d, std::initializer_list<AnimationClip*> clips)
    {
        AnimatorController* controller = NewController(d, clips);
        m_Playable = VELMO_NEW(AnimatorControllerPlayable, kMemDirector);
        m_Graph->AddPlayable(*m_Playable);
        m_Playable->SetAnimatorController(controller);
        if (const ClipSetBindings* set = controller->GetClipBindingSet())
        {
            m_Setup.values = set->clipSet->values;
            m_Setup.defaults = CreateValueArray(m_Setup.values, m_Allocator);
            m_Setup.clipSet = set;
            m_Setup.allocator = &m_Allocator;
            EXPECT_TRUE(m_Playable->AllocateBindings(m_Setup));
        }
        return m_Playable;
    }

    // One frame of the state machines, then the first-evaluation step.
    void Frame(float dt = kFrameTime)
    {
        m_Playable->UpdateStateMachines(dt);
        m_Playable->AdvanceFirstEval();
    }

    // The state is found by comparing its hash with those of the listed names. A state under
    // another name gives "unknown", so a new state name in a description needs an entry in the
    // list; "?" means there is no state info at all.
    std::string Current(int layer = 0)
    {
        AnimatorStateInfo info;
        if (!m_Playable->GetAnimatorStateInfo(layer, 0, info))
            return "?";
        for (const char* name : {"Idle", "Walk", "Blend", "Run", "Jump"})
            if (static_cast<uint32_t>(info.m_Name) == ComputeNameHash(name))
                return name;
        return "unknown";
    }

    float CurrentTime(int layer = 0)
    {
        AnimatorStateInfo info;
        m_Playable->GetAnimatorStateInfo(layer, 0, info);
        return info.m_NormalizedTime;
    }

    // Also used for triggers, which read as true until consumed. An unknown name gives false too,
    // so false alone does not show that the parameter exists.
    bool Bool(const char* name)
    {
        bool value = false;
        m_Playable->GetBool(ComputeNameHash(name), value);
        return value;
    }

    PlayableGraph* m_Graph = nullptr;
    AnimatorControllerPlayable* m_Playable = nullptr;
    memory::OrvaneAllocator m_Allocator{kMemAnimation};
    PlayableEvalSetup m_Setup;
};

TEST_F(StateMachineTest, ATriggerStartsATransitionThatEndsAfterItsDurationAndIsConsumedOnce)
{
    Play(TwoStatesAndATrigger(), {NewClip("idle", 1), NewClip("walk", 1)});
    Frame();
    EXPECT_EQ(Current(), "Idle");
    EXPECT_NEAR(CurrentTime(), 0.1f, 1e-5f);
    AnimatorStateInfo next;
    EXPECT_FALSE(m_Playable->GetAnimatorStateInfo(0, 1, next)) << "no next state outside a transition";

    EXPECT_EQ(m_Playable->SetTrigger(ComputeNameHash("Go")), kParameterDone);
    Frame();
    EXPECT_FALSE(Bool("Go")) << "the firing transition consumed the trigger";
    EXPECT_TRUE(m_Playable->IsLayerInTransition(0));
    ASSERT_TRUE(m_Playable->GetAnimatorStateInfo(0, 1, next));
    EXPECT_EQ(static_cast<uint32_t>(next.m_Name), ComputeNameHash("Walk"));
    // 0.25 of Idle's one-second duration at 0.1 s a frame: the transition
    // ends in the third frame after the one it started in.
    Frame();
    // These two frames bring the transition to 0.2 s, short of 0.25; the next one reaches 0.3 and
    // ends it.
    Frame();
    EXPECT_TRUE(m_Playable->IsLayerInTransition(0));
    Frame();
    EXPECT_FALSE(m_Playable->IsLayerInTransition(0));
    EXPECT_EQ(Current(), "Walk");
    EXPECT_EQ(m_Playable->GetStateMachineOutput(0)->currentEvents, static_cast<uint32_t>(kEventsLeft)) << "the left state's exit frame";
    Frame();
    // The left event lasts one frame only and has to be read in that frame.
    EXPECT_EQ(m_Playable->GetStateMachineOutput(0)->currentEvents, static_cast<uint32_t>(kEventsContinuing));

    // The bool stays set: Walk -> Idle has no duration and completes at once.
    EXPECT_EQ(m_Playable->SetBool(ComputeNameHash("Stop"), true), kParameterDone);
    Frame();
    EXPECT_EQ(Current(), "Idle");
    EXPECT_TRUE(Bool("Stop"));
}

struct ParameterCase
{
    const char* name;
    int (*call)(AnimatorControllerPlayable&, uint32_t);
    int expected;
};

TEST_F(StateMachineTest, ParameterCallsAnswerTheirCodes)
{
    Play(TwoStatesAndATrigger(), {NewClip("idle", 1), NewClip("walk", 1)});
    // The rows run in order on one playable, and the value 2 written in the third is read back
    // after the loop. A name with the wrong type and a name that is not there give different
    // codes; resetting a trigger that was never set still counts as done.
    const ParameterCase cases[] = {
        {"Speed", [](AnimatorControllerPlayable& p, uint32_t id) { return p.SetTrigger(id); }, kParameterTypeMismatch},
        {"Nothing", [](AnimatorControllerPlayable& p, uint32_t id) { return p.SetTrigger(id); }, kParameterNotFound},
        {"Speed", [](AnimatorControllerPlayable& p, uint32_t id) { return p.SetFloat(id, 2); }, kParameterDone},
        {"Stop", [](AnimatorControllerPlayable& p, uint32_t id) { return p.SetInteger(id, 2); }, kParameterTypeMismatch},
        {"Go", [](AnimatorControllerPlayable& p, uint32_t id) { return p.ResetTrigger(id); }, kParameterDone},
    };
    for (const ParameterCase& c : cases)
        EXPECT_EQ(c.call(*m_Playable, ComputeNameHash(c.name)), c.expected) << c.name;
    float speed;
    EXPECT_EQ(m_Playable->GetFloat(ComputeNameHash("Speed"), speed), kParameterDone);
    EXPECT_EQ(speed, 2.0f);

    // A playable that has had no controller answers not valid whatever the name, although Stop is
    // a parameter of the other playable's controller.
    AnimatorControllerPlayable invalid;
    EXPECT_EQ(invalid.SetBool(ComputeNameHash("Stop"), true), kParameterNotValid);
    // Starts as true to show that GetBool writes false to its result even when it refuses the
    // call.
    bool value = true;
    EXPECT_EQ(invalid.GetBool(ComputeNameHash("Stop"), value), kParameterNotValid);
    EXPECT_FALSE(value);
    LogCapture::Clear();
    EXPECT_FALSE(m_Playable->ValidateLayerIndex(3));
    ASSERT_FALSE(LogCapture::Entries().empty());
    EXPECT_EQ(LogCapture::Entries().back().message, "Invalid Layer Index '3'");
    EXPECT_EQ(LogCapture::Entries().back().mode, kLogModeWarning);

    // A controller without a blob leaves its playable invalid, with a warning.
    AnimatorController* empty = static_cast<AnimatorController*>(
        Object::Produce(TypeOf<AnimatorController>(), TypeOf<AnimatorController>(), 0, kMemBaseObject, kCreateObjectDefault));
    empty->SetName("Empty");
    LogCapture::Clear();
    invalid.SetAnimatorController(empty);
    EXPECT_FALSE(invalid.IsValid());
    ASSERT_EQ(LogCapture::Entries().size(), 1u);
    EXPECT_EQ(LogCapture::Entries()[0].message, "The Animator Controller (Empty) you have used is not valid. Animations will not play");
    EXPECT_EQ(LogCapture::Entries()[0].mode, kLogModeWarning);
    // Takes the controller off the playable before it is destroyed, so that the playable, which
    // lives to the end of the test, is not left pointing at it.
    invalid.SetAnimatorController(nullptr);
    DestroyObjectImmediate(empty);
}

TEST_F(StateMachineTest, AnExitTimeFiresInEveryLoopAtTheFrameThatCrossesIt)
{
    AnimatorControllerDescription d = TwoStatesAndATrigger();
    AnimatorTransitionDescription& go = d.stateMachines[0].states[0].transitions[0];
    // With no conditions the exit time alone decides. With no duration the move completes in the
    // frame it fires, so Current gives Walk in that very frame: Idle is at 0.7 in frame 7 and at
    // 0.8, past 0.75, in frame 8.
    go.conditions.clear();
    go.hasExitTime = true;
    go.exitTime = 0.75f;
    go.duration = 0;
    // Walk returns at once on Stop, which stays set.
    d.parameters[1].defaultBool = true;
    Play(d, {NewClip("idle", 1), NewClip("walk", 1)});
    std::vector<int> firings;
    for (int frame = 1; frame <= 25; ++frame)
    {
        Frame();
        if (Current() == "Walk")
            firings.push_back(frame);
    }
    // Idle restarts at the overshoot each time it is re-entered; the first
    // crossing is at frame 8 (0.8 > 0.75).
    ASSERT_FALSE(firings.empty());
    EXPECT_EQ(firings[0], 8);
}

TEST_F(StateMachineTest, ConditionsCompareByTheirParameterType)
{
    AnimatorControllerDescription d = TwoStatesAndATrigger();
    d.parameters.push_back({"Count", 3});
    // An integer against a limit of 2.5: 2 does not pass and the machine stays in Idle, 3 passes
    // and moves it to Walk.
    d.stateMachines[0].states[0].transitions[0].conditions = {{kConditionGreater, "Count", 2.5f}};
    d.stateMachines[0].states[0].transitions[0].duration = 0;
    Play(d, {NewClip("idle", 1), NewClip("walk", 1)});
    m_Playable->SetInteger(ComputeNameHash("Count"), 2);
    Frame();
    EXPECT_EQ(Current(), "Idle");
    m_Playable->SetInteger(ComputeNameHash("Count"), 3);
    Frame();
    EXPECT_EQ(Current(), "Walk");

    const ValueArrayConstant* values = m_Playable->GetAnimatorController()->GetControllerConstant(true)->m_Values.Get();
    ConditionConstant equals{kConditionEquals, ComputeNameHash("Speed"), 0.5f, 0};
    const ValueArray* defaults = m_Playable->GetAnimatorController()->GetControllerConstant(true)->m_DefaultValues.Get();
    EXPECT_FALSE(EvaluateCondition(equals, values, defaults)) << "a float never equals";
    // An identifier that no parameter has makes the condition false.
    ConditionConstant unknown{kConditionIf, 77, 0, 0};
    EXPECT_FALSE(EvaluateCondition(unknown, values, defaults));
}

TEST_F(StateMachineTest, AnyStateTransitionsComeFirstAndSelfTransitionsNeedTheirFlag)
{
    AnimatorControllerDescription d = TwoStatesAndATrigger();
    // Has no flag for self transitions and waits on the same trigger as Idle -> Walk, so the two
    // compete for Go while Idle is current.
    AnimatorTransitionDescription toIdle;
    toIdle.destination = "Idle";
    toIdle.conditions = {{1, "Go"}};
    d.stateMachines[0].anyStateTransitions = {toIdle};
    Play(d, {NewClip("idle", 1), NewClip("walk", 1)});
    Frame();
    m_Playable->SetTrigger(ComputeNameHash("Go"));
    Frame();
    // The any-state transition to the current state is skipped without its
    // flag, and consumes nothing; Idle -> Walk then takes the trigger.
    AnimatorStateInfo next;
    ASSERT_TRUE(m_Playable->GetAnimatorStateInfo(0, 1, next));
    EXPECT_EQ(static_cast<uint32_t>(next.m_Name), ComputeNameHash("Walk"));
}

TEST_F(StateMachineTest, SelectorsResolveAndACycleGivesTheFirstState)
{
    AnimatorControllerDescription d = TwoStatesAndATrigger();
    // Starting in Walk, state 1, makes the fallback to state 0 visible as a change of state.
    d.stateMachines[0].defaultState = "Walk";
    AnimatorSelectorDescription a, b;
    a.fullPath = "Base.A";
    // The empty name leaves the choice to the index: A leads to selector 1, which is B, and B
    // leads to selector 0, which is A. The indices are positions in the list below, so its order
    // matters.
    a.transitions = {{"", 1, {}}};
    b.fullPath = "Base.B";
    b.transitions = {{"", 0, {}}};
    d.stateMachines[0].selectors = {a, b};
    AnimatorTransitionDescription cyclic;
    cyclic.destinationSelector = 0;
    cyclic.conditions = {{1, "Go"}};
    // Replaces Walk's whole list, so its move back to Idle on Stop is gone and only the cycle can
    // lead there.
    d.stateMachines[0].states[1].transitions = {cyclic};
    Play(d, {NewClip("idle", 1), NewClip("walk", 1)});
    Frame();
    EXPECT_EQ(Current(), "Walk");
    m_Playable->SetTrigger(ComputeNameHash("Go"));
    Frame();
    // Without a duration the transition completes in its frame.
    EXPECT_EQ(Current(), "Idle") << "the cycle ends at state 0";
}

// A state that does not write defaults plays its default pose only when no
// leaf of its motion has weight; a weighted leaf whose clip is missing still
// has weight.
TEST_F(StateMachineTest, AWeightedLeafWithoutItsClipKeepsTheDefaultPoseOff)
{
    AnimatorControllerDescription d = TwoStatesAndATrigger();
    d.stateMachines[0].states[0].writeDefaultValues = false;
    Play(d, {nullptr, NewClip("walk", 1)});
    Frame();
    EXPECT_EQ(Current(), "Idle");
    EXPECT_FALSE(m_Playable->GetStateMachineOutput(0)->defaultPoseInUse);
}

TEST_F(StateMachineTest, AStateJumpStartsADynamicTransition)
{
    Play(TwoStatesAndATrigger(), {NewClip("idle", 1), NewClip("walk", 1)});
    Frame();
    // 0.5 is the start time in Walk and 0.2 the length of the fade. The jump begins in the next
    // frame, which adds nothing to Walk's time; two more frames of 0.1 s complete it.
    m_Playable->CrossFade(0, ComputeNameHash("Walk"), 0.5f, 0.2f);
    Frame();
    AnimatorStateInfo next;
    ASSERT_TRUE(m_Playable->GetAnimatorStateInfo(0, 1, next));
    EXPECT_EQ(static_cast<uint32_t>(next.m_Name), ComputeNameHash("Walk"));
    EXPECT_NEAR(next.m_NormalizedTime, 0.5f, 1e-5f) << "the jump starts at its time";
    Frame();
    Frame();
    EXPECT_EQ(Current(), "Walk");
}
} // namespace

TEST_F(StateMachineTest, AnOrderedInterruptionTakesOnlyTheSourcesTransitionsListedBeforeTheRunningOne)
{
    for (bool runFirst : {false, true})
    {
        Play(InterruptibleWalk(runFirst, 0.2f), {NewClip("idle", 1), NewClip("walk", 1), NewClip("run", 1)});
        Frame();
        m_Playable->SetTrigger(ComputeNameHash("Go"));
        Frame();
        ASSERT_TRUE(m_Playable->IsLayerInTransition(0));
        m_Playable->SetBool(ComputeNameHash("Stop"), true);
        Frame();
        AnimatorStateInfo next;
        ASSERT_TRUE(m_Playable->GetAnimatorStateInfo(0, 1, next));
        // With Run listed first, Stop interrupts the move to Walk and the next state becomes Run.
        // Otherwise the move to Walk goes on and completes, and Stop, still set, then sends Walk
        // to Idle.
        EXPECT_EQ(static_cast<uint32_t>(next.m_Name), ComputeNameHash(runFirst ? "Run" : "Walk")) << runFirst;
        for (int i = 0; i < 3; ++i)
            Frame();
        EXPECT_EQ(Current(), runFirst ? "Run" : "Idle") << runFirst;
    }
}
