#pragma once
// The animation playables of a director graph: a clip, a mixer of weighted
// inputs, a pose (default values or a captured result), the state-machine
// mixer with its current, next and interruption inputs, and the layer mixer.
// A graph is bound once (every buffer allocated); each evaluation then fills
// a value set and its mask from the inputs down, without allocation.

#include "Runtime/Animation/ClipSampling.h"
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Animation/PoseNode.h"
#include "Runtime/Animation/ValueSet.h"

class AnimationClip;

namespace kinetra
{
enum { kAnimationPlayableKind = 0 };
struct RootMotionRecord;
struct StateMachineState;
struct HumanPose;

// What an evaluation shares: the value layout of the animator's bindings,
// their default values, the clip set that maps clips onto the layout, and
// the flags that shape every pose node of the evaluation.
struct PlayableEvalSetup
{
    const ValueArrayConstant* values = nullptr;
    const ValueArray* defaults = nullptr;
    const ClipSetBindings* clipSet = nullptr;
    memory::Allocator* allocator = nullptr;
    bool rootMotion = false; // generic root motion: nodes carry a motion record
    bool human = false; // the animator plays a humanoid avatar
    bool singleLayer = false; // nodes carry no base human pose
    // The animator's root transform values take part in the evaluation.
    bool hasRootCurves = false;
    TransformValueIndices root;
    // For a humanoid: each animator channel's float value index (-1 none),
    // and whether the avatar has the hands the body mask's hand bits name.
    const int32_t* humanChannels = nullptr;
    bool hasLeftHand = false, hasRightHand = false;
    int32_t behaviourTarget = 0; // instance id of the animator that hears behaviour messages
    // The avatar's root-motion bone: its skeleton node id, when it has one.
    bool hasRootMotionBone = false;
    uint32_t rootMotionBoneID = 0;
    // Which binding of the animator this is (new with each binding set): a
    // playable holding another stamp was bound to a set since released.
    uint64_t bindingStamp = 0;
};

// One call down the tree; a parent copies it and changes fields for a child.
struct PlayableEvalRequest
{
    // The root-motion pass produces the values of the value mask too.
    bool evaluateValues = false;
    // Which values must be produced; null for all.
    const ValueMask* valueMask = nullptr;
    // Clips keep velocities as computed instead of step displacements.
    bool velocityBlending = false;
    bool additive = false;
    HumanPoseMask bodyMask{0xFFFFFFFFu, 0xFFFFFFFFu, 0x7FFFFu};
    // Used instead of the setup's default values when set.
    const ValueArray* defaultValuesOverride = nullptr;
    // The values the layers below produced (set by a layer mixer): a clip
    // of a state that does not write defaults leaves the values it does not
    // animate at these.
    const ValueArray* baseValues = nullptr;
};

// The human pose of the animator channels an evaluation wrote (`channels`:
// each channel's float value index, -1 none); unwritten channels read as
// missing. False when no channel was written.
bool HumanPoseFromWrittenValues(const int32_t* channels, const ValueArray& values, const ValueMask& written, HumanPose& pose);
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

class AnimationClipPlayable;
class AnimatorControllerPlayable;
class AnimationPlayable;

// The animation playable at input `port`, looking through playables of
// other kinds along the same port; null when the chain ends.
AnimationPlayable* FindAnimationInput(const Playable* playable, int port);

// Bits of Playable::GetAnimationClasses: each class adds its own to its
// base's.
enum : uint32_t
{
    kAnimationPlayableClass = 1,
    kAnimationMixerClass = 2,
    kAnimationClipClass = 4,
    kAnimationPoseClass = 8
};

// The playable as T (AnimationPlayable or a class naming its own bits), or
// null: a dynamic cast by the class's own answer.
template<class T>
T* AnimationPlayableCast(Playable* p)
{
    return p && (p->GetAnimationClasses() & T::kClasses) == T::kClasses ? static_cast<T*>(p) : nullptr;
}

class AnimationPlayable : public Playable
{
public:
    static constexpr uint32_t kClasses = kAnimationPlayableClass;
    AnimationPlayable();
    ~AnimationPlayable() override;
    uint32_t GetAnimationClasses() const override { return kClasses; }
    // Appends the clips whose events fire this frame, with the weight on
    // the path to them; mixers multiply their input weights down the path.
    virtual void GatherClipEventInfos(dynamic_array<AnimatorClipEventInfo>& list, float weight);

