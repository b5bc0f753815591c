/*
 * Evaluates the animation nodes of a playable graph into pose nodes, where a mask marks the values
 * an evaluation wrote. BindAnimationPlayables walks the tree from its root and gives the nodes
 * buffers from one shared PlayableEvalSetup; evaluation relies on those buffers, and structural
 * changes raise flags that ask for a new binding. A frame then runs down the tree twice: a
 * root-motion pass for the motion record, the root transform and the requested floats, and a full
 * pass for the values and the human pose. Clips sample and correct their curves, mixers sum their
 * inputs by weight, layer mixers blend inputs in order over what lies below, and a pose playable
 * replays a captured pose. Time steps, clip events and clip collection travel through the same
 * nodes.
 */
#include "Runtime/Animation/AnimationPlayables.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorBindingNames.h"
#include "Runtime/Animation/ClipRootMotion.h"
#include "Runtime/Animation/HumanMath.h"
#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Animation/RootMotion.h"
#include "Runtime/Animation/StateMachine.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"

using namespace kinetra;

namespace kinetra
{
// Translates animator channels to value indices, with -1 for a channel that is absent or
// unwritten, and builds the pose from those. The pose is initialized in either case, so a false
// result still leaves it defined; it means that no channel was written.
bool HumanPoseFromWrittenValues(const int32_t* channels, const ValueArray& values, const ValueMask& written, HumanPose& pose)
{
    // Only the channels the evaluation wrote: the others hold whatever an
    // earlier evaluation left in the buffer.
    int32_t index[kAnimatorBindingCount];
    bool any = false;
    for (int c = 0; c < kAnimatorBindingCount; ++c)
    {
        const int32_t v = channels[c];
        // The sign is tested before the cast, since -1 as an unsigned number would be huge. With
        // 50 floats in the mask, channel entry 50 becomes -1, and so does entry 7 when its mask
        // bit is off.
        index[c] = v >= 0 && static_cast<uint32_t>(v) < written.m_FloatValues.Size() && written.m_FloatValues.Begin()[v] ? v : -1;
        any = any || index[c] >= 0;
    }
    HumanPoseInit(pose);
    HumanPoseFromValues(index, values.m_FloatValues.Begin(), values.m_FloatValues.Size(), pose);
    return any;
}
} // namespace kinetra

// ---- base --------------------------------------------------------------------------------------

AnimationPlayable::AnimationPlayable() : Playable(nullptr, kAnimationPlayableKind) {}

// A virtual call in a destructor reaches this class's own function, not an override. A derived
// class with buffers of its own therefore has to free them in its own destructor, while m_Setup
// still holds the allocator, as the clip and the layer mixer do.
AnimationPlayable::~AnimationPlayable() { DeallocateBindings(); }

// Looks through playables of other kinds until it meets an animation playable, using the same port
// number at every hop. Port 2 seen through a playable in between that has one input gives null, as
// does an unlinked input on the way.
AnimationPlayable* FindAnimationInput(const Playable* playable, int port)
{
    while (playable && port >= 0 && port < playable->GetInputCount())
    {
        Playable* input = playable->GetInput(port).playable;
        if (!IsLinkedPlayable(input))
            return nullptr;
        if (input->GetOutputKind() == kAnimationPlayableKind)
            return AnimationPlayableCast<AnimationPlayable>(input);
        playable = input;
    }
    return nullptr;
}

// The result of the connect does not gate the two notifications: a parent that is given hears of
// the attempt even when it failed. The child's kind is tested before the cast, because a playable
// of another kind may be connected here.
bool ConnectAnimationPlayable(Playable* child, AnimationPlayable* parent, int outputPort, int inputPort)
{
    const bool connected = Playable::Connect(child, parent, outputPort, inputPort);
    if (parent)
        parent->SetInputsChanged(false);
    if (AnimationPlayable* a = IsLinkedPlayable(child) && child->GetOutputKind() == kAnimationPlayableKind ? AnimationPlayableCast<AnimationPlayable>(child) : nullptr)
        a->SetInputsChanged(false);
    return connected;
}

// The parent alone is notified; the playable that was taken off is not.
void DisconnectAnimationInput(AnimationPlayable* parent, int inputPort)
{
    if (!parent)
        return;
    Playable::Disconnect(parent, inputPort);
    parent->SetInputsChanged(false);
}

// Climbs from a playable through single outputs while the parents are of the wanted kind, and
// returns the last one reached. For a clip under a mixer under a layer mixer whose parent is of
// another kind, that is the layer mixer. A playable with two or more outputs has no single top, so
// the answer is null, as it is when the parent is the marker.
Playable* FindTopAnimationPlayable(Playable* playable, int32_t kind)
{
    while (playable && playable->GetOutputCount() <= 1)
    {
        // No output at all is treated like an empty output port: the climb ends here and the
        // playable is its own top if its kind fits.
        Playable* parent = playable->GetOutputCount() == 1 ? playable->GetOutputPort(0).playable : nullptr;
        if (!parent)
            return playable->GetOutputKind() == kind ? playable : nullptr;
        if (parent == PlayableMarker())
            return nullptr;
        if (parent->GetOutputKind() != kind)
            return playable;
        playable = parent;
    }
    return nullptr;
}

// Two flags work together. The node's own flag makes BindAnimationPlayables replace that node's
// buffers, and the flag on the top playable says that something below it waits. When the way up is
// ambiguous there is no top, and just the node's own flag is set.
void RequestRebind(AnimationPlayable* playable)
{
    if (!playable)
        return;
    playable->SetNeedsRebindFlag(true);
    Playable* top = FindTopAnimationPlayable(playable, kAnimationPlayableKind);
    if (top && top != playable)
        if (AnimationPlayable* a = AnimationPlayableCast<AnimationPlayable>(top))
            a->SetGraphNeedsRebind(true);
}

// ---- managed classes --------------------------------------------------------------------

namespace
{
// A playable's managed class from the animation module's table, or the
// plain playable's while the module's classes are not loaded.
ScriptingClassPtr AnimationScriptClass(ScriptingClassPtr AnimationModuleScriptingClasses::*member, const Playable& playable)
{
    AnimationModuleScriptingClasses* classes = GetAnimationModuleScriptingClasses();
    // The qualified call goes to the base function directly. A virtual call would come back to the
    // override that called this helper and recurse without end.
    return classes && classes->*member ? classes->*member : playable.Playable::GetScriptClass();
}
} // namespace

ScriptingClassPtr AnimationMixerPlayable::GetScriptClass() const
{
    return AnimationScriptClass(&AnimationModuleScriptingClasses::animationMixerPlayable, *this);
}

bool AnimationMixerPlayable::IsScriptClass(ScriptingClassPtr klass) const
{
    // A null class matches nothing, even if a lookup returned null as well. The plain playable
    // class is accepted too, so a test against the base type holds.
    return klass && (klass == GetScriptClass() || klass == Playable::GetScriptClass());
}

ScriptingClassPtr AnimationClipPlayable::GetScriptClass() const
{
    return AnimationScriptClass(&AnimationModuleScriptingClasses::animationClipPlayable, *this);
}

bool AnimationClipPlayable::IsScriptClass(ScriptingClassPtr klass) const
{
    return klass && (klass == GetScriptClass() || klass == Playable::GetScriptClass());
}

ScriptingClassPtr AnimationLayerMixerPlayable::GetScriptClass() const
{
    return AnimationScriptClass(&AnimationModuleScriptingClasses::animationLayerMixerPlayable, *this);
}

bool AnimationLayerMixerPlayable::IsScriptClass(ScriptingClassPtr klass) const
{
    return klass && (klass == GetScriptClass() || klass == Playable::GetScriptClass());
}

// Binds a node and then the animation inputs below it. Without `all`, a node that is not flagged
// and already holds bindings of this setup keeps its buffers and whatever state they carry, but
// its inputs are visited all the same.
bool BindAnimationPlayables(AnimationPlayable& root, const PlayableEvalSetup& setup, bool all)
{
    bool made = true;
    if (all || root.GetNeedsRebindFlag() || !root.HoldsBindingsOf(setup))
    {
        root.DeallocateBindings();
        made = root.AllocateBindings(setup);
    }
    // The recursive call stands to the left of the && on purpose: in the other order the first
    // failure would stop the remaining inputs from being bound.
    for (int i = 0; i < root.GetInputCount(); ++i)
        if (AnimationPlayable* input = FindAnimationInput(&root, i))
            made = BindAnimationPlayables(*input, setup, all) && made;
    // Cleared on every node visited, failed allocations included, so a failure is reported by the
    // return value and not by this flag.
    root.SetGraphNeedsRebind(false);
    return made;
}

