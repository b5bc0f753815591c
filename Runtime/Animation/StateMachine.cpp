/*
 * Advances a layer's state machine by one step and writes the result into its mixer playables:
 * clip times, input weights and event flags. StartStateMachine binds and poses the default state;
 * after that EvaluateStateMachine updates the current state, takes jumps or transitions, updates
 * the next state and blends the two sides. State times are normalised, 1 being one pass through
 * the state, while deltaTime and jump offsets are in seconds. StateMachineState carries everything
 * from one step to the next, the scratch holds blend tree work and trigger marks, and the output
 * holds the mixers and events. The numbered steps depend on their order.
 */
#include "Runtime/Animation/StateMachine.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationPlayables.h"
#include "Runtime/Animation/ValueSet.h"

namespace kinetra
{
namespace
{
// The duration of a state whose speed is 0. Code that multiplies by or divides through a duration
// tests for it first where the result would not be usable.
const float kInfinity = std::numeric_limits<float>::infinity();

// Picks both the mixer input and the set of m_Current or m_Next fields, so one piece of code
// serves either state.
enum Side
{
    kCurrentSide = 0,
    kNextSide = 1
};

// A trigger is accepted where a bool is asked for, but not the other way round. `index` is written
// only on success and points into the array of that type.
bool FindTyped(const ValueArrayConstant* values, uint32_t id, uint32_t type, uint32_t& index)
{
    const int32_t i = FindValueIndex(values, id);
    if (i < 0)
        return false;
    const ValueConstant& entry = values->m_ValueArray.Begin()[i];
    if (entry.m_Type != type && !(type == kValueTypeBool && entry.m_Type == kValueTypeTrigger))
        return false;
    index = entry.m_Index;
    return true;
}

// Leaves `value` alone on failure, so a caller can preset its default. Id 0 stands for no
// parameter.
bool FloatParameter(const ValueArrayConstant* values, const ValueArray* parameters, uint32_t id, float& value)
{
    uint32_t index;
    if (id == 0 || !parameters || !FindTyped(values, id, kValueTypeFloat, index) || index >= parameters->m_FloatValues.Size())
        return false;
    value = parameters->m_FloatValues.Begin()[index];
    return true;
}

bool BoolParameter(const ValueArrayConstant* values, const ValueArray* parameters, uint32_t id, bool& value)
{
    uint32_t index;
    if (id == 0 || !parameters || !FindTyped(values, id, kValueTypeBool, index) || index >= parameters->m_BoolValues.Size())
        return false;
    value = parameters->m_BoolValues.Begin()[index];
    return true;
}

const StateConstant* StateAt(const StateMachineConstant& constant, uint32_t index) { return BlobAt(constant.m_StateConstantArray, index); }

// The next side is input 1. The current side is input 0, or input 2 while the swap index is 0.
// Null when the motion set has no mixer, which callers must expect.
AnimationMixerPlayable* SideMixer(const StateMachineEvalOutput& output, uint32_t motionSet, Side side)
{
    AnimationStateMachineMixerPlayable* mixer = output.mixers ? output.mixers[motionSet] : nullptr;
    if (!mixer)
        return nullptr;
    // While interrupted the current side's mixer is frozen at input 2.
    const int input = side == kNextSide ? 1 : (mixer->GetSwapIndex() == 0 ? 2 : 0);
    return mixer->GetStateMixer(input);
}

// The last input is kept for the default pose, so clips occupy 0 to count - 2. With 4 inputs,
// clips are 0 to 2 and the pose is 3.
AnimationClipPlayable* ClipInput(AnimationMixerPlayable& mixer, int i)
{
    if (i < 0 || i >= mixer.GetInputCount() - 1 || !IsLinkedPlayable(mixer.GetInput(i).playable))
        return nullptr;
    return AnimationPlayableCast<AnimationClipPlayable>(mixer.GetInput(i).playable);
}

AnimationPosePlayable* DefaultPoseInput(AnimationMixerPlayable& mixer)
{
    const int last = mixer.GetInputCount() - 1;
    if (last < 0 || !IsLinkedPlayable(mixer.GetInput(last).playable))
        return nullptr;
    return AnimationPlayableCast<AnimationPosePlayable>(mixer.GetInput(last).playable);
}

// These return references: UpdateState reads the old value and stores the new one through the same
// name.
float& SidePreviousTime(StateMachineState& s, Side side) { return side == kCurrentSide ? s.m_CurrentStatePreviousTime : s.m_NextStatePreviousTime; }
float& SideDuration(StateMachineState& s, Side side) { return side == kCurrentSide ? s.m_CurrentStateDuration : s.m_NextStateDuration; }
float& SideSpeedModifier(StateMachineState& s, Side side) { return side == kCurrentSide ? s.m_CurrentStateSpeedModifier : s.m_NextStateSpeedModifier; }
uint32_t& SideEvents(StateMachineEvalOutput& o, Side side) { return side == kCurrentSide ? o.currentEvents : o.nextEvents; }
uint32_t SideStateIndex(const StateMachineState& s, Side side) { return side == kCurrentSide ? s.m_CurrentStateIndex : s.m_NextStateIndex; }

// References to one call's records, to keep the helpers' argument lists short; it owns nothing and
// must not outlive the call.
struct Context
{
    const StateMachineConstant& constant;
    const StateMachineEvalInput& input;
    StateMachineEvalOutput& output;
    StateMachineState& state;
    StateMachineScratch& scratch;