    // Buffers for this playable and its inputs' results; false without
    // memory. Allocating marks the bindings allocated and clears needs rebind.
    virtual bool AllocateBindings(const kinetra::PlayableEvalSetup& setup);
    virtual void DeallocateBindings();
    bool HasBindings() const { return m_Setup.allocator != nullptr; }
    // Bound, and to the binding the setup stands for.
    bool HoldsBindingsOf(const kinetra::PlayableEvalSetup& setup) const { return HasBindings() && m_Setup.bindingStamp == setup.bindingStamp; }

    // The two evaluation passes: the motion record of the step (and, on
    // request, the values of the request's mask), then the full pose. Here
    // each animation input evaluates into the caller's node in turn; mixers
    // blend their inputs by weight.
    virtual void EvaluateRootMotion(const kinetra::PlayableEvalRequest& request, kinetra::PoseNodeRef& out);
    virtual void Evaluate(const kinetra::PlayableEvalRequest& request, kinetra::PoseNodeRef& out);
    // Pose playables asked to capture take the node; clears inputs changed.
    virtual void CapturePose(const kinetra::PoseNode* node);
    virtual void CollectAnimationClips(dynamic_array<AnimationClip*>& list);
    virtual void CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& list);
    virtual void CollectClipPlayables(dynamic_array<AnimationClipPlayable*>& list);
    // Inputs changed here or anywhere below.
    virtual bool NeedsRebind() const;
    bool SetInputConnection(Playable* source, int32_t index) override;
    void Cleanup() override;

    bool GetInputsChanged() const { return m_InputsChanged; }
    void SetInputsChanged(bool changed) { m_InputsChanged = changed; }
    bool GetStateMachinesChanged() const { return m_StateMachinesChanged; }
    void SetStateMachinesChanged(bool changed) { m_StateMachinesChanged = changed; }
    bool GetNeedsRebindFlag() const { return m_NeedsRebind; }
    void SetNeedsRebindFlag(bool needs) { m_NeedsRebind = needs; }
    bool GetGraphNeedsRebind() const { return m_GraphNeedsRebind; }
    void SetGraphNeedsRebind(bool needs) { m_GraphNeedsRebind = needs; }

protected:
    // Calls `f` (input, port) for the animation input of every port.
    template<class F>
    void ForEachAnimationInput(F&& f)
    {
        for (int i = 0; i < GetInputCount(); ++i)
            if (AnimationPlayable* a = FindAnimationInput(this, i))
                f(a, i);
    }
    // The animation input at the port waits for its director delay: it takes
    // no part in the mix until the delay has run.
    bool DelayRunning(int index) const
    {
        const AnimationPlayable* input = FindAnimationInput(this, index);
        return input && input->GetDelay() > 0;
    }
    // The input's result into the scratch node; false for an empty input
    // or one without bindings. The input's foot IK flag goes up to `out`.
    bool EvaluateInput(int index, const kinetra::PlayableEvalRequest& request, bool rootPass, kinetra::PoseNodeRef& out)
    {
        return EvaluateInputInto(index, request, rootPass, m_Scratch, out);
    }
    // The same into a node of the caller's.
    bool EvaluateInputInto(int index, const kinetra::PlayableEvalRequest& request, bool rootPass, kinetra::PoseNode& target,
                           kinetra::PoseNodeRef& out);
    void MixInputs(const kinetra::PlayableEvalRequest& request, kinetra::PoseNodeRef& out, int count, bool rootPass);
    // A mix without inputs: nothing written, no motion, no human pose.
    void EmptyMix(const kinetra::PlayableEvalRequest& request, kinetra::PoseNode& out, bool rootPass) const;
    const kinetra::ValueArray* Defaults(const kinetra::PlayableEvalRequest& request) const
    {
        return request.defaultValuesOverride ? request.defaultValuesOverride : m_Setup.defaults;
    }

