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
bool AnimationPoseBuffer::Make(const ValueArrayConstant* constant, memory::Allocator& allocator)
{
    values = CreateValueArray(constant, allocator);
    mask = CreateValueMask(constant, allocator);
    if (void* m = allocator.Allocate(sizeof(RootMotionRecord), alignof(RootMotionRecord)))
        motion = new (m) RootMotionRecord();
    return values && mask && motion;
}

bool AnimationPoseBuffer::MakeHuman(memory::Allocator& allocator)
{
    if (!human)
        if (void* p = allocator.Allocate(sizeof(HumanPose), alignof(HumanPose)))
        {
            human = new (p) HumanPose();
            HumanPoseInit(*human);
        }
    return human != nullptr;
}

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

void AnimationPoseBuffer::Free(memory::Allocator& allocator)
{
    if (human)
        allocator.Deallocate(human);
    human = nullptr;
    humanValid = false;
    DestroyValueArray(values, allocator);
    DestroyValueMask(mask, allocator);
    if (motion)
        allocator.Deallocate(motion);
    values = nullptr;
    mask = nullptr;
    motion = nullptr;
}
} // namespace kinetra

// ---- base --------------------------------------------------------------------------------------

AnimationPlayable::AnimationPlayable() : Playable(nullptr, kAnimationPlayableKind) {}

AnimationPlayable::~AnimationPlayable() { DeallocateBindings(); }

void AnimationPlayable::GatherClipEventInfos(dynamic_array<AnimatorClipEventInfo>& list, float weight)
{
    for (int i = 0; i < GetInputCount(); ++i)
    {
        Playable* input = GetInput(i).playable;
        if (!IsLinkedPlayable(input))
            continue;
        if (AnimationPlayable* a = dynamic_cast<AnimationPlayable*>(input))
            a->GatherClipEventInfos(list, weight * GetInputWeight(i));
    }
}

void AnimationPlayable::Cleanup()
{
    DeallocateBindings();
    Playable::Cleanup();
}

bool AnimationPlayable::AllocateBindings(const AnimationBindingSetup& setup)
{
    DeallocateBindings();
    m_Setup = setup;
    m_Weights = CreateValueSetWeights(setup.values, *setup.allocator);
    return m_Scratch.Make(setup.values, *setup.allocator) && m_Weights;
}

void AnimationPlayable::DeallocateBindings()
{
    if (!m_Setup.allocator)
        return;
    m_Scratch.Free(*m_Setup.allocator);
    DestroyValueSetWeights(m_Weights, *m_Setup.allocator);
    m_Weights = nullptr;
    m_Setup = AnimationBindingSetup();
}

bool AnimationPlayable::EvaluateInput(int index, AnimationPoseBuffer& scratch)
{
    const PlayablePort& port = GetInput(index);
    if (!IsLinkedPlayable(port.playable) || port.playable->GetOutputKind() != kAnimationPlayableKind)
        return false;
    AnimationPlayable* input = static_cast<AnimationPlayable*>(port.playable);
    if (!input->HasBindings())
        return false;
    ValueMaskClear(*scratch.mask);
    input->Evaluate(scratch);
    return true;
}

void AnimationPlayable::Evaluate(AnimationPoseBuffer& out) { MixInputs(out, GetInputCount()); }

void AnimationPlayable::MixInputs(AnimationPoseBuffer& out, int count)
{
    ValueMaskClear(*out.mask);
    if (!HasBindings())
        return;
    const bool motion = out.motionWanted && out.motion && m_Scratch.motion;
    m_Scratch.motionWanted = motion;
    m_Scratch.motionOnly = out.motionOnly;
    m_Scratch.velocityBlending = out.velocityBlending;
    const HumanPoseMask all = FullHumanPoseMask();
    if (motion)
        RootMotionRecordZero(*out.motion);
    float total = 0;
    for (int i = 0; i < count && i < GetInputCount(); ++i)
    {
        const float w = GetInput(i).weight;
        if (!(w > 0) || !EvaluateInput(i, m_Scratch))
            continue;
        if (motion)
            RootMotionRecordAccumulate(*out.motion, *m_Scratch.motion, true, m_Setup.human, all, w);
        total += w;
        if (!out.motionOnly)
            ValueArrayAccumulate(*m_Scratch.values, *m_Scratch.mask, *out.values, *out.mask, *m_Weights, w);
    }
    if (motion)
        RootMotionRecordFinishAccumulate(*out.motion, true, m_Setup.human, all, total);
    if (!out.motionOnly)
        ValueArrayCompleteWithDefaults(m_Setup.defaults, *out.mask, *m_Weights, *out.values);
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
}