// The flag is raised whether or not the connection was made, and it stays up until the next
// CapturePose.
bool AnimationPlayable::SetInputConnection(Playable* source, int32_t index)
{
    const bool connected = Playable::SetInputConnection(source, index);
    m_InputsChanged = true;
    return connected;
}

// Reports structural changes: it reads m_InputsChanged here and in the animation inputs below, not
// the flag that RequestRebind sets. One changed mixer deep in the tree is enough to make the root
// answer true.
bool AnimationPlayable::NeedsRebind() const
{
    if (m_InputsChanged)
        return true;
    for (int i = 0; i < GetInputCount(); ++i)
        if (const AnimationPlayable* input = FindAnimationInput(this, i))
            if (input->NeedsRebind())
                return true;
    return false;
}

// Weights multiply on the way down: an input at 0.5 inside one at 0.4 reports its events at 0.2.
// Inputs at zero weight are visited too, because a clip that was entered or left this frame
// reports its span even then.
void AnimationPlayable::GatherClipEventInfos(dynamic_array<AnimatorClipEventInfo>& list, float weight)
{
    ForEachAnimationInput([&](AnimationPlayable* a, int i) { a->GatherClipEventInfos(list, weight * GetInputWeight(i)); });
}

// Also the point where a change of inputs counts as handled: the flag that NeedsRebind reads drops
// here. The same node is handed down unchanged to whichever pose playables wait for it.
void AnimationPlayable::CapturePose(const PoseNode* node)
{
    m_InputsChanged = false;
    ForEachAnimationInput([&](AnimationPlayable* a, int) { a->CapturePose(node); });
}

void AnimationPlayable::CollectAnimationClips(dynamic_array<AnimationClip*>& list)
{
    ForEachAnimationInput([&](AnimationPlayable* a, int) { a->CollectAnimationClips(list); });
}

void AnimationPlayable::CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& list)
{
    ForEachAnimationInput([&](AnimationPlayable* a, int) { a->CollectControllerPlayables(list); });
}

void AnimationPlayable::CollectClipPlayables(dynamic_array<AnimationClipPlayable*>& list)
{
    ForEachAnimationInput([&](AnimationPlayable* a, int) { a->CollectClipPlayables(list); });
}

// Bindings go first, while the inputs and the rest of the base state still exist. The call is
// virtual here, so buffers of derived classes are released as well.
void AnimationPlayable::Cleanup()
{
    DeallocateBindings();
    Playable::Cleanup();
}

bool AnimationPlayable::AllocateBindings(const PlayableEvalSetup& setup)
{
    // Has to come before m_Setup is replaced, because buffers return to the allocator they came
    // from. The call is virtual, so a derived class's old buffers go here too, before that class
    // makes new ones.
    DeallocateBindings();
    m_Setup = setup;
    m_NeedsRebind = false;
    m_Weights = CreateValueSetWeights(setup.values, *setup.allocator);
    // On failure m_Setup stays filled in, so a later DeallocateBindings still has the allocator it
    // needs to release whatever part was made.
    return InitPoseNode(m_Scratch, setup.values, setup.rootMotion, setup.human, setup.singleLayer, *setup.allocator) && m_Weights;
}

void AnimationPlayable::DeallocateBindings()
{
    // An empty allocator is the mark of an unbound node, so a second call returns at once.
    // Resetting m_Setup at the end puts that mark back, which is why it must be the last step.
    if (!m_Setup.allocator)
        return;
    ReleasePoseNode(m_Scratch, *m_Setup.allocator);
    DestroyValueSetWeights(m_Weights, *m_Setup.allocator);
    m_Weights = nullptr;
    m_Setup = PlayableEvalSetup();
}

// Returns false without touching the target when the input is missing or unbound. The caller's
// reference receives the foot IK flag alone; the pose goes to the target.
bool AnimationPlayable::EvaluateInputInto(int index, const PlayableEvalRequest& request, bool rootPass, PoseNode& target, PoseNodeRef& out)
{
    AnimationPlayable* input = FindAnimationInput(this, index);
    if (!input || !input->HasBindings() || !target.mask)
        return false;
    // Some evaluations add to the mask instead of replacing it, as the pose playable does. Bits
    // left from an earlier input would then pass for values this input wrote.
    ValueMaskClear(*target.mask);
    PoseNodeRef scratch{&target, 0};
    if (rootPass)
        input->EvaluateRootMotion(request, scratch);
    else
        input->Evaluate(request, scratch);
    // Combined by OR, so one input that asks for foot IK is enough and a later one cannot withdraw
    // it.
    out.footIK |= scratch.footIK;
    return true;
}

// The base mixes nothing: each animation input evaluates into the caller's
// node in turn.
void AnimationPlayable::EvaluateRootMotion(const PlayableEvalRequest& request, PoseNodeRef& out)
{
    ForEachAnimationInput([&](AnimationPlayable* a, int) { a->EvaluateRootMotion(request, out); });
}

void AnimationPlayable::Evaluate(const PlayableEvalRequest& request, PoseNodeRef& out)
{
    ForEachAnimationInput([&](AnimationPlayable* a, int) { a->Evaluate(request, out); });
}

void AnimationMixerPlayable::EvaluateRootMotion(const PlayableEvalRequest& request, PoseNodeRef& out) { MixInputs(request, out, GetInputCount(), true); }

void AnimationMixerPlayable::Evaluate(const PlayableEvalRequest& request, PoseNodeRef& out) { MixInputs(request, out, GetInputCount(), false); }

namespace
{
// The inputs of a mixer that take part: a positive weight, an animation
// input with bindings whose director delay has run.
AnimationPlayable* ActiveInput(const Playable& mixer, int port)
{
    // Written as a negated comparison so that a NaN weight is refused along with zero and negative
    // ones.
    if (!(mixer.GetInput(port).weight > 0))
        return nullptr;
    AnimationPlayable* input = FindAnimationInput(&mixer, port);
    return input && input->HasBindings() && !(input->GetDelay() > 0) ? input : nullptr;
}
} // namespace

void AnimationPlayable::EmptyMix(const PlayableEvalRequest& request, PoseNode& out, bool rootPass) const
{
    if (!rootPass)
    {
        ValueMaskClear(*out.mask);
        ResetHumanPoses(out);
        return;
    }
    // The root-motion pass gives up just the parts of the mask it is responsible for, the root
    // transform and the requested floats, and leaves the other bits as they were. The full pass
    // above clears everything.
    if (m_Setup.hasRootCurves)
        ValueMaskClearTransform(m_Setup.root, *out.mask);
    if (request.evaluateValues)
        ValueMaskClearFloats(*out.mask);
    ResetMotionRecord(out);
}