    bool GraphInvalid() const { return IsGraphInvalid(input); }
};

// The sign of the state's speed is dropped: state time runs on the size of the speed, while the
// clips receive the signed value through m_ClipSpeed. With input speed 1, modifier 2 and state
// speed -1.5 the result is 3. The modifier is also stored on the side.
float ComputeStateSpeed(Context& c, const StateConstant& s, Side side)
{
    float modifier = 1;
    if (!FloatParameter(c.scratch.values, c.input.values, s.m_SpeedParamID, modifier))
        modifier = 1;
    SideSpeedModifier(c.state, side) = modifier;
    return c.input.speed * modifier * std::fabs(s.m_Speed);
}

// Weighs the state's blend tree in each motion set, passes weights and settings to the clip
// playables and returns the blended duration in seconds before any speed is applied. It sets no
// clip time; UpdateState needs this duration first.
float UpdateStateMotions(Context& c, const StateConstant& s, Side side)
{
    bool mirror = s.m_Mirror;
    bool mirrorParameter;
    // A parameter replaces the state's own setting and is not combined with it; the cycle offset
    // below works the same way.
    if (BoolParameter(c.scratch.values, c.input.values, s.m_MirrorParamID, mirrorParameter))
        mirror = mirrorParameter;
    float cycleOffset = s.m_CycleOffset;
    float cycleParameter;
    if (FloatParameter(c.scratch.values, c.input.values, s.m_CycleOffsetParamID, cycleParameter))
        cycleOffset = cycleParameter;
    // Also turns a NaN into 0, because fmax returns its other argument.
    cycleOffset = std::fmin(std::fmax(cycleOffset, 0.0f), 1.0f);
    const float mirrorOffset = mirror ? 0.5f : 0.0f;
    float duration = 0;
    const uint32_t sets = c.scratch.motionSetCount;
    for (uint32_t u = 0; u < sets; ++u)
    {
        AnimationMixerPlayable* mixer = SideMixer(c.output, u, side);
        if (!mixer)
            continue;
        // Clears the default pose input too. The leaves below set only their own inputs, so a
        // weight from the last step would otherwise remain.
        for (int i = 0; i < mixer->GetInputCount(); ++i)
            mixer->SetInputWeight(i, 0);
        const BlendTreeConstant* tree = GetStateBlendTree(s, u);
        if (!tree)
            continue;
        BlendArgs& args = c.scratch.args[u];
        args.values = c.scratch.values;
        args.parameters = c.input.values;
        BlendResult& result = *c.scratch.results[u];
        WeighBlendTree(*tree, args, result, *c.scratch.scratches[u], c.input.clips);
        for (uint32_t e = 0; e < result.capacity; ++e)
        {
            const LeafMotion& leaf = result.leaves[e];
            // The used leaves come first; the first entry without a clip id ends the list.
            if (leaf.clipID == kNoneIndex)
                break;
            const int input = static_cast<int>(leaf.leafIndex);
            mixer->SetInputWeight(input, leaf.weight);
            if (AnimationClipPlayable* clip = ClipInput(*mixer, input))
            {
                clip->m_ClipSpeed = s.m_Speed * leaf.reciprocalDuration;
                // Two mirrors cancel out: a mirrored leaf in a mirrored state plays unmirrored.
                clip->m_Mirror = mirror != leaf.mirror;
                // Mirroring shifts the clip by half a cycle. A mirrored state with offset 0.25 and
                // a leaf offset of 0.1 gives 0.85.
                clip->m_CycleOffset = mirrorOffset + cycleOffset + leaf.cycleOffset;
                clip->m_State.nameHash = s.m_NameID;
                clip->m_State.pathHash = s.m_PathID;
                clip->m_State.fullPathHash = s.m_FullPathID;
                clip->m_State.tagHash = s.m_TagID;
                clip->m_State.loop = s.m_Loop;
            }
        }
        // The share that later motion sets leave to this one. With weights 1, 0.5 and 0.25, and a
        // tree in each set, the shares are 1 * 0.5 * 0.75 = 0.375, 0.5 * 0.75 = 0.375 and 0.25.
        // Sets without a tree take nothing away.
        float later = 1;
        for (uint32_t v = u + 1; v < sets; ++v)
            if (GetStateBlendTree(s, v))
                later *= 1 - (c.input.motionSetWeights ? c.input.motionSetWeights[v] : 0);
        // Without a weight table the first motion set alone decides the duration.
        const float weight = c.input.motionSetWeights ? c.input.motionSetWeights[u] : (u == 0 ? 1.0f : 0.0f);
        duration += result.duration * weight * later;
    }
    return duration;
}

float ClipLength(const AnimationClip* clip)
{
    const ClipMuscleConstant* muscle = clip ? clip->GetMuscleClip() : nullptr;
    return muscle ? muscle->m_StopTime - muscle->m_StartTime : 0;
}

// Moves one side's state by a step: weighs its motions, works out the new normalised time, hands
// clip times to the playables and stores the time for the next step. The weights must be set
// first, since the loop over the clips reads them back from the mixer.
void UpdateState(Context& c, uint32_t stateIndex, Side side, bool dynamicStart)
{
    const StateConstant* s = StateAt(c.constant, stateIndex);
    if (!s)
        return;
    float d = UpdateStateMotions(c, *s, side);
    // A state without timed motion counts as one second long, so the divisions below stay defined.
    if (d == 0)
        d = 1;
    // Kept without the speed, because an interrupted transition later divides it by a speed worked
    // out anew.
    if (side == kNextSide)
        c.state.m_NextStateBaseDuration = d;
    const float v = ComputeStateSpeed(c, *s, side);
    float& duration = SideDuration(c.state, side);
    duration = v == 0 ? kInfinity : d / std::fabs(v);
    // The step in cycles: speed 2, 0.1 s and a base duration of 4 s give 2 * 0.1 / 4 = 0.05.
    const float advance = v * c.input.deltaTime / d;
    float& previous = SidePreviousTime(c.state, side);
    float time;
    StateJumpRequest* jump = c.input.jump;
    // Id 0 marks a start written by EvaluateTransitionList rather than a jump by state id, which
    // EvaluateStateMachine handles itself.
    if (c.state.m_ActiveGotoState && jump && jump->stateID == 0)
    {
        // The offset is in seconds and is turned into cycles here. A start at 0.2 with 0.1 s over
        // a duration of 2 s gives 0.25.
        time = jump->normalizedTime + (std::isinf(duration) ? 0.0f : jump->timeOffset / duration);
        previous = time - advance;
        // The start applies once; from the next step on, time runs from the stored previous time.
        c.state.m_ActiveGotoState = false;
        jump->timeOffset = 0;
    }
    else if (dynamicStart && jump)
    {
        // The previous time already holds the jump's normalised start, put there when the jump was
        // taken. Clearing the offset afterwards keeps it from being added again.
        time = c.state.m_NextStatePreviousTime + (std::isinf(duration) ? 0.0f : jump->timeOffset / duration);
        previous = time - advance;
        jump->timeOffset = 0;
    }
    else
        time = previous + advance;

    bool defaultPose = false;
    for (uint32_t u = 0; u < c.scratch.motionSetCount; ++u)
    {
        AnimationMixerPlayable* mixer = SideMixer(c.output, u, side);
        if (!mixer)
            continue;
        AnimationPosePlayable* pose = DefaultPoseInput(*mixer);
        const int last = mixer->GetInputCount() - 1;
        bool anyPositive = false;
        if (GetStateBlendTree(*s, u))
        {
            for (int i = 0; i < last; ++i)
            {
                const float w = mixer->GetInput(i).weight;
                AnimationClipPlayable* clip = ClipInput(*mixer, i);
                // Every clip of the state follows the controller's first
                // evaluation, weighted or not: one left to count its own
                // would take its first advance for an entry and report
                // events at weight 0.
                if (clip)
                    clip->m_FirstEvaluation = c.input.firstEval;
                // A weighted leaf keeps the default pose off even when its
                // clip is missing.
                anyPositive = anyPositive || w > 0;
                // Unweighted clips and playables without a clip keep their earlier time and
                // settings.
                if (!(w != 0) || !clip || !clip->GetClip())
                    continue;
                // Flags already stamped in this step are kept; only a clip without any gets the
                // default for a running state.
                if (clip->m_State.eventFlags == kEventNone && w > 0)
                    clip->m_State.eventFlags = c.input.firstEval == 1 ? kEventsEntered : kEventsContinuing;
                clip->m_State.ikOnFeet = s->m_IKOnFeet;
                clip->m_State.owner = &c.state;
                float clipTime = time;
                float parameter;
                const bool timed = FloatParameter(c.scratch.values, c.input.values, s->m_TimeParamID, parameter);
                if (timed)
                {
                    // The history moves only when the parameter changes, so a parameter held still
                    // does not overwrite the last distinct value.
                    if (parameter != clip->m_State.parameterTimePrevious)
                    {
                        clip->m_State.parameterTimePrevious = clip->m_State.parameterTime;
                        clip->m_State.parameterTime = parameter;
                    }
                    clipTime = parameter;
                }
                else
                    clip->m_State.parameterTimePrevious = -1;
                // Turns normalised time into the clip's seconds: time 1.25 in a clip of 2 s
                // becomes 2.5.
                const float length = ClipLength(clip->GetClip());
                clip->SetTime(static_cast<double>(clipTime) * length);
                // The step begins at the state's previous time, also when the
                // state has just been entered and the clip still holds the
                // time it had when the state was last left. A clip timed by a
                // parameter keeps the step from its last time.
                if (!timed)
                    clip->SetPreviousTime(static_cast<double>(previous) * length);
                clip->m_State.writeDefaultValues = s->m_WriteDefaultValues;
                clip->m_State.stateTime = time;
                clip->m_State.stateDuration = duration;
                clip->m_State.stateSpeed = s->m_Speed;
                clip->m_State.speedModifier = SideSpeedModifier(c.state, side);
            }
        }
        // The default pose stands in only when no leaf has a positive weight and the state does
        // not write default values itself.
        const bool usePose = !anyPositive && !s->m_WriteDefaultValues;
        if (last >= 0)
            mixer->SetInputWeight(last, usePose ? 1.0f : 0.0f);
        if (usePose && pose)
            pose->RequestCapture();
        defaultPose = usePose;
    }
    c.output.defaultPoseInUse = defaultPose;
    // EvaluateStateMachine clears these flags at its start and may set them to entered for a new
    // next state, which must survive here.
    if (SideEvents(c.output, side) == kEventNone)
        SideEvents(c.output, side) = c.input.firstEval == 1 ? kEventsEntered : kEventsContinuing;
    // `previous` is a reference into the state. It is stored last because the clips above still
    // needed the start of the step.
    previous = time;
    // Either side can switch foot IK on; neither can switch it off for the other.
    c.output.ikOnFeet = c.output.ikOnFeet || s->m_IKOnFeet;
}

// Counts the default pose input as well, so 0 means the side contributes nothing. An interrupted
// current side counts as 1 without a look at its mixer, since it is a frozen pose and not a set of
// weighted clips.
uint32_t CountActiveMotions(Context& c, uint32_t motionSet, Side side)
{
    if (side == kCurrentSide && c.state.m_InInterruptedTransition)
        return 1;
    AnimationMixerPlayable* mixer = SideMixer(c.output, motionSet, side);
    if (!mixer)
        return 0;
    uint32_t n = 0;
    for (int i = 0; i < mixer->GetInputCount(); ++i)
        if (mixer->GetInput(i).weight != 0)
            ++n;
    return n;
}

// Gives the mixer's clip playables, in order, the clips of the tree's
// leaves; the count of playables given one.
int GiveLeafClips(const BlendTreeConstant& tree, AnimationMixerPlayable& mixer, const BlendClipTable& clips, bool resetEvents)
{
    int next = 0;
    for (uint32_t n = 0; n < tree.m_NodeArray.Size(); ++n)
    {
        const BlendTreeNodeConstant* node = tree.m_NodeArray.Begin()[n].Get();
        // Inner nodes of the tree carry no clip and must not use up a playable.
        if (node->m_ClipID == kNoneIndex)
            continue;
        AnimationClipPlayable* clip = ClipInput(mixer, next++);
        if (!clip)
            break;
        // An id past the end of the table gives the playable no clip.
        clip->SetClip(node->m_ClipID < clips.count ? clips.clips[node->m_ClipID] : nullptr);
        // Binding a new state clears old flags; a mere refresh of the clips keeps them, so that no
        // event is lost.
        if (resetEvents)
            clip->m_State.eventFlags = kEventNone;
    }
    return next;
}

// Puts the clips of the side's state on its mixer. Has to run before UpdateState whenever the side
// has changed state, as that method uses the clips' lengths.
void BindStateClips(Context& c, Side side)
{
    const StateConstant* s = StateAt(c.constant, SideStateIndex(c.state, side));
    if (!s)
        return;
    for (uint32_t u = 0; u < c.scratch.motionSetCount; ++u)
    {
        const BlendTreeConstant* tree = GetStateBlendTree(*s, u);
        AnimationMixerPlayable* mixer = SideMixer(c.output, u, side);
        if (!tree || !mixer)
            continue;
        const int next = GiveLeafClips(*tree, *mixer, c.input.clips, true);
        // Playables beyond this tree's leaves would otherwise hold on to the clips of the state
        // that used the mixer before.
        for (int i = next; i < mixer->GetInputCount() - 1; ++i)
            if (AnimationClipPlayable* clip = ClipInput(*mixer, i))
                clip->SetClip(nullptr);
    }
}

// Sets the event flags on a side's weighted clips. Weights must be current, since inputs at 0 are
// passed over; a current side frozen by an interruption is left alone.
void StampStateEvents(Context& c, uint32_t code, Side side)
{
    for (uint32_t u = 0; u < c.scratch.motionSetCount; ++u)
    {
        AnimationStateMachineMixerPlayable* sm = c.output.mixers ? c.output.mixers[u] : nullptr;
        if (!sm || (side == kCurrentSide && sm->GetSwapIndex() == 0))
            continue;
        AnimationMixerPlayable* mixer = SideMixer(c.output, u, side);
        if (!mixer)
            continue;
        for (int i = 0; i < mixer->GetInputCount() - 1; ++i)
            if (mixer->GetInput(i).weight > 0)
                if (AnimationClipPlayable* clip = ClipInput(*mixer, i))
                    clip->m_State.eventFlags = code;
    }
}

// Only marks the triggers; their bool values stay set here, so other conditions read in the same
// step still see them. Plain bools and modes other than kConditionIf are not marked.
void MarkConsumedTriggers(Context& c, const BlobArray<OffsetPtr<ConditionConstant>>& conditions)
{
    for (uint32_t i = 0; i < conditions.Size(); ++i)
    {
        const ConditionConstant& condition = *conditions.Begin()[i].Get();
        if (condition.m_ConditionMode != kConditionIf)
            continue;
        const int32_t v = FindValueIndex(c.scratch.values, condition.m_EventID);
        if (v < 0)
            continue;
        const ValueConstant& entry = c.scratch.values->m_ValueArray.Begin()[v];
        // The marks are indexed like the bool values, which hold the triggers too; hence the check
        // against that array's size.
        if (entry.m_Type == kValueTypeTrigger && c.scratch.triggerReset && c.input.values && entry.m_Index < c.input.values->m_BoolValues.Size())
            c.scratch.triggerReset[entry.m_Index] = 1;
    }
}

// All conditions must hold; an empty list holds.
bool ConditionsHold(Context& c, const BlobArray<OffsetPtr<ConditionConstant>>& conditions)
{
    for (uint32_t i = 0; i < conditions.Size(); ++i)
        if (!EvaluateCondition(*conditions.Begin()[i].Get(), c.scratch.values, c.input.values))
            return false;
    return true;
}

// Whether the transition passes and by how much its exit time was overshot.
bool EvaluateTransition(Context& c, const TransitionConstant& t, float current, float previous, float& overshoot)
{
    overshoot = 0;
    // Without an exit time and without conditions a transition cannot pass. With an exit time this
    // start value is replaced, and the conditions are an additional demand.
    bool pass = t.m_ConditionConstantArray.Size() > 0;
    if (t.m_HasExitTime)
    {
        pass = false;
        const float e = t.m_ExitTime;
        // An exit time above 1 is compared with the whole elapsed time, so it is crossed once. For
        // 2.5, a step from 2.4 to 2.6 passes with an overshoot of 0.1.
        if (e > 1)
        {
            if (previous < e && e <= current)
            {
                pass = true;
                overshoot = current - e;
            }
        }
        else
        {
            // An exit time up to 1 recurs in each cycle, so it is compared within the cycle. From
            // 0.8 to 1.1, an exit time of 0.9 passes with an overshoot of 0.2.
            float ip, ic;
            std::modf(previous, &ip);
            std::modf(current, &ic);
            if (previous - ip < e && e <= current - ip)
            {
                pass = true;
                overshoot = current - ip - e;
            }
            else if (ip != ic && previous - ic < e && e <= current - ic)
            {
                // The step has entered a new cycle and crossed the exit time there: from 1.8 to
                // 2.3, an exit time of 0.2 passes with an overshoot of 0.1.
                pass = true;
                overshoot = current - ic - e;
            }
        }
        if (!pass)
            return false;
    }
    if (!pass)
        return false;
    return ConditionsHold(c, t.m_ConditionConstantArray);
}

// `tested` tells an empty list from one where nothing passed. `lastPassed` and `overshoot`
// describe the last transition looked at, and step 16 of the update reads them.
struct ListResult
{
    bool fired = false;
    bool lastPassed = false;
    bool tested = false;
    float overshoot = 0;
};

// Takes the first transition that passes, in list order, among the first `limit` entries, and
// writes it into the state as the running one. `sourceIndex` is the state that owns the list, or
// -1 for the any state list.
ListResult EvaluateTransitionList(Context& c, const BlobArray<OffsetPtr<TransitionConstant>>& list, uint32_t limit, float current,
                                  float previous, int32_t sourceIndex)
{
    ListResult r;
    for (uint32_t i = 0; i < limit && i < list.Size(); ++i)
    {
        const TransitionConstant& t = *list.Begin()[i].Get();
        float overshoot;
        const bool passed = EvaluateTransition(c, t, current, previous, overshoot);
        r.tested = true;
        r.lastPassed = passed;
        r.overshoot = overshoot;
        if (!passed)
            continue;
        // A transition back to the current state that is not allowed is refused only while no
        // transition is running; the search then goes on with the next entry.
        if (!t.m_CanTransitionToSelf && !c.state.m_InTransition && t.m_DestinationState == c.state.m_CurrentStateIndex)
        {
            r.lastPassed = false;
            continue;
        }
        MarkConsumedTriggers(c, t.m_ConditionConstantArray);
        c.state.m_InTransition = true;
        // Starts the bit set afresh; ResolveDestinationState adds 2 for an entry selector and 4
        // for an exit selector passed on the way.
        c.state.m_TransitionType = 1;
        const uint32_t next = ResolveDestinationState(c.constant, c.input, c.state, c.scratch, t.m_DestinationState);
        // Resolving sends events, after which the graph may no longer be valid. The next state is
        // then left unset and the update stops.
        if (c.GraphInvalid())
            return r;
        c.state.m_NextStateIndex = next;
        c.state.m_TransitionIndex = static_cast<int32_t>(i);
        c.state.m_TransitionSourceStateIndex = sourceIndex;
        c.state.m_TransitionTime = 0;
        c.state.m_TransitionDuration = t.m_TransitionDuration;
        c.state.m_TransitionOffset = t.m_TransitionOffset;
        // With an exit time the transition counts from that time, not from the slightly later time
        // at which it was noticed.
        c.state.m_TransitionStartTime = t.m_HasExitTime ? t.m_ExitTime : current;
        c.state.m_FixedTransition = t.m_HasFixedDuration;
        // Together with id 0 in the jump record this makes UpdateState start the next state at the
        // transition's offset.
        c.state.m_ActiveGotoState = true;
        if (c.input.jump)
        {
            c.input.jump->stateID = 0;
            c.input.jump->normalizedTime = t.m_TransitionOffset;
            // The overshoot is in cycles of the current state: 0.1 of a 2 s state is 0.2 s.
            // UpdateState divides it by the next state's own duration, so no time is lost at the
            // switch.
            c.input.jump->timeOffset = std::isinf(c.state.m_CurrentStateDuration) ? 0.0f : overshoot * c.state.m_CurrentStateDuration;
        }
        c.output.nextEvents = kEventsEntered;
        r.fired = true;
        return r;
    }
    return r;
}
} // namespace

// ---- records -------------------------------------------------------------------------------

StateMachineState* CreateStateMachineState(const StateMachineConstant& constant, memory::Allocator& allocator)
{
    // Returns null when either block cannot be had, and leaves nothing allocated in that case.
    void* p = allocator.Allocate(sizeof(StateMachineState), 8);
    if (!p)
        return nullptr;
    StateMachineState* state = new (p) StateMachineState();
    state->m_MotionSetCount = constant.m_MotionSetCount;
    if (constant.m_MotionSetCount)
    {
        state->m_MotionSetAutoWeightArray = static_cast<float*>(allocator.Allocate(sizeof(float) * constant.m_MotionSetCount, 4));
        if (!state->m_MotionSetAutoWeightArray)
        {
            allocator.Deallocate(state);
            return nullptr;
        }
        memset(state->m_MotionSetAutoWeightArray, 0, sizeof(float) * constant.m_MotionSetCount);
    }
    state->m_CurrentStateIndex = constant.m_DefaultState;
    return state;
}

void DestroyStateMachineState(StateMachineState* state, memory::Allocator& allocator)
{
    if (!state)
        return;
    if (state->m_MotionSetAutoWeightArray)
        allocator.Deallocate(state->m_MotionSetAutoWeightArray);
    allocator.Deallocate(state);
}

StateMachineEvalOutput* CreateStateMachineEvalOutput(memory::Allocator& allocator)
{
    void* p = allocator.Allocate(sizeof(StateMachineEvalOutput), 8);
    return p ? new (p) StateMachineEvalOutput() : nullptr;
}

void DestroyStateMachineEvalOutput(StateMachineEvalOutput* output, memory::Allocator& allocator)
{
    if (output)
        allocator.Deallocate(output);
}

// An upper bound for one tree, by nodes and not by leaves, taken over all states. It sizes the
// blend scratches, while the results use the capacity given by the caller.
uint32_t GetStateMachineLeafCapacity(const StateMachineConstant& constant)
{
    uint32_t capacity = 0;
    for (uint32_t s = 0; s < constant.m_StateConstantArray.Size(); ++s)
    {
        const StateConstant* state = StateAt(constant, s);
        for (uint32_t t = 0; t < state->m_BlendTreeConstantArray.Size(); ++t)
        {
            const uint32_t nodes = state->m_BlendTreeConstantArray.Begin()[t]->m_NodeArray.Size();
            capacity = nodes > capacity ? nodes : capacity;
        }
    }
    return capacity;
}

StateMachineScratch* CreateStateMachineScratch(const StateMachineConstant& constant, uint32_t resultCapacity, memory::Allocator& allocator)
{
    void* p = allocator.Allocate(sizeof(StateMachineScratch), 8);
    if (!p)
        return nullptr;
    StateMachineScratch* scratch = new (p) StateMachineScratch();
    const uint32_t sets = constant.m_MotionSetCount;
    scratch->resultCapacity = resultCapacity;
    if (sets == 0)
        return scratch;
    scratch->args = static_cast<BlendArgs*>(allocator.Allocate(sizeof(BlendArgs) * sets, 8));
    scratch->results = static_cast<BlendResult**>(allocator.Allocate(sizeof(BlendResult*) * sets, 8));
    scratch->scratches = static_cast<BlendScratch**>(allocator.Allocate(sizeof(BlendScratch*) * sets, 8));
    // motionSetCount is still 0 here, so the destroy call frees the arrays without reading their
    // unset entries.
    if (!scratch->args || !scratch->results || !scratch->scratches)
    {
        DestroyStateMachineScratch(scratch, allocator);
        return nullptr;
    }
    // From here on DestroyStateMachineScratch visits every entry. That is why the loop below runs
    // to its end even after an allocation has failed.
    scratch->motionSetCount = sets;
    const uint32_t nodes = GetStateMachineLeafCapacity(constant);
    bool ok = true;
    for (uint32_t u = 0; u < sets; ++u)
    {
        new (scratch->args + u) BlendArgs();
        scratch->results[u] = MakeBlendResult(resultCapacity, allocator);
        scratch->scratches[u] = MakeBlendScratch(nodes, allocator);
        ok = ok && scratch->results[u] && scratch->scratches[u];
    }
    if (!ok)
    {
        DestroyStateMachineScratch(scratch, allocator);
        return nullptr;
    }
    return scratch;
}

void DestroyStateMachineScratch(StateMachineScratch* scratch, memory::Allocator& allocator)
{
    if (!scratch)
        return;
    // The entries go first, because they are reached through the arrays freed afterwards.
    for (uint32_t u = 0; u < scratch->motionSetCount; ++u)
    {
        if (scratch->results)
            FreeBlendResult(scratch->results[u], allocator);
        if (scratch->scratches)
            FreeBlendScratch(scratch->scratches[u], allocator);
    }
    for (void* a : {static_cast<void*>(scratch->args), static_cast<void*>(scratch->results), static_cast<void*>(scratch->scratches)})
        if (a)
            allocator.Deallocate(a);
    allocator.Deallocate(scratch);
}

// ---- queries ---------------------------------------------------------------------------------

int32_t FindStateIndex(const StateMachineConstant& constant, uint32_t id)
{
    // Any of the three hashes may match, and the first state in order wins; a short name shared by
    // several states finds the first of them.
    for (uint32_t i = 0; i < constant.m_StateConstantArray.Size(); ++i)
    {
        const StateConstant& s = *StateAt(constant, i);
        if (s.m_FullPathID == id || s.m_PathID == id || s.m_NameID == id)
            return static_cast<int32_t>(i);
    }
    return -1;
}

const TransitionConstant* GetActiveTransition(const StateMachineConstant& constant, const StateMachineState& state)
{
    // Index -1 means no transition runs or a jump is running, which has no transition record
    // behind it.
    if (state.m_TransitionIndex < 0)
        return nullptr;
    const uint32_t t = static_cast<uint32_t>(state.m_TransitionIndex);
    // A negative source stands for the any state list.
    if (state.m_TransitionSourceStateIndex < 0)
        return BlobAt(constant.m_AnyStateTransitionConstantArray, t);
    const StateConstant* source = StateAt(constant, static_cast<uint32_t>(state.m_TransitionSourceStateIndex));
    return source ? BlobAt(source->m_TransitionConstantArray, t) : nullptr;
}

const BlendTreeConstant* GetStateBlendTree(const StateConstant& state, uint32_t motionSet)
{
    if (motionSet >= state.m_BlendTreeConstantIndexArray.Size())
        return nullptr;
    // The motion set selects an entry and the entry selects the tree; a negative entry means the
    // state has no motion in that set.
    const int32_t index = state.m_BlendTreeConstantIndexArray.Begin()[motionSet];
    return index >= 0 ? BlobAt(state.m_BlendTreeConstantArray, static_cast<uint32_t>(index)) : nullptr;
}

// The pass of the update in which a transition of this kind is searched, or -1 for none. Kind 0 is
// any state, 1 the current state, 2 another state. Source 3 visits the current state before the
// next one, so kind 1 gives 1; source 4 reverses them, so kind 1 gives 2.
int32_t InterruptionPassRank(int32_t source, int32_t kind)
{
    static const int32_t kRanks[5][3] = {{0, -1, -1}, {0, 1, -1}, {0, -1, 1}, {0, 1, 2}, {0, 2, 1}};
    if (kind < 0 || kind > 2)
        return -1;
    return source >= 1 && source <= 4 ? kRanks[source][kind] : kRanks[0][kind];
}

bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant* values, const ValueArray* parameters)
{
    const int32_t v = FindValueIndex(values, condition.m_EventID);
    // An unknown parameter fails the condition in each mode, kConditionIfNot included.
    if (v < 0 || !parameters)
        return false;
    const ValueConstant& entry = values->m_ValueArray.Begin()[v];
    const float threshold = condition.m_EventThreshold;
    switch (entry.m_Type)
    {
        case kValueTypeBool:
        case kValueTypeTrigger:
        {
            if (entry.m_Index >= parameters->m_BoolValues.Size())
                return false;
            const bool b = parameters->m_BoolValues.Begin()[entry.m_Index];
            if (condition.m_ConditionMode == kConditionIf)
                return b;
            if (condition.m_ConditionMode == kConditionIfNot)
                return !b;
            return false;
        }
        case kValueTypeFloat:
        {
            if (entry.m_Index >= parameters->m_FloatValues.Size())
                return false;
            const float f = parameters->m_FloatValues.Begin()[entry.m_Index];
            // Differs from f > threshold for a NaN: both comparisons are false then, and the
            // condition holds.
            if (condition.m_ConditionMode == kConditionGreater)
                return !(f < threshold || f == threshold);
            if (condition.m_ConditionMode == kConditionLess)
                return f < threshold;
            return false;
        }
        case kValueTypeInt:
        {
            if (entry.m_Index >= parameters->m_IntValues.Size())
                return false;
            // Integers are compared as floats because the threshold is one.
            const float f = static_cast<float>(parameters->m_IntValues.Begin()[entry.m_Index]);
            switch (condition.m_ConditionMode)
            {
                case kConditionGreater: return !(f < threshold || f == threshold);
                case kConditionLess: return f < threshold;
                case kConditionEquals: return f == threshold;
                case kConditionNotEqual: return f != threshold;
                default: return false;
            }
        }
        default:
            return false;
    }
}