    kinetra::PlayableEvalSetup m_Setup;
    kinetra::PoseNode m_Scratch;
    kinetra::ValueSetWeights* m_Weights = nullptr;

private:
    bool m_InputsChanged = false;
    bool m_StateMachinesChanged = false;
    bool m_NeedsRebind = false;
    bool m_GraphNeedsRebind = false;
};

// Connects without asking for a rebind (inputs changed cleared on both).
bool ConnectAnimationPlayable(Playable* child, AnimationPlayable* parent, int outputPort, int inputPort);
void DisconnectAnimationInput(AnimationPlayable* parent, int inputPort);
// The top of the single-output chain above the playable that is still of
// `kind`; null where the chain forks or ends in the graph's marker.
Playable* FindTopAnimationPlayable(Playable* playable, int32_t kind);
// Marks the playable's bindings for rebuilding and the top of its chain
// for the binding pass.
void RequestRebind(AnimationPlayable* playable);
// Rebuilds, depth first from `root`, the bindings of every playable whose
// needs rebind is set or whose bindings are missing; `all` rebuilds every
// one. Clears graph needs rebind. False when an allocation failed.
bool BindAnimationPlayables(AnimationPlayable& root, const kinetra::PlayableEvalSetup& setup, bool all);

// Blends its inputs by their input weights, completing with the defaults.
class AnimationMixerPlayable : public AnimationPlayable
{
public:
    static constexpr uint32_t kClasses = AnimationPlayable::kClasses | kAnimationMixerClass;
    uint32_t GetAnimationClasses() const override { return kClasses; }
    // The managed "AnimationMixerPlayable" (a state-machine mixer answers
    // the same).
    ScriptingClassPtr GetScriptClass() const override;
    bool IsScriptClass(ScriptingClassPtr klass) const override;
    void EvaluateRootMotion(const kinetra::PlayableEvalRequest& request, kinetra::PoseNodeRef& out) override;
    void Evaluate(const kinetra::PlayableEvalRequest& request, kinetra::PoseNodeRef& out) override;
};

class AnimationClipPlayable : public AnimationPlayable
{
public:
    static constexpr uint32_t kClasses = AnimationPlayable::kClasses | kAnimationClipClass;
    uint32_t GetAnimationClasses() const override { return kClasses; }
    ScriptingClassPtr GetScriptClass() const override;
    bool IsScriptClass(ScriptingClassPtr klass) const override;
    // The state that plays the clip, for queries and events.
    struct StateInfo
    {
        uint32_t nameHash = 0, pathHash = 0, fullPathHash = 0, tagHash = 0;
        uint32_t eventFlags = 128;
        float stateTime = 0, stateDuration = 0, stateSpeed = 1, speedModifier = 1;
        float parameterTimePrevious = -1, parameterTime = -1;
        bool loop = false, ikOnFeet = true, writeDefaultValues = true;
        // The state machine playing the state; set while it plays, read for
        // the events of the frame it is left in.
        const kinetra::StateMachineState* owner = nullptr;
    };

    ~AnimationClipPlayable() override;
    void SetClip(AnimationClip* clip);
    AnimationClip* GetClip() const { return m_Clip; }
    bool AllocateBindings(const kinetra::PlayableEvalSetup& setup) override;
    void DeallocateBindings() override;
    void EvaluateRootMotion(const kinetra::PlayableEvalRequest& request, kinetra::PoseNodeRef& out) override;
    void Evaluate(const kinetra::PlayableEvalRequest& request, kinetra::PoseNodeRef& out) override;
    void GatherClipEventInfos(dynamic_array<AnimatorClipEventInfo>& list, float weight) override;
    // Main thread, while the animator binds: a destroyed clip is let go
    // here, before anything reads it.
    void CollectAnimationClips(dynamic_array<AnimationClip*>& list) override;
    void CollectClipPlayables(dynamic_array<AnimationClipPlayable*>& list) override;
    // A clip whose time nobody set this frame plays on its own: its event
    // word goes back to none, and its first moving advance is its entry.
    void AdvanceTime(double delta) override;
    bool RootMotionDone() const { return m_RootMotionDone; }

    float m_ClipSpeed = 1;
    bool m_Mirror = false;
    float m_CycleOffset = 0;
    // 0 before the first advance that moves time (no events yet), 1 in
    // that frame, 2 after; a state machine sets it on the clips it plays.
    int32_t m_FirstEvaluation = 0;
    StateInfo m_State;

