#include "Runtime/Animation/AnimationPlayables.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorBindingNames.h"
#include "Runtime/Animation/ClipRootMotion.h"
#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Animation/RootMotion.h"
#include "Runtime/Animation/StateMachine.h"

using namespace kinetra;

namespace kinetra
{
void HumanPoseFromWrittenValues(const int32_t* channels, const ValueArray& values, const ValueMask& written, HumanPose& pose)
{
    // Only the channels the evaluation wrote: the others hold whatever an
    // earlier evaluation left in the buffer.
    int32_t index[kAnimatorBindingCount];
    for (int c = 0; c < kAnimatorBindingCount; ++c)
    {
        const int32_t v = channels[c];
        index[c] = v >= 0 && static_cast<uint32_t>(v) < written.m_FloatValues.Size() && written.m_FloatValues.Begin()[v] ? v : -1;
    }
    HumanPoseInit(pose);
    HumanPoseFromValues(index, values.m_FloatValues.Begin(), values.m_FloatValues.Size(), pose);
}
} // namespace kinetra

// ---- base --------------------------------------------------------------------------------------

AnimationPlayable::AnimationPlayable() : Playable(nullptr, kAnimationPlayableKind) {}

AnimationPlayable::~AnimationPlayable() { DeallocateBindings(); }

AnimationPlayable* FindAnimationInput(const Playable* playable, int port)
{
    while (playable && port >= 0 && port < playable->GetInputCount())
    {
        Playable* input = playable->GetInput(port).playable;
        if (!IsLinkedPlayable(input))
            return nullptr;
        if (input->GetOutputKind() == kAnimationPlayableKind)
            return dynamic_cast<AnimationPlayable*>(input);
        playable = input;
    }
    return nullptr;
}

bool ConnectAnimationPlayable(Playable* child, AnimationPlayable* parent, int outputPort, int inputPort)
{
    const bool connected = Playable::Connect(child, parent, outputPort, inputPort);
    if (parent)
        parent->SetInputsChanged(false);
    if (AnimationPlayable* a = IsLinkedPlayable(child) && child->GetOutputKind() == kAnimationPlayableKind ? dynamic_cast<AnimationPlayable*>(child) : nullptr)
        a->SetInputsChanged(false);
    return connected;
}

void DisconnectAnimationInput(AnimationPlayable* parent, int inputPort)
{
    if (!parent)
        return;
    Playable::Disconnect(parent, inputPort);
    parent->SetInputsChanged(false);
}

