#pragma once
// A controller inside a director graph: it owns the controller's run-time
// records (parameters, layer weights, one state record per state machine),
// builds the private subgraph (layer mixer, per layer a state-machine mixer
// with current and next state mixers and an interruption pose, and clip
// playables), advances the state machines each frame and answers the
// parameter, layer and state queries of the Animator.

#include "Runtime/Animation/AnimationPlayables.h"
#include "Runtime/Animation/AvatarPlayback.h"
#include "Runtime/Animation/ControllerRecords.h"
#include "Runtime/Animation/RunAllocator.h"
#include "Runtime/Animation/StateMachine.h"
#include "Runtime/Animation/StateMachineBehaviourMessages.h"

class RuntimeAnimatorController;

// The managed AnimatorStateInfo: nine 4-byte fields.
struct AnimatorStateInfo
{
    int32_t m_Name = 0;
    int32_t m_Path = 0;
    int32_t m_FullPath = 0;
    float m_NormalizedTime = 0;
    float m_Length = 0;
    float m_Speed = 0;
    float m_SpeedMultiplier = 0;
    int32_t m_Tag = 0;
    int32_t m_Loop = 0;
};
static_assert(sizeof(AnimatorStateInfo) == 36, "nine 4-byte fields");

// One clip a state evaluated and the weight it had there.
struct AnimatorClipInfo
{
    int32_t m_ClipInstanceID = 0;
    float m_Weight = 0;
};
static_assert(sizeof(AnimatorClipInfo) == 8, "two 4-byte fields");

enum AnimatorParameterResult
{
    kParameterDone = 1,
    kParameterTypeMismatch = 2,
    kParameterNotFound = 4,
    kParameterNotValid = 8,
    kParameterDrivenByCurve = 16,
    kParameterNoBoundOutput = 64
};

class AnimatorControllerPlayable : public AnimationPlayable, public kinetra::StateMachineGraphHandle, public IStateMachineBehaviourSender
{
public:
    AnimatorControllerPlayable();
    ~AnimatorControllerPlayable() override;

    // Builds the records and the subgraph; nothing when it is the same.
    void SetAnimatorController(RuntimeAnimatorController* controller);
    // The controller is being destroyed: its records, subgraph and
    // behaviours go, and the playable is left without a controller.
    void ReleaseController();
    RuntimeAnimatorController* GetAnimatorController() const { return m_Controller; }
    bool IsValid() const override { return m_State != nullptr; }
    const kinetra::ControllerConstant* GetControllerConstant() const { return IsValid() ? m_Constant : nullptr; }
    // The blob the records were built from, valid or not.
    const kinetra::ControllerConstant* GetBuiltConstant() const { return m_Constant; }
    bool CanRunInJob() const override { return m_MultiThreaded; }
    // Scripts see it as "VelmoEngine.Animations.AnimatorControllerPlayable";
    // the type test also accepts the general playable class.
    ScriptingClassPtr GetScriptClass() const override;
    bool IsScriptClass(ScriptingClassPtr klass) const override;

    void PrepareFrame(PlayableTraversalStep& step) override;
    void Cleanup() override;
    bool AllocateBindings(const kinetra::PlayableEvalSetup& setup) override;
    void DeallocateBindings() override;
    void EvaluateRootMotion(const kinetra::PlayableEvalRequest& request, kinetra::PoseNodeRef& out) override;
    void Evaluate(const kinetra::PlayableEvalRequest& request, kinetra::PoseNodeRef& out) override;
    // Hands each layer's last result down its layer (the pose playables
    // asked to capture take it); clears state machines changed.
    void CapturePose(const kinetra::PoseNode* node) override;
    void CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& list) override;
    // Every clip of the controller, whichever states play now: an animator
    // binds the clips its playables may play.
    void CollectAnimationClips(dynamic_array<AnimationClip*>& list) override;
    // Walks each layer's current and next state down to their clips.
    void GatherClipEventInfos(dynamic_array<AnimatorClipEventInfo>& list, float weight) override;

    int GetFloat(uint32_t id, float& value) const;
    int SetFloat(uint32_t id, float value);
    int GetInteger(uint32_t id, int32_t& value) const;
    int SetInteger(uint32_t id, int32_t value);
    int GetBool(uint32_t id, bool& value) const;
    int SetBool(uint32_t id, bool value);
    int SetTrigger(uint32_t id) { return SetBool(id, true); }
    int ResetTrigger(uint32_t id) { return SetBool(id, false); }
    // Some parameter follows a clip curve, which the root-motion pass
    // works out.
    bool HasCurveDrivenParameters() const;

    int GetLayerCount() const;
    bool ValidateLayerIndex(int index) const;
    void SetLayerWeight(int index, float weight);
    float GetLayerWeight(int index) const;
    bool IsLayerInTransition(int index) const;
    bool GetAnimatorStateInfo(int layer, int kind, AnimatorStateInfo& out) const;
    // Asks a layer's state machine to jump to a state (a hash of its name,
    // path or full path) at a normalized time.
    void CrossFade(int layer, uint32_t stateID, float normalizedTime, float duration);
    void AdvanceFirstEval();
    // After the controller's clips changed: the clip playables of the
    // playing states take the clips their blend-tree leaves now name.
    void RefreshClipPlayables();
    // After a message of the controller: a clip of it that was destroyed
    // leaves the clip table and every clip playable that played it; the
    // other clips stay as they are (main thread).
    void ForgetDestroyedClips();
    // The controller state record, as the recorder copies it; null without
    // valid records.
    const kinetra::ControllerState* GetControllerState() const { return m_State; }
    // Writes a recorded copy back into the records; false when it does not
    // match this controller. The state machines hold the restored states
    // until playback ends.
    bool RestoreMemory(const void* block, size_t size);
    // Playback is over: the state machines run on from where it left them.
    void EndPlayback();
    int32_t GetFirstEval() const { return m_State ? m_State->m_FirstEval : 0; }

    // The per-animator instances of the controller's state machine
    // behaviours: shared classes by their own id, others as hidden copies.
    // True when the playable holds behaviours.
    bool InstantiateStateMachineBehaviours();
    // Destroys the copies this playable made and empties the list.
    void DestroyStateMachineBehaviours();
    bool HasStateMachineBehaviours() const override { return !m_Behaviours.empty(); }
    const dynamic_array<int32_t>& GetStateMachineBehaviours() const override { return m_Behaviours; }
    const StateMachineBehaviourVectorDescription* GetBehaviourVectorDescription() const override;
    const StateMachineBehaviourPlayer& GetBehaviourPlayer() const { return m_BehaviourPlayer; }
    // The sub-state-machine messages of selectors, to the behaviours.
    void SendStateMachineEvent(uint32_t event, uint32_t fullPathID, int32_t layerIndex) override;

    // The state machines by hand (the graph's traversal does this each frame).
    void UpdateStateMachines(float deltaTime);
    const kinetra::StateMachineEvalOutput* GetStateMachineOutput(uint32_t machine) const;

