#pragma once
// The Animator component: it plays a controller on its game object and the
// transforms below it. It owns a private director graph with one animation
// output ("AnimatorOuput") whose source is the controller playable, keeps the
// list of every animation output that targets it, binds the animated values
// of the clips to the transforms of its hierarchy and writes the evaluated
// pose back each frame.

#include "Runtime/Animation/AnimationPlayables.h"
#include "Runtime/Animation/AnimatorBindings.h"
#include "Runtime/Animation/AnimatorControllerPlayable.h"
#include "Runtime/Animation/AvatarPlayback.h"
#include "Runtime/Animation/AvatarRecords.h"
#include "Runtime/Animation/RunAllocator.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/MutualLinkList.h"

class AnimationPlayableOutput;
class RuntimeAnimatorController;
class Transform;
struct TransformHierarchy;
class Avatar;
namespace kinetra { struct ClipSetBindings; struct AnimatorHumanBindings; struct HumanPose; struct AnimatorPropertyBindings; struct RootMotionRecord; }

// A reference to the avatar asset, stored as "PPtr<Avatar>".
struct AvatarReference
{
    static const char* GetTypeString() { return "PPtr<Avatar>"; }
    static bool MightContainPPtr() { return true; }
    static constexpr size_t GetMinimumSerializedSize() { return sizeof(int32_t) + sizeof(int64_t); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.TransferPPtr(m_InstanceID); }
    int32_t m_InstanceID = 0;
};

enum AnimatorCullingMode
{
    kAnimateAlways = 0,
    kSkipPoseWhenInvisible = 1,
    kPauseWhenInvisible = 2
};

enum AnimatorUpdateMode
{
    kUpdateNormal = 0,
    kUpdateWithPhysics = 1,
    kUpdateUnscaled = 2
};

struct AnimatorBoundOutput
{
    PlayableOutputHandle output;
    PlayableHandle source;
    int32_t sourcePort = -1;
};

// One animated transform value: kind 1 local position, 2 local rotation,
// 3 local scale, 4 local Euler rotation (written as a rotation).
struct AnimatorTransformTarget
{
    int32_t kind = 0;
    Transform* transform = nullptr;
    int32_t valueIndex = -1;
};

struct AnimatorGenericBindings
{
    dynamic_array<AnimatorTransformTarget> transforms{kMemAnimation};
    // Distinct bound transforms, each with one destroy listener.
    dynamic_array<Transform*> listened{kMemAnimation};
    const kinetra::ValueArrayConstant* constant = nullptr;
    kinetra::ValueArray* defaults = nullptr;
    int32_t rootPositionIndex = -1, rootRotationIndex = -1, rootScaleIndex = -1;
    bool constantCurvesDropped = false;
    // The float, int and object-reference curves bound on components.
    kinetra::AnimatorPropertyBindings* properties = nullptr;
    // Per avatar skeleton node, the value indices of the kept transform
    // curves that animate it.
    dynamic_array<kinetra::TransformValueIndices> skeletonMap{kMemAnimation};
    // Tells these bindings from earlier ones (PlayableEvalSetup::bindingStamp).
    uint64_t stamp = 0;
};

struct AnimatorBindingState
{
    bool bound = false;
    // The avatar's constant, or the default one this state owns when the
    // animator has no avatar.
    const kinetra::AvatarConstant* avatarConstant = nullptr;
    kinetra::AvatarConstant* ownedAvatarConstant = nullptr;
    // The body transform (the animator's world pose, advanced by root
    // motion) and the first-evaluation flags, kept between frames.
    kinetra::AvatarState avatarState;
    kinetra::AvatarEvalInput avatarInput;
    // The avatar skeleton's local and global pose; made only for an
    // optimised hierarchy, whose exposed transforms take their pose from it.
    kinetra::AvatarEvalOutput* avatarPose = nullptr;
    // The transform standing for the avatar's root (instance id).
    int32_t root = 0;
    dynamic_array<ExposedTransform> exposed{kMemAnimation};
    kinetra::PoseNode avatarOutput;
    bool posePending = false;
    AnimatorGenericBindings* genericBindings = nullptr;
    kinetra::ClipSetBindings* clipBindingSet = nullptr;
    bool ownsClipBindingSet = false;
    // A humanoid avatar's channels, poses and transforms.
    kinetra::AnimatorHumanBindings* humanBindings = nullptr;
    // The avatar this animator is a user of; 0 for none.
    int32_t avatarUser = 0;
    JobFence jobFence;
};