// Mixes in three steps: reset the parts of the output this pass owns, evaluate one input at a time
// into m_Scratch and add it by weight, then finish the sums. m_Weights carries the weight gathered
// per value, since inputs may animate different values; motion and human poses are finished with
// the one total instead.
void AnimationPlayable::MixInputs(const PlayableEvalRequest& request, PoseNodeRef& ref, int count, bool rootPass)
{
    PoseNode& out = *ref.node;
    if (!HasBindings())
    {
        ValueMaskClear(*out.mask);
        return;
    }
    // The caller may ask for fewer inputs than there are; asking for more is cut down to the real
    // count.
    count = std::min(count, GetInputCount());
    int active = 0, first = -1;
    for (int i = 0; i < count; ++i)
        if (ActiveInput(*this, i))
        {
            ++active;
            first = first < 0 ? i : first;
        }
    if (active == 0)
    {
        EmptyMix(request, out, rootPass);
        return;
    }
    // One input at full weight is the mix itself.
    if (active == 1 && GetInput(first).weight == 1.0f)
    {
        EvaluateInputInto(first, request, rootPass, out, ref);
        return;
    }
    // The record is mixed when both ends have one and the setup uses it. Each later use of the two
    // motion pointers in this function relies on this flag.
    const bool motion = rootPass && out.motion && m_Scratch.motion && (m_Setup.rootMotion || m_Setup.human);
    const bool human = !rootPass && m_Setup.human && out.human && m_Scratch.human;
    if (rootPass)
    {
        if (motion)
            RootMotionRecordZero(*out.motion);
        out.motionValid = 0;
        if (m_Setup.hasRootCurves)
            ValueMaskClearTransform(m_Setup.root, *out.mask);
        if (request.evaluateValues)
            ValueMaskClearFloats(*out.mask);
    }
    else
    {
        ValueMaskClear(*out.mask);
        out.humanValid = 0;
        if (human)
        {
            HumanPoseZero(*out.human);
            if (out.baseHuman)
                HumanPoseZero(*out.baseHuman);
        }
    }
    // Counts the inputs that were really evaluated. Inputs at 0.3 and 0.5 give a total of 0.8, and
    // that is what the finishing steps for motion and human poses receive.
    float total = 0;
    for (int i = 0; i < count; ++i)
    {
        // EvaluateInput leaves its result in m_Scratch, which the next input overwrites, so every
        // accumulate step for an input has to happen within its own turn of the loop.
        if (!ActiveInput(*this, i) || !EvaluateInput(i, request, rootPass, ref))
            continue;
        const float w = GetInput(i).weight;
        total += w;
        if (rootPass)
        {
            // One input with valid motion makes the mix valid.
            out.motionValid |= m_Scratch.motionValid;
            if (motion)
                RootMotionRecordAccumulate(*out.motion, *m_Scratch.motion, m_Setup.rootMotion, m_Setup.human, request.bodyMask, w);
            if (m_Setup.hasRootCurves)
                ValueArrayAccumulateTransform(m_Setup.root, *m_Scratch.values, *m_Scratch.mask, *out.values, *out.mask, *m_Weights, w);
            if (request.evaluateValues)
                ValueArrayAccumulateFloats(*m_Scratch.values, *m_Scratch.mask, *out.values, *out.mask, *m_Weights, w);
            continue;
        }
        ValueArrayAccumulate(*m_Scratch.values, *m_Scratch.mask, *out.values, *out.mask, *m_Weights, w);
        if (human)
        {
            out.humanValid |= m_Scratch.humanValid;
            HumanPoseAccumulate(*out.human, *m_Scratch.human, w);
            if (out.baseHuman && m_Scratch.baseHuman)
                HumanPoseAccumulate(*out.baseHuman, *m_Scratch.baseHuman, w);
        }
    }
    // An additive result is a difference: nothing completes it, its
    // rotations are only made unit again.
    const ValueArray* defaults = request.additive ? nullptr : Defaults(request);
    if (rootPass)
    {
        if (m_Setup.hasRootCurves)
            ValueArrayCompleteWithDefaultsTransform(m_Setup.root, defaults, *out.mask, *m_Weights, *out.values);
        if (request.evaluateValues)
            ValueArrayCompleteWithDefaultsFloats(defaults, *out.mask, *m_Weights, *out.values);
        if (motion)
            RootMotionRecordFinishAccumulate(*out.motion, m_Setup.rootMotion, m_Setup.human, request.bodyMask, total);
        return;
    }
    ValueArrayCompleteWithDefaults(defaults, *out.mask, *m_Weights, *out.values);
    if (human)
    {
        HumanPoseFinishAccumulate(*out.human, total);
        if (out.baseHuman)
            HumanPoseFinishAccumulate(*out.baseHuman, total);
    }
}

// ---- clip --------------------------------------------------------------------------------------

AnimationClipPlayable::~AnimationClipPlayable() { FreeSamplingMemory(); }

// Setting the same clip again keeps the sampling memory and the state. A new clip starts without a
// state owner, and the instance ID is stored beside the pointer so that CollectAnimationClips can
// later tell whether the object still exists. While the node is unbound no memory is made;
// AllocateBindings does that afterwards.
void AnimationClipPlayable::SetClip(AnimationClip* clip)
{
    if (clip == m_Clip)
        return;
    FreeSamplingMemory();
    m_Clip = clip;
    m_ClipID = clip ? clip->GetInstanceID() : 0;
    m_State.owner = nullptr;
    MakeSamplingMemory();
}

void AnimationClipPlayable::FreeSamplingMemory()
{
    // Without an allocator nothing can have been made. The destructor depends on running this
    // before the base destructor, which resets m_Setup.
    if (!m_Setup.allocator)
        return;
    FreeClipSamplingMemory(m_Sampling, *m_Setup.allocator);
    FreeCurveOutput(m_Curves, *m_Setup.allocator);
    FreeCurveOutput(m_PreviousCurves, *m_Setup.allocator);
    for (ValueArray** end : {&m_EndStart, &m_EndStop, &m_EndReference})
    {
        DestroyValueArray(*end, *m_Setup.allocator);
        *end = nullptr;
    }
    m_Sampling = nullptr;
    m_Curves = nullptr;
    m_PreviousCurves = nullptr;
    m_ClipIndex = -1;
}

// Prepares the buffers for sampling, which needs a binding, a clip with data and a place for that
// clip in the bound clip set. In a set of A, B and C, clip C gets index 2; a clip D leaves the
// index at -1 and makes no buffers, so it waits for a binding whose set contains it.
void AnimationClipPlayable::MakeSamplingMemory()
{
    if (!m_Setup.allocator || !m_Clip || !m_Setup.clipSet || !m_Setup.clipSet->clipSet)
        return;
    const ClipMuscleConstant* muscle = m_Clip->GetMuscleClip();
    const Clip* data = muscle ? muscle->m_Clip.Get() : nullptr;
    if (!data)
        return;
    const ClipSetConstant& set = *m_Setup.clipSet->clipSet;
    for (int32_t i = 0; i < set.clipCount; ++i)
        if (set.clips[i].clip == m_Clip)
        {
            m_ClipIndex = i;
            break;
        }
    if (m_ClipIndex < 0)
        return;
    m_Curves = MakeCurveOutput(*data, *m_Setup.allocator);
    m_Sampling = MakeClipSamplingMemory(*data, m_Curves ? m_Curves->count : 0, *m_Setup.allocator);
    // Root motion compares two moments of the clip, so it needs a second curve buffer. Clips
    // without motion or root curves go without it, and EvaluateMotion takes its absence as a sign
    // to do nothing.
    if (HasMotionCurves(*muscle) || HasRootCurves(*muscle))
        m_PreviousCurves = MakeCurveOutput(*data, *m_Setup.allocator);
    // These hold the clip's values at its start, its stop and its reference pose, laid out like
    // the whole value set so that they can be combined with the output under the same mask.
    for (ValueArray** end : {&m_EndStart, &m_EndStop, &m_EndReference})
        *end = CreateValueArray(m_Setup.values, *m_Setup.allocator);
}

bool AnimationClipPlayable::AllocateBindings(const PlayableEvalSetup& setup)
{
    m_RootMotionDone = false;
    // The order matters on both sides of the base call: the old memory is freed while m_Setup
    // still names its allocator, and the new memory is made once the base has stored the new
    // setup. The result speaks for the base buffers alone.
    FreeSamplingMemory();
    const bool made = AnimationPlayable::AllocateBindings(setup);
    MakeSamplingMemory();
    return made;
}

void AnimationClipPlayable::DeallocateBindings()
{
    // Goes before the base call, which resets m_Setup and with it the allocator this step needs.
    FreeSamplingMemory();
    m_State.owner = nullptr;
    AnimationPlayable::DeallocateBindings();
}

// Turns the playable's time into a time within the clip and gives the normalized position through
// `normalized`. For a clip from 1 to 3 at time 5, the length is 2 and 2.5 cycles go into the
// mapping. Without clip data both results are 0.
float AnimationClipPlayable::GetClipTime(float& normalized) const
{
    normalized = 0;
    const ClipMuscleConstant* muscle = m_Clip ? m_Clip->GetMuscleClip() : nullptr;
    if (!muscle)
        return 0;
    const float length = muscle->m_StopTime - muscle->m_StartTime;
    // A clip without length plays its start.
    if (!(length > 0))
        return muscle->m_StartTime;
    // The clip's own cycle offset and the state's shift a looping clip; a
    // negative speed plays it backwards.
    const float t = static_cast<float>(GetTime());
    float cycles = 0;
    return MapClipTime(muscle->m_LoopTime, normalized, cycles, t < 0, t / length, muscle->m_StartTime, muscle->m_StopTime,
                       muscle->m_CycleOffset + m_CycleOffset, m_ClipSpeed);
}

