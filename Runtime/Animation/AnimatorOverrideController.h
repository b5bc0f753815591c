#pragma once
// A controller that plays another controller (its base) with some of the
// base's clips replaced. Layers, states, parameters and behaviours are the
// base's; the clip list the animator plays is the base's list with the
// overrides applied, cached with its own clip binding set until the base or
// a clip changes.

#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/BlobAllocator.h"

struct AnimationClipOverride
{
    static const char* GetTypeString() { return "AnimationClipOverride"; }
    static bool MightContainPPtr() { return true; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    PPtr<AnimationClip> GetOverrideClip() const { return m_OverrideClip; }
    // The override while it resolves to a live clip (it may load), else the
    // original: a missing override leaves the original playing.
    PPtr<AnimationClip> GetEffectiveClip() const;
    PPtr<AnimationClip> m_OriginalClip;
    PPtr<AnimationClip> m_OverrideClip;
};

class AnimatorOverrideController : public RuntimeAnimatorController
{
    DECLARE_OBJECT_CLASS(AnimatorOverrideController, RuntimeAnimatorController)
    DECLARE_OBJECT_SERIALIZE()
public:
    typedef dynamic_array<AnimationClipOverride> OverrideList;

    AnimatorOverrideController(MemLabelId label, ObjectCreationMode mode);
    ~AnimatorOverrideController() override;
    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    kinetra::ControllerConstant* GetControllerConstant(bool build) override;
    kinetra::ClipSetBindings* GetClipBindingSet() override;
    dynamic_array<PPtr<AnimationClip>>& GetAnimationClips() override;
    core::string GetNameFromID(uint32_t id) const override;
    dynamic_array<PPtr<MonoBehaviour>>& GetStateMachineBehaviours() override;
    const StateMachineBehaviourVectorDescription& GetStateMachineBehaviourVectorDescription() const override;
    bool GetMultiThreadedStateMachine() const override;
    const void* GetOverrideList() const override { return &m_Clips; }
    dynamic_array<PPtr<AnimationClip>> GetLinkedClips() override;
    virtual kinetra::ClipSetBindings* BuildClipBindingSet();
    virtual void ClearCaches();

    RuntimeAnimatorController* GetBase() const;
    // Joins the new base's users and rebuilds.
    void SetBase(RuntimeAnimatorController* controller);
    OverrideList& GetClips() { return m_Clips; }
    // Drops what was derived from the list and tells the users.
    void OverridesChanged();

    static void InitializeClass();

private:
    void LinkBase();
    void UnlinkBase();
    const dynamic_array<PPtr<AnimationClip>>& GetSortedOriginalClips();

    PPtr<RuntimeAnimatorController> m_Controller;
    OverrideList m_Clips{kMemDynamicArray};
    kinetra::ClipSetBindings* m_ClipBindingSet = nullptr;
    orvane::memory::OrvaneAllocator m_Allocator;
    // Linked into the base's list of override controllers while there is one.
    MutualLinkNode m_BaseLink{this};
    dynamic_array<PPtr<AnimationClip>> m_OriginalClips;
    dynamic_array<PPtr<AnimationClip>> m_EffectiveClips;
};

void RegisterAnimatorOverrideControllerClass();