// On cache lines of its own: its frame state is written by the job thread
// that owns the animator's share, and the heap places animators, and other
// objects other threads read or write, anywhere beside one another.
class alignas(64) Animator : public Behaviour
{
    DECLARE_OBJECT_CLASS(Animator, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum PassFlags
    {
        kApplyingRootMotion = 0x2,
        kRunningIK = 0x4,
        kFiringEvents = 0x8,
        kWritingPose = 0x10,
        kRebindingAll = 0x40
    };

    Animator(MemLabelId label, ObjectCreationMode mode);
    ~Animator() override;

    void Reset() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CleanupBeforeDestroy() override;
    void Deactivate(int deactivateOperation) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void ApplyUpdateMode();

    // Serialized options.
    RuntimeAnimatorController* GetRuntimeAnimatorController() const;
    void SetRuntimeAnimatorController(RuntimeAnimatorController* controller);
    int32_t GetAvatarInstanceID() const { return m_Avatar.m_InstanceID; }
    Avatar* GetAvatar() const;
    void SetAvatar(Avatar* avatar);
    bool IsHuman() const { return m_BindingState.humanBindings != nullptr; }
    int GetCullingMode() const { return m_CullingMode; }
    void SetCullingMode(int mode) { m_CullingMode = mode; SetupVisibility(); }
    int GetUpdateMode() const { return m_UpdateMode; }
    void SetUpdateMode(int mode);
    bool GetApplyRootMotion() const { return m_ApplyRootMotion; }
    void SetApplyRootMotion(bool apply) { m_ApplyRootMotion = apply; }
    bool GetLinearVelocityBlending() const { return m_LinearVelocityBlending; }
    bool GetHasTransformHierarchy() const { return m_HasTransformHierarchy; }
    // The bound avatar constant (the avatar's or a default one), binding
    // first when the avatar part is not set up; null when nothing binds.
    const kinetra::AvatarConstant* GetAvatarConstant();
    // The transform the bindings' paths start from.
    Transform* GetAvatarRoot() const;
    bool GetAllowConstantClipSamplingOptimization() const { return m_AllowConstantClipSamplingOptimization; }
    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float speed) { m_Speed = speed; }

    // Binding.
    void Rebind();
    void ClearBindings();
    // Destroys the own controller playable (made again on the next rebind).
    void DestroyControllerPlayable();
    void WriteDefaultValues();
    bool Prepare();
    // Prepare for an animator already bound, on any thread: the speed goes
    // to the own controller playable (while it is bound there is a
    // controller: destroying one unbinds its animators). False when the
    // animator must bind first, which is the main thread's.
    bool PrepareBound();
    bool IsBound() const { return m_BindingState.bound; }
    bool IsBoundWithGenericBindings() const { return m_BindingState.bound && m_BindingState.genericBindings; }
    // Delivers the clip events the update gathered to the scripts of this
    // animator's game object, in order, while the animator stays bound.
    void FireAnimationEvents(const dynamic_array<AnimatorClipEventInfo>& events);
    // The state events of this frame (enter 1, exit 2, update 4, move 8,
    // IK 16, as a mask) to the state machine behaviours of the states that
    // gave them, of every layer or of one. True when a method ran.
    bool SendStateMachineBehaviourEvents(uint32_t mask, int layer = -1);
    bool IsFiringEvents() const { return (m_PassFlags & kFiringEvents) != 0; }
    bool GetFireEvents() const { return m_FireEvents; }
    void SetFireEvents(bool fire) { m_FireEvents = fire; }

