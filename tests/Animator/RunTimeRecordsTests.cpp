// The run-time records an animator and a controller playable make from
// their blobs: which parts each record gets, their first values, the
// avatar state's first-evaluation rule, and make and free in pairs.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarRecords.h"
#include "Runtime/Animation/ControllerRecords.h"
#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Animation/RootMotion.h"
#include "Runtime/Animation/RunAllocator.h"
#include "Runtime/Animation/StateMachine.h"
#include "Runtime/Animation/ValueSet.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "tests/Animator/AnimatorTestSupport.h"
#include "tests/Animator/HumanoidRig.h"

using namespace kinetra;

namespace
{
// Makes the records through one counting allocator and frees them in the test bodies; the
// tear-down then checks that nothing is left. The avatars the records are made for are kept until
// then, since the tests hold plain references to their constants.
class RunTimeRecordsTest : public AnimatorTest
{
protected:
    // The avatars go first, while the base fixture is still up. A record that a test forgot to
    // free, or that its free function released only in part, shows here as a live count above
    // zero.
    void TearDown() override
    {
        for (Avatar* a : m_Avatars)
            DestroyObjectImmediate(a);
        EXPECT_EQ(m_Allocator.live, 0) << "every record given back";
        AnimatorTest::TearDown();
    }
    // Without the description's bones the built avatar is a generic one. The returned constant
    // belongs to the avatar, so the reference holds until the tear-down destroys it. Failures are
    // reported with EXPECT because the fatal ASSERT macros need a function that returns void.
    const AvatarConstant& MakeAvatar(bool human)
    {
        AvatarDescription d = HumanoidRigDescription(1.0f, 0.7f);
        if (!human)
            d.bones.clear();
        Avatar* avatar = static_cast<Avatar*>(Object::Produce(TypeOf<Avatar>(), TypeOf<Avatar>(), 0, kMemBaseObject, kCreateObjectDefault));
        std::string error;
        EXPECT_TRUE(BuildAvatarFromDescription(d, *avatar, error)) << error;
        m_Avatars.push_back(avatar);
        return *avatar->GetAsset();
    }
    // Builds a controller over two one-second clips, which the description addresses by index. The
    // constant stays with the controller; the caller must not free it.
    const ControllerConstant& Controller(const AnimatorControllerDescription& d)
    {
        AnimatorController* controller = NewController(d, {NewClip("A", 1.0f), NewClip("B", 1.0f)});
        const ControllerConstant* constant = controller->GetControllerConstant(true);
        EXPECT_NE(constant, nullptr);
        return *constant;
    }