private:
    void CreateMemory();
    // The controller's clip list, as the state machines index it.
    void CollectControllerClips();
    void FreeMemory();
    // Records, subgraph and behaviours go; no controller is left.
    void DropController();
    void BuildSubgraph();
    void DestroySubgraph();
    void ApplyLayerWeights();
    kinetra::StateMachineEvalInput MakeInput(uint32_t machine, float deltaTime);
    template<class T> T* NewChild();
    // The controller was replaced, destroyed or emptied of behaviours.
    bool ResetSince(int32_t controllerID) const;
    int FindParameter(uint32_t id, uint32_t type, uint32_t& index, bool write) const;
    // The parameters clip curves drive, from the setup's float bindings.
    void BindCurveDrivenParameters(const kinetra::PlayableEvalSetup& setup);
    // The request's value mask with the curve-driven values switched on or
    // off, in `temp`; null when nothing is curve-driven.
    kinetra::ValueMask* CurveDrivenMask(const kinetra::PlayableEvalRequest& request, bool on, orvane::memory::Allocator& temp) const;

    // The controller's records, in runs of the playable's own (see
    // RunAllocator), read every frame beside each other.
    orvane::memory::RunAllocator m_Allocator{kMemAnimation, 2048};
    RuntimeAnimatorController* m_Controller = nullptr;
    int32_t m_ControllerID = 0;
    const kinetra::ControllerConstant* m_Constant = nullptr;
    // The controller's run-time records.
    kinetra::ControllerEvalInput* m_Input = nullptr;
    kinetra::ControllerState* m_State = nullptr;
    kinetra::ControllerScratch* m_Scratch = nullptr;
    uint32_t m_MaxMotionSets = 0;
    dynamic_array<AnimationClip*> m_Clips{kMemAnimation};
    // The subgraph.
    AnimationLayerMixerPlayable* m_LayerMixer = nullptr;
    AnimationStateMachineMixerPlayable*** m_Mixers = nullptr; // per state machine, per motion set
    dynamic_array<AnimationPlayable*> m_Subgraph{kMemAnimation};
    // The block the subgraph's next playables are made in (see NewChild).
    static constexpr size_t kSubgraphBlockBytes = 4096;
    PlayableBlock* m_SubgraphBlock = nullptr;
    dynamic_array<kinetra::ValueMask*> m_LayerMasks{kMemAnimation};
    // Per parameter, the value of the evaluation a clip curve drives it
    // with, -1 none; empty when no curve drives a parameter. The curve wins:
    // scripts cannot set such a parameter.
    dynamic_array<int32_t> m_CurveDriven{kMemAnimation};
    // The subgraph's default values: the setup's, with the parameters'.
    kinetra::ValueArray* m_ParameterValues = nullptr;
    // Behaviour instance ids; the flags mark the copies this playable made.
    dynamic_array<int32_t> m_Behaviours{kMemAnimation};
    dynamic_array<uint8_t> m_OwnedBehaviours{kMemAnimation};
    StateMachineBehaviourPlayer m_BehaviourPlayer;
    bool m_MultiThreaded = true;
};
