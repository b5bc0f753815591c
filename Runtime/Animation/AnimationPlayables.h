#pragma once
// The animation playables of a director graph: a clip, a mixer of weighted
// inputs, a pose (default values or a captured result), the state-machine
// mixer with its current, next and interruption inputs, and the layer mixer.
// A graph is bound once (every buffer allocated); each evaluation then fills
// a value set and its mask from the inputs down, without allocation.

#include "Runtime/Animation/ClipSampling.h"
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Animation/ValueSet.h"

class AnimationClip;

namespace kinetra
{
enum { kAnimationPlayableKind = 0 };
struct RootMotionRecord;
struct StateMachineState;
struct HumanPose;

// What an evaluation shares: the value layout of the animator's bindings,
// their default values, the clip set that maps clips onto the layout.
struct AnimationBindingSetup
{
    const ValueArrayConstant* values = nullptr;
    const ValueArray* defaults = nullptr;
    const ClipSetBindings* clipSet = nullptr;
    memory::Allocator* allocator = nullptr;
    bool human = false; // the animator plays a humanoid avatar
    // For a humanoid: each animator channel's float value index (-1 none),
    // and whether the avatar has the hands the body mask's hand bits name.
    const int32_t* humanChannels = nullptr;
    bool hasLeftHand = false, hasRightHand = false;
    int32_t behaviourTarget = 0; // instance id of the animator that hears behaviour messages
};

// A value set with the flags of the values that were written, and the
// root motion of the step.
struct AnimationPoseBuffer
{
    ValueArray* values = nullptr;
    ValueMask* mask = nullptr;
    RootMotionRecord* motion = nullptr;
    // A humanoid's mixed pose, when the buffer carries one; a layer mixer
    // fills it from its layers' poses under their body masks and raises
    // `humanValid`.
    HumanPose* human = nullptr;
    bool humanValid = false;
    // What an evaluation fills: the motion record, or only it (the update
    // pass). Without velocity blending clips give the step's displacements,
    // which the animator turns into velocities by its own delta time.
    bool motionWanted = false;
    bool motionOnly = false;
    bool velocityBlending = false;
    bool Make(const ValueArrayConstant* constant, memory::Allocator& allocator);
    bool MakeHuman(memory::Allocator& allocator);
    void Free(memory::Allocator& allocator);
};

// The human pose of the animator channels an evaluation wrote (`channels`:
// each channel's float value index, -1 none); unwritten channels read as
// missing.
void HumanPoseFromWrittenValues(const int32_t* channels, const ValueArray& values, const ValueMask& written, HumanPose& pose);
} // namespace kinetra

class AnimationClip;

// One clip's pass this frame, for firing its events: clip seconds (not
// wrapped, so the loops covered can be counted) and the state playing it.
struct AnimatorClipEventInfo
{
    AnimationClip* clip = nullptr;
    float time = 0;
    float previousTime = 0;
    uint32_t stateName = 0, statePath = 0, stateFullPath = 0, stateTag = 0;
    float stateNormalizedTime = 0, stateLength = 0, stateSpeed = 1, stateSpeedMultiplier = 1;
    bool stateLoop = false;
    int32_t clipInstanceID = 0;
    float weight = 0;
    float speed = 1;
    bool endInclusive = true;
};

class AnimationPlayable : public Playable
{
public:
    AnimationPlayable();
    ~AnimationPlayable() override;
    // Appends the clips whose events fire this frame, with the weight on
    // the path to them; mixers multiply their input weights down the path.
    virtual void GatherClipEventInfos(dynamic_array<AnimatorClipEventInfo>& list, float weight);

    // Buffers for this playable and its inputs' results; false without memory.
    virtual bool AllocateBindings(const kinetra::AnimationBindingSetup& setup);
    virtual void DeallocateBindings();
    bool HasBindings() const { return m_Setup.allocator != nullptr; }
    // Fills `out` (values and mask) from the inputs.
    virtual void Evaluate(kinetra::AnimationPoseBuffer& out);
    void Cleanup() override;

protected:
    // The input's result into the scratch buffer; false for an empty input.
    bool EvaluateInput(int index, kinetra::AnimationPoseBuffer& scratch);
    void MixInputs(kinetra::AnimationPoseBuffer& out, int count);

    kinetra::AnimationBindingSetup m_Setup;
    kinetra::AnimationPoseBuffer m_Scratch;
    kinetra::ValueSetWeights* m_Weights = nullptr;
};

class AnimationMixerPlayable : public AnimationPlayable
{
public:
    void Evaluate(kinetra::AnimationPoseBuffer& out) override { MixInputs(out, GetInputCount()); }
};