    // The clip time at the playable's local time: wrapped for a looping clip,
    // clamped otherwise; `normalized` gets its place in the clip (0 to 1).
    float GetClipTime(float& normalized) const;

private:
    void MakeSamplingMemory();
    void FreeSamplingMemory();
    bool CanSample() const { return m_Sampling && m_Curves && m_ClipIndex >= 0; }
    // Samples the clip's curves at the playable's time; remembers the
    // clip's normalized time of the sample.
    void SampleCurrent();
    void SampleValues(const kinetra::PlayableEvalRequest& request, kinetra::PoseNode& out);
    // The request's base values when the state keeps them (it does not
    // write defaults and the request is not additive), else `otherwise`.
    const kinetra::ValueArray& BaseValues(const kinetra::PlayableEvalRequest& request, const kinetra::ValueArray& otherwise) const;
    // What a clip that cannot be sampled leaves in the node.
    void WriteBaseValues(const kinetra::PlayableEvalRequest& request, bool rootPass, kinetra::PoseNode& out);
    // The human pose of the values just sampled (a humanoid setup).
    void EvaluateHumanPose(const kinetra::PlayableEvalRequest& request, kinetra::PoseNode& out);
    void MakeAdditiveBodyRelative(kinetra::PoseNode& out) const;
    // The end corrections of the clip's values: relative to its reference
    // pose under an additive request, and with the loop blend's drift from
    // the stop back to the start at the last sample time.
    void ApplyRootEndCorrections(const kinetra::ClipMuscleConstant& muscle, const kinetra::PlayableEvalRequest& request, kinetra::PoseNode& out);
    void ApplyEndCorrections(const kinetra::ClipMuscleConstant& muscle, const kinetra::PlayableEvalRequest& request, kinetra::PoseNode& out);
    // Start, stop and reference cleared to no offset before the clip's end
    // values are written over them.
    void SeedEndValues();
    bool HasEndValues() const { return m_EndStart && m_EndStop && m_EndReference; }

    AnimationClip* m_Clip = nullptr;
    // The clip's instance id: a clip destroyed under the playable is told
    // by its id no longer naming it.
    int32_t m_ClipID = 0;
    int32_t m_ClipIndex = -1; // in the clip set
    kinetra::ClipSamplingMemory* m_Sampling = nullptr;
    kinetra::ClipCurveOutput* m_Curves = nullptr;
    // The clip's curves at the previous time, for its root motion.
    kinetra::ClipCurveOutput* m_PreviousCurves = nullptr;
    // The clip's values at its start and stop and in its reference pose.
    kinetra::ValueArray* m_EndStart = nullptr;
    kinetra::ValueArray* m_EndStop = nullptr;
    kinetra::ValueArray* m_EndReference = nullptr;
    float m_LastSampleTime = 0;
    // The root-motion pass ran since the last full pass.
    bool m_RootMotionDone = false;

    void EvaluateMotion(const kinetra::ClipMuscleConstant& muscle, const kinetra::Clip& data, bool velocityBlending, kinetra::PoseNode& out);
};

// A frozen pose: when asked, it captures the next result it is given and
// plays it back from then on, values, motion and human poses.
class AnimationPosePlayable : public AnimationPlayable
{
public:
    static constexpr uint32_t kClasses = AnimationPlayable::kClasses | kAnimationPoseClass;
    uint32_t GetAnimationClasses() const override { return kClasses; }
    bool AllocateBindings(const kinetra::PlayableEvalSetup& setup) override;
    void DeallocateBindings() override;
    void EvaluateRootMotion(const kinetra::PlayableEvalRequest& request, kinetra::PoseNodeRef& out) override;
    void Evaluate(const kinetra::PlayableEvalRequest& request, kinetra::PoseNodeRef& out) override;
    void CapturePose(const kinetra::PoseNode* node) override;
    // The next capture stores the node it is given.
    void RequestCapture() { m_CaptureRequested = true; }
    bool CaptureRequested() const { return m_CaptureRequested; }
    const kinetra::PoseNode* GetStoredNode() const { return m_Stored; }
    uint8_t GetFootIK() const { return m_FootIK; }
    void SetFootIK(uint8_t footIK) { m_FootIK = footIK; }

private:
    kinetra::PoseNode* m_Stored = nullptr;
    bool m_CaptureRequested = false;
    uint8_t m_FootIK = 0;
};