// Follows selector states until an ordinary state is reached and returns its index. Values from
// kSelectorStateEncoding up name selectors. Each dead end gives state 0: an index out of range, a
// selector where nothing holds, a cycle or an invalid graph.
uint32_t ResolveDestinationState(const StateMachineConstant& constant, const StateMachineEvalInput& input, StateMachineState& state,
                                 StateMachineScratch& scratch, uint32_t d)
{
    const uint32_t stateCount = constant.m_StateConstantArray.Size();
    const uint32_t selectorCount = constant.m_SelectorStateConstantArray.Size();
    // Each hop leaves one selector; more hops than selectors is a cycle.
    for (uint32_t hops = 0; hops <= selectorCount; ++hops)
    {
        if (d == kNoneIndex || IsGraphInvalid(input))
            return 0;
        if (d < kSelectorStateEncoding)
            return d < stateCount ? d : 0;
        const SelectorStateConstant* selector = BlobAt(constant.m_SelectorStateConstantArray, d - kSelectorStateEncoding);
        if (!selector)
            return 0;
        state.m_TransitionType |= selector->m_IsEntry ? 2u : 4u;
        // An event goes out for each selector passed, before its transitions are tested, so those
        // tests see parameters as they stand after the event.
        if (input.graph)
        {
            input.graph->SendStateMachineEvent(selector->m_IsEntry ? kEventStateMachineEnter : kEventStateMachineExit, selector->m_FullPathID, input.layerIndex);
            if (!input.graph->IsValid())
                return 0;
        }
        const SelectorTransitionConstant* chosen = nullptr;
        for (uint32_t t = 0; t < selector->m_TransitionConstantArray.Size() && !chosen; ++t)
        {
            const SelectorTransitionConstant* transition = BlobAt(selector->m_TransitionConstantArray, t);
            // A transition without conditions holds at once and so ends the search; entries after
            // it are not reached.
            bool holds = true;
            for (uint32_t k = 0; k < transition->m_ConditionConstantArray.Size() && holds; ++k)
                holds = EvaluateCondition(*transition->m_ConditionConstantArray.Begin()[k].Get(), scratch.values, input.values);
            if (holds)
                chosen = transition;
        }
        if (!chosen)
            return 0;
        // MarkConsumedTriggers needs a Context but does not touch its output, so an empty one will
        // do.
        StateMachineEvalOutput unused;
        Context c{constant, input, unused, state, scratch};
        MarkConsumedTriggers(c, chosen->m_ConditionConstantArray);
        d = chosen->m_Destination;
    }
    return 0;
}