// Samples the clip at the previous and the current time and lets EvaluateClipRootMotion derive the
// step between them. Without the second curve buffer, or for a clip without length, it returns
// early and leaves the record and motionValid as the caller reset them.
void AnimationClipPlayable::EvaluateMotion(const ClipMuscleConstant& muscle, const Clip& data, bool velocityBlending, PoseNode& out)
{
    RootMotionRecord& m = *out.motion;
    const float length = muscle.m_StopTime - muscle.m_StartTime;
    if (!m_PreviousCurves || !(length > 0))
        return;
    // The playable's times already run with its speed.
    ClipSampleInput in;
    // Times are counted in clip lengths here: 3 seconds into a clip of length 2 is 1.5.
    in.time = static_cast<float>(GetTime()) / length;
    in.previousTime = static_cast<float>(GetPreviousTime()) / length;
    in.speed = m_ClipSpeed;
    in.mirror = m_Mirror;
    in.cycleOffset = m_CycleOffset;
    const float offset = muscle.m_CycleOffset + in.cycleOffset;
    float u = 0, cycles = 0;
    // The sign of the current time decides for both samples, so that both ends of the step are
    // mapped in the same direction.
    const bool negative = in.time < 0;
    SampleClip(data, MapClipTime(muscle.m_LoopTime, u, cycles, negative, in.previousTime, muscle.m_StartTime, muscle.m_StopTime, offset, in.speed),
               *m_Sampling, *m_PreviousCurves);
    SampleClip(data, MapClipTime(muscle.m_LoopTime, u, cycles, negative, in.time, muscle.m_StartTime, muscle.m_StopTime, offset, in.speed), *m_Sampling,
               *m_Curves);
    EvaluateClipRootMotion(muscle, in, ClipValues{m_PreviousCurves->values, m_PreviousCurves->count}, ClipValues{m_Curves->values, m_Curves->count}, m,
                           m_Setup.human);
    out.motionValid = 1;
    if (!velocityBlending)
    {
        // Displacements mix by weight; the animator divides by its delta time.
        for (float* v : {&m.velocity.x, &m.velocity.y, &m.velocity.z, &m.angularVelocity.x, &m.angularVelocity.y, &m.angularVelocity.z})
            *v *= m.deltaTime;
    }
}

// Requires a clip with data and its sampling buffers. Besides filling m_Curves it stores the
// normalized time in m_LastSampleTime, which the loop corrections read, so it has to run before
// them.
void AnimationClipPlayable::SampleCurrent()
{
    const ClipMuscleConstant& muscle = *m_Clip->GetMuscleClip();
    const float time = GetClipTime(m_LastSampleTime);
    SampleClip(*muscle.m_Clip.Get(), time, *m_Sampling, *m_Curves);
}

// Picks what a value falls back to when the clip does not animate it. The values from below are
// used just when the layer is not additive, the state does not write defaults and the request
// brings such values; an additive layer gives a difference, which cannot start from them.
const ValueArray& AnimationClipPlayable::BaseValues(const PlayableEvalRequest& request, const ValueArray& otherwise) const
{
    return !request.additive && !m_State.writeDefaultValues && request.baseValues ? *request.baseValues : otherwise;
}

void AnimationClipPlayable::SampleValues(const PlayableEvalRequest& request, PoseNode& out)
{
    SampleCurrent();
    const ClipCurveMap& map = m_Setup.clipSet->clipSet->clips[m_ClipIndex];
    // Object reference curves are translated through this table. It is passed as a pointer with a
    // count and a stride, and as null with a count of 0 when the clip has no mapping.
    const dynamic_array<PPtr<Object>>& remap = m_Clip->GetBindingConstant().pptrCurveMapping;
    // A state that does not write defaults writes what the layers below left
    // for the values its clip does not animate.
    SampleClipValues(BaseValues(request, *m_Setup.defaults), *m_Curves, map, remap.empty() ? nullptr : remap.data(), static_cast<uint32_t>(remap.size()),
                     sizeof(PPtr<Object>), *out.values, *out.mask, !m_State.writeDefaultValues, nullptr);
}

// Stands in for sampling when the clip cannot be sampled, and divides the work as sampling does:
// the root-motion pass writes the root transform and the requested floats, the full pass writes
// the rest.
void AnimationClipPlayable::WriteBaseValues(const PlayableEvalRequest& request, bool rootPass, PoseNode& out)
{
    // Nothing to sample: a state that writes defaults writes nothing; one
    // that does not keeps what the layers below left.
    ValueMaskClear(*out.mask);
    if (m_State.writeDefaultValues)
        return;
    const ValueArray& base = request.baseValues ? *request.baseValues : *Defaults(request);
    if (rootPass)
    {
        ValueMaskSetTransform(m_Setup.root, *out.mask, true);
        ValueArrayCopyTransform(m_Setup.root, base, *out.values);
        if (!request.evaluateValues)
            return;
        // The mask is settled before the copy, because the copy takes just the floats whose bits
        // are set.
        if (request.valueMask)
            ValueMaskCopyFloats(*request.valueMask, *out.mask);
        else
            ValueMaskFillFloats(*out.mask, true);
        ValueArrayMaskedCopyFloats(base, *out.values, *out.mask);
        return;
    }
    ValueMaskFill(*out.mask, true);
    // The root transform is left out of the full pass; the root-motion branch above is the one
    // that gives it.
    ValueMaskSetTransform(m_Setup.root, *out.mask, false);
    if (request.valueMask)
        ValueMaskCopyFloats(*request.valueMask, *out.mask);
    ValueArrayMaskedCopy(base, *out.values, *out.mask);
}

// Needs all three end arrays, so callers check HasEndValues() first. The arrays persist between
// evaluations, so they are filled afresh each time; otherwise figures from an earlier fill would
// enter the corrections.
void AnimationClipPlayable::SeedEndValues()
{
    // Values the clip keeps no end data for take the neutral transform of
    // the root's end values: no offset, no turn, unit scale.
    for (ValueArray* end : {m_EndStart, m_EndStop, m_EndReference})
    {
        std::fill(end->m_PositionValues.Begin(), end->m_PositionValues.Begin() + end->m_PositionValues.Size(), float3{0, 0, 0});
        std::fill(end->m_ScaleValues.Begin(), end->m_ScaleValues.Begin() + end->m_ScaleValues.Size(), float3{1, 1, 1});
        std::fill(end->m_QuaternionValues.Begin(), end->m_QuaternionValues.Begin() + end->m_QuaternionValues.Size(), float4{0, 0, 0, 1});
        std::fill(end->m_FloatValues.Begin(), end->m_FloatValues.Begin() + end->m_FloatValues.Size(), 0.0f);
    }
}

// Corrects what the root-motion pass wrote. An additive clip first has its reference pose taken
// off, then a loop-blended clip is adjusted with its start and stop values at the normalized time
// of the last sample. A clip that is neither is left as sampled.
void AnimationClipPlayable::ApplyRootEndCorrections(const ClipMuscleConstant& muscle, const PlayableEvalRequest& request, PoseNode& out)
{
    const bool loopBlend = muscle.m_LoopTime && muscle.m_LoopBlend;
    if (!request.additive && !loopBlend)
        return;
    const ClipCurveMap& map = m_Setup.clipSet->clipSet->clips[m_ClipIndex];
    if (m_Setup.hasRootCurves)
    {
        xform start, stop, reference;
        ClipRootEndValues(m_Setup.root, muscle, map, *out.mask, start, stop, reference);
        if (request.additive)
            ValueArraySubTransform(m_Setup.root, reference, *out.values);
        if (loopBlend)
            ValueArrayAddDeltaTransform(m_Setup.root, start, stop, *out.values, m_LastSampleTime);
    }
    // The root transform above uses local values, but the floats need the end arrays, so this part
    // is skipped when those were not made.
    if (!request.evaluateValues || !HasEndValues())
        return;
    SeedEndValues();
    ClipEndFloats(muscle, map, *out.mask, *m_EndStart, *m_EndStop, *m_EndReference);
    if (request.additive)
        ValueArraySubFloats(*m_EndReference, *out.mask, *out.values);
    if (loopBlend)
        ValueArrayAddDeltaFloats(*m_EndStart, *m_EndStop, *out.mask, *out.values, m_LastSampleTime);
}

// The full pass's counterpart of ApplyRootEndCorrections, in the same order: reference off first,
// loop correction second. Both work under the output's mask, so values the clip did not write stay
// as they are.
void AnimationClipPlayable::ApplyEndCorrections(const ClipMuscleConstant& muscle, const PlayableEvalRequest& request, PoseNode& out)
{
    const bool loopBlend = muscle.m_LoopTime && muscle.m_LoopBlend;
    if ((!request.additive && !loopBlend) || !HasEndValues())
        return;
    SeedEndValues();
    ClipEndValues(muscle, m_Setup.clipSet->clipSet->clips[m_ClipIndex], *out.mask, *m_EndStart, *m_EndStop, *m_EndReference);
    if (request.additive)
        ValueArraySub(*m_EndReference, *out.mask, *out.values);
    if (loopBlend)
        ValueArrayAddDelta(*m_EndStart, *m_EndStop, *out.mask, *out.values, m_LastSampleTime);
}