class AnimationClipPlayable : public AnimationPlayable
{
public:
    // The state that plays the clip, for queries and events.
    struct StateInfo
    {
        uint32_t nameHash = 0, pathHash = 0, fullPathHash = 0, tagHash = 0;
        uint32_t eventFlags = 128;
        float stateTime = 0, stateDuration = 0, stateSpeed = 1, speedModifier = 1;
        float parameterTimePrevious = -1, parameterTime = -1;
        bool loop = false, ikOnFeet = false, writeDefaultValues = true;
        // The state machine playing the state; set while it plays, read for
        // the events of the frame it is left in.
        const kinetra::StateMachineState* owner = nullptr;
    };

    ~AnimationClipPlayable() override;
    void SetClip(AnimationClip* clip);
    AnimationClip* GetClip() const { return m_Clip; }
    bool AllocateBindings(const kinetra::AnimationBindingSetup& setup) override;
    void DeallocateBindings() override;
    void Evaluate(kinetra::AnimationPoseBuffer& out) override;
    void GatherClipEventInfos(dynamic_array<AnimatorClipEventInfo>& list, float weight) override;

    float m_ClipSpeed = 1;
    bool m_Mirror = false;
    float m_CycleOffset = 0;
    StateInfo m_State;

    // The clip time at the playable's local time: wrapped for a looping clip,
    // clamped otherwise.
    float GetClipTime() const;

private:
    void MakeSamplingMemory();
    void FreeSamplingMemory();

    AnimationClip* m_Clip = nullptr;
    int32_t m_ClipIndex = -1; // in the clip set
    kinetra::ClipSamplingMemory* m_Sampling = nullptr;
    kinetra::ClipCurveOutput* m_Curves = nullptr;
    // The clip's curves at the previous time, for its root motion.
    kinetra::ClipCurveOutput* m_PreviousCurves = nullptr;

    void EvaluateMotion(const kinetra::ClipMuscleConstant& muscle, const kinetra::Clip& data, kinetra::AnimationPoseBuffer& out);
};

class AnimationPosePlayable : public AnimationPlayable
{
public:
    bool AllocateBindings(const kinetra::AnimationBindingSetup& setup) override;
    void DeallocateBindings() override;
    void Evaluate(kinetra::AnimationPoseBuffer& out) override;
    // The next evaluation stores this result and plays it from then on.
    void RequestCapture() { m_CaptureRequested = true; }
    bool CaptureRequested() const { return m_CaptureRequested; }
    void Capture(const kinetra::AnimationPoseBuffer& pose);
    bool HasCapture() const { return m_HasCapture; }

private:
    kinetra::AnimationPoseBuffer m_Captured;
    bool m_CaptureRequested = false;
    bool m_HasCapture = false;
};

// Inputs 0 current state, 1 next state, 2 interruption pose. An interruption
// puts the pose at 0 and the frozen current mixer at 2 until the transition
// completes.
class AnimationStateMachineMixerPlayable : public AnimationPlayable
{
public:
    void Evaluate(kinetra::AnimationPoseBuffer& out) override;
    AnimationMixerPlayable* GetStateMixer(int input) const;
    AnimationPosePlayable* GetPose() const;
    void CompleteTransition();
    void BeginInterruption(int interruptionMode);
    int GetSwapIndex() const { return m_SwapIndex; }
    int GetInterruptionMode() const { return m_InterruptionMode; }
    void SetSwapIndex(int index) { m_SwapIndex = index; }

private:
    void SwapInputs(int a, int b);
    int m_SwapIndex = 2;
    int m_InterruptionMode = 0;
};

class AnimationLayerMixerPlayable : public AnimationPlayable
{
public:
    struct LayerInfo
    {
        float weight = 1;
        bool additive = false;
        kinetra::ValueMask* mask = nullptr; // null: every value
        // The parts of a humanoid pose the layer writes.
        kinetra::HumanPoseMask bodyMask{0xFFFFFFFFu, 0xFFFFFFFFu, 0x7FFFFu};
    };
    ~AnimationLayerMixerPlayable() override;
    bool AllocateBindings(const kinetra::AnimationBindingSetup& setup) override;
    void DeallocateBindings() override;
    void Evaluate(kinetra::AnimationPoseBuffer& out) override;
    void SetLayerCount(int count);
    LayerInfo& GetLayer(int index) { return m_Layers[index]; }
    int GetLayerCount() const { return static_cast<int>(m_Layers.size()); }
    // The values a layer may write (null: every value); owned by the caller.
    void SetLayerMask(int index, kinetra::ValueMask* mask) { m_Layers[index].mask = mask; }

private:
    void BlendLayerPose(const LayerInfo& layer, const kinetra::ValueArray& values, const kinetra::ValueMask& written, float weight,
                        kinetra::HumanPose& pose);

    dynamic_array<LayerInfo> m_Layers{kMemAnimation};
    kinetra::ValueMask* m_Touched = nullptr;
    kinetra::HumanPose* m_LayerPose = nullptr; // humanoid setups only
};