    // Besides the live count it notes the alignment of the allocations, in the order they are
    // made.
    CountingAllocator m_Allocator;
    std::vector<Avatar*> m_Avatars;
};

// The first two flags are the input, the last two say which poses must exist. The human poses need
// no column, since they are expected exactly when human is set.
struct OutputCase
{
    bool human, valuesOnly;
    bool skeletonPose, globalPose;
};

// Generic avatars get no human poses anywhere; values-only leaves the
// global pose out and keeps the skeleton pose for a humanoid alone.
TEST_F(RunTimeRecordsTest, AvatarOutputAndScratchHoldWhatTheAvatarCallsFor)
{
    const OutputCase cases[] = {
        {false, false, true, true},
        {false, true, false, false},
        {true, false, true, true},
        {true, true, true, false},
    };
    for (const OutputCase& c : cases)
    {
        const AvatarConstant& avatar = MakeAvatar(c.human);
        ASSERT_EQ(avatar.IsHuman(), c.human);
        AvatarEvalOutput* output = MakeAvatarEvalOutput(avatar, c.valuesOnly, m_Allocator);
        ASSERT_NE(output, nullptr);
        // A failure prints the two input flags side by side, so "10" means a humanoid with
        // values-only off.
        EXPECT_EQ(output->m_SkeletonPose != nullptr, c.skeletonPose) << c.human << c.valuesOnly;
        EXPECT_EQ(output->m_GlobalPose != nullptr, c.globalPose) << c.human << c.valuesOnly;
        EXPECT_EQ(output->m_HumanPose != nullptr, c.human);
        EXPECT_EQ(output->m_HumanPoseBeforeIK != nullptr, c.human);
        // Values and motion depend on a value layout, which the output first gets when it is bound
        // below.
        EXPECT_EQ(output->m_Values, nullptr);
        EXPECT_EQ(output->m_Motion, nullptr);
        AvatarScratch* scratch = MakeAvatarScratch(avatar, m_Allocator);
        ASSERT_NE(scratch, nullptr);
        for (SkeletonPose* pose : {scratch->m_HumanLocal, scratch->m_HumanGlobal, scratch->m_HumanWork})
            EXPECT_EQ(pose != nullptr, c.human);
        EXPECT_FALSE(scratch->m_IKFirstPass || scratch->m_IKSolve || scratch->m_PosePending);

        // Bound to a layout of two floats, with and without motion.
        ValueArrayConstant* layout = CreateValueArrayConstant(kValueTypeFloat, 2, m_Allocator);
        // The second pass binds an output that is still bound, with no unbind between. The new
        // binding has to replace the first and give back its memory, including the motion record
        // that the second pass no longer wants.
        for (bool motion : {true, false})
        {
            ASSERT_TRUE(BindAvatarEvalOutput(*output, motion, layout, m_Allocator));
            EXPECT_EQ(output->m_Values->m_FloatValues.Size(), 2u);
            EXPECT_NE(output->m_ValueMask, nullptr);
            EXPECT_EQ(output->m_Motion != nullptr, motion);
        }
        UnbindAvatarEvalOutput(*output, m_Allocator);
        EXPECT_EQ(output->m_Values, nullptr);
        EXPECT_EQ(output->m_ValueMask, nullptr);
        // Bound once more so that the free call meets an output with its bound parts still
        // attached and has to release them itself.
        ASSERT_TRUE(BindAvatarEvalOutput(*output, true, layout, m_Allocator));
        FreeAvatarEvalOutput(output, m_Allocator);
        FreeAvatarScratch(scratch, m_Allocator);
        // The layout is the test's own: binding does not hand it over, and it is destroyed after
        // the output that was bound to it.
        DestroyValueArrayConstant(layout, m_Allocator);
    }
    // Freeing null is allowed and does nothing to the live count.
    FreeAvatarEvalOutput(nullptr, m_Allocator);
    FreeAvatarScratch(nullptr, m_Allocator);
}

// The input and state start as the table gives them; the first evaluation
// lasts while the steps take no time and never comes back.
TEST_F(RunTimeRecordsTest, AvatarInputAndStateStartAsGivenAndTheFirstEvaluationEndsOnce)
{
    const AvatarConstant& avatar = MakeAvatar(true);
    // Drops what was noted so far, so the list compared below holds the two records alone.
    m_Allocator.alignments.clear();
    AvatarEvalInput* input = MakeAvatarEvalInput(avatar, m_Allocator);
    AvatarState* state = MakeAvatarState(avatar, m_Allocator);
    ASSERT_TRUE(input && state);
    // One allocation per record, in call order: the input at 4 bytes, the state at 16. Swapping
    // the two calls above or splitting a record into more blocks would change this list.
    EXPECT_EQ(m_Allocator.alignments, (std::vector<size_t>{4, 16}));
    EXPECT_EQ(input->m_TargetIndex, -1) << "no match target";
    EXPECT_EQ(input->m_TargetTime, 1.0f);
    EXPECT_EQ(input->m_PivotFactor, 1.0f);
    EXPECT_EQ(input->m_DeltaTime, 0.0f);
    EXPECT_FALSE(input->m_StabilizeFeet || input->m_SingleLayer || input->m_VelocityBlending || input->m_GoalsFromPose);
    EXPECT_EQ(state->m_PivotWeight, 0.5f);
    EXPECT_EQ(state->m_AvatarX.q.w, 1.0f);
    EXPECT_TRUE(state->m_FirstEval);
    EXPECT_FALSE(state->m_SkeletonPoseOutputReady);
    // Two steps without time, to show that the flag depends on elapsed time and not on the number
    // of calls.
    for (float dt : {0.0f, 0.0f})
    {
        AdvanceAvatarState(*state, dt);
        EXPECT_TRUE(state->m_FirstEval);
    }
    AdvanceAvatarState(*state, 0.1f);
    EXPECT_FALSE(state->m_FirstEval);
    // A zero step after a real one must not bring the flag back.
    AdvanceAvatarState(*state, 0.0f);
    EXPECT_FALSE(state->m_FirstEval) << "cleared for good";
    FreeAvatarEvalInput(input, m_Allocator);
    FreeAvatarState(state, m_Allocator);
}

// triggerFlags is the number of flag bytes the scratch must hold: three for the first case, none
// for the second, whose two parameters are of type 1.
struct ParameterCase
{
    std::vector<AnimatorParameterDescription> parameters;
    uint32_t triggerFlags;
};

// The controller records: the layers' weights and goto requests, one state,
// scratch and output per state machine, a flag byte per bool and trigger,
// and the motion-set buffer of the state machine with the most sets.
TEST_F(RunTimeRecordsTest, ControllerRecordsFollowTheControllersLayersMachinesAndParameters)
{
    const ParameterCase cases[] = {
        {{{"Go", 9}, {"Jump", 9}, {"Stop", 4}}, 3},
        {{{"Speed", 1}, {"Blend", 1}}, 0},
    };
    for (const ParameterCase& c : cases)
    {
        AnimatorControllerDescription d = TwoStatesAndATrigger();
        d.parameters = c.parameters;
        // The parameters were just replaced, so transitions that could test a parameter no longer
        // in the list go as well.
        d.stateMachines[0].states[0].transitions.clear();
        d.stateMachines[0].states[1].transitions.clear();
        // With two motion sets, the states below carry two entries, one per set.
        d.stateMachines[0].motionSetCount = 2;
        for (AnimatorStateDescription& s : d.stateMachines[0].states)
            s.motionSets = {0, -1};
        d.layers.resize(2);
        // The second layer plays set 1 of the same state machine, which is why two layers and one
        // state machine are expected below.
        d.layers[1].motionSet = 1;
        d.layers[1].defaultWeight = 0.25f;
        const ControllerConstant& constant = Controller(d);

        ControllerEvalInput* input = MakeControllerEvalInput(constant, m_Allocator);
        ControllerState* state = MakeControllerState(constant, m_Allocator);
        ControllerScratch* scratch = MakeControllerScratch(constant, m_Allocator);
        ASSERT_TRUE(input && state && scratch);
        EXPECT_EQ(input->m_SpeedFactor, 1.0f);
        ASSERT_NE(input->m_GotoStateRequests, nullptr);
        EXPECT_EQ(input->m_GotoStateRequests[1].stateID, 0u);
        EXPECT_EQ(state->m_LayerCount, 2u);
        EXPECT_EQ(state->m_StateMachineCount, 1u);
        EXPECT_EQ(state->m_LayerWeights[1], 0.25f);
        EXPECT_EQ(state->m_FirstEval, 0);
        EXPECT_FALSE(state->m_InPlayback);
        ASSERT_NE(state->m_StateMachineMemory[0], nullptr);
        EXPECT_EQ(state->m_StateMachineMemory[0]->m_MotionSetCount, 2u);
        // The sum lets one check serve both cases: three parameters in the first, two in the
        // second.
        EXPECT_EQ(state->m_Values->m_FloatValues.Size() + state->m_Values->m_BoolValues.Size(), c.parameters.size());
        EXPECT_EQ(scratch->m_StateMachineCount, 1u);
        ASSERT_NE(scratch->m_StateMachineOutput[0], nullptr);
        EXPECT_EQ(scratch->m_StateMachineOutput[0]->currentEvents, static_cast<uint32_t>(kEventNone));
        EXPECT_NE(scratch->m_StateMachineScratch[0], nullptr);
        ASSERT_NE(scratch->m_MotionSetBuffer, nullptr);
        // Index 1 is the last entry of a buffer made for two motion sets.
        EXPECT_EQ(scratch->m_MotionSetBuffer[1], 0.0f);
        // With no flags to hold, the pointer must be null; the loop below then runs zero times and
        // does not touch it.
        EXPECT_EQ(scratch->m_TriggerFlags != nullptr, c.triggerFlags != 0);
        for (uint32_t i = 0; i < c.triggerFlags; ++i)
            EXPECT_EQ(scratch->m_TriggerFlags[i], 0);
        FreeControllerEvalInput(input, m_Allocator);
        FreeControllerState(state, m_Allocator);
        FreeControllerScratch(scratch, m_Allocator);
    }

    // Without layers or state machines the arrays are null.
    const ControllerConstant empty;
    // The records themselves are still made for an empty controller, and the free functions have
    // to cope with their null arrays.
    ControllerEvalInput* input = MakeControllerEvalInput(empty, m_Allocator);
    ControllerState* state = MakeControllerState(empty, m_Allocator);
    ControllerScratch* scratch = MakeControllerScratch(empty, m_Allocator);
    ASSERT_TRUE(input && state && scratch);
    EXPECT_EQ(input->m_GotoStateRequests, nullptr);
    EXPECT_EQ(state->m_LayerWeights, nullptr);
    EXPECT_EQ(state->m_StateMachineMemory, nullptr);
    EXPECT_EQ(scratch->m_MotionSetBuffer, nullptr);
    EXPECT_EQ(scratch->m_TriggerFlags, nullptr);
    FreeControllerEvalInput(input, m_Allocator);
    FreeControllerState(state, m_Allocator);
    FreeControllerScratch(scratch, m_Allocator);
    FreeControllerEvalInput(nullptr, m_Allocator);
    FreeControllerState(nullptr, m_Allocator);
    FreeControllerScratch(nullptr, m_Allocator);
}
} // namespace