void AnimationClipPlayable::EvaluateRootMotion(const PlayableEvalRequest& request, PoseNodeRef& ref)
{
    PoseNode& out = *ref.node;
    ValueMaskClear(*out.mask);
    ResetMotionRecord(out);
    // Set before any early return, so that the full pass does not run this pass a second time even
    // when there was nothing to sample.
    m_RootMotionDone = true;
    const ClipMuscleConstant* muscle = m_Clip ? m_Clip->GetMuscleClip() : nullptr;
    const Clip* data = muscle ? muscle->m_Clip.Get() : nullptr;
    if (!CanSample() || !data)
    {
        if (m_Setup.hasRootCurves || request.evaluateValues)
            WriteBaseValues(request, true, out);
        return;
    }
    if (out.motion)
    {
        EvaluateMotion(*muscle, *data, request.velocityBlending, out);
        // How much of gravity the body keeps: all of it for a generic body
        // without a root-motion bone; otherwise as the clip's loop blend of
        // the height says, unless a curve gives it (below).
        out.motion->gravityWeight = !m_Setup.human && !m_Setup.hasRootMotionBone ? 1.0f : (muscle->m_LoopBlendPositionY ? 1.0f : 0.0f);
        // An additive result is a difference from a pose: it takes no step.
        if (request.additive)
            RootMotionRecordResetStep(*out.motion);
    }
    // Ends here when nobody needs values, which spares the sampling below.
    if (!m_Setup.hasRootCurves && !request.evaluateValues)
        return;
    // The root transform and, on request, the floats the request selects.
    SampleCurrent();
    const ClipCurveMap& map = m_Setup.clipSet->clipSet->clips[m_ClipIndex];
    // The fallback and keepBase belong together: a state that does not write defaults marks the
    // values it did not animate as written and fills them from this base.
    const ValueArray& base = BaseValues(request, *Defaults(request));
    const bool keepBase = !m_State.writeDefaultValues;
    if (m_Setup.hasRootCurves)
        SampleRootValues(m_Setup.root, base, *m_Curves, map, *out.values, *out.mask, keepBase);
    if (request.evaluateValues)
    {
        SampleClipFloats(base, *m_Curves, map, *out.values, *out.mask, keepBase, request.valueMask);
        const int32_t gravity = m_Setup.clipSet->clipSet->gravityWeightIndex;
        // The curve overrides the figure from the loop blend just when this evaluation wrote it.
        // An index below 0, one beyond the mask or an unset bit keeps the earlier figure, since
        // the float would then not be this clip's own. The value is read before the end
        // corrections.
        if (out.motion && gravity >= 0 && static_cast<uint32_t>(gravity) < out.mask->m_FloatValues.Size() && out.mask->m_FloatValues.Begin()[gravity])
            out.motion->gravityWeight = out.values->m_FloatValues.Begin()[gravity];
    }
    ApplyRootEndCorrections(*muscle, request, out);
}

void AnimationClipPlayable::Evaluate(const PlayableEvalRequest& request, PoseNodeRef& ref)
{
    // A full pass that no root-motion pass came before runs it first.
    if (!m_RootMotionDone && ref.node->motion && m_Setup.rootMotion)
    {
        // The extra pass is for motion alone. Floats are switched off in the copy because the full
        // pass samples them itself right afterwards.
        PlayableEvalRequest motionOnly = request;
        motionOnly.evaluateValues = false;
        EvaluateRootMotion(motionOnly, ref);
    }
    // Lowered for the next frame. The mask is cleared after it because a root-motion pass run just
    // above may have set bits that do not belong to this pass's result.
    m_RootMotionDone = false;
    ValueMaskClear(*ref.node->mask);
    // The state's foot IK reaches the animator, which makes the clip's foot
    // goals the feet's.
    if (m_Setup.human && m_State.ikOnFeet)
        ref.footIK = 1;
    const ClipMuscleConstant* muscle = m_Clip ? m_Clip->GetMuscleClip() : nullptr;
    if (!CanSample() || !muscle || !muscle->m_Clip.Get())
    {
        WriteBaseValues(request, false, *ref.node);
        if (m_Setup.human)
            ResetHumanPoses(*ref.node);
        return;
    }
    // The steps build on one another: the corrections need the sampled values and their mask, and
    // the human pose is read from the corrected values.
    SampleValues(request, *ref.node);
    ApplyEndCorrections(*muscle, request, *ref.node);
    if (m_Setup.human)
        EvaluateHumanPose(request, *ref.node);
}

void AnimationClipPlayable::EvaluateHumanPose(const PlayableEvalRequest& request, PoseNode& out)
{
    if (!out.human || !m_Setup.humanChannels)
        return;
    // The clip's muscle and body curves are animator channels among its
    // values; it gives a human pose when it animates any of them.
    out.humanValid = HumanPoseFromWrittenValues(m_Setup.humanChannels, *out.values, *out.mask, *out.human);
    // Needs the reference values that ApplyEndCorrections put into m_EndReference just before,
    // hence the same test for end values.
    if (out.humanValid && request.additive && HasEndValues())
        MakeAdditiveBodyRelative(out);
    // A mirrored state plays a clip on the other side; a clip mirrored
    // itself plays as made again.
    const ClipMuscleConstant* muscle = m_Clip->GetMuscleClip();
    // Two mirrors cancel out: the pose is flipped when exactly one of the clip and the state is
    // mirrored, and left alone when both or neither are.
    if (out.humanValid && muscle->m_Mirror != m_Mirror)
        HumanPoseMirror(*out.human);
    // Copied last, so that the base pose includes the additive conversion and the mirroring.
    if (out.baseHuman)
        HumanPoseCopy(*out.baseHuman, *out.human, false);
}

// An additive clip's values are its values less the reference pose's, which
// suits the muscles but not the body: the body's rotation is relative to the
// reference body's, its position is the offset in the reference body's frame,
// and the goals an additive layer gives are none.
void AnimationClipPlayable::MakeAdditiveBodyRelative(PoseNode& out) const
{
    const int32_t* channels = m_Setup.humanChannels;
    const BlobArray<float>& values = out.values->m_FloatValues;
    const BlobArray<float>& reference = m_EndReference->m_FloatValues;
    const BlobArray<bool>& written = out.mask->m_FloatValues;
    // A channel the clip does not write reads as `missing` on both sides.
    auto read = [&](int c, float missing, float& difference, float& ref) {
        const int32_t i = channels[c];
        // All three arrays are checked against the index, since the value, the reference and the
        // mask bit are each read at it.
        const bool has = i >= 0 && static_cast<uint32_t>(i) < values.Size() && static_cast<uint32_t>(i) < reference.Size() &&
                         static_cast<uint32_t>(i) < written.Size() && written.Begin()[i];
        difference = has ? values.Begin()[i] : 0.0f;
        ref = has ? reference.Begin()[i] : missing;
    };
    float d[7], r[7];
    // Entries 0 to 2 are the body's position and 3 to 6 its rotation. The last one defaults to 1,
    // so that an unwritten rotation reads as the identity (0, 0, 0, 1) and not as a zero
    // quaternion that cannot be normalized.
    for (int k = 0; k < 7; ++k)
        read(kBindingRootFirst + k, k == 6 ? 1.0f : 0.0f, d[k], r[k]);
    using namespace hmath;
    const float4 referenceQ = QNormalize(Q(r[3], r[4], r[5], r[6]));
    // Adding the difference back to the reference restores the clip's own rotation, component by
    // component.
    const float4 absoluteQ = QNormalize(Q(r[3] + d[3], r[4] + d[4], r[5] + d[5], r[6] + d[6]));
    const float4 toReference = Conj(referenceQ);
    // The conjugate of the reference undoes its turn. With a reference turned 30 degrees about an
    // axis and the clip's body turned 50 degrees about the same axis, the result is a turn of 20
    // degrees, and the offset is expressed in the reference body's frame.
    out.human->m_RootX = X(Rotate(toReference, V(d[0], d[1], d[2])), QNormalize(Mul(toReference, absoluteQ)), V(1, 1, 1));
    for (HumanGoal& goal : out.human->m_GoalArray)
        goal.m_X = X(V(0, 0, 0), QIdentity(), V(1, 1, 1));
}

// Drops a clip that no longer exists before anyone uses the pointer: the lookup by instance ID
// must give back the very same object. SetClip compares the stored pointer without following it,
// so it can be called on a stale one.
void AnimationClipPlayable::CollectAnimationClips(dynamic_array<AnimationClip*>& list)
{
    if (m_Clip && Object::IDToPointer(m_ClipID) != m_Clip)
        SetClip(nullptr);
    if (m_Clip)
        list.push_back(m_Clip);
}