bool AnimationClipPlayable::AllocateBindings(const AnimationBindingSetup& setup)
{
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

void AnimationClipPlayable::EvaluateMotion(const ClipMuscleConstant& muscle, const Clip& data, AnimationPoseBuffer& out)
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
    if (!out.velocityBlending)
    {
        // Displacements mix by weight; the animator divides by its delta time.
        for (float* v : {&m.velocity.x, &m.velocity.y, &m.velocity.z, &m.angularVelocity.x, &m.angularVelocity.y, &m.angularVelocity.z})
            *v *= m.deltaTime;
    }
}

void AnimationClipPlayable::Evaluate(AnimationPoseBuffer& out)
{
    ValueMaskClear(*out.mask);
    const bool motion = out.motionWanted && out.motion;
    if (motion)
        RootMotionRecordInit(*out.motion);
    if (!m_Sampling || !m_Curves || m_ClipIndex < 0)
        return;
    const ClipMuscleConstant* muscle = m_Clip->GetMuscleClip();
    const Clip* data = muscle ? muscle->m_Clip.Get() : nullptr;
    if (!data)
        return;
    if (motion)
        EvaluateMotion(*muscle, *data, out);
    if (out.motionOnly)
        return;
    SampleClip(*data, GetClipTime(), *m_Sampling, *m_Curves);
    const ClipCurveMap& map = m_Setup.clipSet->clipSet->clips[m_ClipIndex];
    const dynamic_array<PPtr<Object>>& remap = m_Clip->GetBindingConstant().pptrCurveMapping;
    SampleClipValues(*m_Setup.defaults, *m_Curves, map, remap.empty() ? nullptr : remap.data(), static_cast<uint32_t>(remap.size()),
                     sizeof(PPtr<Object>), *out.values, *out.mask, false, nullptr);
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
    if (!muscle || m_Clip->GetEvents().empty())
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

bool AnimationPosePlayable::AllocateBindings(const AnimationBindingSetup& setup)
{
    const bool made = AnimationPlayable::AllocateBindings(setup);
    m_HasCapture = false;
    return m_Captured.Make(setup.values, *setup.allocator) && made;
}

void AnimationPosePlayable::DeallocateBindings()
{
    if (m_Setup.allocator)
        m_Captured.Free(*m_Setup.allocator);
    m_HasCapture = false;
    AnimationPlayable::DeallocateBindings();
}

void AnimationPosePlayable::Capture(const AnimationPoseBuffer& pose)
{
    m_CaptureRequested = false;
    if (!m_Captured.values)
        return;
    ValueArrayCopy(*pose.values, *m_Captured.values);
    ValueMaskCopy(*pose.mask, *m_Captured.mask);
    m_HasCapture = true;
}

void AnimationPosePlayable::Evaluate(AnimationPoseBuffer& out)
{
    // A held pose does not move.
    if (out.motionWanted && out.motion)
        RootMotionRecordInit(*out.motion);
    if (m_HasCapture)
    {
        ValueArrayCopy(*m_Captured.values, *out.values);
        ValueMaskCopy(*m_Captured.mask, *out.mask);
        return;
    }
    // The default pose: every value at its default.
    if (m_Setup.defaults)
        ValueArrayCopy(*m_Setup.defaults, *out.values);
    ValueMaskFill(*out.mask, true);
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
    const int index = m_SwapIndex == 0 ? 0 : 2;
    if (index >= GetInputCount() || !IsLinkedPlayable(GetInput(index).playable))
        return nullptr;
    return dynamic_cast<AnimationPosePlayable*>(GetInput(index).playable);
}

void AnimationStateMachineMixerPlayable::SwapInputs(int a, int b)
{
    if (a >= GetInputCount() || b >= GetInputCount())
        return;
    Playable* pa = GetInput(a).playable;
    Playable* pb = GetInput(b).playable;
    const float wa = GetInput(a).weight, wb = GetInput(b).weight;
    Playable::Disconnect(this, a);
    Playable::Disconnect(this, b);
    Playable::Connect(pb, this, 0, a);
    Playable::Connect(pa, this, 0, b);
    SetInputWeight(a, wb);
    SetInputWeight(b, wa);
}

void AnimationStateMachineMixerPlayable::CompleteTransition()
{
    // The next mixer becomes current; a pose left at 0 goes back to 2.
    if (m_SwapIndex == 0)
    {
        SwapInputs(0, 2);
        m_SwapIndex = 2;
    }
    SwapInputs(0, 1);
    SetInputWeight(0, 1);
    SetInputWeight(1, 0);
    SetInputWeight(2, 0);
}

void AnimationStateMachineMixerPlayable::BeginInterruption(int interruptionMode)
{
    m_InterruptionMode = interruptionMode;
    if (m_SwapIndex != 0)
    {
        SwapInputs(0, 2);
        m_SwapIndex = 0;
    }
    if (AnimationPosePlayable* pose = GetPose())
        pose->RequestCapture();
}

void AnimationStateMachineMixerPlayable::Evaluate(AnimationPoseBuffer& out)
{
    // A pose asked to capture takes the last result of the frozen side.
    AnimationPosePlayable* pose = m_SwapIndex == 0 ? GetPose() : nullptr;
    if (pose && pose->CaptureRequested() && HasBindings())
    {
        if (AnimationMixerPlayable* frozen = GetStateMixer(2))
        {
            ValueMaskClear(*m_Scratch.mask);
            frozen->Evaluate(m_Scratch);
            pose->Capture(m_Scratch);
        }
    }
    MixInputs(out, 2);
}

// ---- layer mixer --------------------------------------------------------------------------------

AnimationLayerMixerPlayable::~AnimationLayerMixerPlayable() { DeallocateBindings(); }

bool AnimationLayerMixerPlayable::AllocateBindings(const AnimationBindingSetup& setup)
{
    const bool made = AnimationPlayable::AllocateBindings(setup);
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
        DestroyValueMask(m_Touched, *m_Setup.allocator);
        if (m_LayerPose)
            m_Setup.allocator->Deallocate(m_LayerPose);
    }
    m_Touched = nullptr;
    m_LayerPose = nullptr;
    AnimationPlayable::DeallocateBindings();
}