// ---- the update ---------------------------------------------------------------------------------

void StartStateMachine(const StateMachineConstant& constant, const StateMachineEvalInput& input, StateMachineEvalOutput& output,
                       StateMachineState& state, StateMachineScratch& scratch)
{
    // Without states there is nothing to bind, and the state's fields stay as they were created.
    if (constant.m_StateConstantArray.Size() == 0)
        return;
    Context c{constant, input, output, state, scratch};
    // Binding comes first: UpdateState sets times only on playables that hold a clip.
    BindStateClips(c, kCurrentSide);
    UpdateState(c, state.m_CurrentStateIndex, kCurrentSide, false);
    for (uint32_t u = 0; u < scratch.motionSetCount && u < state.m_MotionSetCount; ++u)
    {
        AnimationMixerPlayable* mixer = SideMixer(output, u, kCurrentSide);
        bool any = false;
        for (int i = 0; mixer && i < mixer->GetInputCount(); ++i)
            any = any || mixer->GetInput(i).weight != 0;
        // A motion set that shows nothing gets weight 0 for this layer. The default pose input
        // counts as something shown.
        state.m_MotionSetAutoWeightArray[u] = any ? 1.0f : 0.0f;
    }
}

// Gives the playables their clips again from a changed clip table, without touching times, weights
// or events. It relies on the leaves being walked in the same order as when the state was bound.
void RefreshStateMachineClips(const StateMachineConstant& constant, const StateMachineState& state, const StateMachineEvalOutput& output,
                              uint32_t motionSetCount, const BlendClipTable& clips)
{
    for (uint32_t u = 0; u < motionSetCount; ++u)
    {
        const AnimationStateMachineMixerPlayable* sm = output.mixers ? output.mixers[u] : nullptr;
        if (!sm)
            continue;
        for (Side side : {kCurrentSide, kNextSide})
        {
            if (side == kNextSide && sm->GetSwapIndex() == 0)
                continue;
            const StateConstant* s = StateAt(constant, SideStateIndex(state, side));
            const BlendTreeConstant* tree = s ? GetStateBlendTree(*s, u) : nullptr;
            AnimationMixerPlayable* mixer = SideMixer(output, u, side);
            if (tree && mixer)
                GiveLeafClips(*tree, *mixer, clips, false);
        }
    }
}