void AnimationClipPlayable::CollectClipPlayables(dynamic_array<AnimationClipPlayable*>& list) { list.push_back(this); }

// Tracks the clip's first real step to raise the enter event once. With steps of 0, 0.02 and 0.02,
// m_FirstEvaluation goes 0, 1, 2 and the flags are none, enter, none. While kTimeWasSet is up,
// neither the flags nor the counter change.
void AnimationClipPlayable::AdvanceTime(double delta)
{
    if (!(GetFlags() & kTimeWasSet))
    {
        m_State.eventFlags = kEventNone;
        if (m_FirstEvaluation == 1)
            m_FirstEvaluation = 2;
        else if (delta != 0 && m_FirstEvaluation == 0)
        {
            m_State.eventFlags = kEventEnter;
            m_FirstEvaluation = 1;
        }
    }
    AnimationPlayable::AdvanceTime(delta);
}

namespace
{
// A looping clip left this frame fires no events past the end of the
// transition that left it, however far the frame's step overshot.
void ClampToTransitionEnd(const ClipMuscleConstant& muscle, const StateMachineState& state, float offset, AnimatorClipEventInfo& info)
{
    const float length = muscle.m_StopTime - muscle.m_StartTime;
    float u = 0, cycles = 0;
    // Finds where in the clip the transition began, as the base for its end time.
    float end = MapClipTime(true, u, cycles, false, state.m_TransitionStartTime, muscle.m_StartTime, muscle.m_StopTime, offset, 1);
    // A start exactly on a loop boundary maps to the beginning of the clip, but here it means the
    // end of the finished loop. For a clip from 0 to 2 this moves the point from 0 to 2.
    if (u == 0 && cycles >= 1)
        end += length;
    // A fixed duration is in seconds, any other is a share of the clip's length: 0.25 adds 0.25
    // seconds in the first case and 0.5 seconds for a clip of length 2 in the second.
    end += state.m_FixedTransition ? state.m_TransitionDuration : state.m_TransitionDuration * length;
    // Rounding can leave the sum a hair off the clip's stop time, which would decide wrongly about
    // an event placed exactly there.
    if (std::fabs(end - muscle.m_StopTime) < 1e-6f)
        end = muscle.m_StopTime;
    if (info.time < end)
        return;
    info.time = end;
    // When the span ends on a whole multiple of the length, its last point is also the start of
    // another loop, so an event there is left out.
    if (length > 0 && std::fmod(end, length) == 0)
        info.endInclusive = false;
    // The span must not run backwards after its end was pulled in; at worst it becomes empty.
    info.previousTime = std::min(info.previousTime, info.time);
}
} // namespace

// Describes the stretch of the clip played this frame and adds one entry for it; whoever reads the
// list matches the events against the span. Nothing is added for a clip without events or before
// its first step.
void AnimationClipPlayable::GatherClipEventInfos(dynamic_array<AnimatorClipEventInfo>& list, float weight)
{
    const ClipMuscleConstant* muscle = m_Clip ? m_Clip->GetMuscleClip() : nullptr;
    if (!muscle || m_Clip->GetEvents().empty() || m_FirstEvaluation == 0)
        return;
    const uint32_t flags = m_State.eventFlags;
    // Event words: bit 0 the state was entered, bit 1 it is being left.
    const bool first = (flags & 1) != 0;
    const bool leaving = (flags & 2) != 0;
    // A clip at zero weight stays silent unless it was entered or left this frame.
    if (!(weight > 0) && !first && !leaving)
        return;
    const float length = muscle->m_StopTime - muscle->m_StartTime;
    // Guards the division for a clip without length; its times then pass through unscaled.
    const float unit = length > 0 ? length : 1.0f;
    float previous = static_cast<float>(GetPreviousTime()) / unit, current = static_cast<float>(GetTime()) / unit;
    // A state timed by a parameter gives its window directly.
    if (m_State.parameterTimePrevious >= 0)
    {
        previous = m_State.parameterTimePrevious;
        current = m_State.parameterTime;
    }
    const bool negative = GetTime() < 0;
    const float offset = muscle->m_CycleOffset + m_CycleOffset;
    float u = 0, previousCycles = 0, currentCycles = 0;
    AnimatorClipEventInfo info;
    info.previousTime =
        MapClipTime(muscle->m_LoopTime, u, previousCycles, negative, previous, muscle->m_StartTime, muscle->m_StopTime, offset, m_ClipSpeed);
    info.time = MapClipTime(muscle->m_LoopTime, u, currentCycles, negative, current, muscle->m_StartTime, muscle->m_StopTime, offset, m_ClipSpeed);
    // The sign of this speed chooses how loops are unrolled below. For a looping clip from 0 to 2
    // played forwards from 0.9 to 1.1 cycles, the mapped times are 1.8 and 0.2 with one loop
    // crossed; adding one length gives the span 1.8 to 2.2, which includes the loop point at 2.
    info.speed = m_ClipSpeed * m_State.speedModifier;
    // The loops crossed this frame stay in the span. A state played
    // backwards counts its loops forwards while its clip time comes down:
    // its span starts as many lengths higher.
    if (currentCycles > previousCycles && info.speed > 0)
        info.time += length * (currentCycles - previousCycles);
    else if (currentCycles < previousCycles && info.speed < 0)
        info.time -= length * (previousCycles - currentCycles);
    else if (currentCycles > previousCycles && info.speed < 0)
        info.previousTime += length * (currentCycles - previousCycles);
    // On the first frame an event at the very start fires too.
    if (first)
        info.previousTime += std::signbit(info.speed) ? 1e-6f : -1e-6f;
    else if (leaving && muscle->m_LoopTime && m_State.owner)
        ClampToTransitionEnd(*muscle, *m_State.owner, offset, info);
    info.clip = m_Clip;
    info.clipInstanceID = m_Clip->GetInstanceID();
    info.weight = weight;
    info.stateName = m_State.nameHash;
    info.statePath = m_State.pathHash;
    info.stateFullPath = m_State.fullPathHash;
    info.stateTag = m_State.tagHash;
    // A state without duration reports 0 instead of dividing by zero.
    info.stateNormalizedTime = m_State.stateDuration > 0 ? m_State.stateTime / m_State.stateDuration : 0.0f;
    info.stateLength = m_State.stateDuration;
    info.stateSpeed = m_State.stateSpeed;
    info.stateSpeedMultiplier = m_State.speedModifier;
    info.stateLoop = m_State.loop;
    list.push_back(info);
}

// ---- pose --------------------------------------------------------------------------------------

bool AnimationPosePlayable::AllocateBindings(const PlayableEvalSetup& setup)
{
    // The base call releases old bindings through the virtual DeallocateBindings, and with them
    // the old m_Stored. Making the new node before it would have it freed again at once.
    const bool made = AnimationPlayable::AllocateBindings(setup);
    m_Stored = MakePoseNode(setup.values, setup.rootMotion, setup.human, setup.singleLayer, *setup.allocator);
    return m_Stored && made;
}

void AnimationPosePlayable::DeallocateBindings()
{
    // Freed before the base call takes the allocator away.
    if (m_Setup.allocator)
        FreePoseNode(m_Stored, *m_Setup.allocator);
    m_Stored = nullptr;
    AnimationPlayable::DeallocateBindings();
}

// A capture request is served once. It stays pending while there is no node to copy or no buffer
// to hold it, and the call is passed on to the base in either case.
void AnimationPosePlayable::CapturePose(const PoseNode* node)
{
    if (m_CaptureRequested && node && m_Stored)
    {
        CopyPoseNode(*node, *m_Stored, m_Setup.rootMotion, m_Setup.human, FullHumanPoseMask());
        // The root transform is marked as written even if the captured pose did not mark it, so
        // that replaying the pose gives the root back too.
        if (m_Setup.hasRootCurves)
            ValueMaskSetTransform(m_Setup.root, *m_Stored->mask, true);
        m_CaptureRequested = false;
    }
    AnimationPlayable::CapturePose(node);
}