// Inputs 0 current state, 1 next state, 2 interruption pose. An interruption
// puts the pose at 0 and the frozen current mixer at 2 until the transition
// completes; the pose takes its layer's last result when the controller
// hands the layers' results down (CapturePose).
class AnimationStateMachineMixerPlayable : public AnimationMixerPlayable
{
public:
    AnimationMixerPlayable* GetStateMixer(int input) const;
    // The input at the swap index: the interruption pose.
    AnimationPosePlayable* GetPose() const;
    // The state-mixer input other than `input` (its lowest bit flipped).
    AnimationMixerPlayable* GetOtherStateMixer(int input) const { return GetStateMixer(input ^ 1); }
    void CompleteTransition();
    void BeginInterruption(uint8_t footIK, int interruptionMode);
    // Brings the layout in line with a state machine's interrupted flag.
    void SetStateSlots(bool interrupted, uint8_t footIK);
    int GetSwapIndex() const { return m_SwapIndex; }
    int GetInterruptionMode() const { return m_InterruptionMode; }
    void SetSwapIndex(int index) { m_SwapIndex = index; }

private:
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
        // The layer may change a generic root's motion: the base layer, a
        // layer without skeleton mask, or one whose mask weighs the avatar's
        // root-motion bone.
        bool root = true;
    };
    ~AnimationLayerMixerPlayable() override;
    ScriptingClassPtr GetScriptClass() const override;
    bool IsScriptClass(ScriptingClassPtr klass) const override;
    bool AllocateBindings(const kinetra::PlayableEvalSetup& setup) override;
    void DeallocateBindings() override;
    void EvaluateRootMotion(const kinetra::PlayableEvalRequest& request, kinetra::PoseNodeRef& out) override { EvaluateLayers(request, out, true); }
    void Evaluate(const kinetra::PlayableEvalRequest& request, kinetra::PoseNodeRef& out) override { EvaluateLayers(request, out, false); }
    // A layer of weight 0 plays no part, and neither do its clips' events.
    void GatherClipEventInfos(dynamic_array<AnimatorClipEventInfo>& list, float weight) override;
    void SetLayerCount(int count);
    LayerInfo& GetLayer(int index) { return m_Layers[index]; }
    int GetLayerCount() const { return static_cast<int>(m_Layers.size()); }
    // The values a layer may write (null: every value); owned by the caller.
    void SetLayerMask(int index, kinetra::ValueMask* mask) { m_Layers[index].mask = mask; }
    void SetLayerRoot(int index, bool root) { m_Layers[index].root = root; }
    // Layer i's last result (null while the bindings are missing).
    const kinetra::PoseNode* GetLayerBuffer(int index) const
    {
        return index >= 0 && static_cast<size_t>(index) < m_LayerBuffers.size() ? m_LayerBuffers[static_cast<size_t>(index)] : nullptr;
    }

private:
    void EvaluateLayers(const kinetra::PlayableEvalRequest& request, kinetra::PoseNodeRef& out, bool rootPass);
    void EvaluateSingleLayer(const kinetra::PlayableEvalRequest& request, kinetra::PoseNodeRef& out, bool rootPass, const LayerInfo& layer);
    kinetra::PlayableEvalRequest LayerRequest(const kinetra::PlayableEvalRequest& request, const LayerInfo& layer, const kinetra::ValueArray* below) const;
    void BlendLayerPose(const LayerInfo& layer, const kinetra::PoseNode& buffer, float weight, kinetra::PoseNode& out);

    dynamic_array<LayerInfo> m_Layers{kMemAnimation};
    // Each layer evaluates into its own buffer, which keeps its result.
    dynamic_array<kinetra::PoseNode*> m_LayerBuffers{kMemAnimation};
    kinetra::ValueMask* m_Touched = nullptr;
    // The values below the layer being evaluated.
    kinetra::ValueArray* m_Below = nullptr;
};
