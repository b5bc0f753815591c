#pragma once
// The legacy animation component: a list of clips with one AnimationState per
// clip, playing, cross-fading, blending and queueing them, and sampling the
// playing states into transforms, fields and material properties.

#include <cstdint>
#include <vector>

#include "Runtime/Animation/AnimationState.h"
#include "Runtime/GameCode/Behaviour.h"

class Renderer;
class Transform;

enum PlayMode
{
    kStopSameLayer = 0,
    kPlayQueuedDeprecated = 1,
    kStopAll = 4
};

enum QueueMode
{
    kCompleteOthers = 0,
    kPlayNow = 2
};

enum AnimationCullingType
{
    kAnimationAlwaysAnimate = 0,
    kAnimationBasedOnRenderers = 1
};

// Kinds of bound values.
enum BoundCurveKind
{
    kUnbound = 0,
    kBindTransformPosition = 1,
    kBindTransformRotation = 2,
    kBindTransformScale = 3,
    kBindTransformEuler = 4,
    kBindFloat = 5,
    kBindBool = 6,
    kBindGameObjectActive = 7,
    // A script's field holding a reference to an engine object (its managed
    // wrapper); target is the field.
    kBindScriptObjectReference = 9,
    kBindInt = 10,
    kBindDiscrete = 11,
    kBindMaterialReference = 12,
    kBindSpriteReference = 13,
    kBindMaterialFloat = 14,
    kBindMaterialVectorComponent = 15,
    kBindMaterialScaleOffsetComponent = 16,
    // A float written through a registered custom binding: customBinding
    // holds the binding's index, target the value its BindValue put out.
    kBindCustomFloat = 17,
    // An object reference written through a registered custom binding
    // (material slots, sprites), bound as kBindCustomFloat is.
    kBindCustomReference = 18,
    // The animator's custom targets take the binding's registered index as
    // their kind; customBinding holds that index, target its handle.
    kBindCustomFirst = 20,
    kBindCustomLast = 30
};

inline bool IsCustomBindingKind(uint32_t kind) { return kind >= kBindCustomFirst && kind <= kBindCustomLast; }

// A value driven by the curves of one key.
struct BoundCurve
{
    void* target = nullptr;
    uint32_t kind = kUnbound;
    // The registered index, looked up at each use: a binding unregistered
    // while bound leaves the curve writing nothing.
    int32_t customBinding = -1;
    Object* object = nullptr;
    int32_t instanceID = 0;
    uint32_t stateMask = 0;

    uint32_t Kind() const { return kind & 0x1F; }
    int32_t MaterialIndex() const { return static_cast<int32_t>(reinterpret_cast<intptr_t>(target)); }
    int32_t PropertyID() const { return static_cast<int32_t>((kind >> 5) & 0xFFFFFF); }
    int32_t Component() const { return static_cast<int32_t>(kind >> 29); }
    int32_t CustomValue() const { return static_cast<int32_t>(reinterpret_cast<intptr_t>(target)); }
};

struct QueuedAnimation
{
    int32_t playMode;
    float fadeLength;
    AnimationState* state;
};

struct AnimationListNode
{
    AnimationListNode* previous = nullptr;
    AnimationListNode* next = nullptr;
    Animation* owner = nullptr;

    bool IsLinked() const { return next != nullptr; }
    void Unlink()
    {
        if (!next)
            return;
        previous->next = next;
        next->previous = previous;
        previous = next = nullptr;
    }
    // The head is a node without owner whose links form a circle.
    void InsertBefore(AnimationListNode& head)
    {
        Unlink();
        previous = head.previous;
        next = &head;
        head.previous->next = this;
        head.previous = this;
    }
};

class Animation : public Behaviour
{
    DECLARE_OBJECT_CLASS(Animation, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum { kMaxActiveStates = 32 };
    enum DirtyBits
    {
        kRebindDirty = 1,
        kResortDirty = 2
    };
    typedef std::vector<AnimationState*> States;

    Animation(MemLabelId label, ObjectCreationMode mode);
    ~Animation() override;

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Deactivate(int deactivateOperation) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // ---- clips and states
    void SetClip(AnimationClip* clip) { m_Animation = PPtr<AnimationClip>(clip); }
    AnimationClip* GetClip() const { return m_Animation; }
    void SetClips(const dynamic_array<PPtr<AnimationClip>>& clips) { m_Animations = clips; }
    const dynamic_array<PPtr<AnimationClip>>& GetClips() const { return m_Animations; }
    void AddClip(AnimationClip* clip, const core::string& name, int32_t firstFrame = -2147483647 - 1, int32_t lastFrame = 2147483647,
                 bool addLoopFrame = false);
    void BuildAnimationStates();
    AnimationState* GetState(const core::string& name);
    AnimationState* GetStateByClip(AnimationClip* clip);
    // Null (with the error) for an index out of range.
    AnimationState* GetStateAtIndex(int index);
    int GetStateCount();
    const States& GetStates() const { return m_States; }
    AnimationClip* CheckLegacyClip(AnimationClip* clip);

    // ---- settings
    int32_t GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int32_t mode) { m_WrapMode = mode; }
    bool GetPlayAutomatically() const { return m_PlayAutomatically; }
    void SetPlayAutomatically(bool play) { m_PlayAutomatically = play; }
    bool GetAnimatePhysics() const { return m_AnimatePhysics; }
    void SetAnimatePhysics(bool physics);
    int32_t GetCullingType() const { return m_CullingType; }
    void SetCullingType(int32_t type);
    bool IsVisible() const { return m_Visible; }