    // The recorder: 0 off, 1 recording each update, 2 playing back by time.
    enum RecorderMode { kRecorderOff = 0, kRecorderRecord = 1, kRecorderPlayback = 2 };
    int32_t GetRecorderMode() const { return m_RecorderMode; }
    // 0 or less records without bound, n keeps the last n frames.
    void StartRecording(int32_t frameCount);
    void StopRecording() { SetRecorderOff(); }
    void StartPlayback() { m_RecorderMode = kRecorderPlayback; }
    // Records this update's avatar and controller state.
    void RecordFrame(float deltaTime);
    // Restores the frame at or before the time; answers its time.
    float PlaybackAt(float time);
    const kinetra::AvatarPlayback& GetRecorder() const { return m_AvatarPlayback; }

    const AnimatorBindingState& GetBindingState() const { return m_BindingState; }
    AnimatorBindingState& GetBindingState() { return m_BindingState; }
    const kinetra::PlayableEvalSetup& GetEvaluationSetup() const { return m_EvalSetup; }

    // Outputs.
    void AddBoundOutput(AnimationPlayableOutput& output);
    void RemoveBoundOutput(AnimationPlayableOutput& output);
    void OnBoundOutputTreeChanged(Playable* source, int port);
    // The controller's clips changed under a playing controller: the clip
    // playables take the new clips and the controller side binds again,
    // keeping the state machines where they are.
    void OnOverrideClipModified();
    bool HasBoundPlayables() const { return !m_BoundOutputs.empty(); }
    const dynamic_array<AnimatorBoundOutput>& GetBoundOutputs() const { return m_BoundOutputs; }
    const dynamic_array<AnimatorControllerPlayable*>& GetControllerPlayables() const { return m_ControllerPlayables; }
    AnimatorControllerPlayable* GetControllerPlayable() const { return m_ControllerPlayable; }
    PlayableGraph* GetGraph() const { return m_Graph.GetGraph(); }
    AnimationPlayableOutput* GetOutput() const;
    int GetLayerCount() const { return m_LayerCount; }
    // The humanoid steps may take the mixed pose as the body's pose: the
    // avatar input says so, or the animator plays only controllers of one
    // layer each.
    bool SingleLayerHint() const;

    // Visibility: culling mode 0 is always visible; otherwise the renderers
    // of the hierarchy are watched and the animator is visible while one is.
    void SetupVisibility();
    void SetVisible(bool visible);
    bool IsVisible() const { return m_Visible; }
    int GetWatchedRendererCount() const { return static_cast<int>(m_WatchedRenderers.size()); }

    // Parameters and state queries: the result codes of AnimatorParameterResult
    // or'ed over the controller playables; 0 without a controller playable,
    // kParameterNoBoundOutput without outputs.
    int SetFloat(uint32_t id, float value);
    int GetFloat(uint32_t id, float& value) const;
    int SetInteger(uint32_t id, int32_t value);
    int GetInteger(uint32_t id, int32_t& value) const;
    int SetBool(uint32_t id, bool value);
    int GetBool(uint32_t id, bool& value) const;
    int SetTrigger(uint32_t id);
    int ResetTrigger(uint32_t id);
    bool GetAnimatorStateInfo(int layer, int kind, AnimatorStateInfo& info) const;
    bool IsInTransition(int layer) const;
    float GetLayerWeight(int layer) const;
    void SetLayerWeight(int layer, float weight);
    void CrossFade(int layer, uint32_t stateID, float normalizedTime, float duration);
    // Reports a parameter result as the error or warning it stands for.
    void ReportParameterResult(int result, const char* name) const;
    // The same for a parameter named by its hash ("Hash %d").
    void ReportParameterHashError(int result, int32_t hash) const;