void AnimationPosePlayable::EvaluateRootMotion(const PlayableEvalRequest& request, PoseNodeRef& ref)
{
    PoseNode& out = *ref.node;
    // Without a buffer the output is left as the caller prepared it.
    if (!m_Stored)
        return;
    CopyMotionRecord(*m_Stored, out, m_Setup.rootMotion, m_Setup.human, request.bodyMask);
    if (m_Setup.hasRootCurves)
    {
        ValueMaskCopyTransform(m_Setup.root, *m_Stored->mask, *out.mask);
        ValueArrayCopyTransform(m_Setup.root, *m_Stored->values, *out.values);
    }
    if (request.evaluateValues)
    {
        // The stored bits are added to the output's mask, and the copy below uses the stored mask,
        // so floats the pose does not hold remain untouched.
        ValueMaskOrFloats(*m_Stored->mask, *out.mask);
        ValueArrayMaskedCopyFloats(*m_Stored->values, *out.values, *m_Stored->mask);
    }
    out.motionValid = m_Setup.rootMotion;
}

void AnimationPosePlayable::Evaluate(const PlayableEvalRequest& request, PoseNodeRef& ref)
{
    PoseNode& out = *ref.node;
    if (!m_Stored)
        return;
    // The full pass writes the root's own values too (the animator writes
    // them to its transform when it does not apply root motion): the frozen
    // pose holds them as the clips of its layer left them.
    ValueMaskOr(*m_Stored->mask, *out.mask);
    // Follows the merge of the masks because it copies under the output's mask. When the call
    // comes through EvaluateInputInto, that mask was cleared beforehand and equals the stored one
    // here.
    ValueArrayMaskedCopy(*m_Stored->values, *out.values, *out.mask);
    if (m_Setup.human)
    {
        CopyHumanPoses(*m_Stored, out, request.bodyMask);
        out.humanValid = 1;
        ref.footIK = m_FootIK;
    }
}

// ---- state-machine mixer ------------------------------------------------------------------------

AnimationMixerPlayable* AnimationStateMachineMixerPlayable::GetStateMixer(int input) const
{
    if (input < 0 || input >= GetInputCount() || !IsLinkedPlayable(GetInput(input).playable))
        return nullptr;
    return AnimationPlayableCast<AnimationMixerPlayable>(GetInput(input).playable);
}

// m_SwapIndex is the port where the pose playable sits: 2 in normal play and 0 during an
// interrupted transition. The cast relies on this, so code that moves the pose must update the
// index with it.
AnimationPosePlayable* AnimationStateMachineMixerPlayable::GetPose() const
{
    if (m_SwapIndex >= GetInputCount() || !IsLinkedPlayable(GetInput(m_SwapIndex).playable))
        return nullptr;
    return AnimationPlayableCast<AnimationPosePlayable>(GetInput(m_SwapIndex).playable);
}

// Makes the next state the current one and returns the ports to the order current, next, pose.
// With states A and B, the ports A, B, pose become B, A, pose; after an interruption pose, B, A
// becomes B, A, pose as well.
void AnimationStateMachineMixerPlayable::CompleteTransition()
{
    if (GetInputCount() < 3)
        return;
    // All three are remembered up front, because disconnecting empties the ports they would be
    // read from.
    Playable* p0 = GetInput(0).playable;
    Playable* p1 = GetInput(1).playable;
    Playable* p2 = GetInput(2).playable;
    if (m_SwapIndex == 0)
    {
        // Pose, next, frozen current: the next becomes current, the frozen
        // mixer the next one, the pose goes back to 2.
        for (int i = 0; i < 3; ++i)
            DisconnectAnimationInput(this, i);
        ConnectAnimationPlayable(p1, this, 0, 0);
        ConnectAnimationPlayable(p2, this, 0, 1);
        ConnectAnimationPlayable(p0, this, 0, 2);
        m_SwapIndex = 2;
        if (AnimationPosePlayable* pose = AnimationPlayableCast<AnimationPosePlayable>(p0))
            pose->SetFootIK(0);
    }
    else
    {
        // The pose already sits at port 2 in this case and is not moved.
        DisconnectAnimationInput(this, 0);
        DisconnectAnimationInput(this, 1);
        ConnectAnimationPlayable(p1, this, 0, 0);
        ConnectAnimationPlayable(p0, this, 0, 1);
        // The mixer leaving input 0 gives up its clips; its last input is
        // the default pose and stays.
        if (AnimationMixerPlayable* left = IsLinkedPlayable(p0) ? AnimationPlayableCast<AnimationMixerPlayable>(p0) : nullptr)
            for (int k = 0; k + 1 < left->GetInputCount(); ++k)
            {
                // Zero weight keeps the old inputs out of the next mix, and dropping their clips
                // releases the sampling memory, so the mixer is empty when a later state takes it
                // over.
                left->SetInputWeight(k, 0);
                Playable* input = left->GetInput(k).playable;
                if (AnimationClipPlayable* clip = IsLinkedPlayable(input) ? AnimationPlayableCast<AnimationClipPlayable>(input) : nullptr)
                    clip->SetClip(nullptr);
            }
    }
    // After the change the current state at port 0 is the one that may contribute; the next state
    // and the pose wait for a weight from their user.
    SetInputWeight(1, 0);
    SetInputWeight(2, 0);
}

// Puts the pose in the place of the current state and parks that state at port 2, so A, B, pose
// becomes pose, B, A. The transition can then go on blending from a still pose. CompleteTransition
// undoes the swap.
void AnimationStateMachineMixerPlayable::BeginInterruption(uint8_t footIK, int interruptionMode)
{
    // Stored before the early return, so a second interruption still updates the mode even though
    // the ports stay put.
    m_InterruptionMode = interruptionMode;
    // Already interrupted: the pose holds input 0, and moving it again would
    // leave the frozen mixer without a port.
    if (m_SwapIndex == 0 || GetInputCount() < 3)
        return;
    Playable* current = GetInput(0).playable;
    Playable* pose = GetInput(m_SwapIndex).playable;
    // The pose takes over the foot IK setting for the state it replaces and reports it whenever it
    // is evaluated for a human.
    if (AnimationPosePlayable* p = IsLinkedPlayable(pose) ? AnimationPlayableCast<AnimationPosePlayable>(pose) : nullptr)
        p->SetFootIK(footIK);
    DisconnectAnimationInput(this, 0);
    DisconnectAnimationInput(this, m_SwapIndex);
    ConnectAnimationPlayable(pose, this, 0, 0);
    ConnectAnimationPlayable(current, this, 0, 2);
    // The parked state must not take part in the mix, and zero weight makes the mixer pass over
    // it.
    SetInputWeight(2, 0);
    m_SwapIndex = 0;
}

// Moves the ports just when they disagree with the wanted condition, so repeated calls with the
// same argument change nothing.
void AnimationStateMachineMixerPlayable::SetStateSlots(bool interrupted, uint8_t footIK)
{
    if (!interrupted && m_SwapIndex == 0)
        CompleteTransition();
    else if (interrupted && m_SwapIndex != 0)
        BeginInterruption(footIK, 0);
}

// ---- layer mixer --------------------------------------------------------------------------------

AnimationLayerMixerPlayable::~AnimationLayerMixerPlayable() { DeallocateBindings(); }

bool AnimationLayerMixerPlayable::AllocateBindings(const PlayableEvalSetup& setup)
{
    bool made = AnimationPlayable::AllocateBindings(setup);
    // One buffer for each input present now. The base call before this has already released the
    // previous set, so clearing the list loses nothing.
    m_LayerBuffers.resize_initialized(static_cast<size_t>(GetInputCount()), nullptr);
    for (PoseNode*& buffer : m_LayerBuffers)
    {
        buffer = MakePoseNode(setup.values, setup.rootMotion, setup.human, setup.singleLayer, *setup.allocator);
        // The buffers begin with default values because a single layer hands its buffer to its
        // input as the values below, which are read before anything was written there.
        if (buffer && setup.defaults)
            ValueArrayCopy(*setup.defaults, *buffer->values);
        // A failed buffer is recorded but the loop goes on, so the remaining layers still get
        // theirs.
        made = made && buffer;
    }
    m_Touched = CreateValueMask(setup.values, *setup.allocator);
    m_Below = CreateValueArray(setup.values, *setup.allocator);
    return made && m_Touched && m_Below;
}

void AnimationLayerMixerPlayable::DeallocateBindings()
{
    // The buffers need the allocator, so they go before the base call resets the setup. The
    // pointers are cleared regardless, which lets the destructor call this again after an earlier
    // release.
    if (m_Setup.allocator)
    {
        for (PoseNode* buffer : m_LayerBuffers)
            FreePoseNode(buffer, *m_Setup.allocator);
        DestroyValueMask(m_Touched, *m_Setup.allocator);
        DestroyValueArray(m_Below, *m_Setup.allocator);
    }
    m_LayerBuffers.clear_dealloc();
    m_Touched = nullptr;
    m_Below = nullptr;
    AnimationPlayable::DeallocateBindings();
}