Playable* FindTopAnimationPlayable(Playable* playable, int32_t kind)
{
    while (playable && playable->GetOutputCount() <= 1)
    {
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

void RequestRebind(AnimationPlayable* playable)
{
    if (!playable)
        return;
    playable->SetNeedsRebindFlag(true);
    Playable* top = FindTopAnimationPlayable(playable, kAnimationPlayableKind);
    if (top && top != playable)
        if (AnimationPlayable* a = dynamic_cast<AnimationPlayable*>(top))
            a->SetGraphNeedsRebind(true);
}

bool BindAnimationPlayables(AnimationPlayable& root, const PlayableEvalSetup& setup, bool all)
{
    bool made = true;
    if (all || root.GetNeedsRebindFlag() || !root.HasBindings())
    {
        root.DeallocateBindings();
        made = root.AllocateBindings(setup);
    }
    for (int i = 0; i < root.GetInputCount(); ++i)
        if (AnimationPlayable* input = FindAnimationInput(&root, i))
            made = BindAnimationPlayables(*input, setup, all) && made;
    root.SetGraphNeedsRebind(false);
    return made;
}

bool AnimationPlayable::SetInputConnection(Playable* source, int32_t index)
{
    const bool connected = Playable::SetInputConnection(source, index);
    m_InputsChanged = true;
    return connected;
}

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

void AnimationPlayable::GatherClipEventInfos(dynamic_array<AnimatorClipEventInfo>& list, float weight)
{
    ForEachAnimationInput([&](AnimationPlayable* a, int i) { a->GatherClipEventInfos(list, weight * GetInputWeight(i)); });
}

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

void AnimationPlayable::Cleanup()
{
    DeallocateBindings();
    Playable::Cleanup();
}

bool AnimationPlayable::AllocateBindings(const PlayableEvalSetup& setup)
{
    DeallocateBindings();
    m_Setup = setup;
    m_NeedsRebind = false;
    m_Weights = CreateValueSetWeights(setup.values, *setup.allocator);
    return InitPoseNode(m_Scratch, setup.values, setup.rootMotion, setup.human, setup.singleLayer, *setup.allocator) && m_Weights;
}

void AnimationPlayable::DeallocateBindings()
{
    if (!m_Setup.allocator)
        return;
    ReleasePoseNode(m_Scratch, *m_Setup.allocator);
    DestroyValueSetWeights(m_Weights, *m_Setup.allocator);
    m_Weights = nullptr;
    m_Setup = PlayableEvalSetup();
}

bool AnimationPlayable::EvaluateInputInto(int index, const PlayableEvalRequest& request, bool rootPass, PoseNode& target, PoseNodeRef& out)
{
    AnimationPlayable* input = FindAnimationInput(this, index);
    if (!input || !input->HasBindings() || !target.mask)
        return false;
    ValueMaskClear(*target.mask);
    PoseNodeRef scratch{&target, 0};
    if (rootPass)
        input->EvaluateRootMotion(request, scratch);
    else
        input->Evaluate(request, scratch);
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

void AnimationPlayable::MixInputs(const PlayableEvalRequest& request, PoseNodeRef& ref, int count, bool rootPass)
{
    PoseNode& out = *ref.node;
    ValueMaskClear(*out.mask);
    if (!HasBindings())
        return;
    const bool motion = rootPass && out.motion && m_Scratch.motion;
    const bool values = !rootPass || request.evaluateValues;
    if (motion)
    {
        RootMotionRecordZero(*out.motion);
        out.motionValid = 0;
    }
    float total = 0;
    for (int i = 0; i < count && i < GetInputCount(); ++i)
    {
        const float w = GetInput(i).weight;
        if (!(w > 0) || DelayRunning(i) || !EvaluateInput(i, request, rootPass, ref))
            continue;
        // Only inputs that moved the root say the mix moves it.
        if (motion)
        {
            out.motionValid |= m_Scratch.motionValid;
            RootMotionRecordAccumulate(*out.motion, *m_Scratch.motion, m_Setup.rootMotion, m_Setup.human, request.bodyMask, w);
        }
        total += w;
        if (values)
            ValueArrayAccumulate(*m_Scratch.values, *m_Scratch.mask, *out.values, *out.mask, *m_Weights, w);
    }
    if (motion)
        RootMotionRecordFinishAccumulate(*out.motion, m_Setup.rootMotion, m_Setup.human, request.bodyMask, total);
    // An additive result is a difference: nothing completes it, its
    // rotations are only made unit again.
    if (values)
        ValueArrayCompleteWithDefaults(request.additive ? nullptr : Defaults(request), *out.mask, *m_Weights, *out.values);
}

// ---- clip --------------------------------------------------------------------------------------

AnimationClipPlayable::~AnimationClipPlayable() { FreeSamplingMemory(); }

void AnimationClipPlayable::SetClip(AnimationClip* clip)
{
    if (clip == m_Clip)
        return;
    FreeSamplingMemory();
    m_Clip = clip;
    m_State.owner = nullptr;
    MakeSamplingMemory();
}

void AnimationClipPlayable::FreeSamplingMemory()
{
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
    if (HasMotionCurves(*muscle) || HasRootCurves(*muscle))
        m_PreviousCurves = MakeCurveOutput(*data, *m_Setup.allocator);
    for (ValueArray** end : {&m_EndStart, &m_EndStop, &m_EndReference})
        *end = CreateValueArray(m_Setup.values, *m_Setup.allocator);
}

bool AnimationClipPlayable::AllocateBindings(const PlayableEvalSetup& setup)
{
    m_RootMotionDone = false;
    FreeSamplingMemory();
    const bool made = AnimationPlayable::AllocateBindings(setup);
    MakeSamplingMemory();
    return made;
}

void AnimationClipPlayable::DeallocateBindings()
{
    FreeSamplingMemory();
    m_State.owner = nullptr;
    AnimationPlayable::DeallocateBindings();
}

float AnimationClipPlayable::GetClipTime() const
{
    const ClipMuscleConstant* muscle = m_Clip ? m_Clip->GetMuscleClip() : nullptr;
    if (!muscle)
        return 0;
    const float start = muscle->m_StartTime;
    const float length = muscle->m_StopTime - muscle->m_StartTime;
    const float t = static_cast<float>(GetTime());
    // A clip without length plays its start.
    if (!(length > 0))
        return start;
    if (muscle->m_LoopTime)
    {
        const float cycles = (t / length) + m_CycleOffset;
        return start + (cycles - std::floor(cycles)) * length;
    }
    const float clamped = std::fmin(std::fmax(t + m_CycleOffset * length, 0.0f), length);
    return start + clamped;
}

void AnimationClipPlayable::EvaluateMotion(const ClipMuscleConstant& muscle, const Clip& data, bool velocityBlending, PoseNode& out)
{
    RootMotionRecord& m = *out.motion;
    const float length = muscle.m_StopTime - muscle.m_StartTime;
    if (!m_PreviousCurves || !(length > 0))
        return;
    // The playable's times already run with its speed.
    ClipSampleInput in;
    in.time = static_cast<float>(GetTime()) / length;
    in.previousTime = static_cast<float>(GetPreviousTime()) / length;
    in.mirror = m_Mirror;
    in.cycleOffset = m_CycleOffset;
    const float offset = muscle.m_CycleOffset + in.cycleOffset;
    float u = 0, cycles = 0;
    const bool negative = in.time < 0;
    SampleClip(data, MapClipTime(muscle.m_LoopTime, u, cycles, negative, in.previousTime, muscle.m_StartTime, muscle.m_StopTime, offset, 1), *m_Sampling,
               *m_PreviousCurves);
    SampleClip(data, MapClipTime(muscle.m_LoopTime, u, cycles, negative, in.time, muscle.m_StartTime, muscle.m_StopTime, offset, 1), *m_Sampling,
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

void AnimationClipPlayable::SampleCurrent()
{
    const ClipMuscleConstant& muscle = *m_Clip->GetMuscleClip();
    const float time = GetClipTime();
    const float length = muscle.m_StopTime - muscle.m_StartTime;
    m_LastSampleTime = length > 0 ? (time - muscle.m_StartTime) / length : 0.0f;
    SampleClip(*muscle.m_Clip.Get(), time, *m_Sampling, *m_Curves);
}

void AnimationClipPlayable::SampleValues(const PlayableEvalRequest& request, PoseNode& out)
{
    SampleCurrent();
    const ClipCurveMap& map = m_Setup.clipSet->clipSet->clips[m_ClipIndex];
    const dynamic_array<PPtr<Object>>& remap = m_Clip->GetBindingConstant().pptrCurveMapping;
    SampleClipValues(*Defaults(request), *m_Curves, map, remap.empty() ? nullptr : remap.data(), static_cast<uint32_t>(remap.size()),
                     sizeof(PPtr<Object>), *out.values, *out.mask, false, nullptr);
}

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
    if (!request.evaluateValues || !HasEndValues())
        return;
    SeedEndValues();
    ClipEndFloats(muscle, map, *out.mask, *m_EndStart, *m_EndStop, *m_EndReference);
    if (request.additive)
        ValueArraySubFloats(*m_EndReference, *out.mask, *out.values);
    if (loopBlend)
        ValueArrayAddDeltaFloats(*m_EndStart, *m_EndStop, *out.mask, *out.values, m_LastSampleTime);
}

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
    m_RootMotionDone = true;
    const ClipMuscleConstant* muscle = m_Clip ? m_Clip->GetMuscleClip() : nullptr;
    const Clip* data = muscle ? muscle->m_Clip.Get() : nullptr;
    if (!CanSample() || !data)
        return;
    if (out.motion)
        EvaluateMotion(*muscle, *data, request.velocityBlending, out);
    if (!m_Setup.hasRootCurves && !request.evaluateValues)
        return;
    // The root transform and, on request, the floats the request selects.
    SampleCurrent();
    const ClipCurveMap& map = m_Setup.clipSet->clipSet->clips[m_ClipIndex];
    const ValueArray& base = *Defaults(request);
    if (m_Setup.hasRootCurves)
        SampleRootValues(m_Setup.root, base, *m_Curves, map, *out.values, *out.mask, false);
    if (request.evaluateValues)
        SampleClipFloats(base, *m_Curves, map, *out.values, *out.mask, false, request.valueMask);
    ApplyRootEndCorrections(*muscle, request, out);
}

void AnimationClipPlayable::Evaluate(const PlayableEvalRequest& request, PoseNodeRef& ref)
{
    // A full pass that no root-motion pass came before runs it first.
    if (!m_RootMotionDone && ref.node->motion && m_Setup.rootMotion)
    {
        PlayableEvalRequest motionOnly = request;
        motionOnly.evaluateValues = false;
        EvaluateRootMotion(motionOnly, ref);
    }
    m_RootMotionDone = false;
    ValueMaskClear(*ref.node->mask);
    const ClipMuscleConstant* muscle = m_Clip ? m_Clip->GetMuscleClip() : nullptr;
    if (!CanSample() || !muscle || !muscle->m_Clip.Get())
        return;
    SampleValues(request, *ref.node);
    ApplyEndCorrections(*muscle, request, *ref.node);
}

void AnimationClipPlayable::CollectAnimationClips(dynamic_array<AnimationClip*>& list)
{
    if (m_Clip)
        list.push_back(m_Clip);
}

void AnimationClipPlayable::CollectClipPlayables(dynamic_array<AnimationClipPlayable*>& list) { list.push_back(this); }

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
    float end = MapClipTime(true, u, cycles, false, state.m_TransitionStartTime, muscle.m_StartTime, muscle.m_StopTime, offset, 1);
    if (u == 0 && cycles >= 1)
        end += length;
    end += state.m_FixedTransition ? state.m_TransitionDuration : state.m_TransitionDuration * length;
    if (std::fabs(end - muscle.m_StopTime) < 1e-6f)
        end = muscle.m_StopTime;
    if (info.time < end)
        return;
    info.time = end;
    if (length > 0 && std::fmod(end, length) == 0)
        info.endInclusive = false;
    info.previousTime = std::min(info.previousTime, info.time);
}
} // namespace

void AnimationClipPlayable::GatherClipEventInfos(dynamic_array<AnimatorClipEventInfo>& list, float weight)
{
    const ClipMuscleConstant* muscle = m_Clip ? m_Clip->GetMuscleClip() : nullptr;
    if (!muscle || m_Clip->GetEvents().empty() || m_FirstEvaluation == 0)
        return;
    const uint32_t flags = m_State.eventFlags;
    // Event words: bit 0 the state was entered, bit 1 it is being left.
    const bool first = (flags & 1) != 0;
    const bool leaving = (flags & 2) != 0;
    if (!(weight > 0) && !first && !leaving)
        return;
    const float length = muscle->m_StopTime - muscle->m_StartTime;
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
    info.previousTime = MapClipTime(muscle->m_LoopTime, u, previousCycles, negative, previous, muscle->m_StartTime, muscle->m_StopTime, offset, 1);
    info.time = MapClipTime(muscle->m_LoopTime, u, currentCycles, negative, current, muscle->m_StartTime, muscle->m_StopTime, offset, 1);
    info.speed = m_ClipSpeed * m_State.speedModifier;
    // The loops crossed this frame stay in the span.
    if (currentCycles > previousCycles && info.speed > 0)
        info.time += length * (currentCycles - previousCycles);
    else if (currentCycles < previousCycles && info.speed < 0)
        info.time -= length * (previousCycles - currentCycles);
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
    const bool made = AnimationPlayable::AllocateBindings(setup);
    m_Stored = MakePoseNode(setup.values, setup.rootMotion, setup.human, setup.singleLayer, *setup.allocator);
    return m_Stored && made;
}

void AnimationPosePlayable::DeallocateBindings()
{
    if (m_Setup.allocator)
        FreePoseNode(m_Stored, *m_Setup.allocator);
    m_Stored = nullptr;
    AnimationPlayable::DeallocateBindings();
}

void AnimationPosePlayable::CapturePose(const PoseNode* node)
{
    if (m_CaptureRequested && node && m_Stored)
    {
        CopyPoseNode(*node, *m_Stored, m_Setup.rootMotion, m_Setup.human, FullHumanPoseMask());
        if (m_Setup.hasRootCurves)
            ValueMaskSetTransform(m_Setup.root, *m_Stored->mask, true);
        m_CaptureRequested = false;
    }
    AnimationPlayable::CapturePose(node);
}

void AnimationPosePlayable::EvaluateRootMotion(const PlayableEvalRequest& request, PoseNodeRef& ref)
{
    PoseNode& out = *ref.node;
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
    ValueMaskOr(*m_Stored->mask, *out.mask);
    if (m_Setup.hasRootCurves)
        ValueMaskClearTransform(m_Setup.root, *out.mask);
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
    return dynamic_cast<AnimationMixerPlayable*>(GetInput(input).playable);
}

AnimationPosePlayable* AnimationStateMachineMixerPlayable::GetPose() const
{
    if (m_SwapIndex >= GetInputCount() || !IsLinkedPlayable(GetInput(m_SwapIndex).playable))
        return nullptr;
    return dynamic_cast<AnimationPosePlayable*>(GetInput(m_SwapIndex).playable);
}

void AnimationStateMachineMixerPlayable::CompleteTransition()
{
    if (GetInputCount() < 3)
        return;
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
        if (AnimationPosePlayable* pose = dynamic_cast<AnimationPosePlayable*>(p0))
            pose->SetFootIK(0);
    }
    else
    {
        DisconnectAnimationInput(this, 0);
        DisconnectAnimationInput(this, 1);
        ConnectAnimationPlayable(p1, this, 0, 0);
        ConnectAnimationPlayable(p0, this, 0, 1);
        // The mixer leaving input 0 gives up its clips; its last input is
        // the default pose and stays.
        if (AnimationMixerPlayable* left = IsLinkedPlayable(p0) ? dynamic_cast<AnimationMixerPlayable*>(p0) : nullptr)
            for (int k = 0; k + 1 < left->GetInputCount(); ++k)
            {
                left->SetInputWeight(k, 0);
                Playable* input = left->GetInput(k).playable;
                if (AnimationClipPlayable* clip = IsLinkedPlayable(input) ? dynamic_cast<AnimationClipPlayable*>(input) : nullptr)
                    clip->SetClip(nullptr);
            }
    }
    SetInputWeight(1, 0);
    SetInputWeight(2, 0);
}