// The run allocator an animator and a controller playable make their
// records with: allocations one after another in the order made, at their
// alignment; large ones on their own; a run goes once the allocator moved
// past it and its last allocation is freed, whatever the order of the
// frees (the sanitizers see a use of a freed allocation or run).
TEST_F(RunTimeRecordsTest, RunAllocationsLieInTheOrderMadeAndARunGoesWithItsLast)
{
    using orvane::memory::RunAllocator;
    // Runs of 1024 bytes, so a request above 256 bytes gets a block of its own.
    RunAllocator allocator(kMemAnimation, 1024);
    // The three sizes add up to 164 bytes, which leaves room for padding and bookkeeping within
    // the 256-byte distance checked below.
    void* first = allocator.Allocate(100, 16);
    void* second = allocator.Allocate(24, 8);
    void* third = allocator.Allocate(40, 64);
    ASSERT_TRUE(first && second && third);
    const RunAllocator::Run* run = RunAllocator::RunOf(first);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(RunAllocator::RunOf(second), run);
    EXPECT_EQ(RunAllocator::RunOf(third), run);
    EXPECT_LT(reinterpret_cast<uintptr_t>(first), reinterpret_cast<uintptr_t>(second));
    EXPECT_LT(reinterpret_cast<uintptr_t>(second), reinterpret_cast<uintptr_t>(third));
    EXPECT_LT(reinterpret_cast<uintptr_t>(third) - reinterpret_cast<uintptr_t>(first), 256u) << "side by side";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(third) % 64, 0u);
    EXPECT_EQ(run->references, 4) << "the allocator's and one per allocation";
    // The full sizes are written, so overlapping allocations would spoil each other; the bytes of
    // the third are read again near the end.
    memset(first, 1, 100);
    memset(third, 3, 40);

    void* large = allocator.Allocate(600, 16);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(RunAllocator::RunOf(large), nullptr) << "more than a quarter of a run: a block of its own";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(large) % 16, 0u);
    memset(large, 2, 600);
    allocator.Deallocate(large);

    std::vector<void*> more;
    // Requests of 200 bytes stay under the quarter limit and so use up the run. The loop ends with
    // the request that made the allocator move on, so the last pointer lies in the new run and the
    // others in the old one.
    while (allocator.GetCurrentRun() == run)
    {
        more.push_back(allocator.Allocate(200, 16));
        ASSERT_NE(more.back(), nullptr);
    }
    const RunAllocator::Run* next = allocator.GetCurrentRun();
    EXPECT_EQ(RunAllocator::RunOf(more.back()), next) << "the one that did not fit starts the next run";
    // Had the loop made four allocations, three would lie in the old run, giving 3 + 4 - 1 = 6.
    // The allocator's own reference is no longer among them.
    EXPECT_EQ(run->references, 3 + static_cast<int32_t>(more.size()) - 1) << "the allocator let go of the full run";
    // Freed out of order on purpose: the count decides when a run goes, not the position of the
    // freed allocation.
    allocator.Deallocate(second);
    allocator.Deallocate(first);
    // Leaves out the last pointer, which belongs to the next run. Writing i + 1 < size() also
    // avoids the unsigned wrap of size() - 1 on an empty vector.
    for (size_t i = 0; i + 1 < more.size(); ++i)
        allocator.Deallocate(more[i]);
    EXPECT_EQ(run->references, 1) << "the third allocation keeps the run";
    EXPECT_EQ(static_cast<const unsigned char*>(third)[39], 3);
    // This drops the last reference, so run must not be read after this line.
    allocator.Deallocate(third);
    // One reference is the allocator's, the other that of the last allocation from the loop.
    EXPECT_EQ(next->references, 2);
    allocator.Deallocate(more.back());
    EXPECT_EQ(next->references, 1) << "the run being filled stays";
}