    // ---- playback
    bool IsPlaying();
    bool IsPlaying(const core::string& name);
    void Stop();
    void Stop(const core::string& name);
    void Rewind();
    void Rewind(const core::string& name);
    bool Play(int32_t mode);
    bool Play(const core::string& name, int32_t mode);
    void CrossFade(const core::string& name, float fadeLength, int32_t mode);
    void Blend(const core::string& name, float targetWeight, float fadeLength);
    AnimationState* QueueCrossFade(const core::string& name, int32_t queueMode, int32_t playMode, float fadeLength);
    bool PlayDefault(int32_t mode);
    void PlayState(AnimationState& state, int32_t mode);
    void CrossFadeState(AnimationState& state, int32_t playMode, bool clearQueue, float fadeLength);
    void BlendState(AnimationState& state, float targetWeight, float fadeLength);
    AnimationState* CloneState(AnimationState& state);
    AnimationState* QueueCrossFadeState(AnimationState& state, int32_t queueMode, int32_t playMode, float fadeLength);
    bool UpdateQueuedAnimations();
    void SyncLayerTime(int layer);
    void SyncLayer(int layer, bool sync);

    // ---- per frame
    void UpdateAnimation(double time);
    void Sample();
    void SampleAndApply();

    // ---- binding
    void RebuildBindings();
    void ValidateBoundCurves();
    void ClearBoundCurves();
    const dynamic_array<BoundCurve>& GetBoundCurves() const { return m_BoundCurves; }
    const dynamic_array<Transform*>& GetAnimatedTransforms() const { return m_AnimatedTransforms; }
    uint32_t GetDirtyFlags() const { return m_DirtyFlags; }

    // ---- visibility culling
    void SetVisible(bool visible);
    void RecomputeVisibility();
    void CollectRenderers();
    void ReleaseRenderers();
    static void OnRendererEvent(void* userData, Object* renderer, int event);

    AnimationListNode& GetListNode() { return m_ListNode; }
    // Counters of the rare paths, for tests and measurements.
    struct Stats
    {
        int rebinds = 0;
        int sorts = 0;
        int activeRebuilds = 0;
    };
    const Stats& GetStats() const { return m_Stats; }

private:
    friend struct AnimationBinder;
    friend struct AnimationBlender;
    void DestroyState(AnimationState* state);
    void AppendState(AnimationState* state);
    void CollectRenderersRecursive(Transform& transform);
    bool BuildActiveStates();
    void SortStates();
    void ComputeRemainingTimes(int layer, float& layerTime, float& allTime);

    int32_t m_WrapMode;
    bool m_PlayAutomatically;
    bool m_AnimatePhysics;
    bool m_Visible;
    int32_t m_CullingType;
    dynamic_array<Transform*> m_AnimatedTransforms;
    dynamic_array<Renderer*> m_Renderers;
    dynamic_array<BoundCurve> m_BoundCurves;
    // The registry's count of objects that left it at the last full check
    // of the bindings, valid while m_BoundCurvesChecked.
    bool m_BoundCurvesChecked = false;
    uint32_t m_BoundCurvesCheckedAt = 0;
    States m_States;
    AnimationState* m_ActiveStates[kMaxActiveStates];
    int m_ActiveStateCount;
    uint32_t m_DirtyFlags;
    // Set while an update or a sample walks the states: scripts called from
    // it (animation events) must not free states under the walk.
    bool m_WalkingStates = false;
    AnimationListNode m_ListNode;
    dynamic_array<int32_t> m_SyncedLayers;
    PPtr<AnimationClip> m_Animation;
    dynamic_array<PPtr<AnimationClip>> m_Animations;
    dynamic_array<int32_t> m_OwnedClips;
    std::vector<QueuedAnimation> m_Queue;
    Stats m_Stats;
};

// The module's two lists of playing components.
struct AnimationLists
{
    AnimationListNode normal;
    AnimationListNode physics;
};
AnimationLists* GetAnimationLists();
