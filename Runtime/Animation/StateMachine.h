#pragma once
// One state machine of a controller per frame: advances the current (and,
// in a transition, the next) state, tests the transitions in their passes,
// handles interruptions, scripted jumps and selectors, marks consumed
// triggers, and drives the state-machine mixers, state mixers and clip
// playables that carry the motion.

#include <cstdint>

#include "Runtime/Animation/BlendTree.h"
#include "Runtime/Animation/ControllerConstant.h"

class AnimationStateMachineMixerPlayable;
class AnimationMixerPlayable;

namespace kinetra
{
enum StateMachineEvent
{
    kEventEnter = 1,
    kEventExit = 2,
    kEventUpdate = 4,
    kEventMove = 8,
    kEventIK = 16,
    kEventStateMachineEnter = 32,
    kEventStateMachineExit = 64,
    kEventNone = 128,
    kEventsEntered = 25,
    kEventsContinuing = 28,
    kEventsLeft = 26
};

struct StateMachineState
{
    uint32_t m_MotionSetCount = 0;
    float* m_MotionSetAutoWeightArray = nullptr;
    uint32_t m_CurrentStateIndex = 0, m_NextStateIndex = 0, m_ExitStateIndex = 0, m_InterruptedStateIndex = 0;
    int32_t m_TransitionIndex = -1, m_TransitionSourceStateIndex = -1;
    uint32_t m_TransitionType = 1;
    float m_CurrentStatePreviousTime = 0, m_NextStatePreviousTime = 0, m_InterruptedStatePreviousTime = 0, m_ExitStatePreviousTime = 0;
    float m_CurrentStateDuration = 0, m_NextStateDuration = 0, m_NextStateBaseDuration = 0, m_ExitStateDuration = 0, m_InterruptedStateDuration = 0;
    float m_CurrentStateSpeedModifier = 0, m_NextStateSpeedModifier = 0, m_ExitStateSpeedModifier = 0, m_InterruptedStateSpeedModifier = 0;
    float m_TransitionStartTime = 0, m_TransitionTime = 0, m_TransitionDuration = 0, m_TransitionOffset = 0;
    bool m_InInterruptedTransition = false, m_InTransition = false, m_InDynamicTransition = false, m_ActiveGotoState = false;
    bool m_FixedTransition = false, m_CleanAfterTransition = false, m_ResetPlayableGraph = false;
};

struct StateJumpRequest
{
    uint32_t stateID = 0;
    float normalizedTime = 0;
    float timeOffset = 0;
    float transitionDuration = 0;
    float transitionTime = 0;
    bool fixedDuration = false;
};

// What the state machine asks of the graph it drives: whether it is still
// valid (a behaviour callback may destroy it), and the sub-state-machine
// messages of selectors.
class StateMachineGraphHandle
{
public:
    virtual bool IsValid() const = 0;
    virtual void SendStateMachineEvent(uint32_t event, uint32_t fullPathID, int32_t layerIndex) {}
    virtual ~StateMachineGraphHandle() {}
};

struct StateMachineEvalInput
{
    float deltaTime = 0;
    BlendClipTable clips;
    float speed = 1;
    const ValueArray* values = nullptr;
    const float* motionSetWeights = nullptr;
    StateJumpRequest* jump = nullptr;
    int32_t firstEval = 0;
    StateMachineGraphHandle* graph = nullptr;
    int32_t layerIndex = 0;
};

struct StateMachineEvalOutput
{
    uint32_t currentEvents = kEventNone, nextEvents = kEventNone, interruptedEvents = kEventNone;
    AnimationStateMachineMixerPlayable** mixers = nullptr; // one per motion set
    bool ikOnFeet = false;
    bool defaultPoseInUse = false;
    bool interruptedThisFrame = false;
    bool transitionEnded = false;
};

struct StateMachineScratch
{
    uint32_t motionSetCount = 0;
    BlendArgs* args = nullptr;
    BlendResult** results = nullptr;
    BlendScratch** scratches = nullptr;
    const ValueArrayConstant* values = nullptr;
    uint8_t* triggerReset = nullptr; // one byte per bool value
    uint32_t resultCapacity = 0;
};

StateMachineState* CreateStateMachineState(const StateMachineConstant& constant, memory::Allocator& allocator);
void DestroyStateMachineState(StateMachineState* state, memory::Allocator& allocator);
// The three event words kEventNone, every flag false.
StateMachineEvalOutput* CreateStateMachineEvalOutput(memory::Allocator& allocator);
void DestroyStateMachineEvalOutput(StateMachineEvalOutput* output, memory::Allocator& allocator);
StateMachineScratch* CreateStateMachineScratch(const StateMachineConstant& constant, uint32_t resultCapacity, memory::Allocator& allocator);
void DestroyStateMachineScratch(StateMachineScratch* scratch, memory::Allocator& allocator);
// The most leaves and nodes any state's blend trees of the machine have.
uint32_t GetStateMachineLeafCapacity(const StateMachineConstant& constant);

int32_t FindStateIndex(const StateMachineConstant& constant, uint32_t id);
// The input has a graph and a behaviour callback has destroyed or rebuilt it.
inline bool IsGraphInvalid(const StateMachineEvalInput& input) { return input.graph && !input.graph->IsValid(); }
const TransitionConstant* GetActiveTransition(const StateMachineConstant& constant, const StateMachineState& state);
const BlendTreeConstant* GetStateBlendTree(const StateConstant& state, uint32_t motionSet);
int32_t InterruptionPassRank(int32_t source, int32_t kind);

void EvaluateStateMachine(const StateMachineConstant& constant, const StateMachineEvalInput& input, StateMachineEvalOutput& output,
                          StateMachineState& state, StateMachineScratch& scratch);
// After the controller's clips changed: the clip playables of the current
// state and, unless an interruption holds the slots, of the next state take
// the clips their states' blend-tree leaves name in `clips`.
void RefreshStateMachineClips(const StateMachineConstant& constant, const StateMachineState& state, const StateMachineEvalOutput& output,
                              uint32_t motionSetCount, const BlendClipTable& clips);
void StartStateMachine(const StateMachineConstant& constant, const StateMachineEvalInput& input, StateMachineEvalOutput& output,
                       StateMachineState& state, StateMachineScratch& scratch);
// The destination as a state index: selectors followed, at most as many
// hops as there are selectors; a cycle or an index past the states gives 0.
uint32_t ResolveDestinationState(const StateMachineConstant& constant, const StateMachineEvalInput& input, StateMachineState& state,
                                 StateMachineScratch& scratch, uint32_t destination);
bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant* values, const ValueArray* parameters);
} // namespace kinetra