void AnimationStateMachineMixerPlayable::BeginInterruption(uint8_t footIK, int interruptionMode)
{
    m_InterruptionMode = interruptionMode;
    // Already interrupted: the pose holds input 0, and moving it again would
    // leave the frozen mixer without a port.
    if (m_SwapIndex == 0 || GetInputCount() < 3)
        return;
    Playable* current = GetInput(0).playable;
    Playable* pose = GetInput(m_SwapIndex).playable;
    if (AnimationPosePlayable* p = IsLinkedPlayable(pose) ? dynamic_cast<AnimationPosePlayable*>(pose) : nullptr)
        p->SetFootIK(footIK);
    DisconnectAnimationInput(this, 0);
    DisconnectAnimationInput(this, m_SwapIndex);
    ConnectAnimationPlayable(pose, this, 0, 0);
    ConnectAnimationPlayable(current, this, 0, 2);
    SetInputWeight(2, 0);
    m_SwapIndex = 0;
}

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
    m_LayerBuffers.resize_initialized(static_cast<size_t>(GetInputCount()), nullptr);
    for (PoseNode*& buffer : m_LayerBuffers)
    {
        buffer = MakePoseNode(setup.values, setup.rootMotion, setup.human, setup.singleLayer, *setup.allocator);
        if (buffer && setup.defaults)
            ValueArrayCopy(*setup.defaults, *buffer->values);
        made = made && buffer;
    }
    m_Touched = CreateValueMask(setup.values, *setup.allocator);
    bool pose = true;
    if (setup.human && setup.humanChannels)
    {
        void* p = setup.allocator->Allocate(sizeof(HumanPose), alignof(HumanPose));
        m_LayerPose = p ? new (p) HumanPose() : nullptr;
        pose = m_LayerPose != nullptr;
    }
    return made && m_Touched && pose;
}