    // Humanoid IK, set from "OnAnimatorIK": goals 0 left foot, 1 right foot,
    // 2 left hand, 3 right hand; positions and rotations in world space.
    // Outside the IK callbacks the calls are refused with a warning.
    void SetIKPosition(int goal, const Vector3f& position);
    void SetIKRotation(int goal, const Quaternionf& rotation);
    void SetIKPositionWeight(int goal, float weight);
    void SetIKRotationWeight(int goal, float weight);
    void SetIKHintPosition(int hint, const Vector3f& position);
    void SetIKHintPositionWeight(int hint, float weight);
    void SetLookAtPosition(const Vector3f& position);
    void SetLookAtWeight(float weight, float bodyWeight, float headWeight, float eyesWeight, float clampWeight);
    // The IK callbacks of the frame, one per layer with an IK pass (main
    // thread), then the solve (any thread).
    void RunIKCallbacks();
    bool LayerHasIKPass(int layer) const;
    void SolveIK();

    int GetPassFlags() const { return m_PassFlags; }
    void SetPassFlags(int flags) { m_PassFlags = flags; }
    // The extra change systems every transform write of this animator marks:
    // those interested in animation-driven moves while it animates with
    // physics (kinematic bodies then follow instead of jumping).
    uint64_t GetChangeMask() const;