void EvaluateStateMachine(const StateMachineConstant& constant, const StateMachineEvalInput& input, StateMachineEvalOutput& output,
                          StateMachineState& state, StateMachineScratch& scratch)
{
    Context c{constant, input, output, state, scratch};
    // The scratch and the state each have their own count; the smaller one bounds the array
    // accesses below.
    const uint32_t sets = scratch.motionSetCount < state.m_MotionSetCount ? scratch.motionSetCount : state.m_MotionSetCount;
    // 1.
    output.interruptedThisFrame = false;
    if (constant.m_StateConstantArray.Size() == 0)
    {
        for (uint32_t u = 0; u < state.m_MotionSetCount; ++u)
            state.m_MotionSetAutoWeightArray[u] = 0;
        return;
    }
    // 2.
    output.transitionEnded = false;
    // Must come before any UpdateState call, which fills in flags only where none are set.
    output.currentEvents = output.nextEvents = output.interruptedEvents = kEventNone;
    output.ikOnFeet = false;
    StampStateEvents(c, kEventNone, kCurrentSide);
    StampStateEvents(c, kEventNone, kNextSide);
    // 3.
    if (state.m_CleanAfterTransition)
    {
        // The state record moved on when the transition ended in the last step; the mixers follow
        // only now. This has to precede the steps below, which look up the current side's mixer.
        for (uint32_t u = 0; u < sets; ++u)
            if (output.mixers && output.mixers[u])
                output.mixers[u]->CompleteTransition();
        state.m_CleanAfterTransition = false;
        state.m_InInterruptedTransition = false;
    }
    // 4.
    if (CountActiveMotions(c, 0, kCurrentSide) == 0 || (state.m_ResetPlayableGraph && !state.m_InInterruptedTransition))
        BindStateClips(c, kCurrentSide);
    // 5.
    for (uint32_t u = 0; u < sets; ++u)
        if (output.mixers && output.mixers[u])
        {
            // The setting for a machine without a transition. Step 18 overwrites it while one
            // runs.
            output.mixers[u]->SetInputWeight(0, 1);
            output.mixers[u]->SetInputWeight(1, 0);
        }
    // 6, 7.
    const float currentPrevious = state.m_CurrentStatePreviousTime;
    // The current time was saved just above because this call moves it; the exit time tests need
    // both ends of the step.
    if (!state.m_InInterruptedTransition)
        UpdateState(c, state.m_CurrentStateIndex, kCurrentSide, false);
    else
    {
        // The interrupted side is frozen, so its time and clips stay put. Only its speed and
        // duration are renewed, as transition progress is measured against that duration.
        const StateConstant* current = StateAt(constant, state.m_CurrentStateIndex);
        const float speed = current ? ComputeStateSpeed(c, *current, kCurrentSide) : 0;
        state.m_CurrentStateDuration = speed == 0 ? kInfinity : state.m_NextStateBaseDuration / std::fabs(speed);
        output.currentEvents = kEventsContinuing;
    }
    // 8.
    const bool wasRunning = state.m_InTransition;
    // The next state is saved before a jump or transition can overwrite it, so that its events can
    // still be reported if it is interrupted.
    if (state.m_InTransition)
    {
        state.m_InterruptedStateIndex = state.m_NextStateIndex;
        state.m_InterruptedStatePreviousTime = state.m_NextStatePreviousTime;
        state.m_InterruptedStateDuration = state.m_NextStateDuration;
        state.m_InterruptedStateSpeedModifier = state.m_NextStateSpeedModifier;
    }
    // 9.
    for (uint32_t u = 0; u < sets; ++u)
        state.m_MotionSetAutoWeightArray[u] = CountActiveMotions(c, u, kCurrentSide) ? 1.0f : 0.0f;
    // 10.
    bool fired = false;
    bool jumped = false;
    // A jump by state id takes precedence over the transitions: `jumped` makes step 12 skip its
    // search. An id that names no state changes nothing here.
    if (state.m_ActiveGotoState && input.jump && input.jump->stateID != 0)
    {
        const int32_t index = FindStateIndex(constant, input.jump->stateID);
        if (index >= 0)
        {
            state.m_ActiveGotoState = false;
            state.m_InTransition = true;
            // Keeps transitions from being searched until the jump has ended, so a jump cannot be
            // interrupted by one; another jump still can.
            state.m_InDynamicTransition = true;
            state.m_NextStateIndex = static_cast<uint32_t>(index);
            // There is no transition record for a jump, and GetActiveTransition returns null for
            // -1.
            state.m_TransitionIndex = -1;
            state.m_TransitionSourceStateIndex = -1;
            state.m_TransitionDuration = input.jump->transitionDuration;
            state.m_TransitionOffset = input.jump->normalizedTime;
            state.m_TransitionTime = input.jump->transitionTime;
            state.m_TransitionStartTime = state.m_CurrentStatePreviousTime;
            state.m_FixedTransition = input.jump->fixedDuration;
            // UpdateState adds the jump's time offset to this start when called with dynamicStart.
            state.m_NextStatePreviousTime = input.jump->normalizedTime;
            output.interruptedThisFrame = wasRunning;
            output.nextEvents = kEventsEntered;
            fired = jumped = true;
        }
    }
    // 11.
    if (!input.graph)
        return;
    const TransitionConstant* active = GetActiveTransition(constant, state);
    // Pass 0 searches the any state list and later passes the states' own lists. Without a running
    // transition that means any state, then the current state; interruption source 0 allows no
    // pass at all.
    int32_t passes = 2;
    if (active)
        switch (active->m_InterruptionSource)
        {
            case 0: passes = 0; break;
            case 1:
            case 2: passes = 2; break;
            case 3:
            case 4: passes = 3; break;
            default: passes = 0; break;
        }
    // The list the running transition came from: 0 any state, 1 the current state, 2 some other
    // state.
    const int32_t kind = state.m_TransitionSourceStateIndex == -1 ? 0 : (static_cast<uint32_t>(state.m_TransitionSourceStateIndex) == state.m_CurrentStateIndex ? 1 : 2);
    const int32_t rank = active ? InterruptionPassRank(active->m_InterruptionSource, kind) : 0;
    // In seconds; it becomes cycles only when divided by a state's duration.
    const float advance = input.deltaTime * input.speed;
    // 12.
    ListResult last;
    if (!jumped && !state.m_InDynamicTransition)
    {
        for (int32_t p = 0; p < passes && !fired && !state.m_InDynamicTransition; ++p)
        {
            const BlobArray<OffsetPtr<TransitionConstant>>* list = nullptr;
            bool nextList = false;
            if (p == 0)
                list = &constant.m_AnyStateTransitionConstantArray;
            else
            {
                int which = 0; // 0 current, 1 next
                if (active)
                {
                    const int32_t source = active->m_InterruptionSource;
                    if (source == 1)
                        which = 0;
                    else if (source == 2)
                        which = 1;
                    else if (source == 3)
                        which = p == 1 ? 0 : 1;
                    else if (source == 4)
                        which = p == 1 ? 1 : 0;
                }
                const StateConstant* s = StateAt(constant, which == 0 ? state.m_CurrentStateIndex : state.m_NextStateIndex);
                if (!s)
                    continue;
                list = &s->m_TransitionConstantArray;
                nextList = which == 1;
            }
            uint32_t limit = list->Size();
            // With ordered interruption only transitions ahead of the running one may replace it.
            // For index 3 with rank 1, pass 0 is searched in full, pass 1 only up to entry 2, and
            // pass 2 not at all. A rank of -1 becomes a huge unsigned number and limits nothing.
            if (wasRunning && active && active->m_OrderedInterruption)
            {
                if (static_cast<uint32_t>(rank) < static_cast<uint32_t>(p))
                    limit = 0;
                else if (kind != 2 && rank == p)
                    limit = static_cast<uint32_t>(state.m_TransitionIndex);
            }
            float current, previous;
            int32_t sourceIndex;
            if (nextList)
            {
                // The next state is updated only in step 17, so its stored time still ends the
                // last step. The start is worked back from it: 0.1 s over a duration of 2 s is
                // 0.05 cycles.
                current = state.m_NextStatePreviousTime;
                previous = current - (state.m_NextStateDuration != 0 && !std::isinf(state.m_NextStateDuration) ? advance / state.m_NextStateDuration : 0.0f);
                sourceIndex = static_cast<int32_t>(state.m_NextStateIndex);
            }
            else
            {
                // The current state has already moved in this call. If it is frozen by an
                // interruption both times are equal, and no exit time can be crossed.
                current = state.m_CurrentStatePreviousTime;
                previous = currentPrevious;
                sourceIndex = p == 0 ? -1 : static_cast<int32_t>(state.m_CurrentStateIndex);
            }
            const ListResult r = EvaluateTransitionList(c, *list, limit, current, previous, sourceIndex);
            if (c.GraphInvalid())
                return;
            // A pass whose list was empty or cut to 0 must not wipe out the result of an earlier
            // one.
            if (r.tested)
                last = r;
            fired = r.fired;
            output.interruptedThisFrame = wasRunning && fired;
        }
    }
    // 13.
    if (output.interruptedThisFrame)
    {
        output.interruptedEvents = kEventsLeft;
        // The mixers are frozen once. A further interruption while already interrupted keeps the
        // frozen current side and only asks for a new pose capture below.
        if (!state.m_InInterruptedTransition)
        {
            for (uint32_t u = 0; u < sets; ++u)
                if (output.mixers && output.mixers[u])
                    output.mixers[u]->BeginInterruption(output.ikOnFeet ? 1 : 0, CountActiveMotions(c, u, kCurrentSide) == 0 ? 1 : 0);
            state.m_InInterruptedTransition = true;
        }
        for (uint32_t u = 0; u < sets; ++u)
            if (output.mixers && output.mixers[u])
                if (AnimationPosePlayable* pose = output.mixers[u]->GetPose())
                    pose->RequestCapture();
    }
    // 14.
    if (!state.m_InTransition)
        return;
    // 15.
    if (fired || state.m_ResetPlayableGraph)
        BindStateClips(c, kNextSide);
    // 16.
    // The transition running now, not the one found before the passes: an
    // interrupting transition measures its own duration, in its own unit.
    const TransitionConstant* now = GetActiveTransition(constant, state);
    // Decides the unit of the transition's duration: seconds when fixed, otherwise cycles of the
    // current state.
    const bool fixed = state.m_FixedTransition || (!state.m_FixedTransition && now && now->m_HasFixedDuration);
    // Replaces a zero divisor. An infinite duration stays and makes the ordinary step 0, so a
    // transition measured in cycles does not advance by time from a stopped state.
    const float currentDuration = state.m_CurrentStateDuration == 0 ? 1.0f : state.m_CurrentStateDuration;
    // A transition taken in this step has used up only its overshoot, not the whole step.
    const float step = last.tested && last.lastPassed ? 0.0f : advance / (fixed ? 1.0f : currentDuration);
    const float overshoot = last.tested ? last.overshoot : 0.0f;
    // The overshoot is in cycles, so a fixed transition needs it multiplied by the state's
    // duration to get seconds.
    const float scale = fixed ? (std::isinf(state.m_CurrentStateDuration) ? 1.0f : state.m_CurrentStateDuration) : 1.0f;
    // The share of the transition done in this step. Fixed, 0.25 s long, with 0.05 s elapsed: 0.2.
    // In cycles, 0.25 long, 0.1 s in a 2 s state: 0.05 / 0.25 = 0.2. A duration of 0 finishes at
    // once.
    const float progress = state.m_TransitionDuration == 0 ? 1.0f : (step + overshoot * scale) / state.m_TransitionDuration;
    state.m_TransitionTime += progress;
    // 17.
    UpdateState(c, state.m_NextStateIndex, kNextSide, fired && state.m_InDynamicTransition);
    if (const StateConstant* next = StateAt(constant, state.m_NextStateIndex))
        output.ikOnFeet = output.ikOnFeet || next->m_IKOnFeet;
    // UpdateState has just set the weights this needs, and may have marked the clips as
    // continuing.
    if (fired)
        StampStateEvents(c, kEventsEntered, kNextSide);
    // 18.
    const float t = std::fmin(std::fmax(state.m_TransitionTime, 0.0f), 1.0f);
    for (uint32_t u = 0; u < sets; ++u)
    {
        AnimationStateMachineMixerPlayable* sm = output.mixers ? output.mixers[u] : nullptr;
        if (!sm)
            continue;
        const uint32_t n = CountActiveMotions(c, u, kNextSide);
        // In interruption mode 1 the current side counts as empty, although CountActiveMotions
        // reports 1 for a frozen side.
        const uint32_t cur = sm->GetInterruptionMode() == 1 ? 0 : CountActiveMotions(c, u, kCurrentSide);
        float w;
        if (n >= 1 && cur == 0)
        {
            // Nothing to blend from: the mixer shows the next state in full and the motion set
            // itself fades in. At t = 0.3 its weight is 0.3.
            state.m_MotionSetAutoWeightArray[u] = t;
            w = 1;
        }
        else if (n == 0 && cur >= 1)
        {
            // The reverse case: the current state stays in full while the motion set fades out,
            // from 1 at t = 0 to 0 at the end.
            state.m_MotionSetAutoWeightArray[u] = 1 - t;
            w = 0;
        }
        else
        {
            // With motion on both sides the mixer cross-fades and the motion set keeps the weight
            // given in step 9.
            w = t;
            if (n == 0 && cur == 0)
                state.m_MotionSetAutoWeightArray[u] = 0;
        }
        sm->SetInputWeight(0, 1 - w);
        sm->SetInputWeight(1, w);
    }
    // 19.
    if (state.m_TransitionTime >= 1)
    {
        output.transitionEnded = true;
        // The state being left is copied first, since the lines below overwrite the current fields
        // with the next ones.
        state.m_ExitStatePreviousTime = state.m_CurrentStatePreviousTime;
        state.m_ExitStateIndex = state.m_CurrentStateIndex;
        state.m_ExitStateDuration = state.m_CurrentStateDuration;
        state.m_ExitStateSpeedModifier = state.m_CurrentStateSpeedModifier;
        output.currentEvents = kEventsLeft;
        // Done while the mixers still have the old state on the current side; its clips report
        // their exit in this step.
        StampStateEvents(c, kEventsLeft, kCurrentSide);
        state.m_InTransition = false;
        state.m_InDynamicTransition = false;
        state.m_TransitionTime = 0;
        state.m_TransitionOffset = 0;
        state.m_TransitionIndex = -1;
        state.m_TransitionSourceStateIndex = -1;
        // The next state becomes the current one with its time and duration, so it runs on without
        // a jump.
        state.m_CurrentStateIndex = state.m_NextStateIndex;
        state.m_CurrentStatePreviousTime = state.m_NextStatePreviousTime;
        state.m_CurrentStateDuration = state.m_NextStateDuration;
        state.m_CurrentStateSpeedModifier = state.m_NextStateSpeedModifier;
        // The mixers are switched in step 3 of the next call, so this step still plays the
        // finished blend and its leaving events.
        state.m_CleanAfterTransition = true;
    }
}
} // namespace kinetra