// Unlike the base, this stops at a layer without weight: its whole subtree reports no events, not
// even for states entered or left this frame.
void AnimationLayerMixerPlayable::GatherClipEventInfos(dynamic_array<AnimatorClipEventInfo>& list, float weight)
{
    ForEachAnimationInput([&](AnimationPlayable* a, int i) {
        const float w = GetInputWeight(i);
        if (w > 0)
            a->GatherClipEventInfos(list, w * weight);
    });
}

void AnimationLayerMixerPlayable::SetLayerCount(int count) { m_Layers.resize_initialized(static_cast<size_t>(count)); }

PlayableEvalRequest AnimationLayerMixerPlayable::LayerRequest(const PlayableEvalRequest& request, const LayerInfo& layer, const ValueArray* below) const
{
    // The layer's inputs know how it is blended and what lies below it.
    PlayableEvalRequest r = request;
    r.additive = layer.additive;
    r.bodyMask = layer.bodyMask;
    r.baseValues = below;
    return r;
}

// Evaluates the layers from the lowest up, each into its own buffer, and blends each result over
// the output before the next one runs. The order is part of the result, since a layer can read
// what those below it produced.
void AnimationLayerMixerPlayable::EvaluateLayers(const PlayableEvalRequest& request, PoseNodeRef& ref, bool rootPass)
{
    PoseNode& out = *ref.node;
    if (!HasBindings())
    {
        ValueMaskClear(*out.mask);
        return;
    }
    // Layers added since the bindings were made wait for the next binding.
    const int count = std::min(GetInputCount(), static_cast<int>(m_LayerBuffers.size()));
    const LayerInfo first = GetLayerCount() > 0 ? m_Layers[0] : LayerInfo();
    // The short way requires exactly one input, bound and not additive; an additive layer needs
    // the general blend against the defaults.
    if (GetInputCount() == 1 && count == 1 && !first.additive)
    {
        EvaluateSingleLayer(request, ref, rootPass, first);
        return;
    }
    ValueMaskClear(*out.mask);
    ValueMaskClear(*m_Touched);
    if (rootPass)
        ResetMotionRecord(out);
    else
        ResetHumanPoses(out);
    if (count == 0)
        return;
    // What the layers below produced, for the states that keep it.
    ValueArrayCopy(*out.values, *m_Below);
    const bool motion = rootPass && out.motion && m_Scratch.motion && (m_Setup.rootMotion || m_Setup.human);
    for (int i = 0; i < count; ++i)
    {
        const float w = GetInput(i).weight;
        PoseNode& buffer = *m_LayerBuffers[static_cast<size_t>(i)];
        const LayerInfo layer = i < GetLayerCount() ? m_Layers[i] : LayerInfo();
        if (!(w > 0) || DelayRunning(i))
            continue;
        // Brings in what the layers so far have written; values none of them wrote keep the copy
        // made before the loop. At the first layer the mask is still empty, so nothing is copied.
        ValueArrayMaskedCopy(*out.values, *m_Below, *out.mask);
        if (!EvaluateInputInto(i, LayerRequest(request, layer, m_Below), rootPass, buffer, ref))
            continue;
        // The layer writes what it animated, within its mask.
        ValueMask& written = *buffer.mask;
        // Narrowed before blending and before the bits join the output's mask; otherwise values
        // outside the layer's mask would be blended and would look written to the layers above.
        if (layer.mask)
            ValueMaskAnd(*layer.mask, written);
        if (rootPass)
        {
            if (m_Setup.hasRootCurves)
                ValueArrayBlendTransform(m_Setup.root, *Defaults(request), *buffer.values, written, layer.additive, *out.values, *m_Touched, w);
            if (request.evaluateValues)
                ValueArrayBlendFloats(*Defaults(request), *buffer.values, written, layer.additive, *out.values, *m_Touched, w);
            ValueMaskOr(written, *out.mask);
            // Override layers move the root toward their own motion by weight.
            if (buffer.motionValid && !layer.additive)
            {
                // The body mask and the layer's root setting both limit the motion: a layer
                // without `root` leaves the root's own motion to the others but still takes part
                // in the human body's motion.
                if (motion && buffer.motion)
                    RootMotionRecordBlend(*out.motion, *buffer.motion, m_Setup.rootMotion && layer.root, m_Setup.human, layer.bodyMask, w);
                out.motionValid |= buffer.motionValid;
            }
            continue;
        }
        ValueArrayBlend(*Defaults(request), *buffer.values, written, layer.additive, *out.values, *m_Touched, w);
        ValueMaskOr(written, *out.mask);
        if (m_Setup.human && buffer.humanValid && out.human && buffer.human)
        {
            BlendLayerPose(layer, buffer, w, out);
            out.humanValid = 1;
        }
    }
}

// One layer that is not additive writes straight into the caller's node;
// its buffer keeps what it wrote, which its states that do not write
// defaults read back the next time.
void AnimationLayerMixerPlayable::EvaluateSingleLayer(const PlayableEvalRequest& request, PoseNodeRef& ref, bool rootPass, const LayerInfo& layer)
{
    PoseNode& out = *ref.node;
    PoseNode& buffer = *m_LayerBuffers[0];
    // The layer's own buffer serves as the values below, so a value that is no longer animated
    // keeps what the layer last wrote there.
    if (!EvaluateInputInto(0, LayerRequest(request, layer, buffer.values), rootPass, out, ref))
    {
        // The evaluation may have failed before it cleared this mask, so old bits are removed
        // here.
        ValueMaskClear(*out.mask);
        return;
    }
    if (rootPass)
    {
        // The buffer receives a copy of the motion as well, so that it stays a full record of the
        // layer's last result.
        CopyMotionRecord(out, buffer, m_Setup.rootMotion, m_Setup.human, layer.bodyMask);
        buffer.motionValid = out.motionValid;
        if (!m_Setup.hasRootCurves && !request.evaluateValues)
            return;
        if (layer.mask)
            ValueMaskAnd(*layer.mask, *out.mask);
        if (m_Setup.hasRootCurves)
        {
            ValueMaskCopyTransform(m_Setup.root, *out.mask, *buffer.mask);
            ValueArrayCopyTransform(m_Setup.root, *out.values, *buffer.values);
        }
        if (request.evaluateValues)
        {
            ValueMaskCopyFloats(*out.mask, *buffer.mask);
            // Copied under the mask so that unwritten floats in the buffer keep their older
            // values, which the next evaluation may read back.
            ValueArrayMaskedCopyFloats(*out.values, *buffer.values, *out.mask);
        }
        return;
    }
    // Applied before the copy into the buffer, so values outside the layer's mask neither leave
    // the layer nor enter its memory.
    if (layer.mask)
        ValueMaskAnd(*layer.mask, *out.mask);
    ValueArrayMaskedCopy(*out.values, *buffer.values, *out.mask);
    // The full pass adds its bits to those the root-motion pass left in the buffer, instead of
    // replacing them.
    ValueMaskOr(*out.mask, *buffer.mask);
    if (m_Setup.human && out.human)
    {
        HumanPoseResetMasked(*out.human, layer.bodyMask);
        CopyHumanPoses(out, buffer, FullHumanPoseMask());
        buffer.humanValid = out.humanValid;
    }
}

// The layer's human pose onto the mixed pose within the layer's body mask,
// and onto the pose of the layers that place the body (their mask has the
// root); the hand bits count only for hands the avatar has.
void AnimationLayerMixerPlayable::BlendLayerPose(const LayerInfo& layer, const PoseNode& buffer, float weight, PoseNode& out)
{
    HumanPoseMask mask = layer.bodyMask;
    // The mask is split into two 32-bit words, so bits 60 and 61 of the whole are bits 28 and 29
    // of the second word.
    const uint32_t leftHand = 1u << (60 - 32), rightHand = 1u << (61 - 32);
    if (!m_Setup.hasLeftHand)
        mask.word1 &= ~leftHand;
    if (!m_Setup.hasRightHand)
        mask.word1 &= ~rightHand;
    auto blend = [&](HumanPose& pose, const HumanPose& src) {
        if (layer.additive)
            HumanPoseAddAdditiveMasked(pose, src, mask, weight);
        else
            HumanPoseBlendMasked(pose, src, mask, weight);
    };
    blend(*out.human, *buffer.human);
    // Bit 0 of the first word is the root. A layer buffer without a base pose of its own lends its
    // mixed pose instead.
    if (out.baseHuman && (mask.word0 & 1u))
        blend(*out.baseHuman, buffer.baseHuman ? *buffer.baseHuman : *buffer.human);
}