    // The frame pipeline's steps for one animator.
    void ComputeAvatarX();
    // Root motion: evaluated in the update job, applied on the main thread
    // right after it ("OnAnimatorMove" takes it over; else, with apply root
    // motion on, the default move); results in world space.
    void EvaluateRootMotion(const dynamic_array<std::pair<float, Playable*>>& inputs);
    void ApplyRootMotion();
    void ApplyBuiltinRootMotion();
    // Hidden and skipping its pose, the animator still writes the curves of
    // its own transform (only the scale with root motion applied): the
    // evaluate pass that would write them does not run.
    bool WritesRootWhileHidden() const;
    void WriteRootWhileHidden();
    const Vector3f& GetDeltaPosition() const { return m_DeltaPosition; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    const Vector3f& GetAngularVelocity() const { return m_AngularVelocity; }
    void EvaluatePose(const dynamic_array<std::pair<float, Playable*>>& inputs);
    // `beforeIK`: the pose written for the "OnAnimatorIK" scripts; the pose
    // stays pending for the write after the solve.
    void WriteTransforms(bool beforeIK = false);
    void FinishFrame(float deltaTime);

    // The frame's steps that touch nothing but the animator itself may run
    // in the jobs; these say which animators have more to do (any thread,
    // while the main thread waits for the jobs).
    // The update's steps after its job would call a script, send a message,
    // record a frame or move the transform.
    bool UpdateStepsNeedMainThread(bool anyEvents) const;
    // Finishing the frame writes animated properties, which wake their
    // objects.
    bool FinishNeedsMainThread() const;
    // The update's last step for an animator of which neither holds: the
    // controllers' first evaluation moves on and an invisible animator's
    // avatar state advances.
    void FinishUpdateInJob(float deltaTime);
    // Whether FinishUpdateInJob would change anything.
    bool UpdateHasFinishSteps() const;
    // Finishing the frame without property writes: the avatar states
    // advance; answers the hierarchy to queue for change dispatch, which the
    // main thread does in write-back order (null: nothing to queue).
    TransformHierarchy* FinishFrameInJob(float deltaTime);

    // Called once when the animator goes: skinned meshes that map their
    // bones onto its skeleton drop the map.
    void AddDestroyListener(void (*callback)(void* user), void* user);
    void RemoveDestroyListener(void (*callback)(void* user), void* user);

    static void InitializeClass();
    static void CleanupClass();
    // Every animator binds again and redoes its visibility set-up, with pass
    // flag 0x40 set meanwhile; registered in the engine's rebind-all list.
    static void RebindAll();
    // The animator's own Transform; null without a game object.
    Transform* OwnTransform() const;

private:
    // The root-motion pass over the outputs: the root values, the gravity
    // weight and the motion record (null when out of memory).
    kinetra::RootMotionRecord* EvaluateRootPass(const dynamic_array<std::pair<float, Playable*>>& inputs);
    kinetra::HumanPose* IKPose(int goal, const char* what);
    void EnsureGraph();
    void EnsureControllerPlayable();
    bool BindAvatar();
    void ReleaseAvatarPart();
    void BindController();
    AnimatorGenericBindings* BindGenericCurves(const kinetra::ClipSetBindings& set, Transform& root, const void* listedTransforms);
    AnimatorGenericBindings* BindGenericCurvesOptimised(const kinetra::ClipSetBindings& set, Transform& root, const void* listedTransforms);
    void WriteOptimisedPose(uint64_t changeMask, bool keepEvaluated = false);
    // The humanoid side of binding, over the listed transforms of the hierarchy.
    void BindHuman(const void* listedTransforms);
    void ReleaseControllerSide();
    void RefreshEvaluationSetup();
    void HandSetupToPlayables();
    void RecomputeControllerPlayables();
    // Leaves record or playback; a controller held by playback runs on.
    void SetRecorderOff();
    void PauseOrResumeSources();
    void ReleaseGenericBindings();
    template<class F> int FanOut(F&& f) const;
    static void OnTransformEvent(void* userData, Object* object, int event);
    static void OnRendererEvent(void* userData, Object* object, int event);
    void WatchRenderers(Transform& transform);
    void StopWatchingRenderers();
    void ReleasePropertyRenderers();
    bool AnyWatchedRendererVisible() const;

    // Serialized.
    AvatarReference m_Avatar;
    PPtr<RuntimeAnimatorController> m_Controller;
    int32_t m_CullingMode = kAnimateAlways;
    int32_t m_UpdateMode = kUpdateNormal;
    bool m_ApplyRootMotion = false;
    bool m_LinearVelocityBlending = false;
    bool m_HasTransformHierarchy = true;
    bool m_AllowConstantClipSamplingOptimization = true;

    // Run time.
    kinetra::PlayableEvalSetup m_EvalSetup;
    dynamic_array<AnimatorBoundOutput> m_BoundOutputs{kMemDynamicArray};
    bool m_Visible = true;
    int32_t m_PassFlags = 0;
    // The bindings and pose buffers, in runs of the animator's own (see
    // RunAllocator): the passes read them every frame beside each other.
    orvane::memory::RunAllocator m_Allocator{kMemAnimation, 4096};
    AnimatorBindingState m_BindingState;
    kinetra::AvatarPlayback m_AvatarPlayback;
    int32_t m_RecorderMode = kRecorderOff;
    float m_Speed = 1.0f;
    bool m_FireEvents = true;
    Vector3f m_DeltaPosition = Vector3f(0, 0, 0);
    Vector3f m_Velocity = Vector3f(0, 0, 0);
    Vector3f m_AngularVelocity = Vector3f(0, 0, 0);
    bool m_HasRootMotion = false; // the last update evaluated a motion record
    bool m_RootIsOwnTransform = false; // the bindings' root is the animator's transform
    dynamic_array<AnimatorControllerPlayable*> m_ControllerPlayables{kMemAnimation};
    int32_t m_LayerCount = 0;
    dynamic_array<int32_t> m_WatchedRenderers{kMemDynamicArray};
    // Renderers whose material values the bindings animate: deactivating
    // the animator drops their animated overrides.
    dynamic_array<int32_t> m_PropertyRenderers{kMemDynamicArray};
    int32_t m_ControllerLink = 0;
    // Mutual links with the clips of a binding set this animator built
    // itself: a change of one of them unbinds it.
    MutualLinkList m_ClipLinks{this, kMemDynamicArray};
    AnimatorControllerPlayable* m_ControllerPlayable = nullptr;
    PlayableGraphHandle m_Graph = PlayableGraphHandle::Null();
    PlayableOutputHandle m_Output = PlayableOutputHandle::Null();
    struct DestroyListener
    {
        void (*callback)(void* user);
        void* user;
    };
    dynamic_array<DestroyListener> m_DestroyListeners{kMemAnimation};
};

// How many times animators have bound again since start-up (a steady
// frame binds none).
uint64_t GetAnimatorRebindCount();
void RegisterAnimatorClasses();
// The hash scripts name parameters and states by.
uint32_t AnimatorStringToHash(const char* name);