void AnimationLayerMixerPlayable::SetLayerCount(int count) { m_Layers.resize_initialized(static_cast<size_t>(count)); }

void AnimationLayerMixerPlayable::Evaluate(AnimationPoseBuffer& out)
{
    ValueMaskClear(*out.mask);
    if (!HasBindings())
        return;
    ValueMaskClear(*m_Touched);
    ValueMask* all = m_Scratch.mask;
    const bool motion = out.motionWanted && out.motion && m_Scratch.motion;
    m_Scratch.motionWanted = motion;
    m_Scratch.motionOnly = out.motionOnly;
    m_Scratch.velocityBlending = out.velocityBlending;
    if (motion)
        RootMotionRecordInit(*out.motion);
    const bool humanPose = out.human && m_LayerPose && !out.motionOnly;
    out.humanValid = false;
    if (humanPose)
        HumanPoseInit(*out.human);
    for (int i = 0; i < GetInputCount(); ++i)
    {
        const float w = GetInput(i).weight;
        if (!(w > 0) || !EvaluateInput(i, m_Scratch))
            continue;
        const LayerInfo layer = i < GetLayerCount() ? m_Layers[i] : LayerInfo();
        // Override layers move the root toward their own motion by weight.
        if (motion && !layer.additive)
            RootMotionRecordBlend(*out.motion, *m_Scratch.motion, true, m_Setup.human, FullHumanPoseMask(), i == 0 ? 1.0f : w);
        if (out.motionOnly)
            continue;
        // The layer writes what it animated, within its mask.
        if (layer.mask)
            ValueMaskAnd(*layer.mask, *all);
        ValueArrayBlend(*m_Setup.defaults, *m_Scratch.values, *all, layer.additive, *out.values, *m_Touched, i == 0 ? 1.0f : w);
        ValueMaskOr(*all, *out.mask);
        if (humanPose)
            BlendLayerPose(layer, *m_Scratch.values, *all, i == 0 ? 1.0f : w, *out.human);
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