void AnimationLayerMixerPlayable::DeallocateBindings()
{
    if (m_Setup.allocator)
    {
        for (PoseNode* buffer : m_LayerBuffers)
            FreePoseNode(buffer, *m_Setup.allocator);
        DestroyValueMask(m_Touched, *m_Setup.allocator);
        if (m_LayerPose)
            m_Setup.allocator->Deallocate(m_LayerPose);
    }
    m_LayerBuffers.clear_dealloc();
    m_Touched = nullptr;
    m_LayerPose = nullptr;
    AnimationPlayable::DeallocateBindings();
}

void AnimationLayerMixerPlayable::GatherClipEventInfos(dynamic_array<AnimatorClipEventInfo>& list, float weight)
{
    ForEachAnimationInput([&](AnimationPlayable* a, int i) {
        const float w = GetInputWeight(i);
        if (w > 0)
            a->GatherClipEventInfos(list, w * weight);
    });
}

void AnimationLayerMixerPlayable::SetLayerCount(int count) { m_Layers.resize_initialized(static_cast<size_t>(count)); }

void AnimationLayerMixerPlayable::EvaluateLayers(const PlayableEvalRequest& request, PoseNodeRef& ref, bool rootPass)
{
    PoseNode& out = *ref.node;
    ValueMaskClear(*out.mask);
    if (!HasBindings())
        return;
    ValueMaskClear(*m_Touched);
    const bool motion = rootPass && out.motion && m_Scratch.motion;
    const bool values = !rootPass || request.evaluateValues;
    if (motion)
        ResetMotionRecord(out);
    const bool humanPose = !rootPass && out.human && m_LayerPose;
    out.humanValid = 0;
    if (humanPose)
        HumanPoseInit(*out.human);
    for (int i = 0; i < GetInputCount() && static_cast<size_t>(i) < m_LayerBuffers.size(); ++i)
    {
        const float w = GetInput(i).weight;
        PoseNode& buffer = *m_LayerBuffers[static_cast<size_t>(i)];
        const LayerInfo layer = i < GetLayerCount() ? m_Layers[i] : LayerInfo();
        // The layer's inputs know how it is blended.
        PlayableEvalRequest layerRequest = request;
        layerRequest.additive = layer.additive;
        layerRequest.bodyMask = layer.bodyMask;
        if (!(w > 0) || DelayRunning(i) || !EvaluateInputInto(i, layerRequest, rootPass, buffer, ref))
            continue;
        ValueMask* all = buffer.mask;
        // Override layers move the root toward their own motion by weight.
        if (motion && !layer.additive && buffer.motion)
        {
            RootMotionRecordBlend(*out.motion, *buffer.motion, m_Setup.rootMotion && layer.root, m_Setup.human, layer.bodyMask, w);
            out.motionValid |= buffer.motionValid;
        }
        if (!values)
            continue;
        // The layer writes what it animated, within its mask.
        if (layer.mask)
            ValueMaskAnd(*layer.mask, *all);
        ValueArrayBlend(*Defaults(request), *buffer.values, *all, layer.additive, *out.values, *m_Touched, w);
        ValueMaskOr(*all, *out.mask);
        if (humanPose)
            BlendLayerPose(layer, *buffer.values, *all, w, *out.human);
    }
    out.humanValid = humanPose;
}

// The layer's human pose, built from its own values, onto the mixed pose
// within the layer's body mask; the hand bits count only for hands the
// avatar has.
void AnimationLayerMixerPlayable::BlendLayerPose(const LayerInfo& layer, const ValueArray& values, const ValueMask& written, float weight,
                                                 HumanPose& pose)
{
    HumanPoseFromWrittenValues(m_Setup.humanChannels, values, written, *m_LayerPose);
    HumanPoseMask mask = layer.bodyMask;
    const uint32_t leftHand = 1u << (60 - 32), rightHand = 1u << (61 - 32);
    if (!m_Setup.hasLeftHand)
        mask.word1 &= ~leftHand;
    if (!m_Setup.hasRightHand)
        mask.word1 &= ~rightHand;
    if (layer.additive)
        HumanPoseAddAdditiveMasked(pose, *m_LayerPose, mask, weight);
    else
        HumanPoseBlendMasked(pose, *m_LayerPose, mask, weight);
}
